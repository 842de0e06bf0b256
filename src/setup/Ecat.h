#pragma once
// The Edit Catagory window: renames the selected category to the name typed into Edit1. The category
// keeps its "Catagory ID" and "Topic ID", so its archives stay with it. When the selected topic has no
// category, the rename adds one with that name to the topic.

#include "platform/Buttons.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "store/DB.h"
#include "store/DBCtrls.h"
#include "store/RxDBGrid.h"

#include <memory>

class TEditCatagory : public TForm {
    Q_OBJECT
public:
    explicit TEditCatagory(QWidget* parent = nullptr);
    ~TEditCatagory() override;

    TLabel* Label1 = nullptr;
    TRxDBGrid* RxDBGrid1 = nullptr;
    TLabel* Label4 = nullptr;
    TRxDBGrid* RxDBGrid2 = nullptr;
    TLabel* Label3 = nullptr;
    TDBEdit* DBEdit1 = nullptr; // the selected category's name; writable only while a rename runs
    TLabel* Label2 = nullptr;
    TEdit* Edit1 = nullptr;
    TBitBtn* BitBtn2 = nullptr;
    TBitBtn* BitBtn1 = nullptr;

    std::unique_ptr<TTable> Table1;
    std::unique_ptr<TDataSource> DataSource1;
    std::unique_ptr<TTable> Table2;
    std::unique_ptr<TDataSource> DataSource2;

    void FormCreate();
    void FormClose(TCloseAction& Action);
    void BitBtn1Click();
    void BitBtn2Click();
};
