// Table objects on SQLite.
//
// Cursors. A table object reads only the keys of its records (the INTEGER PRIMARY KEY, its rowid), in
// index order under its master value, ties in key order, when it opens, refreshes, changes index or
// follows its master. Where they come in key order (the key's own index, or under a master) it reads
// them a page at a time, as far as they are needed: opening reads the first page alone, a move, a
// count or a search reads on (RecordCount reads them all), so opening a master's records costs the
// same for a few of them as for a hundred thousand. Pages are read by key (the keys after the last
// read), so records written meanwhile take their places exactly. In any other order every key is read
// at once. Field values are fetched by key when they are read: a block of 64 rows from the position
// asked for (the rest of the records when no more than 128 are left), with one prepared statement (a
// key range where the keys ascend, else a key list). Blocks are found again by key, so deleting records
// does not make them read again; a write to the same table by another dataset of the file makes them
// read again, a post of this dataset only the row it wrote, and a write to another table not at all
// (the connection counts the rows written to each table, see Connection.h). Two blocks are kept, so a
// grid drawing its rows and a memo reading the current one do not evict each other.
//
// Columns. A block is read with the columns its table object reads: the first block after opening with
// every field but the memos, each block after it with the fields read of the two blocks before it (and
// the key). A field a block was not read with is read alone for the block's records, in one statement,
// when it is first asked for there, and the blocks after it are read with it. So a loop that reads one
// field of every record (the importance tools) reads that field and not the others, a grid reads the
// columns it shows, and a memo's texts are read only once a memo's text is asked for. A memo's text is
// read only as far as a field shows it (and one character more, to know it was cut): a grid that shows
// the memo's placeholder reads no description, a walk that reads them reads them with the rest of each
// block, and a description of megabytes costs no more than a short one.
//
// Writes. Post and Delete run their statement at once inside the command's transaction (see
// Connection.h), so a refusal of the database is the error of that Post or Delete.
#include "store/Table.h"

#include "store/DataSetImpl.h"
#include "store/Sql.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <unordered_map>

using dbengine::RowStore;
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

constexpr int BlockSize = 64;                 // rows read at a time
constexpr int BlockCapacity = 128;            // the rest of the records is read with the block when that few
constexpr int FirstKeyPage = TTable::KeyPage; // at least a block and its rest
static_assert(FirstKeyPage > BlockCapacity);
constexpr int LastKeyPage = 65536; // pages grow twofold up to this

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

// A field's values for the records of a block that was not read with it, read when the first of them
// is asked for.
struct AloneColumn {
    bool loaded = false;
    std::array<int, BlockCapacity> slot{}; // row in store; -1 no such record; -2 to be read again
    RowStore store;
};

struct Block {
    int shape = 0;    // the columns it was read with (TableImpl::shapes)
    quint64 used = 0; // the fields read of it since it was filled, a bit each (tables of up to 64 fields)
    int start = 0;
    int count = 0;
    quint64 generation = 0; // 0: holds nothing
    quint64 lastUse = 0;
    bool ascending = false;
    std::array<qint64, BlockCapacity> keys{};
    std::array<int, BlockCapacity> slot{}; // row in store; -1 no such record; -2 to be read again
    RowStore store;
    std::vector<AloneColumn> alone; // per field; used for the fields the block was not read with
    // The block holds other records now: no field is read alone for them yet.
    void ForgetAlone() {
        for (AloneColumn& m : alone) {
            m.loaded = false;
            m.store.Clear();
        }
    }
};

// The columns rows are read with for the records of a block, and the statements that read them: by a
// key range or a key list, or for one record.
struct Shape {
    quint64 fields = 0;    // the fields it reads, a bit each (tables of up to 64 fields)
    std::vector<int> of;   // per field: its column in a row after the key; -1 not read with this shape
    QByteArray selectList; // the key, then the columns
    int columns = 0;       // columns of a row after the key
    QByteArray rowSql, listSql, rangeSql, pageSql;
    sqlite3_stmt* row = nullptr;
    sqlite3_stmt* list = nullptr;
    sqlite3_stmt* range = nullptr;
    sqlite3_stmt* page = nullptr; // the first page of keys under a master, with the rows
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
    const quint64* generation = nullptr; // where the table's rows stand on the connection
    QByteArray tableSql;                 // quoted table name
    QByteArray keySql;                   // quoted key column
    QString indexColumn;                 // the index field's column (the key when no index is named)
    TFieldType indexKind = ftInteger;
    bool indexIsKey = true;
    bool masterActive = false; // a master link with a field to follow
    QVariant masterValue;
    std::vector<int> fieldColumns;      // per field: its column in the table
    std::vector<QByteArray> fieldReads; // per field: what reads it (a memo only as far as a field shows one)
    std::vector<char> ordersRecords;    // per field: it is the index column or the key
    std::vector<Shape> aloneShapes;     // per field: how it is read alone for the records of a block
    QByteArray underMasterSql;          // the range reads' condition of the master value, if any
    int linkField = -1;                 // the field of the index column, if the list has it
    sqlite3_stmt* keysStmt = nullptr;   // every key at once (an order other than the key's)
    sqlite3_stmt* pageStmt = nullptr;   // a page of keys from a key on
    sqlite3_stmt* deleteStmt = nullptr;
    sqlite3_stmt* findStmt = nullptr;
    sqlite3_stmt* existsStmt = nullptr;
    QByteArray keysSql, pageSql, existsSql, deleteSql, findSql;
    // INSERT texts by the set of fields written (and the link value as a bit past them); kept while the
    // other texts are.
    std::unordered_map<quint64, QByteArray> insertSql;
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
    std::unordered_map<quint64, sqlite3_stmt*> updateStatements; // by the set of fields written
    // The columns blocks are read with: the first, every field but the memos, then those made for the
    // fields read (see the top of this file), up to MaxShapes. The shapes follow the fields read only for
    // tables of up to 64 fields (a bit each); a larger one reads its blocks with the first shape.
    static constexpr size_t MaxShapes = 8;
    std::vector<Shape> shapes;
    quint64 keyFields = 0; // the fields of the key: read with every block
    bool FollowsReads() const { return fields.size() <= 64; }

    std::vector<qint64> keys;
    size_t head = 0; // keys before head are gone (deleting from the front costs nothing)
    // Reading the keys a page at a time: every key was read, or the next page starts at nextKey.
    bool keysDone = true;
    qint64 nextKey = 0;
    int pageSize = FirstKeyPage;
    std::array<Block, 2> blocks;
    quint64 useClock = 0;
    bool fewUnderMaster = false; // the last master value held no more records than a block
    bool pendingLinkSet = false;
    QVariant pendingLinkValue; // the master's value for a new record whose link field is not in the list

    int Fetched() const override { return int(keys.size() - head); }
    bool AllFetched() const override { return keysDone; }
    bool HasRow(int row) override {
        while (row >= Fetched() && !keysDone)
            ReadPage();
        return row >= 0 && row < Fetched();
    }
    int Count() override {
        while (!keysDone)
            ReadPage();
        return Fetched();
    }
    void FetchMore(int count) override {
        if (count > 0)
            HasRow(int(std::min<qint64>(qint64(Fetched()) + count - 1, std::numeric_limits<int>::max())));
    }
    qint64 Key(int row) const { return keys[head + size_t(row)]; }
    bool KeysAscend() const { return indexIsKey || masterActive; }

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
                    t.info.reset();
                    t.generation = nullptr;
                    t.DropDynamicFields();
                    t.conn.Reset();
                }
            }
        } undo{*this};
        info = conn->Table(StripDb(tableName));
        generation = conn->TableGeneration(info->name);
        BuildFields();
        ResolveIndex(indexFieldNames, indexColumn, indexKind, indexIsKey);
        NoteOrderFields();
        // The statements' texts stay from the last open while the table and the fields are the same.
        if (textsFor.info.lock() != info || textsFor.fieldsSerial != fieldsSerial) {
            BuildTexts();
            textsFor = {info, fieldsSerial};
        }
        for (Block& b : blocks) {
            b.alone.clear();
            b.alone.resize(fields.size());
            b.used = 0; // the first block is read with every field but the memos
        }
        deleteStmt = conn->Prepare(deleteSql);
        PrepareOrder();
        ReadKeys();
        SetCurrent(0);
        undo.keep = true;
    }

    // Calls f for the shapes of the blocks and the shapes of the fields read alone.
    template <class F> void ForEachShape(F f) {
        for (Shape& shape : shapes)
            f(shape);
        for (Shape& shape : aloneShapes)
            f(shape);
    }

    // The shape that reads the fields given (include: per field), its statements' texts made.
    Shape MakeShape(const std::vector<char>& include) const {
        Shape shape;
        shape.selectList = keySql;
        shape.of.assign(fields.size(), -1);
        for (size_t i = 0; i < fields.size(); ++i) {
            if (!include[i])
                continue;
            if (i < 64)
                shape.fields |= quint64(1) << i;
            shape.of[i] = shape.columns++;
            shape.selectList += ", " + fieldReads[i];
        }
        QByteArray in;
        for (int i = 1; i <= BlockSize; ++i)
            in += (i > 1 ? ",?" : "?") + QByteArray::number(i);
        shape.rowSql = "SELECT " + shape.selectList + " FROM " + tableSql + " WHERE " + keySql + " = ?1";
        shape.listSql = "SELECT " + shape.selectList + " FROM " + tableSql + " WHERE " + keySql + " IN (" + in + ")";
        shape.rangeSql = RangeSql(shape.selectList);
        shape.pageSql = PageSql(shape.selectList);
        return shape;
    }

    QByteArray PageSql(const QByteArray& selectList) const {
        return "SELECT " + selectList + " FROM " + tableSql + " WHERE " + underMasterSql + keySql + " >= ?1 ORDER BY " +
               keySql + " LIMIT ?2";
    }

    QByteArray RangeSql(const QByteArray& selectList) const {
        return "SELECT " + selectList + " FROM " + tableSql + " WHERE " + underMasterSql + keySql +
               " BETWEEN ?1 AND ?2 ORDER BY " + keySql;
    }

    // The shape for the fields (a bit each), made when there is none yet; the first shape once there
    // are MaxShapes.
    int ShapeFor(quint64 wanted) {
        for (size_t k = 0; k < shapes.size(); ++k)
            if (shapes[k].fields == wanted)
                return int(k);
        if (shapes.size() >= MaxShapes)
            return 0;
        std::vector<char> include(fields.size(), 0);
        for (size_t i = 0; i < fields.size(); ++i)
            include[i] = (wanted >> i) & 1;
        shapes.push_back(MakeShape(include));
        return int(shapes.size() - 1);
    }

    // The texts of the statements that depend on the table and the field list alone.
    void BuildTexts() {
        ++textsBuilt;
        tableSql = dbengine::QuoteName(info->name);
        keySql = info->key.isEmpty() ? QByteArray("rowid") : dbengine::QuoteName(info->key);
        fieldReads.assign(fields.size(), QByteArray());
        keyFields = 0;
        std::vector<char> firstShape(fields.size(), 0);
        for (size_t i = 0; i < fields.size(); ++i) {
            const QString& name = info->columns[size_t(fieldColumns[i])].name;
            const QByteArray column = dbengine::QuoteName(name);
            const bool memo = fields[i]->DataType() == ftMemo;
            fieldReads[i] =
                memo ? "substr(" + column + ", 1, " + QByteArray::number(dbengine::TextReadLimit) + ")" : column;
            firstShape[i] = !memo;
            if (i < 64 && !info->key.isEmpty() && name.compare(info->key, Qt::CaseInsensitive) == 0)
                keyFields |= quint64(1) << i;
        }
        shapes.clear();
        shapes.reserve(MaxShapes);
        shapes.push_back(MakeShape(firstShape));
        aloneShapes.clear();
        for (size_t i = 0; i < fields.size(); ++i) {
            std::vector<char> one(fields.size(), 0);
            one[i] = 1;
            aloneShapes.push_back(MakeShape(one));
        }
        deleteSql = "DELETE FROM " + tableSql + " WHERE " + keySql + " = ?1";
        existsSql = "SELECT 1 FROM " + tableSql + " WHERE " + keySql + " = ?1";
        insertSql.clear();
    }

    void BuildFields() {
        MatchFields(
            info->columns, fieldColumns,
            [&](const TField& f) {
                return QStringLiteral("Field '%1' does not exist in table '%2' of %3")
                    .arg(f.FieldName(), info->name, self.DatabaseName());
            },
            [&](const TField& f, const dbengine::ColumnInfo& col) {
                if (!Compatible(f.DataType(), col.kind))
                    throw EDatabaseError(QStringLiteral("Field '%1' of table '%2' is %3, not %4")
                                             .arg(f.FieldName(), info->name, QLatin1String(KindName(col.kind)),
                                                  QLatin1String(KindName(f.DataType()))));
            });
    }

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
        if (orderFor.texts != textsBuilt || orderFor.indexColumn != indexColumn ||
            orderFor.masterActive != masterActive) {
            BuildOrderTexts();
            orderFor = {textsBuilt, indexColumn, masterActive};
        }
        keysStmt = pageStmt = nullptr;
        for (Shape& shape : shapes)
            shape.range = shape.page = nullptr;
        for (Shape& shape : aloneShapes)
            shape.range = shape.list = shape.row = shape.page = nullptr;
        findStmt = conn->Prepare(findSql);
        for (Block& b : blocks)
            b.ForgetAlone();
    }

    void BuildOrderTexts() {
        const QByteArray idx = dbengine::QuoteName(indexColumn);
        const QByteArray order = indexIsKey ? keySql : idx + ", " + keySql;
        underMasterSql = masterActive ? idx + " = ?3 AND " : QByteArray();
        keysSql = "SELECT " + keySql + " FROM " + tableSql + " ORDER BY " + order;
        pageSql = "SELECT " + keySql + " FROM " + tableSql + " WHERE " + underMasterSql + keySql + " >= ?1 ORDER BY " +
                  keySql + " LIMIT ?2";
        ForEachShape([&](Shape& shape) {
            shape.rangeSql = RangeSql(shape.selectList);
            shape.pageSql = PageSql(shape.selectList);
        });
        findSql = "SELECT " + keySql + " FROM " + tableSql + " WHERE " + idx + " = ?1 ORDER BY " + keySql;
    }

    sqlite3_stmt* Statement(sqlite3_stmt*& s, const QByteArray& sql) {
        if (!s)
            s = conn->Prepare(sql);
        return s;
    }

    [[noreturn]] void FailRead() { conn->Fail(QStringLiteral("Cannot read table '%1'").arg(info->name)); }

    void ForgetStatements() noexcept {
        keysStmt = pageStmt = deleteStmt = findStmt = existsStmt = nullptr;
        ForEachShape([](Shape& shape) { shape.row = shape.list = shape.range = shape.page = nullptr; });
        updateStatements.clear();
        for (Block& b : blocks)
            b.alone.clear();
    }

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
        if (master->State() != dsInsert && master->IsEmpty())
            return false;
        const QString name = masterFields.section(QLatin1Char(';'), 0, 0).trimmed();
        value = master->FieldByName(name).Value();
        return !value.isNull();
    }

    void ReadKeys() {
        keys.clear();
        head = 0;
        keysDone = true;
        InvalidateBlocks();
        masterValue = QVariant();
        if (masterActive) {
            if (!ReadMasterValue(masterValue)) {
                masterValue = QVariant();
                return;
            }
        }
        if (KeysAscend()) {
            keysDone = false;
            nextKey = std::numeric_limits<qint64>::min();
            pageSize = FirstKeyPage;
            // Under a master whose last value held no more records than a block, as a list walked value by
            // value holds (a topic's categories): the first page brings its records' rows with the keys,
            // one statement instead of two.
            const quint64 read = blocks[0].used | blocks[1].used;
            if (masterActive && fewUnderMaster && FollowsReads() && read != 0)
                ReadPage(LeastUsed(), ShapeFor(read | keyFields));
            else
                ReadPage();
            fewUnderMaster = masterActive && keysDone && Fetched() <= BlockCapacity;
            return;
        }
        sqlite3_stmt* const stmt = Statement(keysStmt, keysSql);
        StatementUse use(stmt);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            keys.push_back(sqlite3_column_int64(stmt, 0));
        if (rc != SQLITE_DONE)
            FailRead();
    }

    // The block that goes when another is read.
    Block* LeastUsed() { return blocks[0].lastUse <= blocks[1].lastUse ? &blocks[0] : &blocks[1]; }

    // The next page of keys, from nextKey on, in key order under the master value. With a block to fill
    // (the first page only), the rows of the records come with their keys, in the shape given: the block
    // then holds every record when there are no more than BlockCapacity, else the first BlockSize.
    void ReadPage(Block* fill = nullptr, int shape = 0) {
        Shape* rows = fill ? &shapes[size_t(shape)] : nullptr;
        sqlite3_stmt* const stmt = rows ? Statement(rows->page, rows->pageSql) : Statement(pageStmt, pageSql);
        StatementUse use(stmt);
        sqlite3_bind_int64(stmt, 1, nextKey);
        sqlite3_bind_int(stmt, 2, pageSize);
        if (masterActive)
            dbengine::BindValue(stmt, 3, masterValue);
        if (fill) {
            fill->store.Clear();
            fill->ForgetAlone();
            fill->shape = shape;
            fill->used = 0;
            fill->generation = 0;
            fill->start = 0;
            fill->count = 0;
            fill->ascending = true;
        }
        int n = 0;
        qint64 last = 0;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            last = sqlite3_column_int64(stmt, 0);
            // A key this table object placed itself (a record it added) is there already.
            if (keys.size() == head || keys.back() < last)
                keys.push_back(last);
            if (fill && n < BlockCapacity) {
                fill->keys[size_t(n)] = last;
                fill->slot[size_t(n)] = fill->store.RowCount();
                fill->store.AppendRow(stmt, 1, rows->columns);
            }
            ++n;
        }
        if (rc != SQLITE_DONE)
            FailRead();
        if (fill && n > 0) {
            fill->count = n <= BlockCapacity ? n : BlockSize;
            fill->generation = *generation;
            fill->lastUse = ++useClock;
        }
        if (n < pageSize || last == std::numeric_limits<qint64>::max()) {
            keysDone = true;
            return;
        }
        nextKey = last + 1;
        pageSize = std::min(pageSize * 2, LastKeyPage);
    }

    // The record's place, from 0, or -1 when the table object does not hold it. Keys read a page at a
    // time are read on as far as the key.
    int PositionOf(qint64 key) {
        if (KeysAscend()) {
            while (!keysDone && key >= nextKey)
                ReadPage();
            const auto begin = keys.begin() + qsizetype(head);
            const auto it = std::lower_bound(begin, keys.end(), key);
            return it != keys.end() && *it == key ? int(it - begin) : -1;
        }
        const auto begin = keys.begin() + qsizetype(head);
        const auto it = std::find(begin, keys.end(), key);
        return it != keys.end() ? int(it - begin) : -1;
    }

    // Re-reads the keys and stands on the record with the key (none: not looked for), or else on record
    // `fallback` (the last one when there are fewer).
    void RereadAt(std::optional<qint64> key, int fallback) {
        ReadKeys();
        const int pos = key ? PositionOf(*key) : -1;
        SetCurrent(pos >= 0 ? pos : fallback);
    }

    // Re-reads the keys and stands on the same record again, or as near its place as there is one.
    void RereadKeepingCurrent() {
        if (cur >= 0)
            RereadAt(cur < Fetched() ? Key(cur) : 0, cur);
        else
            RereadAt(std::nullopt, 0);
        bof = cur <= 0;
        eof = cur < 0;
    }

    void RefreshCursor() override { RereadKeepingCurrent(); }

    dbengine::ConnectionRef CloseCursor() noexcept override {
        ForgetStatements();
        keys.clear();
        keys.shrink_to_fit();
        head = 0;
        keysDone = true;
        for (Block& b : blocks) {
            b.generation = 0;
            b.store.Clear();
        }
        info.reset();
        generation = nullptr;
        return std::move(conn);
    }

    // --- reading rows

    // The block that holds the record at `row`, and the record's place in it. Blocks are searched by
    // key: deleting records moves the others' places, not what a block read.
    Block* FindBlock(int row, int& at) {
        const quint64 gen = *generation;
        const qint64 key = Key(row);
        for (Block& b : blocks) {
            if (b.generation != gen || b.count == 0)
                continue;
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

    // Where rows read for the records of a block go: the block's own rows, or a field's values read alone.
    struct Rows {
        Shape& shape;
        RowStore& store;
        std::array<int, BlockCapacity>& slot;
    };
    Rows BlockRows(Block& b) { return {shapes[size_t(b.shape)], b.store, b.slot}; }
    Rows AloneRows(Block& b, int field) {
        AloneColumn& m = b.alone[size_t(field)];
        return {aloneShapes[size_t(field)], m.store, m.slot};
    }

    // Reads the row of the block's record i.
    void FillOne(const Block& b, Rows to, int i) {
        sqlite3_stmt* const rowStmt = Statement(to.shape.row, to.shape.rowSql);
        StatementUse use(rowStmt);
        sqlite3_bind_int64(rowStmt, 1, b.keys[size_t(i)]);
        const int rc = sqlite3_step(rowStmt);
        if (rc == SQLITE_ROW) {
            to.slot[size_t(i)] = to.store.RowCount();
            to.store.AppendRow(rowStmt, 1, to.shape.columns);
        } else if (rc == SQLITE_DONE) {
            to.slot[size_t(i)] = -1;
        } else {
            FailRead();
        }
    }

    // Reads the rows of every record of the block (their slots hold -1 before).
    void FillAll(const Block& b, Rows to) {
        if (b.ascending && KeysAscend()) {
            FillRange(b, to);
            return;
        }
        // A key list, BlockSize at a time.
        for (int from = 0; from < b.count; from += BlockSize)
            FillFromList(b, to, from, std::min(BlockSize, b.count - from));
    }

    // A key range: the rows come in key order, as the block's keys do.
    void FillRange(const Block& b, Rows to) {
        sqlite3_stmt* const stmt = Statement(to.shape.range, to.shape.rangeSql);
        StatementUse use(stmt);
        sqlite3_bind_int64(stmt, 1, b.keys[0]);
        sqlite3_bind_int64(stmt, 2, b.keys[size_t(b.count - 1)]);
        if (masterActive)
            dbengine::BindValue(stmt, 3, masterValue);
        int i = 0;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const qint64 k = sqlite3_column_int64(stmt, 0);
            while (i < b.count && b.keys[size_t(i)] < k)
                ++i;
            if (i < b.count && b.keys[size_t(i)] == k) {
                to.slot[size_t(i)] = to.store.RowCount();
                to.store.AppendRow(stmt, 1, to.shape.columns);
            }
        }
        if (rc != SQLITE_DONE)
            FailRead();
    }

    void FillFromList(const Block& b, Rows to, int from, int count) {
        sqlite3_stmt* const listStmt = Statement(to.shape.list, to.shape.listSql);
        StatementUse use(listStmt);
        for (int i = 0; i < BlockSize; ++i)
            sqlite3_bind_int64(listStmt, i + 1, b.keys[size_t(from + (i < count ? i : 0))]);
        int rc;
        while ((rc = sqlite3_step(listStmt)) == SQLITE_ROW) {
            const qint64 k = sqlite3_column_int64(listStmt, 0);
            const int row0 = to.store.RowCount();
            bool stored = false;
            for (int i = from; i < from + count; ++i)
                if (b.keys[size_t(i)] == k) {
                    if (!stored) {
                        to.store.AppendRow(listStmt, 1, to.shape.columns);
                        stored = true;
                    }
                    to.slot[size_t(i)] = row0;
                }
        }
        if (rc != SQLITE_DONE)
            FailRead();
    }

    Block& FetchBlock(int row) {
        Block& b = blocks[0].lastUse <= blocks[1].lastUse ? blocks[0] : blocks[1];
        const Block& other = &b == &blocks[0] ? blocks[1] : blocks[0];
        // The fields read of the two blocks, before this one is filled anew; none yet: the first shape.
        const quint64 read = blocks[0].used | blocks[1].used;
        const int shape = FollowsReads() && read != 0 ? ShapeFor(read | keyFields) : 0;
        int start = row;
        // Walking backwards (a grid scrolling up): read the rows before the one asked for.
        if (other.generation != 0 && other.start > row)
            start = std::max(0, row - BlockSize + 1);
        b.start = start;
        b.count = HasRow(start + BlockCapacity) ? BlockSize : Fetched() - start;
        b.store.Clear();
        b.ForgetAlone();
        b.shape = shape;
        b.used = 0;
        b.generation = 0;
        bool ascending = true;
        for (int i = 0; i < b.count; ++i) {
            b.keys[size_t(i)] = Key(start + i);
            b.slot[size_t(i)] = -1;
            if (i > 0 && b.keys[size_t(i)] <= b.keys[size_t(i - 1)])
                ascending = false;
        }
        b.ascending = ascending;
        if (b.count == 1)
            FillOne(b, BlockRows(b), 0);
        else
            FillAll(b, BlockRows(b));
        b.generation = *generation;
        return b;
    }

    // Reads a field's values for every record of the block.
    void LoadAlone(Block& b, int field) {
        AloneColumn& m = b.alone[size_t(field)];
        m.store.Clear();
        m.slot.fill(-1);
        FillAll(b, AloneRows(b, field));
        m.loaded = true;
    }

    const char* RawCell(int row, const TField& f) override {
        const int field = IndexOf(f);
        int i = 0;
        Block* b = FindBlock(row, i);
        if (!b) {
            b = &FetchBlock(row);
            i = row - b->start;
        }
        b->lastUse = ++useClock;
        if (field < 64)
            b->used |= quint64(1) << field;
        const int column = shapes[size_t(b->shape)].of[size_t(field)];
        if (column < 0) {
            // A field the block was not read with: its values for the block's records are read now.
            AloneColumn& m = b->alone[size_t(field)];
            if (!m.loaded)
                LoadAlone(*b, field);
            else if (m.slot[size_t(i)] == -2)
                FillOne(*b, AloneRows(*b, field), i); // this table wrote the record
            const int s = m.slot[size_t(i)];
            return s < 0 ? nullptr : m.store.Column(s, 0);
        }
        if (b->slot[size_t(i)] == -2)
            FillOne(*b, BlockRows(*b), i);
        const int s = b->slot[size_t(i)];
        if (s < 0)
            return nullptr;
        return b->store.Column(s, column);
    }

    // After this table wrote the record with the key, where the table stood at `before`: when that was
    // the one row written to the table, the blocks read before stay good but for that record.
    void WroteKey(qint64 key, quint64 before) {
        if (*generation == before) // SQLite reports no row written to a table without rowids
            conn->TableWritten(info->name);
        if (*generation != before + 1)
            return;
        for (Block& b : blocks) {
            if (b.generation != before)
                continue;
            b.generation = *generation;
            for (int i = 0; i < b.count; ++i)
                if (b.keys[size_t(i)] == key) {
                    b.slot[size_t(i)] = -2;
                    for (AloneColumn& m : b.alone)
                        if (m.loaded)
                            m.slot[size_t(i)] = -2;
                }
        }
    }

    bool RecordExists(qint64 key) {
        sqlite3_stmt* const s = Statement(existsStmt, existsSql);
        StatementUse use(s);
        sqlite3_bind_int64(s, 1, key);
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            FailRead();
        return rc == SQLITE_ROW;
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
        // The link field takes the master's value: through the field when the list has it. It is no field
        // the user set: moving away from a record that holds only it drops the record.
        if (linkField >= 0) {
            pending[size_t(linkField)] = Pending{Pending::Value, QString(), value};
            anyPending = true;
            return;
        }
        pendingLinkSet = true;
        pendingLinkValue = value;
    }

    QString ColumnOf(int field) const { return info->columns[size_t(fieldColumns[size_t(field)])].name; }

    QByteArray InsertText(const std::vector<std::pair<int, QVariant>>& values) const {
        QByteArray names;
        QByteArray params;
        int n = 0;
        auto add = [&](const QString& column) {
            names += (n ? ", " : "") + dbengine::QuoteName(column);
            ++n;
            params += (n > 1 ? ", ?" : "?") + QByteArray::number(n);
        };
        for (const auto& [i, v] : values)
            add(ColumnOf(i));
        if (pendingLinkSet)
            add(indexColumn);
        return n ? "INSERT INTO " + tableSql + " (" + names + ") VALUES (" + params + ")"
                 : "INSERT INTO " + tableSql + " DEFAULT VALUES";
    }

    // The fields written as a set of bits, with `spare` bits kept free past them; none when the
    // fields and the spare bits are more than 64.
    std::optional<quint64> FieldMask(const std::vector<std::pair<int, QVariant>>& values, size_t spare) const {
        if (fields.size() + spare > 64)
            return std::nullopt;
        quint64 mask = 0;
        for (const auto& [i, v] : values)
            mask |= quint64(1) << i;
        return mask;
    }

    void Insert(const std::vector<std::pair<int, QVariant>>& values) {
        sqlite3_stmt* s = nullptr;
        // The link value is the bit past the fields.
        if (std::optional<quint64> mask = FieldMask(values, 1)) {
            if (pendingLinkSet)
                *mask |= quint64(1) << fields.size();
            auto it = insertSql.find(*mask);
            if (it == insertSql.end())
                it = insertSql.emplace(*mask, InsertText(values)).first;
            conn->BeginWrite();
            s = conn->Prepare(it->second);
        } else {
            const QByteArray sql = InsertText(values);
            conn->BeginWrite();
            s = conn->Prepare(sql);
        }
        StatementUse use(s);
        int p = 0;
        for (const auto& [i, v] : values)
            dbengine::BindValue(s, ++p, v);
        if (pendingLinkSet)
            dbengine::BindValue(s, ++p, pendingLinkValue);
        const quint64 before = *generation;
        conn->StepWrite(s, "Cannot add a record to table '%1'", info->name);
        const qint64 key = sqlite3_last_insert_rowid(conn->Handle());
        WroteKey(key, before);
        pendingLinkSet = false;
        PlaceNewKey(key, values);
    }

    // The UPDATE of the record by key for one set of fields, prepared once.
    sqlite3_stmt* UpdateStatement(const std::vector<std::pair<int, QVariant>>& values) {
        const std::optional<quint64> mask = FieldMask(values, 0);
        if (mask)
            if (auto it = updateStatements.find(*mask); it != updateStatements.end())
                return it->second;
        QByteArray sql = "UPDATE " + tableSql + " SET ";
        int p = 0;
        for (const auto& [i, v] : values) {
            sql += (p ? ", " : "") + dbengine::QuoteName(ColumnOf(i)) + " = ?" + QByteArray::number(p + 1);
            ++p;
        }
        sql += " WHERE " + keySql + " = ?" + QByteArray::number(p + 1);
        sqlite3_stmt* const s = conn->Prepare(sql);
        if (mask)
            updateStatements.emplace(*mask, s);
        return s;
    }

    void WriteRecord(const std::vector<std::pair<int, QVariant>>& values, bool insert) override {
        if (insert) {
            Insert(values);
            return;
        }
        if (cur < 0 || !HasRow(cur))
            throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
        const qint64 key = Key(cur);
        if (values.empty()) {
            // Nothing to change; a record another table object deleted meanwhile is not there to post.
            if (!RecordExists(key))
                throw EDatabaseError(QStringLiteral("Record not found"));
            return;
        }
        conn->BeginWrite();
        const quint64 before = *generation;
        {
            sqlite3_stmt* const s = UpdateStatement(values);
            StatementUse use(s);
            int p = 0;
            for (const auto& [i, v] : values)
                dbengine::BindValue(s, ++p, v);
            sqlite3_bind_int64(s, p + 1, key);
            conn->StepWrite(s, "Cannot change a record of table '%1'", info->name);
        }
        if (sqlite3_changes(conn->Handle()) == 0 && !RecordExists(key))
            throw EDatabaseError(QStringLiteral("Record not found"));
        WroteKey(key, before);
        bool orderChanged = false;
        for (const auto& [i, v] : values)
            if (ordersRecords[size_t(i)])
                orderChanged = true;
        if (orderChanged) {
            // The record may have moved in the index order, or out of the master's range.
            qint64 newKey = key;
            for (const auto& [i, v] : values)
                if (!info->key.isEmpty() && ColumnOf(i).compare(info->key, Qt::CaseInsensitive) == 0)
                    newKey = v.toLongLong();
            RereadAt(newKey, cur);
        }
    }

    void PlaceNewKey(qint64 key, const std::vector<std::pair<int, QVariant>>& values) {
        bool inRange = true;
        if (masterActive) {
            QVariant link = pendingLinkValue;
            for (const auto& [i, v] : values)
                if (i == linkField)
                    link = v;
            inRange = !masterValue.isNull() && link.toString() == masterValue.toString();
        }
        if (KeysAscend() && inRange) {
            if (!keysDone && key >= nextKey) {
                // Past the keys read so far: the page that holds it reads it from the file.
                if (const int pos = PositionOf(key); pos >= 0) {
                    cur = pos;
                    return;
                }
            } else {
                const auto begin = keys.begin() + qsizetype(head);
                const auto it = std::upper_bound(begin, keys.end(), key);
                const int pos = int(it - begin);
                keys.insert(it, key);
                cur = pos;
                return;
            }
        }
        RereadAt(key, cur);
    }

    void DeleteCurrent() override {
        const qint64 key = Key(cur);
        conn->BeginWrite();
        const quint64 before = *generation;
        {
            StatementUse use(deleteStmt);
            sqlite3_bind_int64(deleteStmt, 1, key);
            conn->StepWrite(deleteStmt, "Cannot delete a record of table '%1'", info->name);
        }
        WroteKey(key, before);
        if (cur == 0)
            ++head;
        else
            keys.erase(keys.begin() + qsizetype(head) + cur);
        if (head > 4096 && head * 2 > keys.size()) {
            keys.erase(keys.begin(), keys.begin() + qsizetype(head));
            head = 0;
        }
        SetCurrent(cur);
    }

    // The master moved, changed or closed: hold its records, the first one current.
    void MasterChanged() {
        if (state == dsInactive || !masterActive)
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
        StatementUse use(findStmt);
        dbengine::BindValue(findStmt, 1, v);
        int rc;
        while ((rc = sqlite3_step(findStmt)) == SQLITE_ROW) {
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

bool TTable::FindKey(const QVariant& value) {
    return TableOf(d).FindKey(value);
}
