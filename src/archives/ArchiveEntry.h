#pragma once
// The entry fields that the Add Archive and Edit Archive windows share, each placed where the window
// puts it: the name and storage edits turn what is typed into lower case, the date box takes the short
// date as "mm/dd/yy" through a mask, and the level control runs from 1 to 3, starting at 3.

#include "platform/Mask.h"
#include "platform/Spin.h"
#include "platform/StdCtrls.h"
#include "store/DB.h"
#include "store/RxDBGrid.h"

#include <memory>

TEdit* LowerCaseEdit(QWidget* owner, const char* name, int left, int top, int width);
TMaskEdit* DateBox(QWidget* owner, int left, int top);
TSpinEdit* LevelBox(QWidget* owner, int left, int top);
// The level a level box stands for, to be stored: its number brought into 1..3, as the box itself
// brings a typed number when it loses the focus (a save by the button's access key comes before that).
int LevelOf(const TSpinEdit& level);

// The fields of an archive record that the windows show and write, in FILE's order, its keys left out.
void AddArchiveFields(TTable& file);

// The two pickers on the left of a window that adds archives, as Add Archive has them: the topics
// (read-only, in "Topic ID" order) and the categories of the topic selected, their tables and data
// sources, and their grids under their labels. The categories' "Catagory ID" is shown where
// showCatagoryID. The parts are the window's own members, filled here.
struct TopicPickerParts {
    std::unique_ptr<TTable>& Table1;
    std::unique_ptr<TDataSource>& DataSource1;
    std::unique_ptr<TTable>& Table2;
    std::unique_ptr<TDataSource>& DataSource2;
    TLabel*& Label1;
    TRxDBGrid*& RxDBGrid1;
    TLabel*& Label2;
    TRxDBGrid*& RxDBGrid2;
};
void BuildTopicPickers(QWidget* owner, const TopicPickerParts& parts, bool showCatagoryID);
// The parts as a window's own fields of those names.
template <typename Form> TopicPickerParts TopicPickersOf(Form& form) {
    return {.Table1 = form.Table1,
            .DataSource1 = form.DataSource1,
            .Table2 = form.Table2,
            .DataSource2 = form.DataSource2,
            .Label1 = form.Label1,
            .RxDBGrid1 = form.RxDBGrid1,
            .Label2 = form.Label2,
            .RxDBGrid2 = form.RxDBGrid2};
}
