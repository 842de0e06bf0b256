/*
 * Keeps the current record, the edit state and the unsaved field values of a dataset, and tells
 * the linked controls and detail tables when they change. A move first settles a record being
 * edited through CheckBrowseMode, then changes cur, bof and eof, and notifies last, so that links
 * see the finished position. A field that is set waits in pending under its index_. Reads ask
 * SourceOf whether the waiting value or the stored cell counts, and Post converts what waits and
 * hands it to WriteRecord. RebuildNames has to follow a change of the field list, because it
 * renumbers the fields and resizes pending.
 */
#include "store/DataSet.h"

#include "platform/Commands.h"
#include "store/DataSetImpl.h"

#include <QDate>
#include <algorithm>
#include <limits>

using dbengine::RowStore;

// ---------------------------------------------------------------------------------------------------
// The inner state shared by tables and queries.

template <class F> void TDataSet::Impl::ForEachLink(F f) const {
    // Both loops go by index and read the size again on each pass, so a callback that makes a list
    // grow does not invalidate the walk.
    for (size_t i = 0; i < sources.size(); ++i) {
        TDataSource* src = sources[i];
        for (size_t k = 0; k < src->links_.size(); ++k)
            f(*src->links_[k]);
    }
}

void TDataSet::Impl::Notify(Event e) {
    ForEachLink([&](TDataLink& link) {
        // The return leaves only the lambda: this control link is skipped and the walk goes on to
        // the next link.
        if (disableCount > 0 && link.IsControlLink())
            return;
        switch (e) {
        case Event::Active:
            link.ActiveChanged();
            break;
        case Event::DataSet:
            link.DataSetChanged();
            break;
        case Event::Record:
            link.RecordChanged();
            break;
        case Event::State:
            link.StateChanged();
            break;
        }
    });
}

void TDataSet::Impl::UpdateLinksData() {
    ForEachLink([](TDataLink& link) { link.UpdateData(); });
}

void TDataSet::Impl::CheckLinks() const {
    ForEachLink([this](const TDataLink& link) { link.CheckDataSet(self); });
}

// Keeps three things in step with fields: index_, which is also the field's slot in pending, the
// two name lookups, and the serial by which a control notices that its TField pointers are out of
// date. Values waiting in pending are lost. When two columns share a name, a lookup finds the
// later one.
void TDataSet::Impl::RebuildNames() {
    byName.clear();
    byExactName.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
        fields[i]->index_ = int(i);
        byName.insert(fields[i]->FieldName().toLower(), fields[i]);
        byExactName.insert(fields[i]->FieldName(), fields[i]);
    }
    pending.assign(fields.size(), Pending{});
    anyPending = false;
    fieldsSet = false;
    ++fieldsSerial;
}

// Fills fieldColumns so that entry i is the column of field i. Declared fields B and A over
// columns A, B, C give 1, 0; without declared fields one field is made for each column and the
// entries run 0, 1, 2. A declared field without a column throws with the text that missing builds,
// while check is optional and may refuse a column by throwing.
void TDataSet::Impl::MatchFields(const std::vector<dbengine::ColumnInfo>& columns, std::vector<int>& fieldColumns,
                                 const std::function<QString(const TField&)>& missing,
                                 const std::function<void(const TField&, const dbengine::ColumnInfo&)>& check) {
    fieldColumns.clear();
    if (!declared.empty()) {
        for (auto& f : declared) {
            const auto col = std::find_if(columns.begin(), columns.end(), [&](const dbengine::ColumnInfo& c) {
                return c.name.compare(f->FieldName(), Qt::CaseInsensitive) == 0;
            });
            if (col == columns.end())
                throw EDatabaseError(missing(*f));
            if (check)
                check(*f, *col);
            SetRangeType(*f, IsIntegerKind(col->kind) ? col->kind : ftUnknown);
            fieldColumns.push_back(int(col - columns.begin()));
        }
        return;
    }
    std::vector<std::unique_ptr<TField>> made;
    for (size_t c = 0; c < columns.size(); ++c) {
        made.push_back(MakeField(self, columns[c].name, columns[c].kind, columns[c].size));
        fieldColumns.push_back(int(c));
    }
    UseDynamicFields(std::move(made));
}

// Takes ownership of the new fields. The assignment frees the previous ones, so the raw pointers
// in fields are stale until the loop has refilled it; nothing may read fields in between.
void TDataSet::Impl::UseDynamicFields(std::vector<std::unique_ptr<TField>> made) {
    dynamicFields = std::move(made);
    fields.clear();
    for (auto& f : dynamicFields)
        fields.push_back(f.get());
    RebuildNames();
}

void TDataSet::Impl::DropDynamicFields() {
    // Declared fields outlive a closing: with no dynamic fields the list, its numbering and the
    // serial stay as they are.
    if (dynamicFields.empty())
        return;
    dynamicFields.clear();
    fields.clear();
    RebuildNames();
}

bool TDataSet::Impl::ControlShown() const {
    if (disableCount > 0)
        return false;
    bool shown = false;
    ForEachLink([&shown](const TDataLink& link) { shown = shown || link.ShowsRecord(); });
    return shown;
}

// Empties the slots but keeps their number, since SourceOf and SetPending index pending by index_
// without a range check.
void TDataSet::Impl::ClearPending() {
    if (anyPending)
        for (Pending& p : pending)
            if (p.kind != Pending::None) {
                p.kind = Pending::None;
                p.text.clear();
                p.value.clear();
            }
    anyPending = false;
    fieldsSet = false;
}

void TDataSet::Impl::CheckActive() const {
    if (state == dsInactive)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::Impl::CheckBrowseMode() {
    if (state != dsEdit && state != dsInsert)
        return;
    // Has to run before fieldsSet is read: a link that sets a field here turns what would be a
    // Cancel into a Post. If the Post throws, the caller's move does not happen.
    UpdateLinksData();
    if (fieldsSet)
        self.Post();
    else
        self.Cancel();
}

// Goes to the nearest record there is: with 5 records, row 9 gives cur 4 and row -2 gives cur 0;
// without records cur becomes -1. The caller sets bof and eof and notifies.
void TDataSet::Impl::SetCurrent(int row) {
    row = std::max(row, 0);
    if (HasRow(row)) {
        cur = row;
        return;
    }
    // Every record is known now: the last one, if any.
    const int n = Count();
    cur = n - 1;
}

// Decides where a field is read from, and sets p only for Source::Pending. While record 3 is
// edited, a field that was set gives Pending and an untouched one Unchanged; in a new record the
// untouched one gives None and reads as blank. A row scope skips all this, so a grid drawing row 3
// through a scope gets the stored values even during the edit.
TDataSet::Impl::Source TDataSet::Impl::SourceOf(const TField& f, const Pending*& p) const {
    p = nullptr;
    if (state == dsInactive)
        return Source::None;
    if (scopeRow < 0 && (state == dsEdit || state == dsInsert)) {
        const Pending& set = pending[size_t(f.index_)];
        if (set.kind != Pending::None) {
            p = &set;
            return Source::Pending;
        }
        return state == dsInsert ? Source::None : Source::Unchanged;
    }
    return Source::Stored;
}

// Closes without committing and hands the connection back, so that the caller decides: Close
// commits on it, CloseForDestruction lets it go. The state and position are already those of a
// closed dataset when the links hear of it.
dbengine::ConnectionRef TDataSet::Impl::Deactivate() {
    ClearPending();
    state = dsInactive;
    cur = -1;
    bof = eof = true;
    dbengine::ConnectionRef connection = CloseCursor();
    // The fields made at open go before the news: a grid or bound control that takes in the closing
    // keeps no field of them (a grid kept its columns on freed fields and drew their titles).
    DropDynamicFields();
    Notify(Event::Active);
    return connection;
}

QVariant TDataSet::Impl::FieldValue(const TField& f) {
    const Pending* set = nullptr;
    switch (SourceOf(f, set)) {
    case Source::None:
        return {};
    case Source::Pending:
        // A waiting text is returned as typed: an integer field set to the text 12 yields a string
        // here until Post has converted it.
        return set->kind == Pending::Text ? QVariant(set->text) : set->value;
    case Source::Unchanged:
    case Source::Stored:
        break;
    }
    const char* p = Cell(f);
    return p ? RowStore::Decode(p, f.DataType()) : QVariant();
}

// The row of a scope goes before the current record. A null result means there is no such row or
// nothing to decode, and readers turn it into an empty value.
const char* TDataSet::Impl::Cell(const TField& f) {
    const int row = scopeRow >= 0 ? scopeRow : cur;
    if (row < 0 || !HasRow(row))
        return nullptr;
    return RawCell(row, f);
}

QString TDataSet::Impl::VariantText(const QVariant& v) {
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::QDate:
        // QVariant would write the date in ISO form; DateToStr is used instead.
        return DateToStr(v.toDate());
    default:
        return v.toString();
    }
}

// Unlike Cell, gives null for each field of a record being edited or inserted, even an untouched
// one, unless a row scope is active.
const char* TDataSet::Impl::StoredCell(const TField& f) {
    const Pending* set = nullptr;
    return SourceOf(f, set) == Source::Stored ? Cell(f) : nullptr;
}

QString TDataSet::Impl::FieldText(const TField& f) {
    const Pending* set = nullptr;
    switch (SourceOf(f, set)) {
    case Source::None:
        return {};
    case Source::Pending:
        return set->kind == Pending::Text ? set->text : VariantText(set->value);
    case Source::Unchanged:
    case Source::Stored:
        break;
    }
    const char* p = Cell(f);
    if (!p)
        return {};
    // Decodes into the field's own shown_, which the next stored read of the same field
    // overwrites; the caller gets a QString of its own.
    RowStore::DecodeTextInto(p, f.DataType(), &dateTexts, f.shown_);
    return f.shown_;
}

bool TDataSet::Impl::FieldTextCut(const TField& f) {
    const Pending* set = nullptr;
    switch (SourceOf(f, set)) {
    case Source::None:
    case Source::Pending:
        return false;
    case Source::Unchanged:
    case Source::Stored:
        break;
    }
    const char* p = Cell(f);
    bool cut = false;
    if (p)
        RowStore::DecodeText(p, f.DataType(), &dateTexts, &cut);
    return cut;
}

// Stores the value unconverted, so a text that does not fit the field's type is not refused here
// but when Post converts it. Both checks come before the slot is touched, so a refusal leaves the
// earlier value waiting.
void TDataSet::Impl::SetPending(const TField& f, Pending p) {
    if (state != dsEdit && state != dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    if (f.ReadOnly())
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(f.FieldName()));
    pending[size_t(f.index_)] = std::move(p);
    anyPending = true;
    fieldsSet = true;
}

// Tells Post whether writing the text would change nothing. When the answer is false, converted
// may already hold the converted value, which Post then uses instead of converting the text a
// second time.
bool TDataSet::Impl::KeepsStored(const TField& f, const QString& text, QVariant& converted) {
    if (state != dsEdit || cur < 0 || !HasRow(cur))
        return false;
    // A whole number for an integer field is stored exactly as that number (its column has integer
    // affinity): writing it changes nothing that the same number stored would not, and the stored value
    // need not be read. Only a text that is no such number may be the one a stored value shows.
    if (IsIntegerKind(f.DataType()) && f.TryConvert(text, converted))
        return false;
    // Reads row cur directly and not through Cell, so an active row scope cannot put another
    // record's value into the comparison.
    const char* p = RawCell(cur, f);
    if (!p)
        return false;
    bool cut = false;
    const QString shown = RowStore::DecodeText(p, f.DataType(), &dateTexts, &cut);
    if (cut)
        return false; // what is shown is not all there is: the text given is written
    if (text == shown)
        return true;
    // The same value written another way (" 1/ 1/50" for "1/1/50"): both texts convert alike.
    QVariant stored;
    return f.TryConvert(text, converted) && f.TryConvert(shown, stored) && converted == stored;
}

// ---------------------------------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

TDataSet::~TDataSet() {
    // Derived destructors make this call too. After one that went through, the state is dsInactive
    // and sources is empty, so the second run does nothing.
    CloseForDestruction();
}

void TDataSet::CloseForDestruction() noexcept {
    try {
        // Let go without committing: what was written is committed at the next command boundary.
        if (d->state != dsInactive)
            d->Deactivate().Reset();
        // The list is moved out first, so the walk is not disturbed if DataSetGone makes a source
        // take itself off the dataset's list.
        const std::vector<TDataSource*> sources = std::move(d->sources);
        d->sources.clear();
        for (TDataSource* src : sources)
            src->DataSetGone();
    } catch (const std::exception& e) {
        // A control that failed while it let go: shown, and the destruction goes on.
        ReportException(e);
    }
}

void TDataSet::SetDatabaseName(const QString& name) {
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    databaseName_ = name;
}

void TDataSet::Open() {
    if (d->state != dsInactive)
        return;
    d->OpenCursor();
    // A link that cannot follow the dataset (a bound field it lacks) fails the open: it stays closed.
    struct Undo {
        Impl& d;
        bool keep = false;
        ~Undo() {
            if (!keep) {
                d.CloseCursor().Reset();
                d.DropDynamicFields();
            }
        }
    } undo{*d};
    // The state is still dsInactive, so a link that refuses gets the cursor closed and the fields
    // dropped before any link was told of an opening. Once keep is set, an error from a
    // notification no longer undoes the open.
    d->CheckLinks();
    undo.keep = true;
    d->state = dsBrowse;
    d->ClearPending();
    d->bof = true;
    // An empty dataset starts with both bof and eof set, so a loop that runs until Eof does not
    // run at all.
    d->eof = d->Empty();
    d->Notify(Impl::Event::Active);
    d->Notify(Impl::Event::DataSet);
}

void TDataSet::Close() {
    if (d->state == dsInactive)
        return;
    // The dataset is closed before the commit is tried. When the commit throws, it stays closed,
    // and calling Close again returns at once without another try.
    dbengine::ConnectionRef connection = d->Deactivate();
    // What the file's datasets wrote is saved now; a failure is this Close's error.
    if (connection)
        connection->Commit();
}

bool TDataSet::Active() const {
    return d->state != dsInactive;
}
TDataSetState TDataSet::State() const {
    return d->state;
}

void TDataSet::First() {
    d->CheckActive();
    d->CheckBrowseMode();
    d->SetCurrent(0);
    d->bof = true;
    d->eof = d->cur < 0;
    d->Notify(Impl::Event::Record);
}

void TDataSet::Next() {
    d->CheckActive();
    d->CheckBrowseMode();
    // Reaching the last record does not set eof; only a further Next does. With 3 records, two
    // calls take cur from 0 to 2 with Eof false, and the third leaves cur at 2, sets eof and
    // notifies nobody.
    if (d->HasRow(d->cur + 1)) {
        ++d->cur;
        d->bof = d->eof = false;
        d->Notify(Impl::Event::Record);
    } else {
        d->eof = true;
    }
}

void TDataSet::Prior() {
    d->CheckActive();
    d->CheckBrowseMode();
    // Mirrors Next: arriving at the first record leaves bof false, and one more Prior sets it
    // without a notification.
    if (d->cur > 0) {
        --d->cur;
        d->bof = d->eof = false;
        d->Notify(Impl::Event::Record);
    } else {
        d->bof = true;
    }
}

void TDataSet::Last() {
    d->CheckActive();
    d->CheckBrowseMode();
    d->FetchMore(std::numeric_limits<int>::max()); // a result read as it is needed is read to its end
    // For an empty dataset this passes -1, which SetCurrent raises to 0, finds no row for and
    // turns into cur -1 again.
    d->SetCurrent(d->Count() - 1);
    d->eof = true;
    d->bof = d->cur < 0;
    d->Notify(Impl::Event::Record);
}

bool TDataSet::Eof() const {
    return d->state == dsInactive || d->eof;
}
bool TDataSet::Bof() const {
    return d->state == dsInactive || d->bof;
}
bool TDataSet::IsEmpty() const {
    return d->state == dsInactive || d->Empty();
}
int TDataSet::RecordCount() const {
    return d->state == dsInactive ? 0 : d->Count();
}

int TDataSet::FetchedRecordCount() const {
    if (d->state == dsInactive)
        return 0;
    return d->ShowsAsRead() ? d->Fetched() : d->Count();
}

bool TDataSet::AllRecordsFetched() const {
    return d->state == dsInactive || !d->ShowsAsRead() || d->AllFetched();
}

void TDataSet::FetchMore(int count) {
    if (d->state != dsInactive && d->ShowsAsRead())
        d->FetchMore(count);
}

int TDataSet::RecNo() const {
    return d->state == dsInactive || d->cur < 0 ? 0 : d->cur + 1;
}

void TDataSet::SetRecNo(int recNo) {
    d->CheckActive();
    d->CheckBrowseMode();
    // A number out of range is ignored without an error, but a record being edited has by then
    // been posted or cancelled.
    if (recNo < 1 || !d->HasRow(recNo - 1))
        return;
    d->cur = recNo - 1;
    d->bof = d->eof = false;
    d->Notify(Impl::Event::Record);
}

void TDataSet::Append() {
    d->CheckActive();
    // Asked before CheckBrowseMode, so a refused Append leaves a record being edited as it was.
    d->CheckModify();
    d->CheckBrowseMode();
    // Comes before StartInsert, so that values StartInsert puts into pending for the new record
    // are kept.
    d->ClearPending();
    d->state = dsInsert;
    d->StartInsert();
    d->Notify(Impl::Event::State);
    d->Notify(Impl::Event::Record);
}

void TDataSet::Edit() {
    d->CheckActive();
    d->CheckModify();
    if (d->state == dsEdit || d->state == dsInsert)
        return;
    // With no record to change, Edit begins a new one: the state is then dsInsert, and Post
    // inserts.
    if (d->cur < 0 || d->Empty()) {
        Append();
        return;
    }
    d->ClearPending();
    d->state = dsEdit;
    d->Notify(Impl::Event::State);
}

void TDataSet::Post() {
    d->CheckActive();
    if (d->state != dsEdit && d->state != dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    d->CheckModify();
    // Lets links hand over what they still hold before the values are gathered. When a move posts,
    // CheckBrowseMode has just done the same, so links get UpdateData twice.
    d->UpdateLinksData();
    const bool insert = d->state == dsInsert;
    // All values are converted before anything is written, so one bad text throws with the record
    // still in its state and its values still waiting. The vector is a member so that its memory
    // is reused from one Post to the next.
    std::vector<std::pair<int, QVariant>>& values = d->postValues;
    values.clear();
    if (d->anyPending) {
        for (size_t i = 0; i < d->pending.size(); ++i) {
            const Impl::Pending& p = d->pending[i];
            TField& field = *d->fields[i];
            if (p.kind == Impl::Pending::Text) {
                // A text the stored value shows already changes nothing: the stored value stays exactly.
                QVariant converted;
                if (!insert && d->KeepsStored(field, p.text, converted))
                    continue;
                values.emplace_back(int(i), converted.isValid() ? std::move(converted) : field.Convert(p.text));
            } else if (p.kind == Impl::Pending::Value) {
                values.emplace_back(int(i), field.ConvertValue(p.value));
            }
        }
    }
    // May be given no values at all, when nothing was set or each text matched what is stored. An
    // error here skips the lines below, so the user can correct the record and post again.
    d->WriteRecord(values, insert);
    d->ClearPending();
    d->state = dsBrowse;
    d->bof = d->cur <= 0;
    d->eof = d->Empty();
    d->Notify(Impl::Event::State);
    d->Notify(insert ? Impl::Event::DataSet : Impl::Event::Record);
}

void TDataSet::Cancel() {
    if (d->state != dsEdit && d->state != dsInsert)
        return;
    d->ClearPending();
    d->state = dsBrowse;
    d->Notify(Impl::Event::State);
    d->Notify(Impl::Event::Record);
}

void TDataSet::Delete() {
    d->CheckActive();
    if (d->state == dsInsert) {
        // The new record was never stored, so dropping it is enough and BeforeDelete does not run.
        Cancel();
        return;
    }
    if (d->cur < 0 || d->Empty())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    d->CheckModify();
    if (d->state == dsEdit) {
        // Drops the edits before BeforeDelete runs, so the handler reads the stored values of the
        // record.
        d->ClearPending();
        d->state = dsBrowse;
        d->Notify(Impl::Event::State);
    }
    if (BeforeDelete)
        BeforeDelete(*this);
    // The handler may have moved or emptied this dataset: what is current now is deleted.
    if (d->cur < 0 || d->Empty())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    d->DeleteCurrent();
    d->bof = d->cur <= 0;
    d->eof = d->Empty();
    d->Notify(Impl::Event::DataSet);
}

void TDataSet::Refresh() {
    d->CheckActive();
    d->CheckBrowseMode();
    d->RefreshCursor();
    d->Notify(Impl::Event::DataSet);
}

int TDataSet::FieldCount() const {
    return int(d->fields.size());
}

TField& TDataSet::Fields(int index) const {
    if (index < 0 || index >= int(d->fields.size()))
        throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *d->fields[size_t(index)];
}

TField* TDataSet::FindField(const QString& name) const {
    // The name as written is tried first, which saves making a lower-case copy when the case
    // matches.
    if (TField* f = d->byExactName.value(name, nullptr))
        return f;
    return d->byName.value(name.toLower(), nullptr);
}

TField& TDataSet::FieldByName(const QString& name) const {
    if (TField* f = FindField(name))
        return *f;
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

quint64 TDataSet::FieldListSerial() const {
    return d->fieldsSerial;
}

void TDataSet::AddDeclaredField(std::unique_ptr<TField> field) {
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot add a field to an open dataset"));
    // FindField ignores case, so Name and NAME count as duplicates, as they must when byName holds
    // one field for each lower-case name.
    if (FindField(field->FieldName()))
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(field->FieldName()));
    d->dynamicFields.clear();
    d->fields.clear();
    d->declared.push_back(std::move(field));
    for (auto& f : d->declared)
        d->fields.push_back(f.get());
    d->RebuildNames();
}

void TDataSet::DisableControls() {
    // Calls nest: only the step from 0 to 1 tells the control links that news is suspended.
    if (d->disableCount++ > 0)
        return;
    d->ForEachLink([](TDataLink& link) {
        if (link.IsControlLink())
            link.ControlsSuspending();
    });
}

void TDataSet::EnableControls() {
    // A call without a matching DisableControls is ignored. After two DisableControls the first
    // call here only lowers the count from 2 to 1, and the second reaches 0 and brings the
    // controls up to date.
    if (d->disableCount == 0 || --d->disableCount > 0)
        return;
    d->ForEachLink([this](TDataLink& link) {
        if (!link.IsControlLink())
            return;
        // The dataset may have been opened or closed while controls were disabled, so this is sent
        // in either case.
        link.ActiveChanged();
        if (Active())
            link.DataSetChanged();
    });
}

bool TDataSet::ControlsDisabled() const {
    return d->disableCount > 0;
}

int TDataSet::ActiveRow() const {
    return d->scopeRow >= 0 ? d->scopeRow : d->cur;
}

TDataSet::TActiveRowScope::TActiveRowScope(TDataSet& dataSet, int row)
    : dataSet_(dataSet), previous_(dataSet.d->scopeRow) {
    // Any negative row becomes -1, which means no scope: inside an outer scope it makes fields
    // read the current record again. Scopes may nest, provided they end in reverse order, because
    // each restores the row it found.
    dataSet_.d->scopeRow = row < 0 ? -1 : row;
}

TDataSet::TActiveRowScope::~TActiveRowScope() {
    dataSet_.d->scopeRow = previous_;
}

void CancelAfterFailure(TDataSet& dataSet) noexcept {
    try {
        // Cancel drops the values and returns to dsBrowse before it notifies, so the record is
        // cancelled even when a link then throws. That second error is only shown, leaving the
        // first one to go on to the caller.
        dataSet.Cancel();
    } catch (const std::exception& e) {
        ReportException(e);
    }
}
