#pragma once
// The keys of a table object's records in index order (Table.cpp): where they come in key order (the
// key's own index, or under a master) they are read a page at a time, as far as they are needed, the
// first page of TTable::KeyPage keys and each further one twice as large, up to 65536; pages are read by
// key (the keys after the last read), so records written meanwhile take their places exactly. In any
// other order every key is read at once. Keys before the head are gone: deleting from the front costs
// nothing.

#include "store/TableScope.h"

#include <QByteArray>
#include <sqlite3.h>
#include <vector>

namespace dbengine {

class TableKeys {
public:
    explicit TableKeys(const TableScope& scope) : scope_(scope) {}

    // The statements' texts for the order: the records' order (the key, or the index column and the key).
    void BuildTexts(const QByteArray& order);
    void ForgetStatements() noexcept { keysStmt_ = pageStmt_ = nullptr; }

    // No keys, none to read.
    void Clear();
    // No keys, and the memory they held given back.
    void Release();
    // Reads the keys afresh: in key order, the first page; else every key.
    void Start();
    // Takes the rows that keys are read with: record `row`'s key, and its columns past the key.
    class TakenRows {
    public:
        virtual void Row(int row, qint64 key, sqlite3_value** columns) = 0;

    protected:
        ~TakenRows() = default;
    };
    // Reads the next `size` keys with the rows of their records, from `stmt` (bound as a page of keys is;
    // it hands each row to coffervale_take: the key, then the columns). Gives the number of rows read.
    // The pages read after it keep their size.
    int ReadOnWithRows(sqlite3_stmt* stmt, int size, TakenRows& rows);
    // Reads the keys afresh, the first page with the rows of its records, as ReadOnWithRows does.
    int StartWithRows(sqlite3_stmt* stmt, TakenRows& rows);

    int Fetched() const { return int(keys_.size() - head_); }
    bool AllFetched() const { return done_; }
    // Reads on until record `row` (from 0) is known; false when there is no such record.
    bool HasRow(int row);
    int Count();
    void FetchMore(int count);
    qint64 Key(int row) const { return keys_[head_ + size_t(row)]; }
    // The record's place, from 0, or -1 when the table object does not hold it; reads on as far as the key.
    int PositionOf(qint64 key);
    // A record this table object added, in key order: its place, read with its page when that page is not
    // read yet; -1 when it is not there.
    int PlaceAdded(qint64 key);
    // The record at `row` is gone.
    void Erase(int row);

private:
    // The next page of keys, from next_ on, in key order under the master value.
    int ReadPage();
    void ReadAll();

    const TableScope& scope_;
    std::vector<qint64> keys_;
    size_t head_ = 0;
    // Reading a page at a time: every key was read, or the next page starts at next_.
    bool done_ = true;
    qint64 next_ = 0;
    int pageSize_ = 0;
    QByteArray keysSql_, pageSql_;
    sqlite3_stmt* keysStmt_ = nullptr; // every key at once (an order other than the key's)
    sqlite3_stmt* pageStmt_ = nullptr; // a page of keys from a key on
};

} // namespace dbengine
