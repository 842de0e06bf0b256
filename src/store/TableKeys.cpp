/*
 * Holds the keys of a table object's records in index order, so that a row number leads to a key
 * and a key to its row. In key order the list grows a page at a time: next_ is where the next page
 * starts, and done_ stops the reading. Row and position lookups read on only as far as they must.
 * Rows count from head_, not from the start of keys_, so every search begins there.
 */
#include "store/TableKeys.h"

#include "store/Sql.h"
#include "store/Table.h"

#include <algorithm>
#include <limits>

namespace dbengine {

namespace {
constexpr int FirstKeyPage = TTable::KeyPage; // at least a block and its rest
// TableRows takes a first page of at most BlockCapacity rows for the whole table. That holds only
// while a full first page is longer than a block.
static_assert(FirstKeyPage > BlockCapacity);
constexpr int LastKeyPage = 65536; // pages grow twofold up to this
} // namespace

void TableKeys::BuildTexts(const QByteArray& order) {
    const TableScope& s = scope_;
    keysSql_ = "SELECT " + s.keySql + " FROM " + s.tableSql + " ORDER BY " + order;
    // A page of keys from ?1 on, ?2 of them, handed over in one step (Connection::TakeRows).
    pageSql_ = "SELECT count(coffervale_take(coffervale_key)) FROM (SELECT " + s.keySql + " AS coffervale_key FROM " +
               s.tableSql + " WHERE " + s.underMasterSql + s.keySql + " >= ?1 ORDER BY " + s.keySql + " LIMIT ?2)";
}

// Start adds to keys_ without emptying it, and ReadAll leaves done_ alone, so both count on the
// state set here.
void TableKeys::Clear() {
    keys_.clear();
    head_ = 0;
    done_ = true;
}

void TableKeys::Release() {
    Clear();
    keys_.shrink_to_fit();
}

void TableKeys::Start() {
    if (!scope_.KeysAscend()) {
        ReadAll();
        return;
    }
    done_ = false;
    // The lowest possible key, so that negative keys are read too.
    next_ = std::numeric_limits<qint64>::min();
    pageSize_ = FirstKeyPage;
    ReadPage();
}

int TableKeys::StartWithRows(sqlite3_stmt* stmt, TakenRows& rows) {
    done_ = false;
    next_ = std::numeric_limits<qint64>::min();
    pageSize_ = FirstKeyPage;
    const int n = ReadOnWithRows(stmt, pageSize_, rows);
    // The page just read had the first size, so the next ReadPage asks for twice as many: 512
    // after 256.
    pageSize_ = std::min(pageSize_ * 2, LastKeyPage);
    return n;
}

int TableKeys::ReadOnWithRows(sqlite3_stmt* stmt, int size, TakenRows& rows) {
    // Records past those read: changes gathered of records read before are none of theirs.
    scope_.conn->BeforeReadingRecords(scope_.info->name, next_, std::numeric_limits<qint64>::max());
    StatementUse use(stmt);
    sqlite3_bind_int64(stmt, 1, next_);
    sqlite3_bind_int(stmt, 2, size);
    if (scope_.masterActive)
        BindValue(stmt, 3, scope_.masterValue);
    struct Take final : RowSink {
        Take(TableKeys& k, TakenRows& r) : keys(k), rows(r) {}
        void Row(sqlite3_value** values, int) override {
            const qint64 key = sqlite3_value_int64(values[0]);
            last = key;
            ++n;
            // Only keys past those held are new (the page comes in key order).
            if (keys.keys_.size() != keys.head_ && keys.keys_.back() >= key)
                return;
            keys.keys_.push_back(key);
            // The key is added first, so its row is Fetched() - 1; values + 1 skips the key
            // column.
            rows.Row(keys.Fetched() - 1, key, values + 1);
        }
        TableKeys& keys;
        TakenRows& rows;
        int n = 0;
        qint64 last = 0;
    } take(*this, rows);
    if (!scope_.conn->TakeRows(stmt, take))
        scope_.FailRead();
    // A short page is the last one. The largest key also ends the reading, since last + 1 would
    // overflow.
    if (take.n < size || take.last == std::numeric_limits<qint64>::max())
        done_ = true;
    else
        next_ = take.last + 1;
    return take.n;
}

void TableKeys::ReadAll() {
    scope_.conn->BeforeReadingKeys(scope_.info->name, scope_.indexColumn);
    sqlite3_stmt* const stmt = scope_.Statement(keysStmt_, keysSql_);
    StatementUse use(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        keys_.push_back(sqlite3_column_int64(stmt, 0));
    if (rc != SQLITE_DONE)
        scope_.FailRead();
}

int TableKeys::ReadPage() {
    scope_.conn->BeforeReadingKeys(scope_.info->name, scope_.indexColumn);
    sqlite3_stmt* const stmt = scope_.Statement(pageStmt_, pageSql_);
    StatementUse use(stmt);
    sqlite3_bind_int64(stmt, 1, next_);
    sqlite3_bind_int(stmt, 2, pageSize_);
    if (scope_.masterActive)
        BindValue(stmt, 3, scope_.masterValue);
    int n = 0;
    qint64 last = 0;
    const auto add = [&](qint64 key) {
        last = key;
        // A key this table object placed itself (a record it added) is there already.
        if (keys_.size() == head_ || keys_.back() < last)
            keys_.push_back(last);
        ++n;
    };
    struct Keys final : RowSink {
        explicit Keys(decltype(add)& a) : added(a) {}
        void Row(sqlite3_value** values, int) override { added(sqlite3_value_int64(values[0])); }
        decltype(add)& added;
    } take(add);
    if (!scope_.conn->TakeRows(stmt, take))
        scope_.FailRead();
    // With exactly 256 records the first page is full, so done_ stays false until the next page
    // comes back empty.
    if (n < pageSize_ || last == std::numeric_limits<qint64>::max()) {
        done_ = true;
        return n;
    }
    next_ = last + 1;
    pageSize_ = std::min(pageSize_ * 2, LastKeyPage);
    return n;
}

bool TableKeys::HasRow(int row) {
    // Each page moves next_ up or sets done_, so the loop ends. A negative row reads nothing.
    while (row >= Fetched() && !done_)
        ReadPage();
    return row >= 0 && row < Fetched();
}

int TableKeys::Count() {
    while (!done_)
        ReadPage();
    return Fetched();
}

void TableKeys::FetchMore(int count) {
    // Summed in 64 bits so that a huge count can't overflow. With 256 keys held, a count of 10
    // asks for row 265.
    if (count > 0)
        HasRow(int(std::min<qint64>(qint64(Fetched()) + count - 1, std::numeric_limits<int>::max())));
}

int TableKeys::PositionOf(qint64 key) {
    if (scope_.KeysAscend()) {
        // A key below next_ is either held or absent, so no page is read for it.
        while (!done_ && key >= next_)
            ReadPage();
        const auto begin = keys_.begin() + qsizetype(head_);
        const auto it = std::lower_bound(begin, keys_.end(), key);
        return it != keys_.end() && *it == key ? int(it - begin) : -1;
    }
    const auto begin = keys_.begin() + qsizetype(head_);
    const auto it = std::find(begin, keys_.end(), key);
    return it != keys_.end() ? int(it - begin) : -1;
}

int TableKeys::PlaceAdded(qint64 key) {
    if (!done_ && key >= next_) // past the keys read so far: the page that holds it reads it from the file
        return PositionOf(key);
    const auto begin = keys_.begin() + qsizetype(head_);
    // Needs ascending keys and a key not held yet: 25 goes into 10, 20, 30 at place 2.
    const auto it = std::upper_bound(begin, keys_.end(), key);
    const int pos = int(it - begin);
    keys_.insert(it, key);
    return pos;
}

void TableKeys::Erase(int row) {
    if (row == 0)
        ++head_;
    else
        keys_.erase(keys_.begin() + qsizetype(head_) + row);
    // Dropped keys are cut off once they outnumber those left: of 10000 keys, at the 5001st,
    // moving 4999.
    if (head_ > 4096 && head_ * 2 > keys_.size()) {
        keys_.erase(keys_.begin(), keys_.begin() + qsizetype(head_));
        head_ = 0;
    }
}

} // namespace dbengine
