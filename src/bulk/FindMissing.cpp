/*
 * Runs FindMissingWork as a read-only job, gathers the File IDs it reports in missing_, and shows
 * them through Query1 once the job ends. The vector is the list itself and the query only its
 * view: StartCheck, an edit and a deletion change missing_ first and then call ShowMissing. Both
 * are in File ID order, so an ID's position in missing_, plus one, serves as its record number in
 * Query1. Deletions go through Table3, which is open only while they are made.
 */
#include "bulk/FindMissing.h"

#include "archives/Earc.h"
#include "archives/Importance.h"
#include "bulk/CatalogueJobs.h"
#include "platform/FileCtrl.h"
#include "platform/Services.h"
#include "platform/SysUtils.h"
#include "store/Catalogue.h"

#include <algorithm>

namespace {

// The File IDs as the JSON array the query reads them from (one bound value).
QString IdArray(const std::vector<qint64>& ids) {
    // The IDs 3 and 17 give "[3,17]", and no IDs give "[]", which is still valid JSON.
    QString text = QStringLiteral("[");
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QString::number(ids[i]);
    }
    return text + QLatin1Char(']');
}

QString ArchivesText(qint64 n) {
    return n == 1 ? QStringLiteral("1 archive") : QStringLiteral("%1 archives").arg(n);
}

} // namespace

TFindMissing::TFindMissing(QWidget* parent) : TForm(parent) {
    SetName(QStringLiteral("FindMissing"));
    SetFormStyle(fsMDIChild);
    SetCaption(QStringLiteral("Find Missing Files"));
    SetWidth(641);
    SetHeight(453);
    SetPosition(poScreenCenter);
    SetFont(DefaultFont());

    Query1 = std::make_unique<TQuery>();
    Query1->SetDatabaseName(CatalogueDatabase());
    Query1->SQL().Add(QStringLiteral("SELECT t.\"Topic Name\", c.\"Catagory Name\", f.\"Archive Storage\", "
                                     "f.\"Archive Name\", f.\"Importance\", f.\"File ID\""));
    // The left joins keep an archive in the list when its category or topic row does not exist;
    // the names are then null.
    Query1->SQL().Add(
        QStringLiteral("FROM \"FILE\" f LEFT JOIN \"CATAGORY\" c ON c.\"Catagory ID\" = f.\"Catagory ID\" "
                       "LEFT JOIN \"TOPIC\" t ON t.\"Topic ID\" = c.\"Topic ID\""));
    // One parameter carries a list of whatever length, so the SQL text stays the same when
    // missing_ changes.
    Query1->SQL().Add(QStringLiteral("WHERE f.\"File ID\" IN (SELECT value FROM json_each(:ids))"));
    // This order has to match that of missing_, as ShowMissing and BitBtn2Click turn a position in
    // the vector into a record number.
    Query1->SQL().Add(QStringLiteral("ORDER BY f.\"File ID\""));
    Query1->AddField<TStringField>(QStringLiteral("Topic Name")).SetDisplayWidth(16);
    Query1->AddField<TStringField>(QStringLiteral("Catagory Name")).SetDisplayWidth(16);
    Query1->AddField<TStringField>(QStringLiteral("Archive Storage")).SetDisplayWidth(30);
    Query1->AddField<TStringField>(QStringLiteral("Archive Name")).SetDisplayWidth(20);
    // Importance and File ID are hidden but needed: the first colours the rows, the second tells
    // the edit, the deletion and ShowMissing which archive a row stands for.
    Query1->AddField<TSmallintField>(QStringLiteral("Importance")).SetVisible(false);
    Query1->AddField<TIntegerField>(QStringLiteral("File ID")).SetVisible(false);
    DataSource1 = std::make_unique<TDataSource>(Query1.get());

    Table3 = std::make_unique<TTable>();
    Table3->SetDatabaseName(CatalogueDatabase());
    Table3->SetTableName(QStringLiteral("FILE"));
    Table3->AddField<TIntegerField>(QStringLiteral("File ID"));
    DataSource3 = std::make_unique<TDataSource>(Table3.get());

    Progress = std::make_unique<TJobProgress>(*this, 8, 8, 617);
    Label1 = new TLabel(this, "Label1", 8, 108, "Archives whose file is missing");
    RxDBGrid1 = Place(new TRxDBGrid(this), "RxDBGrid1", 8, 126, 617, 240);
    RxDBGrid1->SetDataSource(DataSource1.get());
    RxDBGrid1->SetReadOnly(true);
    RxDBGrid1->SetOptions(DefaultDBGridOptions | dgRowSelect | dgMultiSelect | dgAlwaysShowSelection);
    BitBtn3 = JobButton(this, "BitBtn3", 8, 376, "Find &Again", bgFind);
    BitBtn3->SetWidth(121);
    BitBtn2 = JobButton(this, "BitBtn2", 248, 376, "&Edit", bgPencil);
    BitBtn4 = JobButton(this, "BitBtn4", 344, 376, "De&lete");
    BitBtn1 = JobButton(this, "BitBtn1", 536, 376, "&Done", bgHandshake);

    SetTabOrder({RxDBGrid1, BitBtn2, BitBtn4, BitBtn3, Progress->CancelBtn, BitBtn1});

    RxDBGrid1->OnGetCellParams = [this](TField* Field, TFont& AFont, TColor& Background, bool Highlight) {
        RxDBGrid1GetCellParams(Field, AFont, Background, Highlight);
    };
    RxDBGrid1->OnDblClick = [this] { BitBtn2Click(); };
    BitBtn3->OnClick = [this] { BitBtn3Click(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    BitBtn4->OnClick = [this] { BitBtn4Click(); };
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    OnCreate = [this] { FormCreate(); };
    OnClose = [this](TCloseAction& Action) { FormClose(Action); };
}

TFindMissing::~TFindMissing() {
    Progress->StopAndWait();
}

void TFindMissing::FormCreate() {
    StartCheck();
}

// The job is stopped before the datasets close, because its end callback reaches ShowMissing,
// which can open Query1 again.
void TFindMissing::FormClose(TCloseAction& Action) {
    Progress->StopAndWait();
    Query1->Close();
    Table3->Close();
    Action = caFree;
}

void TFindMissing::BitBtn1Click() {
    Close();
}

void TFindMissing::BitBtn3Click() {
    if (Progress->Running()) {
        MessageDlg(QStringLiteral("The archives are being checked already.\rWait for it to end, or cancel it."),
                   mtInformation, mbOK);
        return;
    }
    StartCheck();
}

// Asks MayStart before clearing anything, so a refused start leaves the former list and its grid
// as they were.
void TFindMissing::StartCheck() {
    if (!TJobProgress::MayStart("Finding missing files"))
        return;
    missing_.clear();
    last_ = TJobReport();
    // With missing_ just emptied this only closes the query, so the grid shows no rows of the
    // former check while the new one runs.
    ShowMissing();
    Progress->Start(
        CatalogueDatabaseFile(CatalogueDatabase()), TBulkJob::jaRead, FindMissingWork(),
        [this](const TJobReport& report) {
            // The report replaces last_ whole, but its Keys are appended, as each report brings
            // further IDs. They have to arrive in ascending order, since the binary searches in
            // ShowMissing and BitBtn2Click rely on it.
            last_ = report;
            missing_.insert(missing_.end(), report.Keys.begin(), report.Keys.end());
            Progress->Show(report, QStringLiteral("Checked %1 of %2 archives, missing %3")
                                       .arg(report.Done)
                                       .arg(std::max<qint64>(report.Total, 0))
                                       .arg(missing_.size()));
        },
        [this](const TJobEnd& end) { CheckEnded(end); });
}

// Fills the grid before any message, so that what was found is on view after a failure or a cancel
// too. A check that ran to its end and found something shows no message, the list being the
// answer.
void TFindMissing::CheckEnded(const TJobEnd& end) {
    ShowMissing();
    if (end.Failed) {
        MessageDlg(end.Error +
                       QStringLiteral("\rThe %1 archives found missing before are listed.").arg(missing_.size()),
                   mtError, mbOK);
        return;
    }
    if (end.Stopped)
        MessageDlg(QStringLiteral("Check cancelled after %1 of %2 archives; %3 found missing are listed.")
                       .arg(last_.Done)
                       .arg(std::max<qint64>(last_.Total, 0))
                       .arg(missing_.size()),
                   mtInformation, mbOK);
    else if (missing_.empty())
        MessageDlg(QStringLiteral("Every archive's file is there (%1 checked).").arg(last_.Done), mtInformation, mbOK);
}

void TFindMissing::ShowMissing() {
    // The current File ID is read before the query closes, as its fields have no current row
    // afterwards. It stays null when the query is closed or empty, and the position is then left
    // where Open puts it.
    const QVariant current = Query1->Active() && Query1->RecordCount() > 0
                                 ? Query1->FieldByName(QStringLiteral("File ID")).Value()
                                 : QVariant();
    Query1->Close();
    if (missing_.empty())
        return;
    Query1->ParamByName(QStringLiteral("ids")).SetAsString(IdArray(missing_));
    Query1->Open();
    if (current.isNull())
        return;
    // Finds the current archive or, if it has left the list, the next higher ID. With 9 current
    // and missing_ now 3, 12, 20, the search stops at 12, index 1, so record 2 becomes current.
    // Past the last ID the position is not set.
    const auto it = std::lower_bound(missing_.begin(), missing_.end(), current.toLongLong());
    if (it != missing_.end())
        Query1->SetRecNo(int(it - missing_.begin()) + 1);
}

void TFindMissing::RxDBGrid1GetCellParams(TField* /*Field*/, TFont& AFont, TColor& Background, bool Highlight) {
    ColourArchiveCell(Query1->FieldByName(QStringLiteral("Importance")).AsInteger(), AFont, Background, Highlight);
}

// Reads the File ID of each selected row by making that row the active one for the length of the
// scope. The result is empty when the query is closed or nothing is selected.
std::vector<qint64> TFindMissing::SelectedIds() {
    std::vector<qint64> ids;
    if (!Query1->Active())
        return ids;
    for (const int row : RxDBGrid1->SelectedRows()) {
        TDataSet::TActiveRowScope scope(*Query1, row);
        ids.push_back(Query1->FieldByName(QStringLiteral("File ID")).AsInteger());
    }
    return ids;
}

// Removing elements keeps the order of the rest, so missing_ stays sorted. The grid is not
// touched: callers follow with ShowMissing.
void TFindMissing::Forget(const std::vector<qint64>& ids) {
    std::erase_if(missing_, [&](qint64 id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
}

void TFindMissing::BitBtn2Click() {
    if (!Query1->Active() || Query1->RecordCount() == 0)
        return;
    const qint64 id = Query1->FieldByName(QStringLiteral("File ID")).AsInteger();
    // The edit window takes its archive from this global, so it is set before the form is created.
    EditFileID = id;
    TEditForm* form = CreateForm<TEditForm>();
    form->ShowModal();
    // The archive as it is now: when its file is found where it says, it is missing no more.
    Query1->Close();
    // The query runs again with the same IDs, so an archive deleted in the edit window yields one
    // row fewer than missing_ has entries.
    Query1->Open();
    const auto it = std::lower_bound(missing_.begin(), missing_.end(), id);
    if (it == missing_.end() || *it != id)
        return;
    Query1->SetRecNo(int(it - missing_.begin()) + 1);
    // The row is used only if the query has one for each ID and the one reached is the edited
    // archive; otherwise the position may point at another row. Only then is the file looked up
    // under the storage and name just saved, and the archive dropped if it exists.
    if (Query1->RecordCount() == qint64(missing_.size()) &&
        Query1->FieldByName(QStringLiteral("File ID")).AsInteger() == id &&
        FileExists(Join255({Query1->FieldByName(QStringLiteral("Archive Storage")).AsString(),
                            Query1->FieldByName(QStringLiteral("Archive Name")).AsString()}))) {
        Forget({id});
        ShowMissing();
    }
}

void TFindMissing::BitBtn4Click() {
    // The IDs are taken before the question is asked, so the number confirmed is the number
    // handled.
    const std::vector<qint64> ids = SelectedIds();
    if (ids.empty())
        return;
    if (MessageDlg(QStringLiteral("Delete %1 whose file is missing ?.").arg(ArchivesText(qint64(ids.size()))),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    // An ID that FindKey does not find, such as an archive deleted elsewhere since the check, is
    // passed over here but still leaves the list below.
    Table3->Open();
    for (const qint64 id : ids)
        if (Table3->FindKey(id))
            Table3->Delete();
    // The deletions are saved when the table closes, or it throws and the list stays as it was.
    Table3->Close();
    Forget(ids);
    ShowMissing();
}
