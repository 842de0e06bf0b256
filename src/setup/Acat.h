#pragma once
// The Add Catagory window: adds a category under the name typed into Edit1 to the topic selected in the
// topic list, after the user has confirmed it. The hidden bound edits catTopicID and topTopicName give
// the selected topic's ID and name. The new category is stored through Table3, a table object of its
// own on CATAGORY; the category list shows it at once, the selection staying where the user had it.

#include "platform/Buttons.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "store/DB.h"
#include "store/DBCtrls.h"
#include "store/RxDBGrid.h"

#include <memory>

class TAddCatagory : public TForm {
    Q_OBJECT
public:
    explicit TAddCatagory(QWidget* parent = nullptr);
    ~TAddCatagory() override;

    TLabel* Label1 = nullptr;
    TRxDBGrid* RxDBGrid1 = nullptr;
    TLabel* Label2 = nullptr;
    TRxDBGrid* RxDBGrid2 = nullptr;
    TLabel* Label3 = nullptr;
    TEdit* Edit1 = nullptr;
    TBitBtn* BitBtn2 = nullptr;
    TBitBtn* BitBtn1 = nullptr;
    TDBEdit* catTopicID = nullptr;   // hidden: the selected topic's "Topic ID"
    TDBEdit* topTopicName = nullptr; // hidden: the selected topic's "Topic Name"

    std::unique_ptr<TTable> Table1;
    std::unique_ptr<TDataSource> DataSource1;
    std::unique_ptr<TTable> Table2;
    std::unique_ptr<TDataSource> DataSource2;
    std::unique_ptr<TTable> Table3; // "CATAGORY": stores the new category
    std::unique_ptr<TDataSource> DataSource3;

    void FormCreate();
    void FormClose(TCloseAction& Action);
    void BitBtn1Click();
    void BitBtn2Click();
};
