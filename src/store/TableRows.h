#pragma once
// The rows of a table object's records (Table.cpp), fetched by key when a field is read: a block of
// BlockSize rows from the record asked for (the rest of the records when no more than BlockCapacity are
// left), with one prepared statement (a key range where the keys ascend, else a key list). Blocks are
// found again by key, so deleting records does not make them read again; a write to the same table by
// another dataset of the file makes them read again, a post of this dataset only the row it wrote (its
// slot then says ReadAgain), and a write to another table not at all. Two blocks are kept, so a grid
// drawing its rows and a memo reading the current one do not evict each other.
//
// Shapes. A block is read with the columns its table object reads: the first block after opening with
// every field but the memos, each block after it with the fields read of the two blocks before it (and
// the key). A field a block was not read with is read alone for the block's records, in one statement,
// when it is first asked for there, and the blocks after it are read with it. A memo's text is read only
// as far as a field shows it (and one character more, to know it was cut).

#include "store/RowStore.h"
#include "store/TableKeys.h"
#include "store/TableScope.h"

#include <QByteArray>
#include <array>
#include <sqlite3.h>
#include <vector>

namespace dbengine {

class TableRows {
public:
    TableRows(const TableScope& scope, TableKeys& keys) : scope_(scope), keys_(keys) {}

    // The texts of the statements that depend on the table and the field list alone.
    void BuildTexts();
    // The texts of the statements that depend on the order too (the master value's condition).
    void BuildOrderTexts();
    // Opened: no field read yet, so the first block is read with every field but the memos.
    void Open();
    // The order changed: the statements that depend on it are prepared again when used.
    void PrepareOrder();
    void ForgetStatements() noexcept;
    // Every block is read again when next asked for.
    void Invalidate();
    // Closed: the blocks hold nothing, and the memory they held is given back.
    void Release();

    // Reads the first page of keys with the rows of its records, into the block that goes next, in the
    // shape of the fields read so far, when the records under a master are likely few (no more than a
    // block): one statement instead of two. False when no field was read yet (nothing to read with).
    bool StartKeysWithRows();
    // Record `row` is the first whose key is not read yet, and more may follow: reads the next BlockCapacity
    // keys with the rows of their records into the block that goes next, in the shape of the fields read
    // so far, so that walking on record by record reads each record once. False when no field was read
    // yet (the keys are then read alone).
    bool ReadOnWithRows(int row);

    // Where the stored value of the field in record `row` starts (RowStore encoding); null: no record.
    const char* Cell(int row, int field);

    // After this table object wrote the record with the key, where the table stood at `before`: when
    // that was the one row written to the table, the blocks read before stay good but for that record.
    void Wrote(qint64 key, quint64 before);

private:
    // A field's values for the records of a block that was not read with it, read when the first of
    // them is asked for.
    struct AloneColumn {
        bool loaded = false;
        std::array<int, BlockCapacity> slot{}; // row in store, NoRecord or ReadAgain
        RowStore store;
    };

    struct Block {
        int shape = 0;    // the columns it was read with (shapes_)
        quint64 used = 0; // the fields read of it since it was filled, a bit each (tables of up to 64 fields)
        int start = 0;
        int count = 0;
        quint64 generation = 0; // 0: holds nothing
        quint64 lastUse = 0;
        bool ascending = false;
        std::array<qint64, BlockCapacity> keys{};
        std::array<int, BlockCapacity> slot{}; // row in store, NoRecord or ReadAgain
        RowStore store;
        std::vector<AloneColumn> alone; // per field; used for the fields the block was not read with
        // The block holds other records now: no field is read alone for them yet.
        void ForgetAlone();
        // Made ready to be filled with other records, read in `shape`.
        void Reset(int withShape);
    };

    // The columns rows are read with for the records of a block, and the statements that read them: by
    // a key range or a key list, or for one record.
    struct Shape {
        quint64 fields = 0;    // the fields it reads, a bit each (tables of up to 64 fields)
        std::vector<int> of;   // per field: its column in a row after the key; -1 not read with this shape
        QByteArray selectList; // the key, then the columns
        int columns = 0;       // columns of a row after the key
        QByteArray rowSql, listSql, rangeSql, onSql;
        sqlite3_stmt* row = nullptr;
        sqlite3_stmt* list = nullptr;
        sqlite3_stmt* range = nullptr;
        sqlite3_stmt* on = nullptr; // the next keys with the rows (the first page under a master too), in one step
    };

    // Where rows read for the records of a block go: the block's own rows, or a field's values read alone.
    struct Rows {
        Shape& shape;
        RowStore& store;
        std::array<int, BlockCapacity>& slot;
    };

    // The columns blocks are read with: the first, every field but the memos, then those made for the
    // fields read, up to MaxShapes. The shapes follow the fields read only for tables of up to 64 fields
    // (a bit each); a larger one reads its blocks with the first shape.
    static constexpr size_t MaxShapes = 8;

    template <class F> void ForEachShape(F f);
    template <class Read> bool ReadKeysWithRows(int start, Read read);
    Shape MakeShape(const std::vector<char>& include) const;
    QByteArray RangeSql(const QByteArray& selectList) const;
    QByteArray OnSql(const Shape& shape) const;
    int ShapeFor(quint64 wanted);
    quint64 FieldsRead() const { return blocks_[0].used | blocks_[1].used; }
    Block& LeastUsed() { return blocks_[0].lastUse <= blocks_[1].lastUse ? blocks_[0] : blocks_[1]; }
    Block* FindBlock(int row, int& at);
    Rows BlockRows(Block& b) { return {shapes_[size_t(b.shape)], b.store, b.slot}; }
    Rows AloneRows(Block& b, int field);
    void FillOne(const Block& b, Rows to, int i);
    void FillAll(const Block& b, Rows to);
    void FillRange(const Block& b, Rows to);
    void FillFromList(const Block& b, Rows to, int from, int count);
    Block& FetchBlock(int row);
    void LoadAlone(Block& b, int field);

    const TableScope& scope_;
    TableKeys& keys_;
    std::vector<QByteArray> fieldReads_; // per field: what reads it (a memo only as far as a field shows one)
    std::vector<Shape> shapes_;
    std::vector<Shape> aloneShapes_; // per field: how it is read alone for the records of a block
    quint64 keyFields_ = 0;          // the fields of the key: read with every block
    std::array<Block, 2> blocks_;
    quint64 useClock_ = 0;
};

} // namespace dbengine
