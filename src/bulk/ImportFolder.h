#pragma once
// The Import Folder window: adds every file of a folder (and, when asked, of the folders below it) to one
// category, each record filled as Add Archive's "browse file" fills it, as coffervale-cli import does.
// The user picks the topic and category in the two lists on the left (as in Add Archive), chooses the
// folder with the folder dialog, the level with the level box (coloured as in Add Archive), and presses
// Import. The import runs as a job on a thread of its own (bulk/BulkJob.h), so the window answers
// meanwhile: the bar, the files seen, added and skipped, the path in hand and the time elapsed show how
// far it has come, and Cancel stops it after the batch being written, keeping what was stored. At the
// end a message tells how many archives were added, skipped as catalogued already, and failed; the
// entries not added stay listed in the memo below, where they can be copied.
//
// With "List archive contents" checked, the same job then lists what each archive it added holds (only
// those): the bar, the counts and the path follow the listing, Cancel stops it keeping every archive
// listed whole, the end message tells the listing's outcomes too, and the archives that could not be
// listed join the memo. The box is enabled only when the catalogue has the contents tables (the window
// never makes them); where it has none, the box's hint says how to list.

#include "bulk/JobWindow.h"
#include "platform/Buttons.h"
#include "platform/ComCtrls.h"
#include "platform/Forms.h"
#include "platform/Spin.h"
#include "platform/StdCtrls.h"
#include "store/DB.h"
#include "store/DBCtrls.h"
#include "store/RxDBGrid.h"

#include <memory>

class TImportFolder : public TForm {
    Q_OBJECT
public:
    explicit TImportFolder(QWidget* parent = nullptr);
    ~TImportFolder() override;

    TLabel* Label1;
    TRxDBGrid* RxDBGrid1;
    TLabel* Label2;
    TRxDBGrid* RxDBGrid2;
    TBevel* Bevel1;
    TLabel* Label3;
    TEdit* EFolder;
    TButton* Button1;
    TCheckBox* CheckBox1;
    TLabel* Label8;
    TSpinEdit* ELevel;
    TCheckBox* CheckBox2; // List archive contents
    TBitBtn* BitBtn2;
    TBitBtn* BitBtn1;
    std::unique_ptr<TJobProgress> Progress;
    TLabel* Label4;
    TMemo* Memo1;
    // Hidden bound edits.
    TDBEdit* TopicID;
    TDBEdit* TopicName;
    TDBEdit* CatagoryID;
    TDBEdit* CatagoryName;

    std::unique_ptr<TTable> Table1;
    std::unique_ptr<TDataSource> DataSource1;
    std::unique_ptr<TTable> Table2;
    std::unique_ptr<TDataSource> DataSource2;

    void FormCreate();
    void FormClose(TCloseAction& Action);
    void Button1Click();
    void BitBtn2Click();
    void BitBtn1Click();
    void ELevelChange();

private:
    void ShowReport(const TJobReport& report);
    void ImportEnded(const TJobEnd& end);
    TJobReport last_;
    bool listing_ = false; // the import running, or last run, lists what it adds
};
