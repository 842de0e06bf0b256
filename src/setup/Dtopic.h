#pragma once
// The Delete Topic window: deletes the selected topic after two confirmations, with every category of
// it and every archive record of those categories. Table1BeforeDelete deletes the topic's categories
// one after the other; before each of them goes, Table2BeforeDelete deletes its archives through
// Table3, which the master link keeps on the archives of Table2's current category.

#include "platform/Buttons.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "store/DB.h"
#include "store/DBCtrls.h"
#include "store/RxDBGrid.h"

#include <memory>

class TDeleteTopic : public TForm {
    Q_OBJECT
public:
    explicit TDeleteTopic(QWidget* parent = nullptr);
    ~TDeleteTopic() override;

    TLabel* Label1 = nullptr;
    TRxDBGrid* RxDBGrid1 = nullptr;
    TLabel* Label2 = nullptr;
    TRxDBGrid* RxDBGrid2 = nullptr;
    TLabel* Label3 = nullptr;
    TDBEdit* DBEdit1 = nullptr; // the name of the topic to delete
    TBitBtn* BitBtn2 = nullptr;
    TBitBtn* BitBtn1 = nullptr;

    std::unique_ptr<TTable> Table1;
    std::unique_ptr<TDataSource> DataSource1;
    std::unique_ptr<TTable> Table2;
    std::unique_ptr<TDataSource> DataSource2;
    std::unique_ptr<TTable> Table3; // FILE under Table2 by "Catagory ID": open only while deleting

    void FormCreate();
    void FormClose(TCloseAction& Action);
    void BitBtn1Click();
    void BitBtn2Click();
    void Table1BeforeDelete(TDataSet& DataSet);
    void Table2BeforeDelete(TDataSet& DataSet);
};
