/*
 * Checks the chosen folder and category, then runs ImportWork as a writing job that may go on to
 * list the contents of the archives it added. Topic and category come from hidden edits bound to
 * the pickers' data sources, so the tables opened in FormCreate must be open before an import
 * starts. ShowReport keeps the latest report in last_ and adds its lines to the memo; ImportEnded
 * builds the closing message from last_ and from listing_, which remembers whether a listing was
 * asked for. Closing or destroying the window stops the job first.
 */
#include "bulk/ImportFolder.h"

#include "archives/ArchiveEntry.h"
#include "archives/Importance.h"
#include "bulk/CatalogueJobs.h"
#include "catalogue/ContentsStore.h"
#include "platform/Dialogs.h"
#include "platform/FileCtrl.h"
#include "platform/Glyphs.h"
#include "platform/Services.h"
#include "platform/SysUtils.h"
#include "store/Catalogue.h"
#include "store/Database.h"

namespace {

// The Listing flag decides what Done means: files seen during the import, archives handled during
// the listing. While listing, archives already up to date count as listed, so 5 written and 2 up
// to date show as 7.
QString Counts(const TJobReport& r) {
    if (r.Listing)
        return QStringLiteral("Listing contents: archive %1 of %2, listed %3, not listed %4")
            .arg(r.Done)
            .arg(r.Total)
            .arg(r.Listed.Written() + r.Listed.upToDate)
            .arg(r.Listed.missing + r.Listed.unreadable + r.Listed.changed);
    return QStringLiteral("Files seen %1, added %2, skipped %3, failed %4")
        .arg(r.Done)
        .arg(r.Added)
        .arg(r.Skipped)
        .arg(r.Failed);
}

// What a listing wrote, by outcome, and what it could not list.
QString Outcomes(const contents::ListingTotals& t) {
    using contents::Outcome;
    // Archives already up to date are added to those listed, and missing files to the unreadable
    // ones: 8 listed and 2 up to date give 10, 1 missing and 2 unreadable give 3. Changed archives
    // are named only when there are some.
    QString text = QStringLiteral("%1 listed, %2 not an archive, %3 damaged, %4 encrypted, %5 too large, %6 unreadable")
                       .arg(t.outcomes[int(Outcome::Listed)] + t.upToDate)
                       .arg(t.outcomes[int(Outcome::NotAnArchive)])
                       .arg(t.outcomes[int(Outcome::Damaged)])
                       .arg(t.outcomes[int(Outcome::Encrypted)])
                       .arg(t.outcomes[int(Outcome::TooLarge)])
                       .arg(t.missing + t.unreadable);
    if (t.changed > 0)
        text += QStringLiteral(", %1 changed while read").arg(t.changed);
    return text;
}

} // namespace

TImportFolder::TImportFolder(QWidget* parent) : TForm(parent) {
    SetName(QStringLiteral("ImportFolder"));
    SetFormStyle(fsMDIChild);
    SetCaption(QStringLiteral("Import Folder"));
    SetWidth(561);
    SetHeight(608);
    SetPosition(poScreenCenter);
    SetFont(DefaultFont());

    // The topics, and the categories of the selected topic, as Add Archive lists them.
    BuildTopicPickers(this, TopicPickersOf(*this), false);

    // What to import.
    Bevel1 = Place(new TBevel(this), "Bevel1", 200, 8, 345, 345);
    Label3 = new TLabel(this, "Label3", 208, 16, "&Folder");
    EFolder = Place(new TEdit(this), "EFolder", 208, 34, 225, 24);
    Label3->SetFocusControl(EFolder);
    Button1 = Place(new TButton(this), "Button1", 437, 33, 100, 26);
    Button1->SetCaption(QStringLiteral("browse folder"));
    CheckBox1 = Place(new TCheckBox(this), "CheckBox1", 208, 68, 200, 20);
    CheckBox1->SetCaption(QStringLiteral("Include &subfolders"));
    Label8 = new TLabel(this, "Label8", 208, 102, "Level");
    ELevel = LevelBox(this, 288, 98);
    CheckBox2 = Place(new TCheckBox(this), "CheckBox2", 208, 130, 230, 20);
    CheckBox2->SetCaption(QStringLiteral("&List archive contents"));
    CheckBox2->SetShowHint(true);
    BitBtn2 = JobButton(this, "BitBtn2", 260, 304, "&Import", bgPencil);
    BitBtn1 = JobButton(this, "BitBtn1", 448, 304, "&Done", bgHandshake);

    // How far it has come, and what was not added.
    Progress = std::make_unique<TJobProgress>(*this, 8, 362, 537);
    Label4 = new TLabel(this, "Label4", 8, 464, "Not added or not listed");
    Memo1 = Place(new TMemo(this), "Memo1", 8, 482, 537, 90);
    Memo1->SetReadOnly(true);
    // Without wrapping, each reported line takes one row of the memo, however long its path.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);

    SetTabOrder({RxDBGrid1, RxDBGrid2, EFolder, Button1, CheckBox1, ELevel, CheckBox2, BitBtn2, Progress->CancelBtn,
                 BitBtn1, Memo1});

    // These hidden edits follow the current rows of the two pickers, so BitBtn2Click can read the
    // selected keys and names as text.
    TopicID = HiddenBound<TDBEdit>(this, "TopicID", DataSource1.get(), "Topic ID");
    TopicName = HiddenBound<TDBEdit>(this, "TopicName", DataSource1.get(), "Topic Name");
    CatagoryID = HiddenBound<TDBEdit>(this, "CatagoryID", DataSource2.get(), "Catagory ID");
    CatagoryName = HiddenBound<TDBEdit>(this, "CatagoryName", DataSource2.get(), "Catagory Name");

    ELevel->OnChange = [this] { ELevelChange(); };
    Button1->OnClick = [this] { Button1Click(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    OnCreate = [this] { FormCreate(); };
    OnClose = [this](TCloseAction& Action) { FormClose(Action); };
}

// The level handler is removed first, so a change signalled while the controls are torn down
// cannot call into a window that is going. The job is then stopped, as its callbacks use the memo
// and last_.
TImportFolder::~TImportFolder() {
    ELevel->OnChange = nullptr;
    Progress->StopAndWait();
}

void TImportFolder::FormCreate() {
    Table1->Open();
    Table2->Open();
    // The contents are listed only into tables the catalogue has; the window never makes them.
    const bool hasContents = DatabaseHasTable(CatalogueDatabase(), QStringLiteral("CONTENT")) &&
                             DatabaseHasTable(CatalogueDatabase(), QStringLiteral("LISTING"));
    // Both tables are needed. When either is absent the box is greyed and its hint gives the
    // reason instead of describing the option.
    CheckBox2->SetEnabled(hasContents);
    CheckBox2->SetHint(hasContents ? QStringLiteral("After the import, list what each archive it added holds")
                                   : contents::NoContentsText());
}

void TImportFolder::FormClose(TCloseAction& Action) {
    // A running import stops first: what it stored stays, its thread ends before the window goes.
    Progress->StopAndWait();
    Table1->Close();
    Table2->Close();
    Action = caFree;
}

void TImportFolder::ELevelChange() {
    ColourLevelControl(*ELevel);
}

void TImportFolder::BitBtn1Click() {
    Close();
}

void TImportFolder::Button1Click() {
    // The dialog gets the typed folder and puts the choice in the same variable; EFolder changes
    // only when a folder was chosen.
    QString folder = EFolder->Text();
    if (SelectDirectory(QStringLiteral("Import Folder"), folder))
        EFolder->SetText(folder);
}

// Each check returns before anything is changed, so a refused import leaves the memo and the
// counts of the last one on view.
void TImportFolder::BitBtn2Click() {
    if (Progress->Running()) {
        MessageDlg(QStringLiteral("An import is running already.\rWait for it to end, or cancel it."), mtInformation,
                   mbOK);
        return;
    }
    if (!TJobProgress::MayStart("An import"))
        return;
    const QString written = EFolder->Text();
    if (written.isEmpty()) {
        MessageDlg(QStringLiteral("Choose a folder to import first"), mtInformation, mbOK);
        return;
    }
    // Only an absolute path is accepted: "books" is refused even if such a folder exists in the
    // working directory.
    if (!written.startsWith(QLatin1Char('/')) || !DirectoryExists(written)) {
        MessageDlg(written + QStringLiteral(" is not a folder"), mtInformation, mbOK);
        return;
    }
    // An empty ID means that the selected topic has no category row. This has to be caught before
    // StrToInt below, which would find no number in the text.
    if (CatagoryID->Text().isEmpty()) {
        MessageDlg(Join255({QStringLiteral("The Topic "), TopicName->Text(),
                            QStringLiteral(" has no Catagories.\rAdd a Catagory to it first.")}),
                   mtInformation, mbOK);
        return;
    }
    catalogue::ImportDestination destination;
    destination.topicId = StrToInt(TopicID->Text());
    destination.topicName = TopicName->Text();
    destination.categoryId = StrToInt(CatagoryID->Text());
    destination.categoryName = CatagoryName->Text();
    catalogue::ImportOptions options;
    options.paths << ExpandFileNameCase(written);
    options.recursive = CheckBox1->Checked();
    options.level = LevelOf(*ELevel);
    // The windows change no catalogue's structure: without the import's index, what is catalogued
    // already is looked up through a copy of the keys of the job's own connection.
    options.makeIndex = false;

    // Stored rather than read again at the end, because the box can be ticked or cleared while the
    // job runs and ImportEnded must know what this run was asked to do. A greyed box counts as not
    // ticked.
    listing_ = CheckBox2->Enabled() && CheckBox2->Checked();

    Memo1->Clear();
    // Reset so that a job ending before its first report is not described with the counts of the
    // previous import.
    last_ = TJobReport();
    Progress->Start(
        CatalogueDatabaseFile(CatalogueDatabase()), TBulkJob::jaWrite,
        ImportWork(std::move(destination), std::move(options), listing_),
        [this](const TJobReport& report) { ShowReport(report); }, [this](const TJobEnd& end) { ImportEnded(end); });
}

// The counts in a report replace the former ones, while its Lines are new and are added below
// those already in the memo.
void TImportFolder::ShowReport(const TJobReport& report) {
    last_ = report;
    Progress->Show(report, Counts(report));
    for (const QString& line : report.Lines)
        Memo1->AddLine(line);
}

// Tells apart four endings: failed, cancelled while importing, cancelled while listing, and
// finished. It relies on last_ holding the final report.
void TImportFolder::ImportEnded(const TJobEnd& end) {
    const TJobReport& r = last_;
    // The error text already says what was kept, so no counts are added to it.
    if (end.Failed) {
        MessageDlg(end.Error, mtError, mbOK);
        return;
    }
    const QString counts = QStringLiteral("%1 archives added, %2 skipped as already catalogued, %3 failed")
                               .arg(r.Added)
                               .arg(r.Skipped)
                               .arg(r.Failed);
    // A stop before the listing began cut the import itself short. Once Listing is set the import
    // is complete, so a later stop falls through to "Import finished" and only the listing is
    // called cancelled.
    if (end.Stopped && !r.Listing) {
        QString text = QStringLiteral("Import cancelled: ") + counts +
                       QStringLiteral(".\rWhat was added is kept; importing the folder again adds the rest.");
        // The hint is given only when a listing was asked for and there are added archives it
        // would have covered.
        if (listing_ && r.Added > 0)
            text += QStringLiteral("\rThe contents of the archives added were not listed: coffervale-cli contents "
                                   "lists them.");
        MessageDlg(text, mtInformation, mbOK);
        return;
    }
    QString text = QStringLiteral("Import finished: ") + counts + QLatin1Char('.');
    if (r.Listing && end.Stopped) {
        const contents::ListingTotals& t = r.Listed;
        // What remains is the total less every archive that has an outcome. With 10 to list, 4
        // written, 1 up to date, 1 missing, none unreadable and 1 changed, 3 are left.
        const std::int64_t left = r.Total - (t.Written() + t.upToDate + t.missing + t.unreadable + t.changed);
        text += QStringLiteral("\rListing cancelled: %1; %2 not listed yet.\rWhat was listed is kept; "
                               "coffervale-cli contents lists the rest.")
                    .arg(Outcomes(t))
                    .arg(left);
    } else if (r.Listing) {
        // The listing ran to its end here, so Total is the number of archives it went through.
        // Without a listing, the message stops after the import's counts.
        text += QStringLiteral("\rContents of the %1 archives added: %2.").arg(r.Total).arg(Outcomes(r.Listed));
    }
    MessageDlg(text, mtInformation, mbOK);
}
