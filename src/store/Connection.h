#pragma once
// The engine's side of SQLite: one shared connection per database file, its cache of prepared
// statements, the write transaction of a command, and what it knows of the tables.
//
// Opening. The file is opened for reading and writing when the user may write both it and its
// directory; otherwise for reading only (a catalogue on read-only media, or another user's), and,
// where SQLite cannot make its shared-memory file and nobody may write the database file, as an
// immutable file. Opening writes nothing: a file that fails to open is left as it was, and the WAL
// journal is switched on at the first write, not at the open. A read-only database refuses every write
// with one message (CheckWritable).
//
// Writes. The first write of a command begins a transaction (BEGIN IMMEDIATE); every write statement
// runs at once, so its error is the error of the Post or Delete that made it. The transaction is
// committed at the next command boundary (the end of the dispatched handler, or the start of a modal
// dialog, window or file dialog), when a dataset of the file closes, or, as a backstop, when control
// returns to the event loop. A commit that fails rolls the transaction back and throws: the boundary
// before a dialog throws before the dialog shows, so no success message follows a failed commit.
//
// Lifetime. Datasets hold references (ConnectionRef); the connection closes with the last one, or,
// when a transaction is still open then (a dataset destroyed mid-command), at the next boundary, after
// committing it.

#include "store/DBTypes.h"
#include "store/Schema.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <sqlite3.h>
#include <utility>

namespace dbengine {

class ConnectionRef;

class Connection {
public:
    // The connection to the database file of a database name, opened on first use and shared. Throws
    // EDatabaseError when the file does not exist or cannot be opened. Nothing is created or written.
    static ConnectionRef Acquire(const QString& databaseName);

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* Handle() const { return db_; }
    const QString& DatabaseName() const { return databaseName_; }
    const QString& File() const { return file_; }

    // True when the database was opened for reading only; CheckWritable then refuses.
    bool ReadOnly() const { return readOnly_; }
    void CheckWritable() const;

    // A prepared statement for the text, kept for the connection's life. The caller resets it after use
    // (StatementUse does).
    sqlite3_stmt* Prepare(const QByteArray& sql);

    // The table's columns and indexes; EDatabaseError "Table 'X' does not exist in c:\download".
    std::shared_ptr<const TableInfo> Table(const QString& tableName);

    // Call before every write: opens the command's write transaction when none is open.
    void BeginWrite();
    // Steps a write statement once. Throws EDatabaseError "what: SQLite's message" when it fails; a
    // failure that made SQLite roll the whole transaction back says so.
    void StepWrite(sqlite3_stmt* s, const QString& what);
    // After every write: the write generation moves on, so cached rows are read again.
    void Wrote() { ++generation_; }
    quint64 Generation() const { return generation_; }
    bool InTransaction() const { return inTransaction_; }
    // Commits the open write transaction, if any. A commit that fails is rolled back and throws.
    void Commit();
    // Every connection in use; throws the first failure after trying them all.
    static void CommitAll();

    // Throws EDatabaseError "what: SQLite's message" (SQLite's message alone when `what` is empty).
    [[noreturn]] void Fail(const QString& what);

private:
    friend class ConnectionRef;
    Connection(QString key, QString databaseName, QString file, sqlite3* db, bool readOnly, QString readOnlyWhat);
    ~Connection();
    void Release() noexcept;
    void AtBoundary();
    void NoteLostTransaction(QString& message);

    QString key_;
    QString databaseName_;
    QString file_;
    sqlite3* db_;
    bool readOnly_;
    QString readOnlyWhat_; // the file or directory that cannot be written
    int refs_ = 0;
    bool inTransaction_ = false;
    bool journalChecked_ = false;
    bool commitScheduled_ = false;
    quint64 generation_ = 1;
    int boundaryHook_ = 0;
    std::unique_ptr<QObject> timerContext_;
    QHash<QByteArray, sqlite3_stmt*> statements_;
    QHash<QString, std::shared_ptr<const TableInfo>> tables_;
};

// One reference to a connection, given back when it goes.
class ConnectionRef {
public:
    ConnectionRef() = default;
    ~ConnectionRef() { Reset(); }
    ConnectionRef(ConnectionRef&& other) noexcept : c_(std::exchange(other.c_, nullptr)) {}
    ConnectionRef& operator=(ConnectionRef&& other) noexcept {
        if (this != &other) {
            Reset();
            c_ = std::exchange(other.c_, nullptr);
        }
        return *this;
    }
    ConnectionRef(const ConnectionRef&) = delete;
    ConnectionRef& operator=(const ConnectionRef&) = delete;

    Connection* get() const { return c_; }
    Connection* operator->() const { return c_; }
    explicit operator bool() const { return c_ != nullptr; }
    void Reset() noexcept {
        if (c_)
            std::exchange(c_, nullptr)->Release();
    }

private:
    friend class Connection;
    explicit ConnectionRef(Connection* c) : c_(c) { ++c_->refs_; }
    Connection* c_ = nullptr;
};

} // namespace dbengine
