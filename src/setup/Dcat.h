#pragma once
// The Delete Catagory window: deletes the selected category after two confirmations, with every archive
// record of it. Table2BeforeDelete deletes the archives through Table3, which the master link keeps on
// the archives of Table2's current category. The topic and its other categories stay.

#include "platform/Buttons.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "store/DB.h"
#include "store/DBCtrls.h"
#include "store/RxDBGrid.h"

#include <memory>

class TDeleteCatagory : public TForm {
    Q_OBJECT
public:
    explicit TDeleteCatagory(QWidget* parent = nullptr);
    ~TDeleteCatagory() override;

    TLabel* Label1 = nullptr;
    TRxDBGrid* RxDBGrid1 = nullptr;
    TLabel* Label2 = nullptr;
    TRxDBGrid* RxDBGrid2 = nullptr;
    TLabel* Label3 = nullptr;
    TDBEdit* DBEdit1 = nullptr; // the name of the category to delete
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
    void Table2BeforeDelete(TDataSet& DataSet);
};
