#pragma once
// The Add Archive window: the user picks a topic and one of its categories in the two lists on the left,
// fills in the archive's entry on the right (as a rule by browsing for the file, which gives its name,
// directory, date and size), and adds the record to FILE under the chosen category. After each add the
// window offers to add another one.
//
// Values go into the new record through hidden bound edits on Table3, which is open only while a record
// is being added. A record that fails to post (a date or size that does not convert, a write the
// catalogue refuses) is dropped with its error; the entry fields keep their texts for the next Add.

#include "platform/Buttons.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Mask.h"
#include "platform/Spin.h"
#include "platform/StdCtrls.h"
#include "store/DB.h"
#include "store/DBCtrls.h"
#include "store/RxDBGrid.h"

#include <memory>

class TAddArchive : public TForm {
    Q_OBJECT
public:
    explicit TAddArchive(QWidget* parent = nullptr);
    ~TAddArchive() override;

    // The two pickers.
    TLabel* Label1;
    TRxDBGrid* RxDBGrid1;
    TLabel* Label2;
    TRxDBGrid* RxDBGrid2;
    // The archive's entry.
    TBevel* Bevel1;
    TLabel* Label10;
    TDBText* DBText1;
    TLabel* Label9;
    TDBText* DBText2;
    TLabel* Label3;
    TEdit* EName;
    TButton* Button1;
    TLabel* Label4;
    TEdit* EStorage;
    TLabel* Label5;
    TMaskEdit* EDate;
    TLabel* Label6;
    TEdit* ESize;
    TLabel* Label8;
    TSpinEdit* ELevel;
    TLabel* Label7;
    TMemo* EDescription;
    TBitBtn* BitBtn2;
    TBitBtn* BitBtn1;
    TOpenDialog* OpenDialog1;
    // Hidden bound edits.
    TDBEdit* TopicName;
    TDBEdit* CatagoryName;
    TDBEdit* CatagoryID;
    TDBEdit* ArchName;
    TDBEdit* ArchStorage;
    TDBEdit* ArchDate;
    TDBEdit* ArchSize;
    TDBEdit* ArchImportance;
    TDBMemo* ArchDescription;
    TDBEdit* ArchCatagoryID;

    std::unique_ptr<TTable> Table1;
    std::unique_ptr<TDataSource> DataSource1;
    std::unique_ptr<TTable> Table2;
    std::unique_ptr<TDataSource> DataSource2;
    std::unique_ptr<TTable> Table3;
    std::unique_ptr<TDataSource> DataSource3;

    // Handlers.
    void FormCreate();
    void FormClose(TCloseAction& Action);
    void Button1Click();
    void BitBtn2Click();
    void BitBtn1Click();
    void ELevelChange();
};
