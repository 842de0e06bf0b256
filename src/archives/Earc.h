#pragma once
// The Edit Archive window: changes one archive record (name, storage directory, date, size, importance
// level and description). The Archive View stores the archive's File ID in EditFileID, creates the
// window and shows it modally; the window finds the record by that ID, shows its values in plain edit
// controls and writes them back through hidden bound edits when the user presses Edit and confirms.
//
// A name, storage or description that another program stored longer than the 255 characters a control
// holds keeps all of it while the user leaves its control as it was loaded; a text the user changes is
// written as the (at most 255) characters the control holds.
//
// When EditFileID names no record, the controls stay empty (level 3) and Edit writes nothing: it fails
// with "Record not found" in the default error handler, so no other archive is ever overwritten.

#include "platform/Buttons.h"
#include "platform/Forms.h"
#include "platform/Mask.h"
#include "platform/Spin.h"
#include "platform/StdCtrls.h"
#include "store/DB.h"
#include "store/DBCtrls.h"

#include <memory>

// The File ID of the archive to edit: written by the Archive View before it creates the window, read as
// the window is created and on every Edit. It holds the whole ID, so archives past 32767 are edited too.
extern qint64 EditFileID;

class TEditForm : public TForm {
    Q_OBJECT
public:
    explicit TEditForm(QWidget* parent = nullptr);
    ~TEditForm() override;

    TBevel* Bevel1;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    TLabel* Label6;
    TLabel* Label8;
    TLabel* Label7;
    TEdit* EName;
    TEdit* EStorage;
    TMaskEdit* EDate;
    TEdit* ESize;
    TSpinEdit* ELevel;
    TMemo* EDescription;
    TBitBtn* BitBtn2;
    TBitBtn* BitBtn1;

    std::unique_ptr<TTable> Table3;
    std::unique_ptr<TDataSource> DataSource3;
    TDBEdit* ArchName;
    TDBEdit* ArchStorage;
    TDBEdit* ArchDate;
    TDBEdit* ArchSize;
    TDBEdit* ArchImportance;
    TDBMemo* ArchDescription;

    void FormCreate();
    void FormClose(TCloseAction& Action);
    void ELevelChange();
    void BitBtn2Click();
    void BitBtn1Click();

private:
    // Opens Table3 when it is closed and finds the archive; false when EditFileID names no record.
    bool FindArchive();
    bool found_ = false;
};
