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

// Rows kept as the bytes SQLite gave them, converted only when a field is read. A row is a run of
// columns: a tag byte, then 8 bytes for a number, or a 4-byte length and the UTF-8 text.
class RowStore {
public:
    enum Tag : char { Null = 0, Int = 1, Real = 2, Text = 3 };
    void Clear() {
        data_.clear();
        rows_.clear();
    }
    // Appends the current row of a stepped statement, columns [from, from + count).
    void AppendRow(sqlite3_stmt* s, int from, int count);
    int RowCount() const { return int(rows_.size()); }
    // The value of column c of row r (columns counted from the first one appended).
    QVariant Value(int r, int c, TFieldType kind) const;
    bool IsNull(int r, int c) const;
    static QVariant Decode(const char* p, TFieldType kind);

private:
    const char* Column(int r, int c) const;
    std::vector<char> data_;
    std::vector<size_t> rows_;
};

} // namespace dbengine
