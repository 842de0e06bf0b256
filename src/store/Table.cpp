// Table objects on SQLite: the owner of an open table object's pieces. It opens the table, checks the
// field list against it, resolves the index and follows the master, and hands the rest to the pieces:
//  - the keys of the records in index order under the master value, read a page at a time where they come
//    in key order (TableKeys.h);
//  - the rows, fetched by key in blocks when a field is read, in the shape of the fields read, memo texts
//    only as far as a field shows them (TableRows.h);
//  - the writes: insert, update, placing a new record's key, delete (TableWrites.h).
// What they share while the table is open is its scope (TableScope.h).
#include "store/Table.h"

#include "store/DataSetImpl.h"
#include "store/Sql.h"
#include "store/TableKeys.h"
#include "store/TableRows.h"
#include "store/TableScope.h"
#include "store/TableWrites.h"

#include <optional>

using dbengine::StatementUse;

namespace {

const char* KindName(TFieldType t) {
    switch (t) {
    case ftSmallint:
        return "a 16-bit integer";
    case ftInteger:
        return "a 32-bit integer";
    case ftLargeint:
        return "a 64-bit integer";
    case ftString:
        return "a string";
    case ftDate:
        return "a date";
    case ftMemo:
        return "a memo";
    default:
        return "of unknown type";
    }
}

bool Compatible(TFieldType declared, TFieldType column) {
    if (IsIntegerKind(declared))
        return IsIntegerKind(column);
    if (IsTextKind(declared))
        return IsTextKind(column);
    return declared == column;
}

QString StripDb(const QString& tableName) {
    QString name = tableName.trimmed();
    if (name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        name.chop(3);
    return name;
}

struct TableImpl;

// The detail table's link to its master's data source.
class MasterLink final : public TDataLink {
public:
    explicit MasterLink(TableImpl& owner) : owner_(owner) {}
    bool IsControlLink() const override { return false; }
    void ActiveChanged() override;
    void DataSetChanged() override;
    void RecordChanged() override;

private:
    TableImpl& owner_;
};

struct TableImpl final : TDataSet::Impl {
    explicit TableImpl(TDataSet& owner)
        : Impl(owner), masterLink(*this), scope(conn, fields), keys(scope), rows(scope, keys),
          writes(scope, keys, rows) {}
    ~TableImpl() override { masterLink.SetDataSource(nullptr); }

    QString tableName;
    QString indexFieldNames;
    QString masterFields;
    bool readOnly = false;
    bool changesGathered = false;
    MasterLink masterLink;

    dbengine::TableScope scope;
    dbengine::TableKeys keys;
    dbengine::TableRows rows;
    dbengine::TableWrites writes;

    TFieldType indexKind = ftInteger;
    sqlite3_stmt* findStmt = nullptr;
    QByteArray findSql;
    // What the texts were last built for: the table and the field list, and then the order.
    struct {
        std::weak_ptr<const dbengine::TableInfo> info;
        quint64 fieldsSerial = 0;
    } textsFor;
    quint64 textsBuilt = 0;
    struct {
        quint64 texts = 0;
        QString indexColumn;
        bool masterActive = false;
    } orderFor;
    bool fewUnderMaster = false; // the last master value held no more records than a block

    int Fetched() const override { return keys.Fetched(); }
    bool AllFetched() const override { return keys.AllFetched(); }
    bool HasRow(int row) override {
        // Walking on past the keys read: the next ones come with their rows.
        if (row == keys.Fetched() && !keys.AllFetched())
            rows.ReadOnWithRows(row);
        return keys.HasRow(row);
    }
    int Count() override { return keys.Count(); }
    void FetchMore(int count) override { keys.FetchMore(count); }

    void CheckModify() const override {
        if (readOnly)
            throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
        if (conn)
            conn->CheckWritable();
    }

    TDataSource* MasterSource() const { return masterLink.DataSource(); }
    bool LinkConfigured() const { return MasterSource() && !masterFields.trimmed().isEmpty(); }

    // Finds the index column for the names given; throws when it is neither the key nor indexed.
    void ResolveIndex(const QString& names, QString& column, TFieldType& kind, bool& isKey) const {
        const dbengine::TableInfo& info = *scope.info;
        const QString name = names.section(QLatin1Char(';'), 0, 0).trimmed();
        if (name.isEmpty()) {
            if (info.key.isEmpty())
                throw EDatabaseError(QStringLiteral("Table '%1' has no key").arg(info.name));
            column = info.key;
            kind = ftInteger;
            isKey = true;
            return;
        }
        const dbengine::ColumnInfo* col = info.Column(name);
        if (!col)
            throw EDatabaseError(QStringLiteral("Index field '%1' does not exist in table '%2' of %3")
                                     .arg(name, info.name, self.DatabaseName()));
        isKey = !info.key.isEmpty() && col->name.compare(info.key, Qt::CaseInsensitive) == 0;
        if (!isKey && !info.indexed.contains(col->name.toLower()))
            throw EDatabaseError(QStringLiteral("Table '%1' has no index on field '%2'").arg(info.name, col->name));
        column = col->name;
        kind = col->kind;
    }

    void OpenCursor() override {
        if (tableName.trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("No table name given"));
        conn = dbengine::Connection::Acquire(self.DatabaseName());
        // Whatever fails on the way leaves the table as closed as it was.
        struct Undo {
            TableImpl& t;
            bool keep = false;
            ~Undo() {
                if (!keep) {
                    t.ForgetStatements();
                    t.scope.info.reset();
                    t.scope.generation = nullptr;
                    t.DropDynamicFields();
                    t.conn.Reset();
                }
            }
        } undo{*this};
        scope.info = conn->Table(StripDb(tableName));
        scope.generation = conn->TableGeneration(scope.info->name);
        BuildFields();
        ResolveIndex(indexFieldNames, scope.indexColumn, indexKind, scope.indexIsKey);
        NoteOrderFields();
        // The statements' texts stay from the last open while the table and the fields are the same.
        if (textsFor.info.lock() != scope.info || textsFor.fieldsSerial != fieldsSerial) {
            BuildTexts();
            textsFor = {scope.info, fieldsSerial};
        }
        rows.Open();
        writes.Open();
        PrepareOrder();
        ReadKeys();
        SetCurrent(0);
        undo.keep = true;
    }

    // The texts of the statements that depend on the table and the field list alone.
    void BuildTexts() {
        ++textsBuilt;
        scope.tableSql = dbengine::QuoteName(scope.info->name);
        scope.keySql = scope.info->key.isEmpty() ? QByteArray("rowid") : dbengine::QuoteName(scope.info->key);
        rows.BuildTexts();
        writes.BuildTexts();
    }

    void BuildFields() {
        const dbengine::TableInfo& info = *scope.info;
        MatchFields(
            info.columns, scope.fieldColumns,
            [&](const TField& f) {
                return QStringLiteral("Field '%1' does not exist in table '%2' of %3")
                    .arg(f.FieldName(), info.name, self.DatabaseName());
            },
            [&](const TField& f, const dbengine::ColumnInfo& col) {
                if (!Compatible(f.DataType(), col.kind))
                    throw EDatabaseError(QStringLiteral("Field '%1' of table '%2' is %3, not %4")
                                             .arg(f.FieldName(), info.name, QLatin1String(KindName(col.kind)),
                                                  QLatin1String(KindName(f.DataType()))));
            });
    }

    void NoteOrderFields() {
        scope.ordersRecords.assign(fields.size(), 0);
        scope.linkField = -1;
        for (size_t i = 0; i < fields.size(); ++i) {
            const QString& column = scope.ColumnOf(int(i));
            const bool isIndex = column.compare(scope.indexColumn, Qt::CaseInsensitive) == 0;
            scope.ordersRecords[i] = isIndex || scope.IsKeyColumn(column);
            if (isIndex)
                scope.linkField = int(i);
        }
    }

    // The statements that depend on the index and the master link. The key and range reads are prepared
    // when first used: a master's few records are read by the head statement alone.
    void PrepareOrder() {
        scope.masterActive = LinkConfigured();
        if (orderFor.texts != textsBuilt || orderFor.indexColumn != scope.indexColumn ||
            orderFor.masterActive != scope.masterActive) {
            BuildOrderTexts();
            orderFor = {textsBuilt, scope.indexColumn, scope.masterActive};
        }
        keys.ForgetStatements();
        rows.PrepareOrder();
        findStmt = conn->Prepare(findSql);
    }

    void BuildOrderTexts() {
        const QByteArray idx = dbengine::QuoteName(scope.indexColumn);
        const QByteArray& key = scope.keySql;
        scope.underMasterSql = scope.masterActive ? idx + " = ?3 AND " : QByteArray();
        keys.BuildTexts(scope.indexIsKey ? key : idx + ", " + key);
        rows.BuildOrderTexts();
        findSql = "SELECT " + key + " FROM " + scope.tableSql + " WHERE " + idx + " = ?1 ORDER BY " + key;
    }

    void ForgetStatements() noexcept {
        findStmt = nullptr;
        keys.ForgetStatements();
        rows.ForgetStatements();
        writes.ForgetStatements();
    }

    // The master's current value of the linked field; false when the master has no record.
    bool ReadMasterValue(QVariant& value) const {
        TDataSource* src = MasterSource();
        TDataSet* master = src ? src->DataSet() : nullptr;
        if (!master || !master->Active())
            return false;
        if (master->State() != dsInsert && master->IsEmpty())
            return false;
        const QString name = masterFields.section(QLatin1Char(';'), 0, 0).trimmed();
        value = master->FieldByName(name).Value();
        return !value.isNull();
    }

    void ReadKeys() {
        keys.Clear();
        rows.Invalidate();
        scope.masterValue = QVariant();
        if (scope.masterActive && !ReadMasterValue(scope.masterValue)) {
            scope.masterValue = QVariant();
            return;
        }
        if (!scope.KeysAscend()) {
            keys.Start(); // every key at once
            return;
        }
        // Under a master whose last value held no more records than a block, as a list walked value by
        // value holds (a topic's categories): the first page brings its records' rows with the keys, one
        // statement instead of two.
        if (!(scope.masterActive && fewUnderMaster && rows.StartKeysWithRows()))
            keys.Start();
        fewUnderMaster = scope.masterActive && keys.AllFetched() && keys.Fetched() <= dbengine::BlockCapacity;
    }

    // Re-reads the keys and stands on the record with the key (none: not looked for), or else on record
    // `fallback` (the last one when there are fewer).
    void RereadAt(std::optional<qint64> key, int fallback) {
        ReadKeys();
        const int pos = key ? keys.PositionOf(*key) : -1;
        SetCurrent(pos >= 0 ? pos : fallback);
    }

    // Re-reads the keys and stands on the same record again, or as near its place as there is one.
    void RereadKeepingCurrent() {
        if (cur >= 0)
            RereadAt(cur < Fetched() ? keys.Key(cur) : 0, cur);
        else
            RereadAt(std::nullopt, 0);
        bof = cur <= 0;
        eof = cur < 0;
    }

    void RefreshCursor() override { RereadKeepingCurrent(); }

    dbengine::ConnectionRef CloseCursor() noexcept override {
        ForgetStatements();
        keys.Release();
        rows.Release();
        scope.info.reset();
        scope.generation = nullptr;
        return std::move(conn);
    }

    const char* RawCell(int row, const TField& f) override { return rows.Cell(row, IndexOf(f)); }

    // --- writing

    void StartInsert() override {
        writes.SetLinkValue(std::nullopt);
        if (!scope.masterActive)
            return;
        QVariant value;
        if (!ReadMasterValue(value))
            return;
        // The link field takes the master's value: through the field when the list has it. It is no field
        // the user set: moving away from a record that holds only it drops the record.
        if (scope.linkField >= 0) {
            pending[size_t(scope.linkField)] = Pending{Pending::Value, QString(), value};
            anyPending = true;
            return;
        }
        writes.SetLinkValue(value);
    }

    void WriteRecord(const dbengine::FieldValues& values, bool insert) override {
        if (insert) {
            const qint64 key = writes.Insert(values);
            if (const std::optional<int> pos = writes.PlaceNewKey(key, values))
                cur = *pos;
            else
                RereadAt(key, cur);
            return;
        }
        if (cur < 0 || !HasRow(cur))
            throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
        // A control on screen reads the record as soon as it is posted, which would write the change
        // there, after the post: it is written at once, and a refusal is this Post's.
        if (const std::optional<qint64> moved =
                writes.Update(keys.Key(cur), values, changesGathered && !ControlShown()))
            RereadAt(*moved, cur);
    }

    void DeleteCurrent() override {
        writes.Delete(keys.Key(cur));
        keys.Erase(cur);
        SetCurrent(cur);
    }

    // The master moved, changed or closed: hold its records, the first one current.
    void MasterChanged() {
        if (state == dsInactive || !scope.masterActive)
            return;
        CheckBrowseMode();
        ReadKeys();
        SetCurrent(0);
        bof = true;
        eof = cur < 0;
        Notify(Event::DataSet);
    }

    // The index or the master link changed while open.
    void OrderChanged() {
        if (state == dsInactive)
            return;
        CheckBrowseMode();
        NoteOrderFields();
        PrepareOrder();
        RereadKeepingCurrent();
        Notify(Event::DataSet);
    }

    bool FindKey(const QVariant& value) {
        CheckActive();
        CheckBrowseMode();
        QVariant v = value;
        if (IsIntegerKind(indexKind)) {
            if (value.typeId() == QMetaType::QString)
                v = StrToInt(value.toString());
            else
                v = value.toLongLong();
        } else if (indexKind == ftDate && value.typeId() == QMetaType::QString) {
            v = StrToDate(value.toString());
        }
        conn->BeforeReading(scope.info->name);
        StatementUse use(findStmt);
        dbengine::BindValue(findStmt, 1, v);
        int rc;
        while ((rc = sqlite3_step(findStmt)) == SQLITE_ROW) {
            const int pos = keys.PositionOf(sqlite3_column_int64(findStmt, 0));
            if (pos >= 0) {
                cur = pos;
                bof = eof = false;
                Notify(Event::Record);
                return true;
            }
        }
        if (rc != SQLITE_DONE)
            conn->Fail(QStringLiteral("Cannot search table '%1'").arg(scope.info->name));
        return false;
    }
};

void MasterLink::ActiveChanged() {
    owner_.MasterChanged();
}
void MasterLink::DataSetChanged() {
    owner_.MasterChanged();
}
void MasterLink::RecordChanged() {
    owner_.MasterChanged();
}

TableImpl& TableOf(const std::unique_ptr<TDataSet::Impl>& d) {
    return static_cast<TableImpl&>(*d);
}

} // namespace

TTable::TTable() : TDataSet(std::make_unique<TableImpl>(*this)) {}

TTable::~TTable() = default;

const QString& TTable::TableName() const {
    return TableOf(d).tableName;
}

void TTable::SetTableName(const QString& name) {
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    TableOf(d).tableName = name;
}

const QString& TTable::IndexFieldNames() const {
    return TableOf(d).indexFieldNames;
}

void TTable::SetIndexFieldNames(const QString& names) {
    TableImpl& t = TableOf(d);
    if (names == t.indexFieldNames)
        return;
    if (t.state == dsInactive) {
        t.indexFieldNames = names;
        return;
    }
    QString column;
    TFieldType kind;
    bool isKey;
    t.ResolveIndex(names, column, kind, isKey); // throws, changing nothing, for a missing index
    t.CheckBrowseMode();
    t.indexFieldNames = names;
    t.scope.indexColumn = column;
    t.indexKind = kind;
    t.scope.indexIsKey = isKey;
    t.OrderChanged();
}

TDataSource* TTable::MasterSource() const {
    return TableOf(d).MasterSource();
}

void TTable::SetMasterSource(TDataSource* source) {
    TableImpl& t = TableOf(d);
    if (source == t.MasterSource())
        return;
    if (source && source->DataSet() == this)
        throw EDatabaseError(QStringLiteral("Circular datalinks are not allowed"));
    t.masterLink.SetDataSource(source);
    t.OrderChanged();
}

const QString& TTable::MasterFields() const {
    return TableOf(d).masterFields;
}

void TTable::SetMasterFields(const QString& fields) {
    TableImpl& t = TableOf(d);
    if (fields == t.masterFields)
        return;
    const bool wasLinked = t.LinkConfigured();
    t.masterFields = fields;
    if (wasLinked || t.LinkConfigured()) // without a master source the fields change nothing
        t.OrderChanged();
}

bool TTable::ReadOnly() const {
    return TableOf(d).readOnly;
}

void TTable::SetReadOnly(bool readOnly) {
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    TableOf(d).readOnly = readOnly;
}

bool TTable::ChangesGathered() const {
    return TableOf(d).changesGathered;
}

void TTable::SetChangesGathered(bool gathered) {
    TableOf(d).changesGathered = gathered;
}

bool TTable::FindKey(const QVariant& value) {
    return TableOf(d).FindKey(value);
}
