#pragma once
// SQL for the work on the catalogue as a whole, and the one SQLite helper of the tools and the
// benchmarks: a connection that closes when it goes, prepared statements that throw SqlError, and write
// transactions that take the write lock before they read anything. Every value is bound; identifiers
// are written in double quotes.

#include "platform/SysUtils.h"

#include <QByteArray>
#include <QString>
#include <sqlite3.h>

namespace catalogue {

// A statement SQLite refused: what was being done, SQLite's result code and its message. The message
// is "what: SQLite's message".
class SqlError : public Exception {
public:
    SqlError(const QString& what, int code, const QString& sqliteMessage);
    const QString& What() const { return what_; }
    const QString& SqliteMessage() const { return sqliteMessage_; }
    // True when another connection's lock stayed in the way.
    bool Locked() const { return code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED; }

private:
    QString what_;
    int code_; // the primary result code (SQLITE_BUSY, SQLITE_FULL, ...)
    QString sqliteMessage_;
};

// Throws SqlError for the connection's last error.
[[noreturn]] void FailOn(sqlite3* db, const QString& what);

// Runs SQL text without parameters; throws SqlError.
void Execute(sqlite3* db, const char* sql, const QString& what);

// A connection to a database file, closed when it goes.
class SqlDatabase {
public:
    // Opens the file with SQLite's open flags (SQLITE_OPEN_READWRITE, ...); throws SqlError
    // ("Cannot open FILE: SQLite's message").
    SqlDatabase(const QString& file, int flags);
    ~SqlDatabase();
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    sqlite3* Handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// One prepared statement, finalized when it goes.
class SqlStatement {
public:
    // Throws SqlError ("Cannot read the catalogue") when SQLite refuses the text.
    SqlStatement(sqlite3* db, const char* sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    sqlite3_stmt* Handle() const { return st_; }
    // Values bound from 1. A text must live until the statement is reset.
    void Bind(int i, qint64 value) { sqlite3_bind_int64(st_, i, value); }
    void Bind(int i, const QByteArray& utf8) {
        sqlite3_bind_text(st_, i, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    }
    int ParamIndex(const char* name) const { return sqlite3_bind_parameter_index(st_, name); }
    // True on a row, false when done. Throws SqlError ("Cannot read the catalogue" or "Cannot write to
    // the catalogue", as the statement reads or writes).
    bool Step();
    void Reset() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }

    qint64 Int(int c) const { return sqlite3_column_int64(st_, c); }
    bool IsNull(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
    // The text of a column as SQLite gives it (UTF-8 bytes, not checked), with its length.
    const char* Bytes(int c, int* size) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
        *size = sqlite3_column_bytes(st_, c);
        return text ? text : "";
    }
    QString Text(int c) const {
        int n = 0;
        const char* p = Bytes(c, &n);
        return QString::fromUtf8(p, n);
    }
    QByteArray Utf8(int c) const {
        int n = 0;
        const char* p = Bytes(c, &n);
        return QByteArray(p, n);
    }

protected:
    // Prepares without throwing: Handle() is null when SQLite refused the text, for a caller that reports
    // the failure in words of its own.
    struct Unchecked {};
    SqlStatement(sqlite3* db, const char* sql, Unchecked);

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// A write transaction: BEGIN IMMEDIATE (the write lock first, so that what is read inside it stays
// true until the commit), rolled back when it goes without Commit.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    // Folds the changes noted for the substring index into it (store/SearchIndex.h) where there are at
    // least foldAtLeast of them (any, by default), then commits. Throws SqlError when SQLite refuses the
    // commit, Exception when the fold fails; the transaction is then rolled back.
    void Commit(std::int64_t foldAtLeast = 0);

private:
    sqlite3* db_;
    bool open_ = true;
};

// A read transaction: what it reads is one state of the catalogue.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* db_;
};

} // namespace catalogue
