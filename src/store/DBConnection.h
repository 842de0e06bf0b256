#pragma once
// The engine's side of SQLite: one shared connection per database file, its cache of prepared
// statements, the write transaction that it opens at the first write and commits at the next command
// boundary, and what it knows of the tables' columns and indexes. Used by DBEngine.cpp only.

#include "store/DB.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace dbengine {

// SQL text for an identifier: in double quotes, inner quotes doubled. Every name the engine puts into
// SQL goes through here; values are always bound.
QByteArray QuoteName(const QString& name);

// The field kind that a declared SQL type gives, with its size for VARCHAR(n).
TFieldType KindOfDeclaredType(const QString& declaredType, int* size);

struct ColumnInfo {
    QString name;
    QString declaredType;
    TFieldType kind = ftString;
    int size = 0;
};

struct TableInfo {
    QString name;                    // as the database spells it
    std::vector<ColumnInfo> columns; // in stored order
    QString key;                     // the INTEGER PRIMARY KEY column; empty: rowid only
    QSet<QString> indexed;           // lower-case names of columns that lead an index
    const ColumnInfo* Column(const QString& name) const;
};

// The shape of an UPDATE by key: which table and which columns it sets.
struct UpdateShape {
    QByteArray table;                // quoted
    QByteArray key;                  // quoted key column
    std::vector<QByteArray> columns; // quoted
    QByteArray id;                   // table and columns: equal ids, equal shape
};

class Connection {
public:
    // The connection to the database file of a database name, opened on first use and shared. Throws
    // EDatabaseError when the directory or the file does not exist or cannot be opened. Nothing is created.
    static Connection* Acquire(const QString& databaseName);
    // Gives back a reference; the last one commits and closes the connection.
    void Release() noexcept;

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* Handle() const { return db_; }
    const QString& DatabaseName() const { return databaseName_; }

    // A prepared statement for the text, kept for the connection's life. The caller resets it after use
    // (StatementUse does).
    sqlite3_stmt* Prepare(const QByteArray& sql);

    // The table's columns and indexes; EDatabaseError "Table 'X' does not exist in c:\download".
    std::shared_ptr<const TableInfo> Table(const QString& tableName);

    // Call before every write: opens the write transaction when none is open.
    void BeginWrite();
    // Changes one record by key. Updates of one shape are gathered and run as one statement for up to
    // BatchSize records; the gathered ones run before any other statement of the connection (Flush),
    // so every reader on the connection sees them, and before every commit.
    void Update(const UpdateShape& shape, qint64 key, const QVariant* values);
    // Runs the gathered updates. Call before any other statement on the connection.
    void Flush() {
        if (!batchKeys_.empty())
            RunBatch();
    }
    static constexpr int BatchSize = 64;
    // After every write: the write generation moves on, so cached rows are read again.
    void Wrote() { ++generation_; }
    quint64 Generation() const { return generation_; }
    // Commits the open write transaction, if any. Throws EDatabaseError when the commit fails.
    void Commit();
    // Every connection in use.
    static void CommitAll();

    [[noreturn]] void Fail(const QString& what) const;

private:
    Connection(QString key, QString databaseName, sqlite3* db);
    ~Connection();
    void CommitQuietly() noexcept;
    void RunBatch();

    QString key_;
    QString databaseName_;
    sqlite3* db_;
    int refs_ = 0;
    bool inTransaction_ = false;
    bool commitScheduled_ = false;
    quint64 generation_ = 1;
    int boundaryHook_ = 0;
    std::unique_ptr<QObject> timerContext_;
    QHash<QByteArray, sqlite3_stmt*> statements_;
    QHash<QString, std::shared_ptr<const TableInfo>> tables_;
    UpdateShape batchShape_;
    QHash<QByteArray, sqlite3_stmt*> batchStatements_;  // by shape id; owned by statements_
    QHash<QByteArray, sqlite3_stmt*> singleStatements_; // by shape id; owned by statements_
    std::vector<qint64> batchKeys_;
    std::vector<QVariant> batchValues_; // columns per key, key after key
};

// Resets a statement (and its bindings) when the use ends, whatever happens in between.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* s) : s_(s) {}
    ~StatementUse() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    sqlite3_stmt* get() const { return s_; }

private:
    sqlite3_stmt* s_;
};

// Binds a value the engine keeps (null, whole number, text, date) to parameter i (from 1).
void BindValue(sqlite3_stmt* s, int i, const QVariant& value);

// Texts of dates in the short date format, as DateToStr writes them, made from the format compiled
// once and remembered by date (records share dates: the text is then shared, not made again).
// Follows changes of ShortDateFormat and DateSeparator.
class DateTextCache {
public:
    QString Text(int year, int month, int day);

private:
    void Compile();
    static constexpr int Size = 1024;
    struct Entry {
        int key = 0;
        QString text;
    };
    struct Token {
        char16_t kind; // 'd', 'M', 'y', or 0 for literal characters
        int count;
        char16_t ch;
    };
    std::vector<Entry> entries_;
    std::vector<Token> tokens_;
    QString format_;
    QChar separator_;
};

// Rows kept as the bytes SQLite gave them, converted only when a field is read. A row starts with the
// offsets of its columns (4 bytes each); a column is a tag byte, then 8 bytes for a number, or a 4-byte
// length and the UTF-8 text. Rows are placed in chunks that never move, so growing copies nothing.
class RowStore {
public:
    enum Tag : char { Null = 0, Int = 1, Real = 2, Text = 3 };
    RowStore() = default;
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;
    RowStore(RowStore&&) = default;
    RowStore& operator=(RowStore&&) = default;
    // Forgets every row; keeps the first chunk for the next rows.
    void Clear();
    // Appends the current row of a stepped statement, columns [from, from + count).
    void AppendRow(sqlite3_stmt* s, int from, int count);
    int RowCount() const { return int(rows_.size()); }
    // Where column c of row r starts (columns counted from the first one appended).
    const char* Column(int r, int c) const {
        const char* row = rows_[size_t(r)];
        quint32 offset;
        std::memcpy(&offset, row + sizeof(quint32) * size_t(c), sizeof offset);
        return row + offset;
    }
    QVariant Value(int r, int c, TFieldType kind) const { return Decode(Column(r, c), kind); }
    static QVariant Decode(const char* p, TFieldType kind);
    // The value as the text a field shows: numbers in decimal, ISO dates in the short date format.
    static QString DecodeText(const char* p, TFieldType kind, DateTextCache* dates = nullptr);
    static bool IsNull(const char* p) { return *p == Null; }

private:
    char* Allocate(size_t n);
    std::vector<std::unique_ptr<char[]>> chunks_;
    size_t chunkSize_ = 0;
    size_t chunkUsed_ = 0;
    std::vector<const char*> rows_;
};

} // namespace dbengine
