/*
 * Loads one archive's listing and entries into the window and runs the slow work on a thread.
 * ShowListing reads the archive's record, sets the captions and, when the catalogue keeps
 * contents, goes on to OpenEntries, which rebuilds the entry query from the filter and sort state.
 * Listing and extraction both go through StartJob; their workers open the database by its path
 * instead of using the form's queries, and queue progress to the main thread. JobEnded releases
 * Job before the listing is read again, because Job doubles as the busy flag.
 */
#include "archives/Contents.h"

#include "catalogue/ContentsJob.h"
#include "catalogue/EntryOpen.h"
#include "platform/Services.h"
#include "platform/SysUtils.h"
#include "platform/Windows.h"
#include "store/Catalogue.h"
#include "store/SearchQuery.h"

#include <chrono>

namespace {

constexpr uintptr_t FilterTimer = 1;

// The columns the list is sorted by, as their titles name them; nothing else is ever put in the query.
const char* const SortFields[] = {"Entry Path", "Size", "Date"};

// How far a job has come, at most ten times a second.
class Throttle {
public:
    // Returns true at most once per 100 ms and moves the next due time on from now. A call that
    // comes too early is simply dropped, so the last progress of a job may never be shown. next_
    // starts at the clock's epoch, which lets the first call through.
    bool Due() {
        const auto now = std::chrono::steady_clock::now();
        if (now < next_)
            return false;
        next_ = now + std::chrono::milliseconds(100);
        return true;
    }

private:
    std::chrono::steady_clock::time_point next_{};
};

// Counts a megabyte as 1024 * 1024 bytes and keeps one decimal: 1572864 bytes give "1.5".
QString Megabytes(std::int64_t bytes) {
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

TContentsForm::TContentsForm(qint64 fileId, qint64 entryId, QWidget* parent)
    : TForm(parent), fileId_(fileId), focusEntry_(entryId) {
    SetName(QStringLiteral("ContentsForm"));
    SetFormStyle(fsNormal);
    SetCaption(QStringLiteral("Archive Contents"));
    SetWidth(600);
    SetHeight(420);
    SetPosition(poScreenCenter);
    SetFont(DefaultFont());

    EntryQuery = std::make_unique<TQuery>();
    EntryQuery->SetDatabaseName(CatalogueDatabase());
    // The names of the first three fields must stay equal to the entries of SortFields, since a
    // title click is matched by field name. Folder and Entry ID are hidden but needed: a double
    // click reads both.
    EntryQuery->AddField<TStringField>(QStringLiteral("Entry Path"), 4096).SetDisplayWidth(48);
    EntryQuery->AddField<TLargeintField>(QStringLiteral("Size"));
    EntryQuery->AddField<TDateField>(QStringLiteral("Date"));
    EntryQuery->AddField<TSmallintField>(QStringLiteral("Folder")).SetVisible(false);
    EntryQuery->AddField<TLargeintField>(QStringLiteral("Entry ID")).SetVisible(false);
    EntrySource = std::make_unique<TDataSource>(EntryQuery.get());
    ArchiveQuery = std::make_unique<TQuery>();
    ArchiveQuery->SetDatabaseName(CatalogueDatabase());
    PlaceQuery = std::make_unique<TQuery>();
    PlaceQuery->SetDatabaseName(CatalogueDatabase());

    ArchiveText = new TLabel(this, "ArchiveText", 8, 8, "");
    Label1 = new TLabel(this, "Label1", 8, 40, "&Filter");
    FilterEdit = Place(new TEdit(this), "FilterEdit", 56, 36, 281, 24);
    Label1->SetFocusControl(FilterEdit);
    EntryGrid = Place(new TRxDBGrid(this), "EntryGrid", 8, 68, 576, 250);
    EntryGrid->SetDataSource(EntrySource.get());
    EntryGrid->SetReadOnly(true);
    EntryGrid->SetOptions(DefaultDBGridOptions | dgRowSelect | dgAlwaysShowSelection);
    EntryGrid->SetTitleButtons(true);
    OutcomeText = new TLabel(this, "OutcomeText", 8, 326, "");
    ListNowBtn = Place(new TButton(this), "ListNowBtn", 328, 352, 80, 30);
    ListNowBtn->SetCaption(QStringLiteral("&List Now"));
    CancelBtn = Place(new TButton(this), "CancelBtn", 416, 352, 80, 30);
    CancelBtn->SetCaption(QStringLiteral("C&ancel"));
    CancelBtn->SetEnabled(false);
    CloseBtn = Place(new TButton(this), "CloseBtn", 504, 352, 80, 30);
    CloseBtn->SetCaption(QStringLiteral("&Close"));

    SetTabOrder({FilterEdit, EntryGrid, ListNowBtn, CancelBtn, CloseBtn});
    SetActiveControl(FilterEdit);

    FilterEdit->OnChange = [this] { FilterEditChange(); };
    EntryGrid->OnTitleBtnClick = [this](int column, TField* field) { EntryGridTitleBtnClick(column, field); };
    EntryGrid->OnDblClick = [this] { EntryGridDblClick(); };
    ListNowBtn->OnClick = [this] { ListNowBtnClick(); };
    CancelBtn->OnClick = [this] { CancelBtnClick(); };
    CloseBtn->OnClick = [this] { Close(); };
    OnCreate = [this] { FormCreate(); };
    OnClose = [this](TCloseAction& Action) { FormClose(Action); };
}

TContentsForm::~TContentsForm() = default;

void TContentsForm::FormCreate() {
    // Checked once, before the first ShowListing, which picks its SQL by the result. Both tables
    // must exist, as the listing join and the entry query each need one of them.
    hasTables_ = DatabaseHasTable(CatalogueDatabase(), QStringLiteral("CONTENT")) &&
                 DatabaseHasTable(CatalogueDatabase(), QStringLiteral("LISTING"));
    ShowListing();
    if (hasTables_ && focusEntry_ > 0) {
        PlaceQuery->Close();
        PlaceQuery->SQL().Clear();
        // The list has just been opened in Entry ID order, so the number of this archive's entries
        // with a smaller ID, plus one, is the record number of the wanted entry. With IDs 40, 41
        // and 42 and entry 42 wanted, the count is 2 and the record number 3. This holds only
        // while no filter or column sort is in force.
        PlaceQuery->SQL().Add(QStringLiteral("select count(*) as \"Place\" from content where (\"File ID\" = :file) "
                                             "and (\"Entry ID\" < :entry)"));
        PlaceQuery->ParamByName(QStringLiteral("file")).SetAsInteger(fileId_);
        PlaceQuery->ParamByName(QStringLiteral("entry")).SetAsInteger(focusEntry_);
        PlaceQuery->Open();
        const qint64 place = PlaceQuery->FieldByName(QStringLiteral("Place")).AsInteger();
        PlaceQuery->Close();
        EntryQuery->SetRecNo(int(place + 1));
    }
}

void TContentsForm::FormClose(TCloseAction& Action) {
    // Stops a pending filter pause first, so that its callback cannot open EntryQuery again after
    // it is closed below.
    KillTimer(this, FilterTimer);
    if (Job) {
        Job->Terminate();
        Job.reset(); // waits for it: the job looks at its stop flag after every block it reads
    }
    hourglass_.reset();
    EntryQuery->Close();
    Action = caFree;
}

void TContentsForm::ShowListing() {
    ArchiveQuery->Close();
    ArchiveQuery->SQL().Clear();
    if (hasTables_)
        ArchiveQuery->SQL().Add(QStringLiteral(
            "select f.\"Archive Name\", f.\"Archive Storage\", l.\"Outcome\", l.\"Message\", l.\"Listed\", "
            "l.\"Entries\", l.\"Unconverted\", l.\"Size\", l.\"Date\" from \"file\" f left join listing l "
            "on l.\"File ID\" = f.\"File ID\" where f.\"File ID\" = :file"));
    else
        ArchiveQuery->SQL().Add(QStringLiteral(
            "select f.\"Archive Name\", f.\"Archive Storage\" from \"file\" f where f.\"File ID\" = :file"));
    ArchiveQuery->ParamByName(QStringLiteral("file")).SetAsInteger(fileId_);
    ArchiveQuery->Open();
    if (ArchiveQuery->IsEmpty()) {
        ArchiveQuery->Close();
        ArchiveText->SetCaption(QStringLiteral("The catalogue holds this archive no more."));
        OutcomeText->SetCaption(QString());
        ListNowBtn->SetEnabled(false);
        EntryQuery->Close();
        return;
    }
    const QString name = ArchiveQuery->FieldByName(QStringLiteral("Archive Name")).AsString();
    const QString storage = ArchiveQuery->FieldByName(QStringLiteral("Archive Storage")).AsString();
    ArchiveText->SetCaption(Join255({name, QStringLiteral("  in  "), storage}));
    if (!hasTables_) {
        ArchiveQuery->Close();
        OutcomeText->SetCaption(contents::NoContentsText());
        ListNowBtn->SetEnabled(false);
        return;
    }
    contents::ListingRow row;
    row.outcome = ArchiveQuery->FieldByName(QStringLiteral("Outcome")).AsString();
    row.message = ArchiveQuery->FieldByName(QStringLiteral("Message")).AsString();
    row.listed = ArchiveQuery->FieldByName(QStringLiteral("Listed")).AsString();
    row.entries = ArchiveQuery->FieldByName(QStringLiteral("Entries")).AsInteger();
    row.unconverted = ArchiveQuery->FieldByName(QStringLiteral("Unconverted")).AsInteger();
    contents::FileStamp listed;
    listed.size = ArchiveQuery->FieldByName(QStringLiteral("Size")).AsInteger();
    listed.date = ArchiveQuery->FieldByName(QStringLiteral("Date")).AsString().toUtf8();
    ArchiveQuery->Close();
    contents::FileStamp now;
    const QString file = contents::ArchiveFile(storage.toUtf8(), name.toUtf8());
    // The archive counts as changed only if it was listed before, its file can be located and its
    // stamp read, and that stamp differs from the stored one. The order matters: StampOf fills now
    // before the comparison uses it. A file whose stamp cannot be read is therefore not reported
    // as changed.
    const bool changed = !row.outcome.isEmpty() && !file.isEmpty() && contents::StampOf(file, now) && !(now == listed);
    OutcomeText->SetCaption(contents::DescribeListing(row, changed));
    ListNowBtn->SetEnabled(!Busy());
    OpenEntries();
}

void TContentsForm::OpenEntries() {
    EntryQuery->Close();
    if (!hasTables_)
        return;
    // A column name cannot be bound as a parameter, so it is joined into the text, and only from
    // SortFields. Entry ID is the default order and also breaks ties, so entries of equal size or
    // date keep the archive's order.
    QString order = QStringLiteral("\"Entry ID\"");
    for (const char* field : SortFields)
        if (sortField_ == QLatin1String(field))
            order = QStringLiteral("\"%1\" %2, \"Entry ID\"")
                        .arg(QLatin1String(field), descending_ ? QStringLiteral("desc") : QStringLiteral("asc"));
    EntryQuery->SQL().Clear();
    EntryQuery->SQL().Add(QStringLiteral("select \"Entry Path\", \"Size\", \"Date\", \"Folder\", \"Entry ID\" "
                                         "from content"));
    EntryQuery->SQL().Add(QStringLiteral("where (\"File ID\" = :file) and (\"Entry Path\" like :filter)"));
    EntryQuery->SQL().Add(QStringLiteral("order by ") + order);
    EntryQuery->ParamByName(QStringLiteral("file")).SetAsInteger(fileId_);
    EntryQuery->ParamByName(QStringLiteral("filter")).SetAsString(SearchPattern(FilterEdit->Text()));
    EntryQuery->Open();
}

void TContentsForm::FilterEditChange() {
    // Each change sets the same timer again, so the query runs once after a pause in typing and
    // not once per key. The callback kills the timer to make it fire a single time.
    SetTimer(this, FilterTimer, FilterPauseMs, [this] {
        KillTimer(this, FilterTimer);
        OpenEntries();
    });
}

void TContentsForm::EntryGridTitleBtnClick(int /*ACol*/, TField* Field) {
    for (const char* field : SortFields) {
        if (Field->FieldName() != QLatin1String(field))
            continue;
        // Must run before sortField_ is replaced, as it compares the old column with the new one.
        // Pressing Size three times gives ascending, descending, ascending; pressing Date after
        // that starts ascending again.
        descending_ = sortField_ == Field->FieldName() && !descending_;
        sortField_ = Field->FieldName();
        OpenEntries();
        return;
    }
}

void TContentsForm::EntryGridDblClick() {
    if (Busy() || !EntryQuery->Active() || EntryQuery->IsEmpty())
        return;
    const qint64 entryId = EntryQuery->FieldByName(QStringLiteral("Entry ID")).AsInteger();
    if (EntryQuery->FieldByName(QStringLiteral("Folder")).AsInteger() != 0) {
        MessageDlg(EntryQuery->FieldByName(QStringLiteral("Entry Path")).AsString() + QStringLiteral(" is a folder"),
                   mtInformation, mbOK);
        return;
    }
    const QString file = ResolveDatabaseFile(CatalogueDatabase());
    // Carries the path from the worker to the main thread. Both closures share the string, and
    // done reads it only after the job has ended, so it needs no lock.
    auto written = std::make_shared<QString>();
    StartJob(
        [this, file, entryId, written](TThread& job) {
            const contents::ContentsDb db(file, contents::ContentsDb::ReadOnly);
            Throttle throttle;
            contents::ReadControl control;
            control.stop = &job.StopFlag();
            control.progress = [&](std::int64_t read, std::int64_t total) {
                // The control borrows throttle and job by reference and is meant for this one
                // call. The label may be touched only on the main thread, hence the queue, and the
                // two numbers are copied because the text is built later.
                if (throttle.Due())
                    job.Queue([this, read, total] {
                        Progress(QStringLiteral("Reading the archive: %1 of %2 MB ...")
                                     .arg(Megabytes(read), Megabytes(total)));
                    });
            };
            *written = contents::ExtractForOpening(db, entryId, control);
        },
        [this, written] {
            openedFile_ = *written;
            // Puts the listing's outcome back where the progress text stood, before the file is
            // opened.
            ShowListing();
            ShellExecute(openedFile_);
        });
}

void TContentsForm::ListNowBtnClick() {
    if (Busy())
        return;
    // Comes before StartJob, so that a refusal leaves the cursor, the buttons and the caption as
    // they were.
    CheckDatabaseWritable(CatalogueDatabase());
    const QString file = ResolveDatabaseFile(CatalogueDatabase());
    const qint64 fileId = fileId_;
    StartJob(
        [this, file, fileId](TThread& job) {
            contents::ContentsDb db(file, contents::ContentsDb::ReadWrite);
            Throttle throttle;
            contents::ReadControl control;
            control.stop = &job.StopFlag();
            control.progress = [&](std::int64_t read, std::int64_t total) {
                if (throttle.Due())
                    job.Queue([this, read, total] {
                        Progress(
                            QStringLiteral("Listing: %1 of %2 MB read ...").arg(Megabytes(read), Megabytes(total)));
                    });
            };
            contents::ListCataloguedArchive(db, fileId, control);
        },
        [this] { ShowListing(); });
}

void TContentsForm::CancelBtnClick() {
    // Only asks the job to stop. Job stays set, and the window busy, until JobEnded has run.
    if (Job)
        Job->Terminate();
}

void TContentsForm::Progress(const QString& text) {
    OutcomeText->SetCaption(text);
}

// Callers check Busy first, because assigning Job would destroy a job still running. The end
// handler is attached before Start, so that even a very short job reaches JobEnded.
void TContentsForm::StartJob(std::function<void(TThread&)> work, std::function<void()> done) {
    Job = std::make_unique<TThread>(std::move(work));
    Job->OnTerminate = [this, done = std::move(done)] { JobEnded(done); };
    hourglass_ = std::make_unique<TScreenCursor>(crHourGlass);
    ListNowBtn->SetEnabled(false);
    CancelBtn->SetEnabled(true);
    Progress(QStringLiteral("Reading the archive ..."));
    Job->Start();
}

void TContentsForm::JobEnded(const std::function<void()>& done) {
    // Taken before Job is released, as the job cannot be reached through it afterwards.
    const std::exception_ptr failure = Job->FatalException();
    Job.release()->deleteLater(); // this runs inside the job's own handler
    hourglass_.reset();
    CancelBtn->SetEnabled(false);
    // Enabled before done or ShowListing runs, since ShowListing may have to disable it again, for
    // instance when the archive's record has gone meanwhile.
    ListNowBtn->SetEnabled(true);
    if (!failure) {
        done();
        return;
    }
    // Replaces the progress text after a failure too. It comes before the rethrow, so the stop
    // message below is not overwritten, and any other exception leaves this method with the window
    // already restored.
    ShowListing();
    try {
        std::rethrow_exception(failure);
    } catch (const contents::EListingStopped&) {
        OutcomeText->SetCaption(QStringLiteral("Stopped: the listing stays as it was.")); // nothing was written
    }
}
