// The table engine on SQLite: table objects, the query, fields, data sources and data links.
//
// Cursors. A table object reads only the keys of its records (the INTEGER PRIMARY KEY, its rowid), in
// index order under its master value, ties in key order, when it opens, refreshes, changes index or
// follows its master. Field values are fetched by key when they are read: a block of 64 rows from the
// position asked for (the rest of the records when no more than 128 are left), with one prepared
// statement (a key range where the keys ascend, else a key list). Blocks are found again by key, so
// deleting records does not make them read again; a write by another dataset of the file makes them
// read again, a post of this dataset only the row it wrote. Two blocks are kept, so a grid drawing its
// rows and a memo reading the current one do not evict each other. A query reads its whole result
// when it opens and keeps it as the bytes SQLite gave, converted only when a field is read.
//
// Connections. All datasets on one database file share one sqlite3 connection, counted by the open
// datasets and closed when the last of them closes, so every table object sees what the others post
// as soon as they post it. Prepared statements are kept per connection. The file is opened for
// reading and writing only: a missing directory, file, table, field or index fails the open and
// nothing is ever created.
//
// Writes and durability. The journal is WAL with synchronous NORMAL. The first write on a connection
// begins a transaction (BEGIN IMMEDIATE). Posted changes of one shape (same table, same fields) are
// gathered and run as one UPDATE ... FROM (VALUES ...) per 64 records; the gathered ones run before
// any other statement of the connection, so nobody ever reads around them. The transaction is
// committed
//   - at the next command boundary: the end of every dispatched event handler and the start of every
//     modal wait (message dialogs, modal windows), so no transaction stays open while the user looks
//     at a dialog;
//   - when a dataset on the connection closes, and when the connection is released;
//   - as a backstop, when control next returns to the event loop (a zero timer started at that write).
// A command that fails part-way still commits at its boundary what it posted before the failure, as
// the user sees those records kept. A process killed mid-command loses at most the open transaction:
// SQLite rolls it back on the next open, so every record is as it was before the command or as the
// commands before it left it, and the file is never damaged. What a finished command wrote is in the
// WAL when the command returns and survives the process being killed at any later moment.

#include "store/DB.h"
#include "store/DBConnection.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <unordered_map>

using dbengine::Connection;
using dbengine::QuoteName;
using dbengine::RowStore;
using dbengine::StatementUse;

namespace {

bool IsIntegerKind(TFieldType t) {
    return t == ftSmallint || t == ftInteger || t == ftLargeint;
}
bool IsTextKind(TFieldType t) {
    return t == ftString || t == ftMemo;
}

// The phrases complete BuildFields' message "Field '%1' of table '%2' is %3, not %4", so a new one
// must read on after both "is" and "not".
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

// A declared field matches a column of its family, not just of its own type: ftSmallint over an
// ftLargeint column passes, and so does ftMemo over ftString, while ftDate needs ftDate. The
// tighter limits of a narrower integer column are kept through the range type that BuildFields
// sets.
bool Compatible(TFieldType declared, TFieldType column) {
    if (IsIntegerKind(declared))
        return IsIntegerKind(column);
    if (IsTextKind(declared))
        return IsTextKind(column);
    return declared == column;
}

// A kind not listed here becomes a string field. A size of 0 or less is replaced by a default, 240
// for a memo and 255 for a string.
std::unique_ptr<TField> MakeField(TDataSet& ds, const QString& name, TFieldType kind, int size) {
    switch (kind) {
    case ftSmallint:
        return std::make_unique<TSmallintField>(ds, name);
    case ftInteger:
        return std::make_unique<TIntegerField>(ds, name);
    case ftLargeint:
        return std::make_unique<TLargeintField>(ds, name);
    case ftDate:
        return std::make_unique<TDateField>(ds, name);
    case ftMemo:
        return std::make_unique<TMemoField>(ds, name, size > 0 ? size : 240);
    default:
        return std::make_unique<TStringField>(ds, name, size > 0 ? size : 255);
    }
}

// " Orders.DB " gives "Orders": spaces go first, then the suffix in either case. TableName() still
// returns the name as it was set, since only the copy used to look up the table is stripped.
QString StripDb(const QString& tableName) {
    QString name = tableName.trimmed();
    if (name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        name.chop(3);
    return name;
}

[[noreturn]] void ThrowReadOnly() {
    throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// The dataset's inner state, shared by tables and queries.

struct TDataSet::Impl {
    // The TDataSet constructors build this while the dataset itself is still under construction,
    // so the reference may be kept here but not used until construction is over.
    explicit Impl(TDataSet& owner) : self(owner) {}
    virtual ~Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    TDataSet& self;
    // Fields added through AddDeclaredField stay for the dataset's life; dynamicFields are made at
    // open and freed at close. The raw pointers in fields point into one of the two vectors, so a
    // change to either must be followed by refilling fields and calling RebuildNames.
    std::vector<std::unique_ptr<TField>> declared;
    std::vector<std::unique_ptr<TField>> dynamicFields;
    std::vector<TField*> fields;
    QHash<QString, TField*> byName;      // lower-case name
    QHash<QString, TField*> byExactName; // as declared: found without making a lower-case copy
    // Goes up whenever RebuildNames runs. A holder of a TField pointer can compare
    // FieldListSerial() with the value it saw earlier to learn that the pointer may no longer be
    // good.
    quint64 fieldsSerial = 1;

    TDataSetState state = dsInactive;
    bool bof = true;
    bool eof = true;
    // Row of the current record, counted from 0, or -1 when there is none. Append leaves it where
    // it was, so during an insert it still points at the record that was current before.
    int cur = -1;
    // Row that reads are sent to while a TActiveRowScope lives, else -1. While it is set, pending
    // values are passed over, so an edit in progress does not show up in the other rows being
    // drawn.
    int scopeRow = -1;
    std::vector<TDataSource*> sources;
    // Counts nested DisableControls calls. Control links are told of the suspension on the step
    // from 0 to 1 and brought up to date on the step back to 0.
    int disableCount = 0;
    Connection* conn = nullptr;

    // None means the field was not touched and its column is left alone; a Value holding a null
    // QVariant means it was set to null, as Clear does. Text is kept raw and converted when the
    // record is posted.
    struct Pending {
        enum Kind : char { None, Text, Value } kind = None;
        QString text;
        QVariant value;
    };
    // One entry per field, at the field's index. RebuildNames resizes it together with the field
    // list, which is why it can be indexed without a check.
    std::vector<Pending> pending;
    bool anyPending = false;
    std::vector<std::pair<int, QVariant>> postValues; // kept to save allocations
    dbengine::DateTextCache dateTexts;

    // What tables and queries do differently.
    virtual int Count() const = 0;
    virtual void OpenCursor() = 0; // acquires conn; on failure leaves it released
    // Close calls this after the state is already dsInactive, and the failure paths of an open
    // cannot use it, so it has to cope with errors itself and let none out.
    virtual void CloseCursor() noexcept = 0;
    // Where the stored value of the field in record `row` starts (RowStore encoding); null: no record.
    virtual const char* RawCell(int row, const TField& f) = 0;
    virtual bool CanModify() const = 0;
    // Runs from Append once the old pending values are cleared and the state is dsInsert, so an
    // override may put starting values into pending and they will last until the post.
    virtual void StartInsert() {}
    // The pairs are field index and converted value, in ascending index order. An override must
    // leave cur on the right record, since Post works out bof and eof from it. If it throws, Post
    // keeps the state and the pending values, so the record can be corrected and posted again.
    virtual void WriteRecord(const std::vector<std::pair<int, QVariant>>& values, bool insert) = 0;
    virtual void DeleteCurrent() = 0;
    virtual void RefreshCursor() = 0;

    enum class Event { Active, DataSet, Record, State };

    // TField lets this struct at its private members, but friendship is not inherited, so the
    // table and query structs reach them through these two helpers.
    static int IndexOf(const TField& f) { return f.index_; }
    static void SetRangeType(TField& f, TFieldType t) { f.rangeType_ = t; }

    // The disable count is tested per link, so a handler that disables the controls midway
    // silences the control links still to come. Links that are not controls, such as a detail
    // table's link to its master, are told regardless.
    void Notify(Event e) {
        // Links may come and go while they are told: walk by index and read the vectors afresh.
        for (size_t i = 0; i < sources.size(); ++i) {
            TDataSource* src = sources[i];
            for (size_t k = 0; k < src->links_.size(); ++k) {
                TDataLink* link = src->links_[k];
                if (disableCount > 0 && link->IsControlLink())
                    continue;
                switch (e) {
                case Event::Active:
                    link->ActiveChanged();
                    break;
                case Event::DataSet:
                    link->DataSetChanged();
                    break;
                case Event::Record:
                    link->RecordChanged();
                    break;
                case Event::State:
                    link->StateChanged();
                    break;
                }
            }
        }
    }

    // Unlike Notify this ignores the disable count: text waiting in a bound control has to reach
    // the pending values before a post even while the controls are disabled.
    void UpdateLinksData() {
        for (size_t i = 0; i < sources.size(); ++i) {
            TDataSource* src = sources[i];
            for (size_t k = 0; k < src->links_.size(); ++k)
                src->links_[k]->UpdateData();
        }
    }

    // Must run after each change of the fields vector: it hands out the indexes that pending and
    // the column maps rely on. Where two fields share a name, as two result columns of a query
    // can, the later one replaces the earlier in the hashes and is the one found by name.
    void RebuildNames() {
        byName.clear();
        byExactName.clear();
        for (size_t i = 0; i < fields.size(); ++i) {
            fields[i]->index_ = int(i);
            byName.insert(fields[i]->FieldName().toLower(), fields[i]);
            byExactName.insert(fields[i]->FieldName(), fields[i]);
        }
        pending.assign(fields.size(), Pending{});
        anyPending = false;
        ++fieldsSerial;
    }

    // The assignment frees the fields of an earlier open, so fields holds dangling pointers until
    // it is refilled below; nothing may look a field up in between.
    void UseDynamicFields(std::vector<std::unique_ptr<TField>> made) {
        dynamicFields = std::move(made);
        fields.clear();
        for (auto& f : dynamicFields)
            fields.push_back(f.get());
        RebuildNames();
    }

    // An empty dynamicFields means that the declared fields are in use, or none at all. Returning
    // then keeps the declared list, its indexes and the serial as they are across closing and
    // reopening.
    void DropDynamicFields() {
        if (dynamicFields.empty())
            return;
        dynamicFields.clear();
        fields.clear();
        RebuildNames();
    }

    void ClearPending() {
        if (anyPending)
            for (Pending& p : pending)
                if (p.kind != Pending::None) {
                    p.kind = Pending::None;
                    p.text.clear();
                    p.value.clear();
                }
        anyPending = false;
    }

    void CheckActive() const {
        if (state == dsInactive)
            throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    }

    void CheckModify() const {
        if (!CanModify())
            ThrowReadOnly();
    }

    // Before a move: a pending record is posted when a field was set, else dropped.
    void CheckBrowseMode() {
        if (state != dsEdit && state != dsInsert)
            return;
        // Text set in a bound control is not pending until its link writes it. Without this call
        // first, anyPending could still be false and the typed text would be cancelled instead of
        // posted.
        UpdateLinksData();
        if (anyPending)
            self.Post();
        else
            self.Cancel();
    }

    // With 5 records, row 7 gives 4 and row -1 gives 0; with none the result is -1. The bof and
    // eof flags are not touched, so callers set them to suit the move they make.
    void SetCurrent(int row) {
        const int n = Count();
        cur = n == 0 ? -1 : std::clamp(row, 0, n - 1);
    }

    // Pending values come first, then the stored record. In edit state a field that was not set
    // falls through to its stored value. FieldText follows the same branches, so a change to one
    // belongs in the other too.
    QVariant FieldValue(const TField& f) {
        if (state == dsInactive)
            return {};
        if (scopeRow < 0 && (state == dsEdit || state == dsInsert)) {
            const Pending& p = pending[size_t(f.index_)];
            if (p.kind == Pending::Text)
                return p.text;
            if (p.kind == Pending::Value)
                return p.value;
            // cur still names the record that was current before Append, so without this return an
            // unset field of the new record would show that record's value.
            if (state == dsInsert)
                return {};
        }
        // The pointer leads into a row store that a later read may clear or add to, so it is
        // decoded at once and must not be kept.
        const char* p = Cell(f);
        return p ? RowStore::Decode(p, f.DataType()) : QVariant();
    }

    // The stored value of the field in the record being read, or null.
    const char* Cell(const TField& f) {
        // A scope row wins over the current one. A row outside the records, such as a grid line
        // below the last record, gives null and so reads as an empty value.
        const int row = scopeRow >= 0 ? scopeRow : cur;
        if (row < 0 || row >= Count())
            return nullptr;
        return RawCell(row, f);
    }

    static QString VariantText(const QVariant& v) {
        if (v.isNull())
            return {};
        switch (v.typeId()) {
        case QMetaType::LongLong:
            return QString::number(v.toLongLong());
        case QMetaType::QDate:
            return DateToStr(v.toDate());
        default:
            return v.toString();
        }
    }

    // The stored value being read, when no pending value stands in front of it.
    const char* StoredCell(const TField& f) {
        // Gives null in edit and insert state even for a field that was not set, so a null here
        // does not mean a null value: the caller has to go on to FieldValue, as AsInteger does.
        if (state == dsInactive)
            return nullptr;
        if (scopeRow < 0 && (state == dsEdit || state == dsInsert))
            return nullptr;
        return Cell(f);
    }

    // What AsString gives, without building a QVariant for stored values.
    QString FieldText(const TField& f) {
        if (state == dsInactive)
            return {};
        if (scopeRow < 0 && (state == dsEdit || state == dsInsert)) {
            const Pending& p = pending[size_t(f.index_)];
            if (p.kind == Pending::Text)
                return p.text;
            if (p.kind == Pending::Value)
                return VariantText(p.value);
            if (state == dsInsert)
                return {};
        }
        const char* p = Cell(f);
        return p ? RowStore::DecodeText(p, f.DataType(), &dateTexts) : QString();
    }

    // Nothing is converted or checked against the field's type here. "abc" set on an integer field
    // is accepted and throws when Post converts it. The links are not told either.
    void SetPending(const TField& f, Pending p) {
        if (state != dsEdit && state != dsInsert)
            throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
        if (f.ReadOnly())
            throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(f.FieldName()));
        pending[size_t(f.index_)] = std::move(p);
        anyPending = true;
    }
};

namespace {

// A dataset with nothing behind it: what a plain TDataSet is.
struct NullImpl final : TDataSet::Impl {
    using Impl::Impl;
    // Open throws before the state changes, so a plain dataset stays dsInactive and the checks for
    // an active dataset stop the other calls.
    int Count() const override { return 0; }
    void OpenCursor() override { throw EDatabaseError(QStringLiteral("The dataset has no table or query")); }
    void CloseCursor() noexcept override {}
    const char* RawCell(int, const TField&) override { return nullptr; }
    bool CanModify() const override { return false; }
    void WriteRecord(const std::vector<std::pair<int, QVariant>>&, bool) override { ThrowReadOnly(); }
    void DeleteCurrent() override { ThrowReadOnly(); }
    void RefreshCursor() override {}
};

} // namespace

// ---------------------------------------------------------------------------------------------------
// Tables.

namespace {

constexpr int BlockSize = 64;      // rows read at a time
// With 200 records read from the top, 200 are left at row 0, so 64 are read; at row 64 there are
// 136 left, so 64 again; at row 128 there are 72 left and all of them are read. Block's arrays
// have this size, so it must not be smaller than BlockSize.
constexpr int BlockCapacity = 128; // the rest of the records is read with the block when that few

struct TableImpl;

// The detail table's link to its master's data source.
class MasterLink final : public TDataLink {
public:
    explicit MasterLink(TableImpl& owner) : owner_(owner) {}
    // Keeps the detail following its master while the master's controls are disabled; otherwise a
    // loop over the master with disabled controls would read the details of the wrong record.
    bool IsControlLink() const override { return false; }
    void ActiveChanged() override;
    void DataSetChanged() override;
    void RecordChanged() override;

private:
    TableImpl& owner_;
};

// keys and slot run in parallel: place i holds a key and where its row lies in the store. The
// store's rows may be in another order, and a row read again is appended, its old copy staying
// until the store is cleared.
struct Block {
    // The row of the first key when the block was read. Deletes before that row shift the records,
    // so later it is a first guess for FindBlock and no more.
    int start = 0;
    int count = 0;
    quint64 generation = 0; // 0: holds nothing
    quint64 lastUse = 0;
    bool ascending = false;
    std::array<qint64, BlockCapacity> keys{};
    std::array<int, BlockCapacity> slot{}; // row in store; -1 no such record; -2 to be read again
    RowStore store;
};

struct TableImpl final : TDataSet::Impl {
    explicit TableImpl(TDataSet& owner) : Impl(owner), masterLink(*this) {}
    ~TableImpl() override { masterLink.SetDataSource(nullptr); }

    QString tableName;
    QString indexFieldNames;
    QString masterFields;
    bool readOnly = false;
    MasterLink masterLink;

    // Known while open.
    std::shared_ptr<const dbengine::TableInfo> info;
    QByteArray tableSql; // quoted table name
    QByteArray keySql;   // quoted key column
    QString indexColumn; // the index field's column (the key when no index is named)
    TFieldType indexKind = ftInteger;
    bool indexIsKey = true;
    // Set by PrepareOrder and true even while the master has no record to follow. In that case
    // masterValue is null and the key list is empty, rather than the whole table showing.
    bool masterActive = false; // a master link with a field to follow
    QVariant masterValue;
    std::vector<int> fieldColumns;   // per field: its column in the table
    // Writing such a field can move the record in the order or out of the master's range, so
    // WriteRecord reads the keys again after it.
    std::vector<char> ordersRecords; // per field: it is the index column or the key
    int linkField = -1;              // the field of the index column, if the list has it
    // These handles are borrowed from the connection, which keeps the prepared statements, so they
    // are dropped without being finalized and must be forgotten before the connection is released.
    // Null means not prepared yet.
    sqlite3_stmt* keysStmt = nullptr;
    sqlite3_stmt* rowStmt = nullptr;
    sqlite3_stmt* rangeStmt = nullptr;
    sqlite3_stmt* listStmt = nullptr;
    sqlite3_stmt* deleteStmt = nullptr;
    sqlite3_stmt* findStmt = nullptr;
    sqlite3_stmt* headStmt = nullptr; // a master's first records, whole
    QByteArray keysSql, rangeSql, headSql;
    std::unordered_map<quint64, dbengine::UpdateShape> updateShapes; // by the set of fields written
    std::vector<QVariant> updateValues;
    QByteArray selectList; // the key, then every field's column

    std::vector<qint64> keys;
    // Deleting the first record just moves head on, so keys.size() is not the record count. Rows
    // are counted from head: use Count() and Key() instead of indexing keys directly.
    size_t head = 0; // keys before head are gone (deleting from the front costs nothing)
    std::array<Block, 2> blocks;
    quint64 useClock = 0;
    bool pendingLinkSet = false;
    QVariant pendingLinkValue; // the master's value for a new record whose link field is not in the list

    int Count() const override { return int(keys.size() - head); }
    qint64 Key(int row) const { return keys[head + size_t(row)]; }
    // In key order the keys rise by themselves. Under a master, all records share one index value
    // and ties are in key order, so they rise too. In plain index order they can run 7, 2, 9, and
    // then a binary search or a key range would go wrong.
    bool KeysAscend() const { return indexIsKey || masterActive; }

    bool CanModify() const override { return !readOnly; }

    TDataSource* MasterSource() const { return masterLink.DataSource(); }
    bool LinkConfigured() const { return MasterSource() && !masterFields.trimmed().isEmpty(); }

    QString IndexName() const { return indexFieldNames.section(QLatin1Char(';'), 0, 0).trimmed(); }

    // Finds the index column for the names given; throws when it is neither the key nor indexed.
    void ResolveIndex(const QString& names, QString& column, TFieldType& kind, bool& isKey) const {
        // Of a list such as "A;B" the first name alone counts; records with equal A come in key
        // order, not in order of B. An empty name stands for the table's key.
        const QString name = names.section(QLatin1Char(';'), 0, 0).trimmed();
        if (name.isEmpty()) {
            if (info->key.isEmpty())
                throw EDatabaseError(QStringLiteral("Table '%1' has no key").arg(info->name));
            column = info->key;
            kind = ftInteger;
            isKey = true;
            return;
        }
        const dbengine::ColumnInfo* col = info->Column(name);
        if (!col)
            throw EDatabaseError(QStringLiteral("Index field '%1' does not exist in table '%2' of %3")
                                     .arg(name, info->name, self.DatabaseName()));
        isKey = !info->key.isEmpty() && col->name.compare(info->key, Qt::CaseInsensitive) == 0;
        if (!isKey && !info->indexed.contains(col->name.toLower()))
            throw EDatabaseError(QStringLiteral("Table '%1' has no index on field '%2'").arg(info->name, col->name));
        column = col->name;
        kind = col->kind;
    }

    // The steps build on each other: BuildFields maps fields to columns, ResolveIndex finds the
    // index column, NoteOrderFields needs both, PrepareOrder needs the SQL pieces and decides
    // masterActive, and ReadKeys needs its statements. A failed Acquire throws before the try,
    // when there is nothing to undo yet.
    void OpenCursor() override {
        if (tableName.trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("No table name given"));
        conn = Connection::Acquire(self.DatabaseName());
        try {
            info = conn->Table(StripDb(tableName));
            BuildFields();
            ResolveIndex(indexFieldNames, indexColumn, indexKind, indexIsKey);
            NoteOrderFields();
            tableSql = QuoteName(info->name);
            keySql = info->key.isEmpty() ? QByteArray("rowid") : QuoteName(info->key);
            // The key is result column 0 and the fields start at column 1, which is why rows are
            // stored with AppendRow(stmt, 1, ...). Every statement that fills a block must select
            // this list.
            selectList = keySql;
            for (int c : fieldColumns)
                selectList += ", " + QuoteName(info->columns[size_t(c)].name);
            rowStmt = conn->Prepare("SELECT " + selectList + " FROM " + tableSql + " WHERE " + keySql + " = ?1");
            // The list has a fixed 64 parameters so that one prepared statement serves any number
            // of keys up to that; FillFromList fills the unused ones with a key it already has.
            QByteArray in;
            for (int i = 1; i <= BlockSize; ++i)
                in += (i > 1 ? ",?" : "?") + QByteArray::number(i);
            listStmt =
                conn->Prepare("SELECT " + selectList + " FROM " + tableSql + " WHERE " + keySql + " IN (" + in + ")");
            deleteStmt = conn->Prepare("DELETE FROM " + tableSql + " WHERE " + keySql + " = ?1");
            PrepareOrder();
            ReadKeys();
        } catch (...) {
            // The state is still dsInactive when an open fails, and Close then returns at once, so
            // whatever this open took has to be given back here, the count on the connection
            // included.
            ForgetStatements();
            info.reset();
            DropDynamicFields();
            conn->Release();
            conn = nullptr;
            throw;
        }
        SetCurrent(0);
    }

    // Declared fields must each find a compatible column, and their list stays as AddDeclaredField
    // built it. Without declared fields, one is made for each column of the table. Either way
    // fieldColumns ends up parallel to fields.
    void BuildFields() {
        fieldColumns.clear();
        if (!declared.empty()) {
            for (auto& f : declared) {
                const dbengine::ColumnInfo* col = info->Column(f->FieldName());
                if (!col)
                    throw EDatabaseError(QStringLiteral("Field '%1' does not exist in table '%2' of %3")
                                             .arg(f->FieldName(), info->name, self.DatabaseName()));
                if (!Compatible(f->DataType(), col->kind))
                    throw EDatabaseError(QStringLiteral("Field '%1' of table '%2' is %3, not %4")
                                             .arg(f->FieldName(), info->name, QLatin1String(KindName(col->kind)),
                                                  QLatin1String(KindName(f->DataType()))));
                // Values are checked against the column rather than the declaration: with an
                // ftInteger field over a 16-bit column, 40000 is refused when posted. For other
                // columns ftUnknown leaves the field's own type in charge.
                SetRangeType(*f, IsIntegerKind(col->kind) ? col->kind : ftUnknown);
                fieldColumns.push_back(int(col - info->columns.data()));
            }
            return;
        }
        std::vector<std::unique_ptr<TField>> made;
        for (size_t c = 0; c < info->columns.size(); ++c) {
            const dbengine::ColumnInfo& col = info->columns[c];
            made.push_back(MakeField(self, col.name, col.kind, col.size));
            fieldColumns.push_back(int(c));
        }
        UseDynamicFields(std::move(made));
    }

    // Depends on the index as well as on the fields, so it runs again when the index changes while
    // the table is open. linkField stays -1 when no field covers the index column, and StartInsert
    // then carries the master's value separately.
    void NoteOrderFields() {
        ordersRecords.assign(fields.size(), 0);
        linkField = -1;
        for (size_t i = 0; i < fields.size(); ++i) {
            const QString& column = info->columns[size_t(fieldColumns[i])].name;
            const bool isIndex = column.compare(indexColumn, Qt::CaseInsensitive) == 0;
            const bool isKey = !info->key.isEmpty() && column.compare(info->key, Qt::CaseInsensitive) == 0;
            ordersRecords[i] = isIndex || isKey;
            if (isIndex)
                linkField = int(i);
        }
    }

    // The statements that depend on the index and the master link. The key and range reads are prepared
    // when first used: a master's few records are read by the head statement alone.
    void PrepareOrder() {
        masterActive = LinkConfigured();
        const QByteArray idx = QuoteName(indexColumn);
        const QByteArray order = indexIsKey ? keySql : idx + ", " + keySql;
        // The SQL texts change below, and Statement() prepares only when the handle is null; a
        // handle kept from before would go on running the old order or the old master condition.
        keysStmt = rangeStmt = headStmt = nullptr;
        if (masterActive) {
            // The index column is matched with the master's value, so IndexFieldNames names the
            // detail's side of the link and MasterFields the master's. The value is ?1 here and in
            // the head statement, but ?3 in the range statement, where the two key bounds come
            // first.
            keysSql = "SELECT " + keySql + " FROM " + tableSql + " WHERE " + idx + " = ?1 ORDER BY " + keySql;
            rangeSql = "SELECT " + selectList + " FROM " + tableSql + " WHERE " + idx + " = ?3 AND " + keySql +
                       " BETWEEN ?1 AND ?2 ORDER BY " + keySql;
            // The limit is 129, one more than a block holds: a 129th row tells ReadHead that the
            // records do not fit.
            headSql = "SELECT " + selectList + " FROM " + tableSql + " WHERE " + idx + " = ?1 ORDER BY " + keySql +
                      " LIMIT " + QByteArray::number(BlockCapacity + 1);
        } else {
            keysSql = "SELECT " + keySql + " FROM " + tableSql + " ORDER BY " + order;
            rangeSql = "SELECT " + selectList + " FROM " + tableSql + " WHERE " + keySql +
                       " BETWEEN ?1 AND ?2 ORDER BY " + keySql;
            headSql.clear();
        }
        // Searches the whole table, not just the master's records; FindKey sorts out which of the
        // keys found belong to this dataset.
        findStmt =
            conn->Prepare("SELECT " + keySql + " FROM " + tableSql + " WHERE " + idx + " = ?1 ORDER BY " + keySql);
    }

    sqlite3_stmt* Statement(sqlite3_stmt*& s, const QByteArray& sql) {
        if (!s)
            s = conn->Prepare(sql);
        return s;
    }

    void ForgetStatements() {
        keysStmt = rowStmt = rangeStmt = listStmt = deleteStmt = findStmt = headStmt = nullptr;
        updateShapes.clear();
    }

    // FindBlock skips a block whose generation differs from the connection's, so this works as
    // long as the connection's generation is not 0.
    void InvalidateBlocks() {
        for (Block& b : blocks)
            b.generation = 0;
    }

    // The master's current value of the linked field; false when the master has no record.
    bool ReadMasterValue(QVariant& value) const {
        TDataSource* src = MasterSource();
        TDataSet* master = src ? src->DataSet() : nullptr;
        if (!master || !master->Active())
            return false;
        // A master in insert state may hold no stored record yet and still have a pending value to
        // follow. In the other states an empty master has nothing to give.
        if (master->State() != dsInsert && master->IsEmpty())
            return false;
        const QString name = masterFields.section(QLatin1Char(';'), 0, 0).trimmed();
        value = master->FieldByName(name).Value();
        // A null link value counts as having no record: SQL's "= NULL" matches no row anyway, so
        // the detail is left empty without running a statement.
        return !value.isNull();
    }

    void ReadKeys() {
        keys.clear();
        head = 0;
        InvalidateBlocks();
        masterValue = QVariant();
        if (masterActive) {
            if (!ReadMasterValue(masterValue)) {
                masterValue = QVariant();
                return;
            }
        }
        // Gathered updates must reach the table before it is read, or a record just posted with a
        // new index value would be listed at its old place.
        conn->Flush();
        if (masterActive && ReadHead())
            return;
        sqlite3_stmt* const stmt = Statement(keysStmt, keysSql);
        StatementUse use(stmt);
        if (masterActive)
            dbengine::BindValue(stmt, 1, masterValue);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            keys.push_back(sqlite3_column_int64(stmt, 0));
        if (rc != SQLITE_DONE)
            conn->Fail(QStringLiteral("Cannot read table '%1'").arg(info->name));
    }

    // The master's first records are read whole with their keys, in one statement, into the first
    // block. True when they were all of them; otherwise the keys are still to be read (the block stays:
    // it holds the first rows).
    bool ReadHead() {
        // ReadKeys has invalidated both blocks, so taking the first one loses nothing. Its
        // generation stays 0 until the rows are in, so a read that fails leaves no half-filled
        // block to be found.
        Block& b = blocks[0];
        b.store.Clear();
        b.start = 0;
        b.count = 0;
        b.ascending = true;
        const int columns = int(fieldColumns.size());
        sqlite3_stmt* const stmt = Statement(headStmt, headSql);
        StatementUse use(stmt);
        dbengine::BindValue(stmt, 1, masterValue);
        int rc;
        bool more = false;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            // After this break rc is still SQLITE_ROW, which is why the check below tests for
            // SQLITE_DONE only when more is false.
            if (b.count == BlockCapacity) {
                more = true;
                break;
            }
            const qint64 k = sqlite3_column_int64(stmt, 0);
            b.keys[size_t(b.count)] = k;
            b.slot[size_t(b.count)] = b.store.RowCount();
            b.store.AppendRow(stmt, 1, columns);
            ++b.count;
        }
        if (!more && rc != SQLITE_DONE)
            conn->Fail(QStringLiteral("Cannot read table '%1'").arg(info->name));
        b.generation = conn->Generation();
        b.lastUse = ++useClock;
        if (more)
            return false;
        keys.assign(b.keys.begin(), b.keys.begin() + b.count);
        return true;
    }

    // Gives a row counted from head, or -1. With keys 5, 8, 9 and head 1, key 9 is at row 1.
    // Without ascending keys it is a plain scan, so its cost grows with the number of records.
    int PositionOf(qint64 key) const {
        const auto begin = keys.begin() + qsizetype(head);
        if (KeysAscend()) {
            const auto it = std::lower_bound(begin, keys.end(), key);
            return it != keys.end() && *it == key ? int(it - begin) : -1;
        }
        const auto it = std::find(begin, keys.end(), key);
        return it != keys.end() ? int(it - begin) : -1;
    }

    // Re-reads the keys and stands on the same record again, or as near its place as there is one.
    void RereadKeepingCurrent() {
        const int old = cur;
        // Zero is a filler for when there is no current record; it is not searched for, because
        // old is then negative.
        const qint64 key = cur >= 0 && cur < Count() ? Key(cur) : 0;
        ReadKeys();
        const int pos = old >= 0 ? PositionOf(key) : -1;
        // If the last of 5 records (row 4) is gone, SetCurrent brings row 4 down to 3. A dataset
        // that had no current record stands on the first one if there is one now.
        SetCurrent(pos >= 0 ? pos : old < 0 ? 0 : old);
        bof = cur <= 0;
        eof = Count() == 0;
    }

    void RefreshCursor() override { RereadKeepingCurrent(); }

    void CloseCursor() noexcept override {
        ForgetStatements();
        keys.clear();
        keys.shrink_to_fit();
        head = 0;
        for (Block& b : blocks) {
            b.generation = 0;
            b.store.Clear();
        }
        info.reset();
        Connection* c = conn;
        conn = nullptr;
        if (c) {
            try {
                c->Commit();
            } catch (...) {
                // Committed again when the connection is released (or reported at the boundary).
            }
            c->Release();
        }
    }

    // --- reading rows

    // The block that holds the record at `row`, and the record's place in it. Blocks are searched by
    // key: deleting records moves the others' places, not what a block read.
    Block* FindBlock(int row, int& at) {
        const quint64 gen = conn->Generation();
        const qint64 key = Key(row);
        for (Block& b : blocks) {
            if (b.generation != gen || b.count == 0)
                continue;
            // The direct guess holds until a record before this one is deleted. If row 10 of a
            // block starting at 0 was deleted, row 10 now has the key at place 11: the guess at 10
            // misses and the search by key finds 11.
            const int guess = row - b.start;
            if (guess >= 0 && guess < b.count && b.keys[size_t(guess)] == key) {
                at = guess;
                return &b;
            }
            const auto begin = b.keys.begin();
            const auto end = begin + b.count;
            const auto it = b.ascending ? std::lower_bound(begin, end, key) : std::find(begin, end, key);
            if (it != end && *it == key) {
                at = int(it - begin);
                return &b;
            }
        }
        return nullptr;
    }

    // Appends a fresh copy and points the slot at it. The flush comes first because the row is
    // often read right after its own update was gathered. A row that is gone gets -1, so it reads
    // as no record and is not looked for again.
    void FillOne(Block& b, int i) {
        conn->Flush();
        StatementUse use(rowStmt);
        sqlite3_bind_int64(rowStmt, 1, b.keys[size_t(i)]);
        const int rc = sqlite3_step(rowStmt);
        if (rc == SQLITE_ROW) {
            b.slot[size_t(i)] = b.store.RowCount();
            b.store.AppendRow(rowStmt, 1, int(fieldColumns.size()));
        } else if (rc == SQLITE_DONE) {
            b.slot[size_t(i)] = -1;
        } else {
            conn->Fail(QStringLiteral("Cannot read table '%1'").arg(info->name));
        }
    }

    Block& FetchBlock(int row) {
        // The block used longest ago gives way. Before either has been used both stamps are 0 and
        // the first is taken.
        Block& b = blocks[0].lastUse <= blocks[1].lastUse ? blocks[0] : blocks[1];
        const Block& other = &b == &blocks[0] ? blocks[1] : blocks[0];
        const int n = Count();
        // When the other block begins after the wanted row, reading starts earlier: for row 200 it
        // starts at 200 - 64 + 1 = 137, so the next 63 steps up are already in memory.
        int start = row;
        // Walking backwards (a grid scrolling up): read the rows before the one asked for.
        if (other.generation != 0 && other.start > row)
            start = std::max(0, row - BlockSize + 1);
        b.start = start;
        b.count = n - start <= BlockCapacity ? n - start : BlockSize;
        b.store.Clear();
        // Stays 0 until the rows are in. If a statement fails, FindBlock must not come upon the
        // new keys paired with an emptied store.
        b.generation = 0;
        bool ascending = true;
        for (int i = 0; i < b.count; ++i) {
            b.keys[size_t(i)] = Key(start + i);
            // Keys whose rows the statement does not return, because they were deleted through
            // another dataset, keep this -1 and read as no record.
            b.slot[size_t(i)] = -1;
            if (i > 0 && b.keys[size_t(i)] <= b.keys[size_t(i - 1)])
                ascending = false;
        }
        // In index order the keys of a block may rise by chance, say 3, 900, 5000. A key range
        // would then read thousands of rows not asked for, which is why the branch below also
        // requires KeysAscend().
        b.ascending = ascending;
        const int columns = int(fieldColumns.size());
        conn->Flush();
        if (b.count == 1) {
            FillOne(b, 0);
        } else if (ascending && KeysAscend()) {
            // A key range: the rows come in key order, as the block's keys do.
            sqlite3_stmt* const stmt = Statement(rangeStmt, rangeSql);
            StatementUse use(stmt);
            sqlite3_bind_int64(stmt, 1, b.keys[0]);
            sqlite3_bind_int64(stmt, 2, b.keys[size_t(b.count - 1)]);
            if (masterActive)
                dbengine::BindValue(stmt, 3, masterValue);
            int i = 0;
            int rc;
            // Walks rows and block keys side by side, as either may lack what the other has. With
            // block keys 3, 5, 9 and rows 3, 4, 9: row 3 matches, row 4 finds no key and is
            // skipped, row 9 steps past 5 and matches, and 5 keeps its -1.
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                const qint64 k = sqlite3_column_int64(stmt, 0);
                while (i < b.count && b.keys[size_t(i)] < k)
                    ++i;
                if (i < b.count && b.keys[size_t(i)] == k) {
                    b.slot[size_t(i)] = b.store.RowCount();
                    b.store.AppendRow(stmt, 1, columns);
                }
            }
            if (rc != SQLITE_DONE)
                conn->Fail(QStringLiteral("Cannot read table '%1'").arg(info->name));
        } else {
            // A key list, BlockSize at a time.
            for (int from = 0; from < b.count; from += BlockSize)
                FillFromList(b, from, std::min(BlockSize, b.count - from));
        }
        b.generation = conn->Generation();
        return b;
    }

    // The rows of an IN list come in no order to rely on, so each is matched to its place by key.
    // With 20 keys, parameters 21 to 64 repeat the first one; that adds no rows, since a row
    // matches the list once.
    void FillFromList(Block& b, int from, int count) {
        const int columns = int(fieldColumns.size());
        {
            StatementUse use(listStmt);
            for (int i = 0; i < BlockSize; ++i)
                sqlite3_bind_int64(listStmt, i + 1, b.keys[size_t(from + (i < count ? i : 0))]);
            int rc;
            while ((rc = sqlite3_step(listStmt)) == SQLITE_ROW) {
                const qint64 k = sqlite3_column_int64(listStmt, 0);
                const int row0 = b.store.RowCount();
                bool stored = false;
                for (int i = from; i < from + count; ++i)
                    if (b.keys[size_t(i)] == k) {
                        if (!stored) {
                            b.store.AppendRow(listStmt, 1, columns);
                            stored = true;
                        }
                        b.slot[size_t(i)] = row0;
                    }
            }
            if (rc != SQLITE_DONE)
                conn->Fail(QStringLiteral("Cannot read table '%1'").arg(info->name));
        }
    }

    // The row must be below Count(), which Cell has checked. A block is found or read first, then
    // a slot marked -2 by a write is filled again before its place in the store is used.
    const char* RawCell(int row, const TField& f) override {
        int i = 0;
        Block* b = FindBlock(row, i);
        if (!b) {
            b = &FetchBlock(row);
            i = row - b->start;
        }
        // Stamped on each read, so the block being used is not the one FetchBlock overwrites next.
        b->lastUse = ++useClock;
        if (b->slot[size_t(i)] == -2)
            FillOne(*b, i);
        const int s = b->slot[size_t(i)];
        if (s < 0)
            return nullptr;
        return b->store.Column(s, IndexOf(f));
    }

    // After this table wrote the record with the key: its blocks stay good but for that record.
    void WroteKey(qint64 key) {
        // Taken before the write is reported, to tell the blocks that were good until now from
        // those another dataset's write had already outdated. The former move on to the new
        // generation; the latter stay outdated and are read again.
        const quint64 before = conn->Generation();
        conn->Wrote();
        for (Block& b : blocks) {
            if (b.generation != before)
                continue;
            b.generation = conn->Generation();
            for (int i = 0; i < b.count; ++i)
                if (b.keys[size_t(i)] == key)
                    b.slot[size_t(i)] = -2;
        }
    }

    // --- writing

    void StartInsert() override {
        pendingLinkSet = false;
        pendingLinkValue = QVariant();
        if (!masterActive)
            return;
        QVariant value;
        if (!ReadMasterValue(value))
            return;
        // The link field takes the master's value: through the field when the list has it.
        if (linkField >= 0) {
            // Stored as if it had been set by hand, so the field shows the master's value at once
            // and it is written with the rest. It also sets anyPending, so moving off the new
            // record posts it even when no other field was set.
            pending[size_t(linkField)] = Pending{Pending::Value, QString(), value};
            anyPending = true;
            return;
        }
        pendingLinkSet = true;
        pendingLinkValue = value;
    }

    void WriteRecord(const std::vector<std::pair<int, QVariant>>& values, bool insert) override {
        conn->BeginWrite();
        bool orderChanged = false;
        for (const auto& [i, v] : values)
            if (ordersRecords[size_t(i)])
                orderChanged = true;
        // The new key is known only after SQLite has run the insert, so unlike an update it is run
        // at once and not gathered.
        if (insert) {
            QByteArray names;
            QByteArray params;
            int n = 0;
            // Columns and parameters are numbered in the order added, and the binding below must
            // keep to it: the values first, then the link column. Two fields a and b with link k
            // give (a, b, k) and (?1, ?2, ?3).
            auto add = [&](const QString& column) {
                names += (n ? ", " : "") + QuoteName(column);
                ++n;
                params += (n > 1 ? ", ?" : "?") + QByteArray::number(n);
            };
            for (const auto& [i, v] : values)
                add(info->columns[size_t(fieldColumns[size_t(i)])].name);
            if (pendingLinkSet)
                add(indexColumn);
            // A record posted with no field set has no columns to name, and SQLite takes no empty
            // column list, so DEFAULT VALUES stands in.
            const QByteArray sql = n ? "INSERT INTO " + tableSql + " (" + names + ") VALUES (" + params + ")"
                                     : "INSERT INTO " + tableSql + " DEFAULT VALUES";
            conn->Flush();
            sqlite3_stmt* s = conn->Prepare(sql);
            StatementUse use(s);
            int p = 0;
            for (const auto& [i, v] : values)
                dbengine::BindValue(s, ++p, v);
            if (pendingLinkSet)
                dbengine::BindValue(s, ++p, pendingLinkValue);
            if (sqlite3_step(s) != SQLITE_DONE)
                conn->Fail(QStringLiteral("Cannot add a record to table '%1'").arg(info->name));
            // Gives the key whether SQLite chose it or the key field was set. It must be read
            // before another insert runs on this connection.
            const qint64 key = sqlite3_last_insert_rowid(conn->Handle());
            WroteKey(key);
            pendingLinkSet = false;
            PlaceNewKey(key, values);
            return;
        }
        if (cur < 0 || cur >= Count())
            throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
        const qint64 key = Key(cur);
        if (!values.empty()) {
            // One bit per field: writing fields 0 and 2 gives 1 + 4 = 5. Post lists values in
            // index order, so equal masks mean equal columns in equal order, and the shape can be
            // reused. Beyond 64 fields the mask could not tell them apart, so the shape is built
            // anew.
            quint64 mask = 0;
            const bool cacheable = fields.size() <= 64;
            for (const auto& [i, v] : values)
                if (i < 64)
                    mask |= quint64(1) << i;
            const dbengine::UpdateShape* shape = nullptr;
            dbengine::UpdateShape made;
            if (cacheable) {
                auto it = updateShapes.find(mask);
                if (it != updateShapes.end())
                    shape = &it->second;
            }
            if (!shape) {
                made.table = tableSql;
                made.key = keySql;
                // The id spells out the table and the columns in order, so two updates have the
                // same id when they write the same columns of the same table.
                made.id = tableSql;
                for (const auto& [i, v] : values) {
                    made.columns.push_back(QuoteName(info->columns[size_t(fieldColumns[size_t(i)])].name));
                    made.id += ',' + made.columns.back();
                }
                shape = cacheable ? &updateShapes.emplace(mask, std::move(made)).first->second : &made;
            }
            updateValues.clear();
            for (const auto& [i, v] : values)
                updateValues.push_back(v);
            conn->Update(*shape, key, updateValues.data());
            WroteKey(key);
        }
        if (orderChanged) {
            // The record may have moved in the index order, or out of the master's range.
            qint64 newKey = key;
            for (const auto& [i, v] : values)
                if (!info->key.isEmpty() &&
                    info->columns[size_t(fieldColumns[size_t(i)])].name.compare(info->key, Qt::CaseInsensitive) == 0)
                    newKey = v.toLongLong();
            // When the record has left the master's range it is not found after the reread, and
            // the record that now has its old row, or the last one, becomes current. Had newKey
            // not followed a changed key, the record would be looked for under a key it no longer
            // has.
            const int old = cur;
            ReadKeys();
            const int pos = PositionOf(newKey);
            SetCurrent(pos >= 0 ? pos : old);
        }
    }

    // Where the keys rise, the new one goes straight to its place without reading the table: 5
    // added to 3, 8 lands at row 1. In index order the place depends on values not kept here, so
    // the keys are read again.
    void PlaceNewKey(qint64 key, const std::vector<std::pair<int, QVariant>>& values) {
        bool inRange = true;
        if (masterActive) {
            QVariant link = pendingLinkValue;
            for (const auto& [i, v] : values)
                if (i == linkField)
                    link = v;
            // Compared as text, because the link may be a converted number on one side and the
            // master's raw text on the other. Without a master value the record cannot be in
            // range.
            inRange = !masterValue.isNull() && link.toString() == masterValue.toString();
        }
        if (KeysAscend() && inRange) {
            const auto begin = keys.begin() + qsizetype(head);
            const auto it = std::upper_bound(begin, keys.end(), key);
            const int pos = int(it - begin);
            keys.insert(it, key);
            cur = pos;
            return;
        }
        const int old = cur;
        ReadKeys();
        const int pos = PositionOf(key);
        SetCurrent(pos >= 0 ? pos : old);
    }

    void DeleteCurrent() override {
        const qint64 key = Key(cur);
        conn->BeginWrite();
        // Gathered updates run before the delete, so that changes reach the table in the order
        // they were made.
        conn->Flush();
        {
            StatementUse use(deleteStmt);
            sqlite3_bind_int64(deleteStmt, 1, key);
            if (sqlite3_step(deleteStmt) != SQLITE_DONE)
                conn->Fail(QStringLiteral("Cannot delete a record of table '%1'").arg(info->name));
        }
        WroteKey(key);
        // Deleting from the front in a loop would otherwise shift the whole vector once per
        // record. For other rows the keys after it are moved down.
        if (cur == 0)
            ++head;
        else
            keys.erase(keys.begin() + qsizetype(head) + cur);
        // Drops the dead keys once they outnumber the live ones: with head 5000 of 9000 keys,
        // 10000 > 9000 and 4000 are moved. The 4096 floor spares small tables the copying.
        if (head > 4096 && head * 2 > keys.size()) {
            keys.erase(keys.begin(), keys.begin() + qsizetype(head));
            head = 0;
        }
        // The next record has moved into this row and becomes current; after deleting the last
        // one, the row is brought back to the new last, or to -1 when none is left.
        SetCurrent(cur);
    }

    // The master moved, changed or closed: hold its records, the first one current.
    void MasterChanged() {
        if (state == dsInactive || !masterActive)
            return;
        // Must come before the keys are read: a pending detail record belongs to the old master
        // value, and after the reread its changes would be posted to the first record of the new
        // one.
        CheckBrowseMode();
        ReadKeys();
        SetCurrent(0);
        bof = true;
        eof = Count() == 0;
        // Goes to this table's own sources too, so a detail of this detail follows in the same
        // way.
        Notify(Event::DataSet);
    }

    // The index or the master link changed while open.
    void OrderChanged() {
        if (state == dsInactive)
            return;
        CheckBrowseMode();
        // The order matters: PrepareOrder settles masterActive and clears the old statements, and
        // the reread after it uses both.
        NoteOrderFields();
        PrepareOrder();
        RereadKeepingCurrent();
        Notify(Event::DataSet);
    }

    bool FindKey(const QVariant& value) {
        CheckActive();
        CheckBrowseMode();
        QVariant v = value;
        // The value is brought to the index column's type first, so that numbers are compared with
        // numbers and dates with dates. Text that is not a valid integer or date throws here,
        // before the search.
        if (IsIntegerKind(indexKind)) {
            if (value.typeId() == QMetaType::QString)
                v = StrToInt(value.toString());
            else
                v = value.toLongLong();
        } else if (indexKind == ftDate && value.typeId() == QMetaType::QString) {
            v = StrToDate(value.toString());
        }
        conn->Flush();
        StatementUse use(findStmt);
        dbengine::BindValue(findStmt, 1, v);
        int rc;
        while ((rc = sqlite3_step(findStmt)) == SQLITE_ROW) {
            // A key found in the table may lie outside the records held here, so the search goes
            // on to the next match instead of giving up at the first.
            const int pos = PositionOf(sqlite3_column_int64(findStmt, 0));
            if (pos >= 0) {
                cur = pos;
                bof = eof = false;
                Notify(Event::Record);
                return true;
            }
        }
        if (rc != SQLITE_DONE)
            conn->Fail(QStringLiteral("Cannot search table '%1'").arg(info->name));
        // The current record stays where it was, though a pending one has already been posted or
        // dropped by CheckBrowseMode.
        return false;
    }
};

// The three events get one answer, a full reread. They are defined down here because they need the
// complete TableImpl.
void MasterLink::ActiveChanged() {
    owner_.MasterChanged();
}
void MasterLink::DataSetChanged() {
    owner_.MasterChanged();
}
void MasterLink::RecordChanged() {
    owner_.MasterChanged();
}

// ---------------------------------------------------------------------------------------------------
// Queries.

struct QueryImpl final : TDataSet::Impl {
    using Impl::Impl;
    TStrings sql;
    // Held by pointer so that the reference ParamByName gives out stays good when more parameters
    // are added.
    std::vector<std::unique_ptr<TParam>> params;
    RowStore rows;
    std::vector<int> columnOf; // per field: its column in the result

    int Count() const override { return rows.RowCount(); }
    bool CanModify() const override { return false; }
    void WriteRecord(const std::vector<std::pair<int, QVariant>>&, bool) override { ThrowReadOnly(); }
    void DeleteCurrent() override { ThrowReadOnly(); }

    TParam* FindParam(const QString& name) const {
        for (const auto& p : params)
            if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
                return p.get();
        return nullptr;
    }

    // The :name parameters of the text, outside quotes and comments.
    static QStringList ParamNames(const QString& text) {
        QStringList names;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            // A doubled quote needs no case of its own: in 'it''s' the string closes at the second
            // quote and the next one opens it again at once. An opening bracket is closed by its
            // counterpart, the others by themselves.
            if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
                const QChar close = c == u'[' ? QChar(u']') : c;
                for (++i; i < text.size() && text[i] != close; ++i) {
                }
            } else if (c == u'-' && i + 1 < text.size() && text[i + 1] == u'-') {
                while (i < text.size() && text[i] != u'\n')
                    ++i;
            } else if (c == u':' && i + 1 < text.size() && (text[i + 1].isLetterOrNumber() || text[i + 1] == u'_')) {
                qsizetype j = i + 1;
                while (j < text.size() && (text[j].isLetterOrNumber() || text[j] == u'_'))
                    ++j;
                names.append(text.mid(i + 1, j - i - 1));
                // Leaves i on the last character of the name, since the loop steps on by itself.
                // "id = :id AND d > :start" gives "id" and "start"; a name used twice is listed
                // twice.
                i = j - 1;
            }
        }
        return names;
    }

    // Parameters come into being when first asked for, and only if the present text has the name.
    // One left from an earlier text keeps its value and is found again when a later text uses its
    // name.
    TParam& ParamByName(const QString& name) {
        if (TParam* p = FindParam(name))
            if (ParamNames(sql.Text()).contains(name, Qt::CaseInsensitive))
                return *p;
        if (!ParamNames(sql.Text()).contains(name, Qt::CaseInsensitive))
            throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
        params.push_back(std::make_unique<TParam>(name));
        return *params.back();
    }

    void OpenCursor() override {
        const QString text = sql.Text();
        if (text.trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("The query has no text"));
        conn = Connection::Acquire(self.DatabaseName());
        try {
            conn->Flush();
            sqlite3_stmt* s = conn->Prepare(text.toUtf8());
            StatementUse use(s);
            // Checked before the first step, so a statement that would write is refused without
            // having changed anything.
            if (!sqlite3_stmt_readonly(s))
                throw EDatabaseError(QStringLiteral("A query can only read the tables"));
            const int paramCount = sqlite3_bind_parameter_count(s);
            for (int i = 1; i <= paramCount; ++i) {
                // SQLite gives no name for a plain "?", so the name is empty here, no parameter
                // matches and the open fails. The sign is cut off because the parameters are kept
                // by bare name.
                QString name = QString::fromUtf8(sqlite3_bind_parameter_name(s, i));
                name.remove(0, 1); // the ':' (or '@', '$')
                const TParam* p = FindParam(name);
                if (!p || !p->Value().isValid())
                    throw EDatabaseError(QStringLiteral("No value for parameter '%1'").arg(name));
                dbengine::BindValue(s, i, p->Value());
            }
            const int columns = sqlite3_column_count(s);
            BuildFields(s, columns);
            rows.Clear();
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW)
                rows.AppendRow(s, 0, columns);
            if (rc != SQLITE_DONE)
                conn->Fail(QString());
        } catch (...) {
            // As with tables, Close does nothing after a failed open, so the rows, fields and
            // connection are given up here.
            rows.Clear();
            DropDynamicFields();
            conn->Release();
            conn = nullptr;
            throw;
        }
        SetCurrent(0);
    }

    void BuildFields(sqlite3_stmt* s, int columns) {
        columnOf.clear();
        std::vector<QString> names;
        std::vector<TFieldType> kinds;
        std::vector<int> sizes;
        for (int c = 0; c < columns; ++c) {
            names.push_back(QString::fromUtf8(sqlite3_column_name(s, c)));
            int size = 255;
            // SQLite knows a declared type only for a result column taken straight from a table
            // column. An expression such as COUNT(*) has none and gets a string field; AsInteger
            // still reads its number directly, since it looks at the stored value and not at the
            // field type.
            const char* decl = sqlite3_column_decltype(s, c);
            kinds.push_back(decl ? dbengine::KindOfDeclaredType(QString::fromUtf8(decl), &size) : ftString);
            sizes.push_back(decl ? size : 255);
        }
        if (!declared.empty()) {
            for (auto& f : declared) {
                int found = -1;
                // The first column of the name wins. Types are not compared as they are for
                // tables; the stored values are decoded by the declared type.
                for (int c = 0; c < columns && found < 0; ++c)
                    if (names[size_t(c)].compare(f->FieldName(), Qt::CaseInsensitive) == 0)
                        found = c;
                if (found < 0)
                    throw EDatabaseError(QStringLiteral("Field '%1' is not in the query's result").arg(f->FieldName()));
                SetRangeType(*f, IsIntegerKind(kinds[size_t(found)]) ? kinds[size_t(found)] : ftUnknown);
                columnOf.push_back(found);
            }
            return;
        }
        std::vector<std::unique_ptr<TField>> made;
        for (int c = 0; c < columns; ++c) {
            made.push_back(MakeField(self, names[size_t(c)], kinds[size_t(c)], sizes[size_t(c)]));
            columnOf.push_back(c);
        }
        UseDynamicFields(std::move(made));
    }

    void CloseCursor() noexcept override {
        rows.Clear();
        Connection* c = conn;
        conn = nullptr;
        if (c)
            c->Release();
    }

    const char* RawCell(int row, const TField& f) override { return rows.Column(row, columnOf[size_t(IndexOf(f))]); }

    // Keeps the row number and not the record, as a result has no key to find it by. Fields that
    // were not declared are made anew, so pointers to the old ones are void and FieldListSerial()
    // goes up.
    void RefreshCursor() override {
        const int old = cur;
        CloseCursor();
        OpenCursor();
        SetCurrent(old);
        bof = cur <= 0;
        eof = Count() == 0;
    }
};

// An unchecked cast: right for TTable, whose constructor puts a TableImpl in d, and undefined for
// any other dataset. QueryOf has the same condition with TQuery.
TableImpl& TableOf(const std::unique_ptr<TDataSet::Impl>& d) {
    return static_cast<TableImpl&>(*d);
}
QueryImpl& QueryOf(const std::unique_ptr<TDataSet::Impl>& d) {
    return static_cast<QueryImpl&>(*d);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// TField

TField::TField(TDataSet& dataSet, QString fieldName, TFieldType type, int size)
    : dataSet_(dataSet), name_(std::move(fieldName)), type_(type), size_(size) {}

int TField::Index() const {
    return index_;
}

int TField::DisplayWidth() const {
    if (displayWidth_ > 0)
        return displayWidth_;
    // The number widths fit the longest value with its sign: -32768 takes 6, -2147483648 takes 11
    // and -9223372036854775808 takes 20. A width set on the field goes before these.
    switch (type_) {
    case ftSmallint:
        return 6;
    case ftInteger:
        return 11;
    case ftLargeint:
        return 20;
    case ftDate:
        return 10;
    case ftMemo:
        return 10;
    default:
        return size_ > 0 ? size_ : 20;
    }
}

QVariant TField::Value() const {
    return dataSet_.d->FieldValue(*this);
}

bool TField::IsNull() const {
    return Value().isNull();
}

QString TField::AsString() const {
    return dataSet_.d->FieldText(*this);
}

qint64 TField::AsInteger() const {
    // Short way for a stored integer: a tag byte followed by the 8 bytes of the number, copied
    // with memcpy because they need not be aligned. Other values, and any read in edit or insert
    // state, take the longer way below.
    if (const char* p = dataSet_.d->StoredCell(*this); p && *p == RowStore::Int) {
        qint64 v;
        std::memcpy(&v, p + 1, sizeof v);
        return v;
    }
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return v.toLongLong();
    case QMetaType::Double:
        // Cuts the fraction off: 2.9 gives 2 and -2.9 gives -2.
        return qint64(v.toDouble());
    case QMetaType::QDate:
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(DateToStr(v.toDate())));
    default:
        return StrToInt(v.toString());
    }
}

void TField::SetAsString(const QString& text) {
    dataSet_.d->SetPending(*this, TDataSet::Impl::Pending{TDataSet::Impl::Pending::Text, text, QVariant()});
}

void TField::SetAsInteger(qint64 value) {
    dataSet_.d->SetPending(*this, TDataSet::Impl::Pending{TDataSet::Impl::Pending::Value, QString(), value});
}

// A null Value rather than None, so the post writes NULL into the column; None would leave the old
// value there.
void TField::Clear() {
    dataSet_.d->SetPending(*this, TDataSet::Impl::Pending{TDataSet::Impl::Pending::Value, QString(), QVariant()});
}

namespace {

// shown is the value as it should appear in the message, kept apart from v so that typed text is
// quoted as typed. Other kinds keep the full 64-bit limits, which no qint64 can exceed.
void CheckRange(qint64 v, TFieldType kind, const QString& shown, const QString& fieldName) {
    qint64 lo = std::numeric_limits<qint64>::min();
    qint64 hi = std::numeric_limits<qint64>::max();
    if (kind == ftSmallint) {
        lo = -32768;
        hi = 32767;
    } else if (kind == ftInteger) {
        lo = std::numeric_limits<qint32>::min();
        hi = std::numeric_limits<qint32>::max();
    }
    if (v < lo || v > hi)
        throw EConvertError(QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                                .arg(shown, fieldName, QString::number(lo), QString::number(hi)));
}

} // namespace

QVariant TField::Convert(const QString& text) const {
    // Empty text is null for every field type, strings included, so emptying an edit writes NULL
    // and not an empty string.
    if (text.isEmpty())
        return {};
    switch (type_) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint: {
        qint64 v = 0;
        if (!TryStrToInt(text, v))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        CheckRange(v, rangeType_ != ftUnknown ? rangeType_ : type_, text.trimmed(), name_);
        return v;
    }
    case ftDate: {
        QDate date;
        if (!TryStrToDate(text, date))
            throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
        return date;
    }
    case ftString:
        // Text that is too long is cut without an error: with size 3, "abcd" is stored as "abc".
        // Memos fall to the default case and keep their full length.
        return size_ > 0 && text.size() > size_ ? text.left(size_) : text;
    default:
        return text;
    }
}

QVariant TField::ConvertValue(const QVariant& value) const {
    if (value.isNull() || !value.isValid())
        return {};
    if (value.typeId() == QMetaType::QString)
        return Convert(value.toString());
    switch (type_) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint: {
        // QVariant turns a date into the number 0 without complaint, so the date is sent through
        // the text conversion, which decides whether it is a valid integer.
        if (value.typeId() == QMetaType::QDate)
            return Convert(DateToStr(value.toDate()));
        const qint64 v = value.toLongLong();
        CheckRange(v, rangeType_ != ftUnknown ? rangeType_ : type_, QString::number(v), name_);
        return v;
    }
    case ftDate:
        if (value.typeId() == QMetaType::QDate)
            return value;
        return Convert(value.toString());
    default:
        return Convert(value.toString());
    }
}

// ---------------------------------------------------------------------------------------------------
// TDataLink, TDataSource

TDataLink::~TDataLink() {
    SetDataSource(nullptr);
}

// Changes the lists and tells no one, unlike TDataSource::SetDataSet. The caller has to bring its
// display or records up to date, as TTable::SetMasterSource does through OrderChanged.
void TDataLink::SetDataSource(TDataSource* source) {
    if (source == dataSource_)
        return;
    if (dataSource_) {
        auto& v = dataSource_->links_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    dataSource_ = source;
    if (dataSource_)
        dataSource_->links_.push_back(this);
}

TDataSet* TDataLink::DataSet() const {
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

bool TDataLink::Active() const {
    const TDataSet* ds = DataSet();
    return ds && ds->Active();
}

TDataSource::TDataSource(TDataSet* dataSet) {
    SetDataSet(dataSet);
}

TDataSource::~TDataSource() {
    if (dataSet_) {
        auto& v = dataSet_->d->sources;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    // The links outlive the source here, so their pointers are cleared; they are not told, and
    // read as inactive from then on.
    for (TDataLink* link : links_)
        link->dataSource_ = nullptr;
}

// The links get ActiveChanged whether the new dataset is open, closed or null, and even while its
// controls are disabled, because none of what they showed before applies any longer.
void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_)
        return;
    if (dataSet_) {
        auto& v = dataSet_->d->sources;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->d->sources.push_back(this);
    // Everything that follows this source now follows another dataset.
    for (size_t k = 0; k < links_.size(); ++k)
        links_[k]->ActiveChanged();
}

TDataSetState TDataSource::State() const {
    return dataSet_ ? dataSet_->State() : dsInactive;
}

// ---------------------------------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet() : d(std::make_unique<NullImpl>(*this)) {}

TDataSet::TDataSet(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

TDataSet::~TDataSet() {
    try {
        Close();
    } catch (...) {
    }
    // Sources may outlive the dataset. Clearing their pointer keeps their destructors and State()
    // from reaching into a dataset that is gone.
    for (TDataSource* src : d->sources)
        src->dataSet_ = nullptr;
    d->sources.clear();
}

void TDataSet::SetDatabaseName(const QString& name) {
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    databaseName_ = name;
}

void TDataSet::Open() {
    if (d->state != dsInactive)
        return;
    // Runs before the state is set, so a throw leaves the dataset closed and no link is told
    // anything.
    d->OpenCursor();
    d->state = dsBrowse;
    d->ClearPending();
    d->bof = true;
    d->eof = d->Count() == 0;
    d->Notify(Impl::Event::Active);
    d->Notify(Impl::Event::DataSet);
}

void TDataSet::Close() {
    if (d->state == dsInactive)
        return;
    // An edit in progress is dropped here and not posted: unlike the moves, Close does not go
    // through CheckBrowseMode. Callers that want the changes must post first.
    d->ClearPending();
    d->state = dsInactive;
    d->cur = -1;
    d->bof = d->eof = true;
    d->CloseCursor();
    // The fields made at open go before the news: a grid or bound control that takes in the closing
    // keeps no field of them (a grid kept its columns on freed fields and drew their titles).
    d->DropDynamicFields();
    d->Notify(Impl::Event::Active);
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
    d->eof = d->Count() == 0;
    d->Notify(Impl::Event::Record);
}

void TDataSet::Next() {
    d->CheckActive();
    d->CheckBrowseMode();
    // On the last record the position stays and just eof is set, without news to the links. A loop
    // that tests Eof() before each Next() therefore sees the last record once and then ends.
    if (d->cur + 1 < d->Count()) {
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
    d->SetCurrent(d->Count() - 1);
    d->eof = true;
    d->bof = d->Count() == 0;
    d->Notify(Impl::Event::Record);
}

// A closed dataset counts as being at both ends, so a loop until Eof() does not start on it.
bool TDataSet::Eof() const {
    return d->state == dsInactive || d->eof;
}
bool TDataSet::Bof() const {
    return d->state == dsInactive || d->bof;
}
bool TDataSet::IsEmpty() const {
    return d->state == dsInactive || d->Count() == 0;
}
int TDataSet::RecordCount() const {
    return d->state == dsInactive ? 0 : d->Count();
}

int TDataSet::RecNo() const {
    return d->state == dsInactive || d->cur < 0 ? 0 : d->cur + 1;
}

void TDataSet::SetRecNo(int recNo) {
    d->CheckActive();
    d->CheckBrowseMode();
    // Numbers outside 1 to Count() are ignored and the position stays, but a pending record has
    // been posted or dropped by then.
    if (recNo < 1 || recNo > d->Count())
        return;
    d->cur = recNo - 1;
    d->bof = d->eof = false;
    d->Notify(Impl::Event::Record);
}

void TDataSet::Append() {
    d->CheckActive();
    d->CheckModify();
    d->CheckBrowseMode();
    // Cleared and switched to dsInsert before StartInsert, which adds the master's value to the
    // pending ones; clearing afterwards would lose it. The links are told last, so they read the
    // new record with that value in place.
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
    // With no record to edit, a new one is begun, so the state after Edit() can be dsInsert.
    if (d->Count() == 0 || d->cur < 0) {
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
    // Collects the text still waiting in bound controls; only then do the pending values hold all
    // that is to be written.
    d->UpdateLinksData();
    std::vector<std::pair<int, QVariant>>& values = d->postValues;
    values.clear();
    if (d->anyPending) {
        // All values are converted before anything is written, so one bad value throws with the
        // table unchanged and the dataset still in its edit or insert state. Fields not set are
        // left out, and an update does not touch their columns.
        for (size_t i = 0; i < d->pending.size(); ++i) {
            const Impl::Pending& p = d->pending[i];
            if (p.kind == Impl::Pending::Text)
                values.emplace_back(int(i), d->fields[i]->Convert(p.text));
            else if (p.kind == Impl::Pending::Value)
                values.emplace_back(int(i), d->fields[i]->ConvertValue(p.value));
        }
    }
    const bool insert = d->state == dsInsert;
    d->WriteRecord(values, insert);
    d->ClearPending();
    d->state = dsBrowse;
    d->bof = d->cur <= 0;
    d->eof = d->Count() == 0;
    d->Notify(Impl::Event::State);
    // A new record changes the number and the places of records, so followers are told of the
    // whole dataset; after an edit they are told of the record alone.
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
    // A record being inserted is not in the table yet, so deleting it means giving it up;
    // BeforeDelete is not called for it.
    if (d->state == dsInsert) {
        Cancel();
        return;
    }
    if (d->Count() == 0 || d->cur < 0)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    d->CheckModify();
    // Changes to a record about to go are dropped and not posted. This happens before the handler
    // runs, so BeforeDelete sees the stored values in browse state.
    if (d->state == dsEdit) {
        d->ClearPending();
        d->state = dsBrowse;
        d->Notify(Impl::Event::State);
    }
    if (BeforeDelete)
        BeforeDelete(*this);
    // The handler may have moved or emptied this dataset: what is current now is deleted.
    if (d->Count() == 0 || d->cur < 0)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    d->DeleteCurrent();
    d->bof = d->cur <= 0;
    d->eof = d->Count() == 0;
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

// Takes over the field. From the first declared field on, an open gives the dataset the declared
// ones alone and no longer makes a field for each column.
void TDataSet::AddDeclaredField(std::unique_ptr<TField> field) {
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot add a field to an open dataset"));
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
    if (d->disableCount++ > 0)
        return;
    // Lets the controls show the last text they hold before the news stops; until EnableControls
    // they hear nothing of the moves made in between.
    for (size_t i = 0; i < d->sources.size(); ++i) {
        TDataSource* src = d->sources[i];
        for (size_t k = 0; k < src->links_.size(); ++k)
            if (src->links_[k]->IsControlLink())
                src->links_[k]->ControlsSuspending();
    }
}

void TDataSet::EnableControls() {
    // A call too many is ignored and does not drive the count below 0, which would upset the next
    // DisableControls.
    if (d->disableCount == 0 || --d->disableCount > 0)
        return;
    for (size_t i = 0; i < d->sources.size(); ++i) {
        TDataSource* src = d->sources[i];
        for (size_t k = 0; k < src->links_.size(); ++k) {
            TDataLink* link = src->links_[k];
            if (!link->IsControlLink())
                continue;
            // The events missed in between are not replayed. The same pair that Open sends brings
            // a control up to date, whatever happened meanwhile; on a closed dataset the first is
            // enough.
            link->ActiveChanged();
            if (Active())
                link->DataSetChanged();
        }
    }
}

bool TDataSet::ControlsDisabled() const {
    return d->disableCount > 0;
}

int TDataSet::ActiveRow() const {
    return d->scopeRow >= 0 ? d->scopeRow : d->cur;
}

// Redirects reads without moving the current record or telling the links. Scopes may nest if they
// end in reverse order, since each puts back the row it found. A negative row means the current
// record again.
TDataSet::TActiveRowScope::TActiveRowScope(TDataSet& dataSet, int row)
    : dataSet_(dataSet), previous_(dataSet.d->scopeRow) {
    dataSet_.d->scopeRow = row < 0 ? -1 : row;
}

TDataSet::TActiveRowScope::~TActiveRowScope() {
    dataSet_.d->scopeRow = previous_;
}

// ---------------------------------------------------------------------------------------------------
// TTable

TTable::TTable() : TDataSet(std::make_unique<TableImpl>(*this)) {}

// Closes while the object is still a TTable, so links told of the closing do not meet a
// half-destroyed one. The Close in the base destructor then finds it closed and returns.
TTable::~TTable() {
    try {
        Close();
    } catch (...) {
    }
}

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
        // While closed the name is merely kept; whether such an index exists is checked at the
        // next open.
        t.indexFieldNames = names;
        return;
    }
    QString column;
    TFieldType kind;
    bool isKey;
    t.ResolveIndex(names, column, kind, isKey); // throws, changing nothing, for a missing index
    // The pending record is posted while indexColumn and ordersRecords still describe the order it
    // was edited in; only then are the new ones put in place.
    t.CheckBrowseMode();
    t.indexFieldNames = names;
    t.indexColumn = column;
    t.indexKind = kind;
    t.indexIsKey = isKey;
    t.OrderChanged();
}

TDataSource* TTable::MasterSource() const {
    return TableOf(d).MasterSource();
}

void TTable::SetMasterSource(TDataSource* source) {
    TableImpl& t = TableOf(d);
    if (source == t.MasterSource())
        return;
    // Catches a table set as its own master, whose changes would call MasterChanged on itself
    // again and again. A loop through a second table is not looked for.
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
    // Noted before the change because clearing the fields ends a link: the table then has to be
    // read again to show all its records.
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

bool TTable::FindKey(const QVariant& value) {
    return TableOf(d).FindKey(value);
}

// ---------------------------------------------------------------------------------------------------
// TQuery

TQuery::TQuery() : TDataSet(std::make_unique<QueryImpl>(*this)) {}

TQuery::~TQuery() {
    try {
        Close();
    } catch (...) {
    }
}

TStrings& TQuery::SQL() {
    return QueryOf(d).sql;
}

TParam& TQuery::ParamByName(const QString& name) {
    return QueryOf(d).ParamByName(name);
}

void CommitDatabases() {
    Connection::CommitAll();
}
