/*
 * Gathers a format and a file name, then runs ExportWork as a read-only job and turns its reports
 * into progress text and a closing message. BitBtn2Click starts the job with two callbacks: one
 * stores each report in last_ and shows it, the other passes the end to ExportEnded, which builds
 * its text from last_. That is why last_ is reset before each start. The callbacks capture the
 * window, so the job has to end before the window does.
 */
#include "bulk/ExportCatalogue.h"

#include "bulk/CatalogueJobs.h"
#include "platform/Services.h"
#include "store/Catalogue.h"

namespace {

struct FormatChoice {
    const char* item;
    const char* filter;
    const char* extension;
    catalogue::Format format;
};
// The combo box is filled from this array in order, so its ItemIndex is also the index here. A
// filter alternates the text shown and its pattern, separated by bars.
const FormatChoice Formats[] = {
    {"CSV", "CSV files (*.csv)|*.csv|All Files *.*|*.*", "csv", catalogue::Format::Csv},
    {"JSON lines", "JSON lines (*.jsonl)|*.jsonl|All Files *.*|*.*", "jsonl", catalogue::Format::Json},
};

} // namespace

TExportCatalogue::TExportCatalogue(QWidget* parent) : TForm(parent) {
    SetName(QStringLiteral("ExportCatalogue"));
    SetFormStyle(fsMDIChild);
    SetCaption(QStringLiteral("Export Catalogue"));
    SetWidth(469);
    SetHeight(268);
    SetPosition(poScreenCenter);
    SetFont(DefaultFont());

    Label1 = new TLabel(this, "Label1", 8, 16, "F&ormat");
    ComboBox1 = Place(new TComboBox(this), "ComboBox1", 88, 12, 185, 24);
    ComboBox1->SetStyle(csDropDownList);
    for (const FormatChoice& f : Formats)
        ComboBox1->AddItem(QString::fromLatin1(f.item));
    ComboBox1->SetItemIndex(0);
    Label1->SetFocusControl(ComboBox1);
    Label2 = new TLabel(this, "Label2", 8, 48, "F&ile");
    EFile = Place(new TEdit(this), "EFile", 88, 44, 281, 24);
    Label2->SetFocusControl(EFile);
    Button1 = Place(new TButton(this), "Button1", 373, 43, 80, 26);
    Button1->SetCaption(QStringLiteral("browse file"));
    BitBtn2 = JobButton(this, "BitBtn2", 268, 80, "&Export", bgPencil);
    BitBtn1 = JobButton(this, "BitBtn1", 364, 80, "&Done", bgHandshake);
    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->SetName(QStringLiteral("SaveDialog1"));
    SaveDialog1->Title = QStringLiteral("Export Catalogue");
    Progress = std::make_unique<TJobProgress>(*this, 8, 130, 445);

    SetTabOrder({ComboBox1, EFile, Button1, BitBtn2, Progress->CancelBtn, BitBtn1});

    Button1->OnClick = [this] { Button1Click(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    OnClose = [this](TCloseAction& Action) { FormClose(Action); };
}

// Stops the job here as well as in FormClose, because a window can be destroyed without being
// closed and the callbacks write to its members.
TExportCatalogue::~TExportCatalogue() {
    Progress->StopAndWait();
}

void TExportCatalogue::FormClose(TCloseAction& Action) {
    // A running export stops first and leaves no file.
    Progress->StopAndWait();
    Action = caFree;
}

void TExportCatalogue::BitBtn1Click() {
    Close();
}

// Returns false when the dialog is dismissed, and EFile then keeps its text.
bool TExportCatalogue::ChooseFile() {
    // With nothing selected ItemIndex is -1, which std::max turns into 0, so CSV is the fallback.
    const FormatChoice& f = Formats[std::max(ComboBox1->ItemIndex(), 0)];
    SaveDialog1->Filter = QString::fromLatin1(f.filter);
    SaveDialog1->DefaultExt = QString::fromLatin1(f.extension);
    // With EFile empty and JSON lines selected, the dialog proposes coffervale.jsonl. A name
    // already in EFile is proposed unchanged, even if its extension belongs to the other format.
    SaveDialog1->FileName =
        EFile->Text().isEmpty() ? QStringLiteral("coffervale.") + QLatin1String(f.extension) : EFile->Text();
    if (!SaveDialog1->Execute())
        return false;
    EFile->SetText(SaveDialog1->FileName);
    return true;
}

void TExportCatalogue::Button1Click() {
    ChooseFile();
}

void TExportCatalogue::BitBtn2Click() {
    if (Progress->Running()) {
        MessageDlg(QStringLiteral("An export is running already.\rWait for it to end, or cancel it."), mtInformation,
                   mbOK);
        return;
    }
    if (!TJobProgress::MayStart("An export"))
        return;
    // The dialog opens only when no name is given; dismissing it ends the click before a job
    // starts.
    if (EFile->Text().isEmpty() && !ChooseFile())
        return;
    // Copied for the job and its end callback, so the closing message names the file exported even
    // if EFile is edited meanwhile.
    const QString file = EFile->Text();
    const FormatChoice& f = Formats[std::max(ComboBox1->ItemIndex(), 0)];
    last_ = TJobReport();
    Progress->Start(
        CatalogueDatabaseFile(CatalogueDatabase()), TBulkJob::jaRead, ExportWork(file, f.format),
        [this](const TJobReport& report) {
            // The counts are running totals and replace the former ones, while Lines are appended
            // so that ExportEnded can show those of every report.
            last_.Done = report.Done;
            last_.Total = report.Total;
            last_.Added = report.Added;
            last_.Lines << report.Lines;
            // A Total below zero is shown as 0.
            Progress->Show(
                report,
                QStringLiteral("Written %1 of %2 archives").arg(report.Done).arg(std::max<qint64>(report.Total, 0)));
        },
        [this, file](const TJobEnd& end) { ExportEnded(end, file); });
}

void TExportCatalogue::ExportEnded(const TJobEnd& end, const QString& file) {
    if (end.Failed) {
        MessageDlg(end.Error, mtError, mbOK);
        return;
    }
    if (end.Stopped) {
        MessageDlg(QStringLiteral("Export cancelled; no file was written."), mtInformation, mbOK);
        return;
    }
    // Each gathered line follows the count on a line of its own, after a carriage return.
    QString text = QStringLiteral("%1 archives exported to %2").arg(last_.Added).arg(file);
    for (const QString& line : std::as_const(last_.Lines))
        text += QLatin1Char('\r') + line;
    MessageDlg(text, mtInformation, mbOK);
}
