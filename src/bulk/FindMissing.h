#pragma once
// The Find Missing Files window: checks every archive against the disk, as opening it in the Archive View
// looks it up, and lists those whose file is not there (topic, category, storage, name), each row
// coloured by its importance as in the Archive View. The check runs as a job on a thread of its own
// (bulk/BulkJob.h) as soon as the window opens, with the bar, the archives checked, the path in hand, the
// time elapsed and Cancel; Find Again runs it anew.
//
// From the list the user opens an archive's Edit Archive window (modal, through EditFileID, as the
// Archive View does) to correct its storage: an archive whose file is found after the edit leaves the
// list. Delete removes the selected archives (several can be selected) from the catalogue after a
// confirmation that says how many; without its Yes nothing is deleted.

#include "bulk/JobWindow.h"
#include "platform/Buttons.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "store/DB.h"
#include "store/RxDBGrid.h"

#include <memory>
#include <vector>

class TFindMissing : public TForm {
    Q_OBJECT
public:
    explicit TFindMissing(QWidget* parent = nullptr);
    ~TFindMissing() override;

    std::unique_ptr<TJobProgress> Progress;
    TLabel* Label1;
    TRxDBGrid* RxDBGrid1;
    TBitBtn* BitBtn3; // Find Again
    TBitBtn* BitBtn2; // Edit
    TBitBtn* BitBtn4; // Delete
    TBitBtn* BitBtn1; // Done

    std::unique_ptr<TQuery> Query1; // the missing archives
    std::unique_ptr<TDataSource> DataSource1;
    std::unique_ptr<TTable> Table3; // FILE, for deleting
    std::unique_ptr<TDataSource> DataSource3;

    // The File IDs of the archives found missing, in key order.
    const std::vector<qint64>& MissingIds() const { return missing_; }

    void FormCreate();
    void FormClose(TCloseAction& Action);
    void BitBtn3Click();
    void BitBtn2Click();
    void BitBtn4Click();
    void BitBtn1Click();
    void RxDBGrid1GetCellParams(TField* Field, TFont& AFont, TColor& Background, bool Highlight);

private:
    void StartCheck();
    void CheckEnded(const TJobEnd& end);
    // Shows the archives of missing_ in the grid, the current one kept where it is still listed.
    void ShowMissing();
    void Forget(const std::vector<qint64>& ids);
    std::vector<qint64> SelectedIds();
    std::vector<qint64> missing_;
    TJobReport last_;
};
