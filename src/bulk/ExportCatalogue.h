#pragma once
// The Export Catalogue window: writes every archive with the names of its topic and category to a new
// file, as CSV or as JSON lines, as coffervale-cli export does. The file is chosen with the save dialog
// (browse, or Export with no file named yet); a file that exists is never written over. The export runs
// as a job on a thread of its own (bulk/BulkJob.h), with the bar, the rows written, the archive in hand,
// the time elapsed and Cancel. The file gets its name only once it is complete: a cancelled or failed
// export leaves none.

#include "bulk/JobWindow.h"
#include "platform/Buttons.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

#include <memory>

class TExportCatalogue : public TForm {
    Q_OBJECT
public:
    explicit TExportCatalogue(QWidget* parent = nullptr);
    ~TExportCatalogue() override;

    TLabel* Label1;
    TComboBox* ComboBox1; // the format
    TLabel* Label2;
    TEdit* EFile;
    TButton* Button1;
    TBitBtn* BitBtn2; // Export
    TBitBtn* BitBtn1; // Done
    TSaveDialog* SaveDialog1;
    std::unique_ptr<TJobProgress> Progress;

    void FormClose(TCloseAction& Action);
    void Button1Click();
    void BitBtn2Click();
    void BitBtn1Click();

private:
    bool ChooseFile();
    void ExportEnded(const TJobEnd& end, const QString& file);
    TJobReport last_;
};
