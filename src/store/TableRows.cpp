#include "store/TableRows.h"

#include "store/Sql.h"

#include <algorithm>

namespace dbengine {

void TableRows::Block::ForgetAlone() {
    for (AloneColumn& m : alone) {
        m.loaded = false;
        m.store.Clear();
    }
}

void TableRows::Block::Reset(int withShape) {
    store.Clear();
    ForgetAlone();
    shape = withShape;
    used = 0;
    generation = 0;
}

template <class F> void TableRows::ForEachShape(F f) {
    for (Shape& shape : shapes_)
        f(shape);
    for (Shape& shape : aloneShapes_)
        f(shape);
}

TableRows::Shape TableRows::MakeShape(const std::vector<char>& include) const {
    const TableScope& s = scope_;
    Shape shape;
    shape.selectList = s.keySql;
    shape.of.assign(s.fields.size(), -1);
    for (size_t i = 0; i < s.fields.size(); ++i) {
        if (!include[i])
            continue;
        if (i < 64)
            shape.fields |= quint64(1) << i;
        shape.of[i] = shape.columns++;
        shape.selectList += ", " + fieldReads_[i];
    }
    QByteArray in;
    for (int i = 1; i <= BlockSize; ++i)
        in += (i > 1 ? ",?" : "?") + QByteArray::number(i);
    shape.rowSql = "SELECT " + shape.selectList + " FROM " + s.tableSql + " WHERE " + s.keySql + " = ?1";
    shape.listSql = "SELECT count(coffervale_take(" + shape.selectList + ")) FROM " + s.tableSql + " WHERE " +
                    s.keySql + " IN (" + in + ")";
    shape.rangeSql = RangeSql(shape.selectList);
    shape.onSql = OnSql(shape);
    return shape;
}

// The next keys from ?1 on with the rows, ?2 of them, handed over in one step: the page's columns named
// in the page so that the step can hand them on.
QByteArray TableRows::OnSql(const Shape& shape) const {
    const TableScope& s = scope_;
    QByteArray inner = s.keySql + " AS c0";
    QByteArray take = "c0";
    int c = 0;
    for (size_t i = 0; i < shape.of.size(); ++i)
        if (shape.of[i] >= 0) {
            const QByteArray name = "c" + QByteArray::number(++c);
            inner += ", " + fieldReads_[i] + " AS " + name;
            take += ", " + name;
        }
    return "SELECT count(coffervale_take(" + take + ")) FROM (SELECT " + inner + " FROM " + s.tableSql + " WHERE " +
           s.underMasterSql + s.keySql + " >= ?1 ORDER BY " + s.keySql + " LIMIT ?2)";
}

QByteArray TableRows::RangeSql(const QByteArray& selectList) const {
    const TableScope& s = scope_;
    return "SELECT count(coffervale_take(" + selectList + ")) FROM " + s.tableSql + " WHERE " + s.underMasterSql +
           s.keySql + " BETWEEN ?1 AND ?2";
}

// The shape for the fields (a bit each), made when there is none yet; the first shape once there are
// MaxShapes.
int TableRows::ShapeFor(quint64 wanted) {
    for (size_t k = 0; k < shapes_.size(); ++k)
        if (shapes_[k].fields == wanted)
            return int(k);
    if (shapes_.size() >= MaxShapes)
        return 0;
    std::vector<char> include(scope_.fields.size(), 0);
    for (size_t i = 0; i < scope_.fields.size(); ++i)
        include[i] = (wanted >> i) & 1;
    shapes_.push_back(MakeShape(include));
    return int(shapes_.size() - 1);
}

void TableRows::BuildTexts() {
    const TableScope& s = scope_;
    const size_t n = s.fields.size();
    fieldReads_.assign(n, QByteArray());
    keyFields_ = 0;
    std::vector<char> firstShape(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const QString& name = s.ColumnOf(int(i));
        const QByteArray column = QuoteName(name);
        const bool memo = s.fields[i]->DataType() == ftMemo;
        fieldReads_[i] = memo ? "substr(" + column + ", 1, " + QByteArray::number(TextReadLimit) + ")" : column;
        firstShape[i] = !memo;
        if (i < 64 && s.IsKeyColumn(name))
            keyFields_ |= quint64(1) << i;
    }
    shapes_.clear();
    shapes_.reserve(MaxShapes);
    shapes_.push_back(MakeShape(firstShape));
    aloneShapes_.clear();
    for (size_t i = 0; i < n; ++i) {
        std::vector<char> one(n, 0);
        one[i] = 1;
        aloneShapes_.push_back(MakeShape(one));
    }
}

void TableRows::BuildOrderTexts() {
    ForEachShape([&](Shape& shape) {
        shape.rangeSql = RangeSql(shape.selectList);
        shape.onSql = OnSql(shape);
    });
}

void TableRows::Open() {
    for (Block& b : blocks_) {
        b.alone.clear();
        b.alone.resize(scope_.fields.size());
        b.used = 0; // the first block is read with every field but the memos
    }
}

void TableRows::PrepareOrder() {
    for (Shape& shape : shapes_)
        shape.range = shape.on = nullptr;
    for (Shape& shape : aloneShapes_)
        shape.range = shape.list = shape.row = shape.on = nullptr;
    for (Block& b : blocks_)
        b.ForgetAlone();
}

void TableRows::ForgetStatements() noexcept {
    ForEachShape([](Shape& shape) { shape.row = shape.list = shape.range = shape.on = nullptr; });
    for (Block& b : blocks_)
        b.alone.clear();
}

void TableRows::Invalidate() {
    for (Block& b : blocks_)
        b.generation = 0;
}

void TableRows::Release() {
    for (Block& b : blocks_) {
        b.generation = 0;
        b.store.Clear();
    }
}

namespace {

// The rows that keys are read with, into a block: those of its records from its start on, as far as
// it holds them.
template <class Block> struct RowsWithKeys final : TableKeys::TakenRows {
    RowsWithKeys(Block& b, int c) : block(b), columns(c) {}
    void Row(int row, qint64 key, sqlite3_value** values) override {
        const int i = row - block.start;
        if (i < 0 || i >= BlockCapacity)
            return;
        block.keys[size_t(i)] = key;
        block.slot[size_t(i)] = block.store.RowCount();
        block.store.AppendValues(values, columns);
        taken = std::max(taken, i + 1);
    }
    Block& block;
    int columns;
    int taken = 0;
};

} // namespace

// Reads keys with the rows of their records into the block that goes next, from record `start` on, in
// the shape of the fields read so far: `read` runs the statement it is given on the rows it is given
// and tells how many records the block holds. False when no field was read yet.
template <class Read> bool TableRows::ReadKeysWithRows(int start, Read read) {
    const quint64 fieldsRead = FieldsRead();
    if (!scope_.FollowsReads() || fieldsRead == 0)
        return false;
    Block& fill = LeastUsed();
    const int shape = ShapeFor(fieldsRead | keyFields_);
    Shape& rows = shapes_[size_t(shape)];
    fill.Reset(shape);
    fill.start = start;
    fill.count = 0;
    fill.ascending = true;
    RowsWithKeys<Block> taken(fill, rows.columns);
    fill.count = read(scope_.Statement(rows.on, rows.onSql), taken);
    if (fill.count > 0) {
        fill.generation = *scope_.generation;
        fill.lastUse = ++useClock_;
    }
    return true;
}

bool TableRows::StartKeysWithRows() {
    return ReadKeysWithRows(0, [this](sqlite3_stmt* s, RowsWithKeys<Block>& taken) {
        // The block holds every record when there are no more than BlockCapacity, else the first BlockSize.
        const int n = keys_.StartWithRows(s, taken);
        return n <= BlockCapacity ? n : BlockSize;
    });
}

bool TableRows::ReadOnWithRows(int row) {
    return ReadKeysWithRows(row, [this](sqlite3_stmt* s, RowsWithKeys<Block>& taken) {
        keys_.ReadOnWithRows(s, BlockCapacity, taken);
        return taken.taken;
    });
}

// The block that holds the record at `row`, and the record's place in it. Blocks are searched by key:
// deleting records moves the others' places, not what a block read.
TableRows::Block* TableRows::FindBlock(int row, int& at) {
    const quint64 gen = *scope_.generation;
    const qint64 key = keys_.Key(row);
    for (Block& b : blocks_) {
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

TableRows::Rows TableRows::AloneRows(Block& b, int field) {
    AloneColumn& m = b.alone[size_t(field)];
    return {aloneShapes_[size_t(field)], m.store, m.slot};
}

// Reads the row of the block's record i.
void TableRows::FillOne(const Block& b, Rows to, int i) {
    scope_.conn->BeforeReadingRecords(scope_.info->name, b.keys[size_t(i)], b.keys[size_t(i)]);
    sqlite3_stmt* const rowStmt = scope_.Statement(to.shape.row, to.shape.rowSql);
    StatementUse use(rowStmt);
    sqlite3_bind_int64(rowStmt, 1, b.keys[size_t(i)]);
    const int rc = sqlite3_step(rowStmt);
    if (rc == SQLITE_ROW) {
        to.slot[size_t(i)] = to.store.RowCount();
        to.store.AppendRow(rowStmt, 1, to.shape.columns);
    } else if (rc == SQLITE_DONE) {
        to.slot[size_t(i)] = NoRecord;
    } else {
        scope_.FailRead();
    }
}

// Reads the rows of every record of the block (their slots hold NoRecord before).
void TableRows::FillAll(const Block& b, Rows to) {
    if (b.ascending && scope_.KeysAscend()) {
        FillRange(b, to);
        return;
    }
    // A key list, BlockSize at a time.
    for (int from = 0; from < b.count; from += BlockSize)
        FillFromList(b, to, from, std::min(BlockSize, b.count - from));
}

// A key range: the rows come in key order, as the block's keys do.
void TableRows::FillRange(const Block& b, Rows to) {
    scope_.conn->BeforeReadingRecords(scope_.info->name, b.keys[0], b.keys[size_t(b.count - 1)]);
    sqlite3_stmt* const stmt = scope_.Statement(to.shape.range, to.shape.rangeSql);
    StatementUse use(stmt);
    sqlite3_bind_int64(stmt, 1, b.keys[0]);
    sqlite3_bind_int64(stmt, 2, b.keys[size_t(b.count - 1)]);
    if (scope_.masterActive)
        BindValue(stmt, 3, scope_.masterValue);
    // The block's keys ascend: each row finds its record by its key, in whatever order the rows come.
    struct Take final : RowSink {
        Take(const Block& block, Rows& rows) : b(block), to(rows) {}
        void Row(sqlite3_value** values, int) override {
            const qint64 k = sqlite3_value_int64(values[0]);
            const auto begin = b.keys.begin();
            const auto end = begin + b.count;
            const auto it = std::lower_bound(begin, end, k);
            if (it == end || *it != k)
                return;
            to.slot[size_t(it - begin)] = to.store.RowCount();
            to.store.AppendValues(values + 1, to.shape.columns);
        }
        const Block& b;
        Rows& to;
    } take(b, to);
    if (!scope_.conn->TakeRows(stmt, take))
        scope_.FailRead();
}

void TableRows::FillFromList(const Block& b, Rows to, int from, int count) {
    const auto [low, high] = std::minmax_element(b.keys.begin() + from, b.keys.begin() + from + count);
    scope_.conn->BeforeReadingRecords(scope_.info->name, *low, *high);
    sqlite3_stmt* const listStmt = scope_.Statement(to.shape.list, to.shape.listSql);
    StatementUse use(listStmt);
    for (int i = 0; i < BlockSize; ++i)
        sqlite3_bind_int64(listStmt, i + 1, b.keys[size_t(from + (i < count ? i : 0))]);
    struct Take final : RowSink {
        Take(const Block& block, Rows& rows, int f, int c) : b(block), to(rows), from(f), count(c) {}
        void Row(sqlite3_value** values, int) override {
            const qint64 k = sqlite3_value_int64(values[0]);
            const int row0 = to.store.RowCount();
            bool stored = false;
            for (int i = from; i < from + count; ++i)
                if (b.keys[size_t(i)] == k) {
                    if (!stored) {
                        to.store.AppendValues(values + 1, to.shape.columns);
                        stored = true;
                    }
                    to.slot[size_t(i)] = row0;
                }
        }
        const Block& b;
        Rows& to;
        int from, count;
    } take(b, to, from, count);
    if (!scope_.conn->TakeRows(listStmt, take))
        scope_.FailRead();
}

TableRows::Block& TableRows::FetchBlock(int row) {
    Block& b = LeastUsed();
    const Block& other = &b == &blocks_[0] ? blocks_[1] : blocks_[0];
    // The fields read of the two blocks, before this one is filled anew; none yet: the first shape.
    const quint64 read = FieldsRead();
    const int shape = scope_.FollowsReads() && read != 0 ? ShapeFor(read | keyFields_) : 0;
    int start = row;
    // Walking backwards (a grid scrolling up): read the rows before the one asked for.
    if (other.generation != 0 && other.start > row)
        start = std::max(0, row - BlockSize + 1);
    b.start = start;
    // The rest of the records with the block when it is no longer than BlockCapacity. Keys not read yet
    // are not read for it: walking on reads them with their rows (ReadOnWithRows).
    if (start + BlockCapacity < keys_.Fetched())
        b.count = BlockSize;
    else if (keys_.AllFetched())
        b.count = keys_.Fetched() - start;
    else
        b.count = std::min(BlockSize, keys_.Fetched() - start);
    b.Reset(shape);
    bool ascending = true;
    for (int i = 0; i < b.count; ++i) {
        b.keys[size_t(i)] = keys_.Key(start + i);
        b.slot[size_t(i)] = NoRecord;
        if (i > 0 && b.keys[size_t(i)] <= b.keys[size_t(i - 1)])
            ascending = false;
    }
    b.ascending = ascending;
    if (b.count == 1)
        FillOne(b, BlockRows(b), 0);
    else
        FillAll(b, BlockRows(b));
    b.generation = *scope_.generation;
    return b;
}

// Reads a field's values for every record of the block.
void TableRows::LoadAlone(Block& b, int field) {
    AloneColumn& m = b.alone[size_t(field)];
    m.store.Clear();
    m.slot.fill(NoRecord);
    FillAll(b, AloneRows(b, field));
    m.loaded = true;
}

const char* TableRows::Cell(int row, int field) {
    int i = 0;
    Block* b = FindBlock(row, i);
    if (!b) {
        b = &FetchBlock(row);
        i = row - b->start;
    }
    b->lastUse = ++useClock_;
    if (field < 64)
        b->used |= quint64(1) << field;
    const int column = shapes_[size_t(b->shape)].of[size_t(field)];
    if (column < 0) {
        // A field the block was not read with: its values for the block's records are read now.
        AloneColumn& m = b->alone[size_t(field)];
        if (!m.loaded)
            LoadAlone(*b, field);
        else if (m.slot[size_t(i)] == ReadAgain)
            FillOne(*b, AloneRows(*b, field), i); // this table wrote the record
        const int s = m.slot[size_t(i)];
        return s < 0 ? nullptr : m.store.Column(s, 0);
    }
    if (b->slot[size_t(i)] == ReadAgain)
        FillOne(*b, BlockRows(*b), i);
    const int s = b->slot[size_t(i)];
    if (s < 0)
        return nullptr;
    return b->store.Column(s, column);
}

void TableRows::Wrote(qint64 key, quint64 before) {
    const quint64 now = *scope_.generation;
    if (now != before + 1)
        return;
    for (Block& b : blocks_) {
        if (b.generation != before)
            continue;
        b.generation = now;
        const auto mark = [&b](int i) {
            b.slot[size_t(i)] = ReadAgain;
            for (AloneColumn& m : b.alone)
                if (m.loaded)
                    m.slot[size_t(i)] = ReadAgain;
        };
        const auto begin = b.keys.begin();
        const auto end = begin + b.count;
        if (b.ascending) {
            if (b.count == 0 || key < b.keys[0] || key > b.keys[size_t(b.count - 1)])
                continue;
            const auto it = std::lower_bound(begin, end, key);
            if (it != end && *it == key)
                mark(int(it - begin));
            continue;
        }
        for (int i = 0; i < b.count; ++i)
            if (b.keys[size_t(i)] == key)
                mark(i);
    }
}

} // namespace dbengine
