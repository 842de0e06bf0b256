#pragma once
// The engine's side of SQLite: one shared connection per database file, its cache of prepared
// statements, the write transaction of a command, and what it knows of the tables.
//
// Opening. The file is opened for reading and writing when the user may write both it and its
// directory; otherwise for reading only (a catalogue on read-only media, or another user's), as
// ReadOnlyFile.h tells, which makes nothing beside the file. Opening writes nothing: a file that fails
// to open is left as it was, and the WAL journal is switched on at the first write, not at the open. A
// read-only database refuses every write with one message (CheckWritable).
//
// Writes. The first write of a command begins a transaction (BEGIN IMMEDIATE); every write statement
// runs at once, so its error is the error of the Post or Delete that made it. The transaction is
// committed at the next command boundary (the end of the dispatched handler, or the start of a modal
// dialog, window or file dialog), when a dataset of the file closes, or, as a backstop, when control
// returns to the event loop. Before it commits, the changes noted for the substring index are folded
// into it (SearchIndex.h). A commit that fails rolls the transaction back and throws: the boundary
// before a dialog throws before the dialog shows, so no success message follows a failed commit.
//
// Lifetime. Datasets hold references (ConnectionRef); the connection closes with the last one, or,
// when a transaction is still open then (a dataset destroyed mid-command), at the next boundary, after
// committing it.
//
// Gathered changes. A table object that asks for it (TTable::SetChangesGathered) hands the changes it
// posts to the connection instead of writing each at once: the changes of one set of columns, record
// after record in ascending key order, are written together, as few UPDATEs as their values allow. They
// are written before anything else reads that table or writes to the file, before the commit, and when
// GatherLimit were gathered; a table whose writes fire triggers gets every change written at once. When
// SQLite refuses the gathered changes they are undone and written again one record at a time, in the
// order they were posted: the records before the refused one keep their changes, the refused one and
// those after it do not, and the refusal is the error of whatever wrote them (the Post that filled the
// batch, a read, the commit).
//
// Readers. A query whose result is read as it is needed keeps its statement pending between reads, and
// with it a read transaction: a snapshot of the file as it was when the query opened. That statement
// runs on a connection of its own (a Reader, opened the way the shared connection was), never on the
// shared one: a read transaction left open on the connection that writes would make its next write fail
// once another program had written (SQLite cannot move a stale snapshot up to a write), and would keep
// that connection's snapshot from moving on after its own commits.

#include "store/DBTypes.h"
#include "store/ReadOnlyFile.h"
#include "store/Schema.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <exception>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dbengine {

class ConnectionRef;

// The values of a record to write: each field's place in the field list with its value.
using FieldValues = std::vector<std::pair<int, QVariant>>;

// What takes the rows a statement hands to the SQL function coffervale_take(...) (Connection::TakeRows):
// its arguments, row by row. A statement of the form SELECT count(coffervale_take(a, b, ...)) FROM ...
// reads every row in one step, without coming back for each.
class RowSink {
public:
    virtual void Row(sqlite3_value** values, int count) = 0;

protected:
    ~RowSink() = default;
};

// How gathered changes of one set of columns of a table are written (Connection::Gather).
struct GatherShape {
    QString table;                // the table's name, for messages and for its count of rows written
    QByteArray rowSql;            // the UPDATE of one record: the values ?1..?n, the key ?n+1
    QByteArray setSql;            // the UPDATE of the records whose keys are ?n+1..?n+GatherSlots, the values ?1..?n
    QByteArray rangeSql;          // the UPDATE of the gathered records with keys in [?1, ?2], their values as gathered
    QByteArray rangeOneSql;       // the same when they all take the same values: ?3..?n+2
    QByteArray rangeAllSql;       // the same values ?3..?n+2 for every record with a key in [?1, ?2]
    QByteArray existsSql;         // whether the record with the key ?1 is there
    std::vector<QString> columns; // the columns written, in the order of the values
    int Values() const { return int(columns.size()); }
};

// A file by its identity: the device and inode it lies on.
struct FileId {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator<(const FileId& o) const { return device != o.device ? device < o.device : inode < o.inode; }
};

// Prepared statements by their text, kept until Clear (the caller resets each after use). Clear before
// the connection they were prepared on closes.
class StatementCache {
public:
    StatementCache() = default;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache() { Clear(); }
    // The statement for the text, prepared on db the first time. Null when SQLite refuses the text (its
    // message is db's last one); throws EDatabaseError when the text holds no statement.
    sqlite3_stmt* Find(sqlite3* db, const QByteArray& sql);
    void Clear() noexcept;

private:
    QHash<QByteArray, sqlite3_stmt*> statements_;
};

// A connection of its own on a database file, for one result read as it is needed (see above).
class Reader {
public:
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    // A prepared statement for the text, kept for the reader's life (the caller resets it after use).
    // Throws EDatabaseError with SQLite's message.
    sqlite3_stmt* Prepare(const QByteArray& sql);
    // True when the file is in WAL mode, where a reader's snapshot never holds up a writer (in any other
    // journal mode a reader holding its read lock keeps every writer from committing). Ask it while a
    // statement of the reader is pending: the answer is what the file said when that read began.
    bool ReadsWal();
    // SQLite's message for the last failure on this reader.
    QString Message() const;

private:
    friend class Connection;
    explicit Reader(sqlite3* db) : db_(db) {}
    sqlite3* db_;
    StatementCache statements_;
};

class Connection {
public:
    // The connection to the database file of a database name, opened on first use and shared. Throws
    // EDatabaseError when the file does not exist or cannot be opened. Nothing is created or written.
    static ConnectionRef Acquire(const QString& databaseName);

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* Handle() const { return db_; }
    const QString& DatabaseName() const { return databaseName_; }

    // True when the database was opened for reading only; CheckWritable then refuses.
    void CheckWritable() const;

    // A prepared statement for the text, kept for the connection's life. The caller resets it after use
    // (StatementUse does).
    sqlite3_stmt* Prepare(const QByteArray& sql);

    // The table's columns and indexes; EDatabaseError "Table 'X' does not exist in c:\download".
    std::shared_ptr<const TableInfo> Table(const QString& tableName);

    // Call before every write: writes what was gathered, then opens the command's write transaction when
    // none is open.
    void BeginWrite();

    // Keys one gathered UPDATE names, and changes gathered before they are written.
    static constexpr int GatherSlots = 500;
    static constexpr int GatherLimit = 4000;
    // Gathers the change of the record with the key (the values in the shape's order) to be written
    // with others (see above). False when it must be written at once instead: the table's writes fire
    // triggers. Opens the write transaction first; a change of another shape, or of a key not above the
    // last one gathered, writes those gathered before.
    bool Gather(const std::shared_ptr<const GatherShape>& shape, qint64 key, const FieldValues& values);
    // Gathers a post that changes nothing: the record with the key is checked to be there with the
    // changes gathered before it. False when none of the table are gathered, or the key is not above
    // theirs: check it at once.
    bool GatherCheck(const QString& table, qint64 key);
    // Writes what was gathered, if anything. Throws the error of the first record SQLite refuses.
    void WriteGathered();
    // Call before a statement reads the table: when changes of it are gathered, writes them. The narrower
    // forms leave them gathered when the statement cannot see them: it reads only records with keys in
    // [low, high], or only the keys in the order of `orderColumn`.
    void BeforeReading(const QString& table) {
        if (gathered_.shape && SameTable(table))
            WriteGathered();
    }
    void BeforeReadingRecords(const QString& table, qint64 low, qint64 high) {
        if (gathered_.shape && SameTable(table) && low <= gathered_.keys.back() && high >= gathered_.keys.front())
            WriteGathered();
    }
    void BeforeReadingKeys(const QString& table, const QString& orderColumn);
    // Steps a statement that hands its rows to coffervale_take(...), giving them to the sink. False when
    // the statement failed (its message is the connection's last one); an exception of the sink goes on.
    bool TakeRows(sqlite3_stmt* s, RowSink& sink);

    // Call before a statement that may read anything.
    void BeforeReadingAny() {
        if (gathered_.shape)
            WriteGathered();
    }
    // Steps a write statement once. Throws EDatabaseError "what: SQLite's message" when it fails, `what`
    // being the text with its %1 replaced by the table's name (made only then: a write that succeeds
    // builds no message); a failure that made SQLite roll the whole transaction back says so.
    void StepWrite(sqlite3_stmt* s, const char* what, const QString& table);
    // Where a table's rows stand on this connection: a count that moves on with every row written to the
    // table, by whatever statement (a trigger's too), and for every table whenever a transaction is
    // undone. Rows read of the table stay good while it stands still; a write to another table leaves
    // them good. The count lives as long as the connection.
    const quint64* TableGeneration(const QString& tableName);
    // Moves a table's count on by one, for a write SQLite does not report (to a table without rowids).
    void TableWritten(const QString& tableName) { ++*const_cast<quint64*>(TableGeneration(tableName)); }
    bool InTransaction() const { return inTransaction_; }
    // Commits the open write transaction, if any. A commit that fails is rolled back and throws.
    void Commit();
    // Every connection in use; throws the first failure after trying them all.
    static void CommitAll();

    // Throws EDatabaseError "what: SQLite's message" (SQLite's message alone when `what` is empty).
    [[noreturn]] void Fail(const QString& what);
    // The message Fail throws, for a failure reported later.
    QString FailureMessage(const QString& what);

    // A reader on the same file: an idle one, or one opened now the way this connection was opened.
    // Throws EDatabaseError when it cannot be opened. Give it back when its result is done with.
    std::unique_ptr<Reader> TakeReader();
    // Takes back a reader whose statements are all reset; a few are kept for the next results.
    void GiveBack(std::unique_ptr<Reader> reader) noexcept;

private:
    friend class ConnectionRef;
    Connection(FileId key, QString databaseName, QString file, sqlite3* db, QString readOnlyWhat, QByteArray openName,
               int openFlags, std::shared_ptr<PrivateCopy> copy);
    ~Connection();
    void Release() noexcept;
    void AtBoundary();
    void NoteLostTransaction(QString& message);
    void StartWrite();
    void CommitWritten();
    void Exec(const char* sql, const char* what);
    bool SameTable(const QString& table) const {
        const QString& gathered = gathered_.shape->table;
        return table.constData() == gathered.constData() || table.compare(gathered, Qt::CaseInsensitive) == 0;
    }
    bool Gatherable(const std::shared_ptr<const GatherShape>& shape);

    struct Gathered {
        std::shared_ptr<const GatherShape> shape;
        std::vector<qint64> keys;     // ascending
        std::vector<int> valueRow;    // per key: where its values start in `values`; -1: only checked
        std::vector<QVariant> values; // shape->values for each key that changes
        size_t changes = 0;           // keys that change
    };
    Gathered gathered_;
    // While the gathered changes are written by key range: them, and where the SQL functions that give
    // them found the last key.
    const Gathered* writing_ = nullptr;
    size_t writingAt_ = 0;
    size_t checksSeen_ = 0;
    std::optional<size_t> FindWriting(qint64 key);
    static void GatheredRowFunction(sqlite3_context* c, int n, sqlite3_value** v);
    static void GatheredValueFunction(sqlite3_context* c, int n, sqlite3_value** v);
    static void TakeFunction(sqlite3_context* c, int n, sqlite3_value** v);
    RowSink* sink_ = nullptr;
    std::exception_ptr sinkFailure_;
    bool WriteRange(const Gathered& batch);
    bool WriteSets(const Gathered& batch);
    void WriteOneByOne(const Gathered& batch);
    bool Exists(const GatherShape& shape, qint64 key);
    void RegisterGatherFunctions();
    // Whether a shape's writes may be gathered, found out once in a transaction.
    std::unordered_map<std::shared_ptr<const GatherShape>, bool> gatherable_;

    FileId key_;
    QString databaseName_;
    QString file_;
    sqlite3* db_;
    QString readOnlyWhat_; // the file or directory that cannot be written, and why
    QByteArray openName_;  // the name and flags the file was opened with, for the readers
    int openFlags_;
    std::shared_ptr<PrivateCopy> copy_; // the private copy read instead of the file, if one is
    std::vector<std::unique_ptr<Reader>> idleReaders_;
    int refs_ = 0;
    bool inTransaction_ = false;
    bool journalChecked_ = false;
    bool commitScheduled_ = false;
    // The counts by lower-case table name, and the last one a row was written to.
    std::unordered_map<std::string, std::unique_ptr<quint64>> tableGenerations_;
    std::string lastWrittenTable_;
    quint64* lastWritten_ = nullptr;
    static void RowWritten(void* self, int op, const char* database, const char* table, sqlite3_int64 rowid);
    // Every table's rows may have changed (a transaction was undone).
    void AllTablesChanged();
    int boundaryHook_ = 0;
    std::unique_ptr<QObject> timerContext_;
    StatementCache statements_;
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
