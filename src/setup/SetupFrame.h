#pragma once
// The setup window: the frame of the six windows that add, rename and delete topics and categories.
// On the left the list of every topic (RxDBGrid1 on Table1, in "Topic ID" order) above the list of the
// selected topic's categories (RxDBGrid2 on Table2, which a master link keeps to the categories of
// Table1's current record); on the right the caption Label3 over the window's own name field, the
// window's action button BitBtn2 and BitBtn1 "&Done".
//
// Each window is a class of its own and holds these components as its own fields: BuildSetupFrame makes
// them into the fields it is given and puts them in place, then the window adds what is its own and
// binds its handlers. What the six windows' handlers share are the plain functions below.

#include "platform/Buttons.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/StdCtrls.h"
#include "store/DB.h"
#include "store/DBCtrls.h"
#include "store/RxDBGrid.h"

#include <initializer_list>
#include <memory>

// What tells the frames of the six windows apart.
struct TSetupDesign {
    const char* Name;          // the window's design name ("AddTopic")
    const char* Caption;       // "Add Topic"
    const char* CatagoryLabel; // the name of the label over the category list: "Label2", or "Label4"
    const char* Label3;        // the caption over the name field
    const char* Action;        // the caption of BitBtn2
    int ActionTop;             // where BitBtn2 stands
    bool ShowIDs;              // the Delete windows show the IDs, and Table2 lists "Catagory ID" as its third field
};

// The window's fields that the frame fills in.
struct TSetupFrame {
    TLabel*& Label1;
    TRxDBGrid*& RxDBGrid1;
    TLabel*& CatagoryLabel;
    TRxDBGrid*& RxDBGrid2;
    TLabel*& Label3;
    TBitBtn*& BitBtn2;
    TBitBtn*& BitBtn1;
    std::unique_ptr<TTable>& Table1;
    std::unique_ptr<TDataSource>& DataSource1;
    std::unique_ptr<TTable>& Table2;
    std::unique_ptr<TDataSource>& DataSource2;
};

// The frame's fields of a window: those it holds under the frame's names, and the label over the
// category list, which the windows name differently.
template <typename Form> TSetupFrame SetupFrameOf(Form& form, TLabel*& catagoryLabel) {
    return {.Label1 = form.Label1,
            .RxDBGrid1 = form.RxDBGrid1,
            .CatagoryLabel = catagoryLabel,
            .RxDBGrid2 = form.RxDBGrid2,
            .Label3 = form.Label3,
            .BitBtn2 = form.BitBtn2,
            .BitBtn1 = form.BitBtn1,
            .Table1 = form.Table1,
            .DataSource1 = form.DataSource1,
            .Table2 = form.Table2,
            .DataSource2 = form.DataSource2};
}

// Makes the window an MDI child 423 x 322 pixels in the "System" font, with the frame's components in
// the fields given. Table1 and Table2 stay closed until FormCreate.
void BuildSetupFrame(TForm& form, const TSetupDesign& design, const TSetupFrame& frame);

// Topic names are shown in bold blue, category names in bold fuchsia.
TFont TopicFont();
TFont CatagoryFont();

// The window's plain name edit at 216, top, 193 x 24, in the font given.
TEdit* NameEdit(QWidget* owner, int top, const TFont& font);
// The read-only bound edit DBEdit1 at 216, 32, 193 x 24 that shows the selected topic's or category's
// name, in the font given.
TDBEdit* SelectedNameEdit(QWidget* owner, TDataSource* source, const char* field, const TFont& font);

// Table3 of Delete Topic and Delete Catagory: FILE by "Catagory ID" under Table2 (through DataSource2)
// by "Catagory ID", with the field list "Catagory ID", "File ID": the archives of Table2's current
// category. Closed until a deletion opens it.
std::unique_ptr<TTable> CatagoryArchivesTable(TDataSource* DataSource2);

// FormCreate of every setup window: the window placed by the child placement rule, then Table1 opened,
// then Table2.
void SetupFormCreate(TForm& form, TTable& Table1, TTable& Table2);
// FormClose of every setup window: each of its tables closed, then the close action set to free it.
void SetupFormClose(std::initializer_list<TTable*> tables, TCloseAction& Action);

// Table2BeforeDelete of Delete Topic and Delete Catagory: every archive record of Table2's current
// category deleted, one after the other, through Table3, which holds that category's archives (FILE
// under Table2 by "Catagory ID"; field list "Catagory ID", "File ID"). Table2's field list has
// "Catagory ID" third. Table3's bound controls are suspended meanwhile.
void DeleteCatagoryArchives(TTable& Table2, TTable& Table3);

// Deletes, one after the other, the records of `detail` (a table under `master`, ordered by its field
// named `detailKey`) whose field `detailKey` equals the field named `masterKey` of master's current
// record, with detail's bound controls suspended meanwhile.
void DeleteDetailRecords(TTable& master, const QString& masterKey, TTable& detail, const QString& detailKey);

// Edit Topic and Edit Catagory: the selected record renamed through its bound name edit, which is
// writable only meanwhile. On a table without a current record, Edit starts an insert. A rename that
// cannot be stored is cancelled before its error goes on.
void RenameSelected(TTable& table, TDBEdit& selected, const QString& name);

// Suspends a dataset's bound controls for its life, and resumes them when it ends, also when the work
// in between failed: the lists follow their tables again whatever a cascade met.
class TControlsSuspension {
public:
    explicit TControlsSuspension(TDataSet& dataSet);
    ~TControlsSuspension();
    TControlsSuspension(const TControlsSuspension&) = delete;
    TControlsSuspension& operator=(const TControlsSuspension&) = delete;
    // Resumes the controls now; an error in doing so goes to the caller.
    void Resume();

private:
    TDataSet* dataSet_;
};
