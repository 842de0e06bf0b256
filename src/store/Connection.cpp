#include "store/Connection.h"

#include "platform/Commands.h"
#include "store/Database.h"
#include "store/ReadOnlyFile.h"
#include "store/SearchIndex.h"
#include "store/Sql.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <exception>
#include <malloc.h>
#include <map>
#include <sys/stat.h>
#include <vector>

namespace dbengine {

namespace {

// Every connection in use, by the identity of its file (device and inode): however a name reaches a
// file, one connection serves it.
std::map<FileId, Connection*>& Connections() {
    static std::map<FileId, Connection*> connections;
    return connections;
}

TDatabaseResolver& Resolver() {
    static TDatabaseResolver resolver;
    return resolver;
}

// Whether a "PRAGMA journal_mode" statement says the file is in WAL mode; the statement is reset after.
bool JournalIsWal(sqlite3_stmt* mode) {
    StatementUse use(mode);
    if (sqlite3_step(mode) != SQLITE_ROW)
        return false;
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(mode, 0));
    return text && qstricmp(text, "wal") == 0;
}

// Settings of one connection only: none of them writes to the file.
void Configure(sqlite3* db) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16384; PRAGMA temp_store=MEMORY;", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db, PageCacheReadsSql, nullptr, nullptr, nullptr);
}

// Readers kept idle for the next results of a file.
constexpr size_t IdleReaders = 2;

// SQLite keeps no memory statistics in this process. Counting them makes every allocation take a
// global mutex, and SQLite as Debian builds it (without lookaside memory) allocates a handful of times
// for every run of a statement: a row written by one statement paid about a tenth of its cost there.
// The setting must come before SQLite is first used, so it is made as the program starts; nothing of
// the program reads the statistics.
[[maybe_unused]] const bool memoryStatisticsOff = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
}();

// Memory that a closed connection's page cache gives back stays with the process for the next one.
// A connection fills its cache (up to 16 MiB, Configure) with every page it reads; when it closed, the C
// library handed the freed top of the heap back to the system, and the next connection (each query, each
// command that opens a table) faulted every page of its cache in again: a sixth of the time of a query
// that reads the whole catalogue. Setting the trim threshold stops the library from sliding its
// thresholds itself, so the mmap threshold is set where it would slide to at most.
[[maybe_unused]] const bool freedMemoryKept = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    return true;
}();

} // namespace

// ---------------------------------------------------------------------------------------------------

Connection::Connection(FileId key, QString databaseName, QString file, sqlite3* db, QString readOnlyWhat,
                       QByteArray openName, int openFlags, std::shared_ptr<PrivateCopy> copy)
    : key_(key), databaseName_(std::move(databaseName)), file_(std::move(file)), db_(db),
      readOnlyWhat_(std::move(readOnlyWhat)), openName_(std::move(openName)), openFlags_(openFlags),
      copy_(std::move(copy)), timerContext_(new QObject) {
    boundaryHook_ = AddCommandBoundaryHook([this] { AtBoundary(); });
    sqlite3_update_hook(db_, &Connection::RowWritten, this);
    RegisterGatherFunctions();
}

namespace {

std::string LowerAscii(const char* text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

} // namespace

const quint64* Connection::TableGeneration(const QString& tableName) {
    std::unique_ptr<quint64>& count = tableGenerations_[LowerAscii(tableName.toUtf8().constData())];
    if (!count)
        count = std::make_unique<quint64>(1);
    return count.get();
}

void Connection::RowWritten(void* self, int, const char*, const char* table, sqlite3_int64) {
    // Runs for every row written: the table written last is found again without a lookup.
    auto* c = static_cast<Connection*>(self);
    if (!c->lastWritten_ || c->lastWrittenTable_ != table) {
        const auto it = c->tableGenerations_.find(LowerAscii(table));
        if (it == c->tableGenerations_.end())
            return; // no table object has read it
        c->lastWrittenTable_ = table;
        c->lastWritten_ = it->second.get();
    }
    ++*c->lastWritten_;
}

void Connection::AllTablesChanged() {
    for (auto& [name, count] : tableGenerations_)
        ++*count;
}

Connection::~Connection() {
    RemoveCommandBoundaryHook(boundaryHook_);
    statements_.Clear();
    sqlite3_close(db_);
}

ConnectionRef Connection::Acquire(const QString& databaseName) {
    const QString file = ResolveDatabaseFile(databaseName);
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EDatabaseError(QStringLiteral("The database file %1 of %2 does not exist").arg(file, databaseName));
    const FileId id{st.st_dev, st.st_ino};
    auto& all = Connections();
    if (auto it = all.find(id); it != all.end())
        return ConnectionRef(it->second);
    const QString key = QFileInfo(file).canonicalFilePath();

    // Read-only where this user may not write the file, or may not make the journal beside it.
    const NotWritable notWritable = WhyNotWritable(key);
    QString readOnlyWhat = notWritable.IsSet() ? notWritable.Text() : QString();
    QString error;
    sqlite3* db = nullptr;
    QByteArray openName;
    int openFlags = 0;
    std::shared_ptr<PrivateCopy> copy;
    if (readOnlyWhat.isEmpty()) {
        // Opened for reading and writing only: a file that is not there is never created.
        openName = key.toUtf8();
        openFlags = SQLITE_OPEN_READWRITE;
        db = OpenAndProbe(openName, openFlags, error);
    } else {
        ReadingOpen reading = OpenForReading(key, error);
        db = reading.db;
        openName = std::move(reading.name);
        openFlags = reading.flags;
        copy = std::move(reading.copy);
    }
    if (!db)
        throw EDatabaseError(QStringLiteral("Cannot open the database %1 (%2): %3").arg(databaseName, key, error));
    if (readOnlyWhat.isEmpty() && sqlite3_db_readonly(db, "main") == 1)
        readOnlyWhat = NotWritable{key, QStringLiteral("SQLite opens it for reading only")}.Text();
    Configure(db);
    auto* c = new Connection(id, databaseName, key, db, readOnlyWhat, std::move(openName), openFlags, std::move(copy));
    all.emplace(id, c);
    return ConnectionRef(c);
}

void Connection::Release() noexcept {
    if (--refs_ > 0 || inTransaction_)
        return; // a transaction still open is committed at the next boundary, which then closes
    Connections().erase(key_);
    delete this;
}

void Connection::AtBoundary() {
    if (refs_ > 0) {
        Commit();
        return;
    }
    // Nobody holds the connection any more: it stayed to commit, and closes whatever the commit gives.
    struct Closer {
        Connection* c;
        ~Closer() {
            Connections().erase(c->key_);
            delete c;
        }
    } closer{this};
    Commit();
}

std::unique_ptr<Reader> Connection::TakeReader() {
    if (!idleReaders_.empty()) {
        std::unique_ptr<Reader> reader = std::move(idleReaders_.back());
        idleReaders_.pop_back();
        return reader;
    }
    QString error;
    sqlite3* db = OpenAndProbe(openName_, openFlags_, error);
    if (!db)
        throw EDatabaseError(QStringLiteral("Cannot open the database %1 (%2): %3").arg(databaseName_, file_, error));
    Configure(db);
    return std::unique_ptr<Reader>(new Reader(db));
}

void Connection::GiveBack(std::unique_ptr<Reader> reader) noexcept {
    if (reader && idleReaders_.size() < IdleReaders)
        idleReaders_.push_back(std::move(reader));
}

sqlite3_stmt* StatementCache::Find(sqlite3* db, const QByteArray& sql) {
    if (auto it = statements_.constFind(sql); it != statements_.constEnd())
        return it.value();
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return nullptr;
    }
    if (!s)
        throw EDatabaseError(QStringLiteral("The query text holds no statement"));
    statements_.insert(sql, s);
    return s;
}

void StatementCache::Clear() noexcept {
    for (sqlite3_stmt* s : std::as_const(statements_))
        sqlite3_finalize(s);
    statements_.clear();
}

Reader::~Reader() {
    statements_.Clear();
    sqlite3_close(db_);
}

sqlite3_stmt* Reader::Prepare(const QByteArray& sql) {
    sqlite3_stmt* const s = statements_.Find(db_, sql);
    if (!s)
        throw EDatabaseError(Message());
    return s;
}

bool Reader::ReadsWal() {
    // What the file's header said when this reader's read transaction began.
    return JournalIsWal(Prepare("PRAGMA journal_mode"));
}

QString Reader::Message() const {
    return ErrorText(db_);
}

void Connection::CheckWritable() const {
    if (!readOnlyWhat_.isEmpty())
        throw EDatabaseError(QStringLiteral("The database %1 is read-only: %2").arg(databaseName_, readOnlyWhat_));
}

sqlite3_stmt* Connection::Prepare(const QByteArray& sql) {
    sqlite3_stmt* const s = statements_.Find(db_, sql);
    if (!s)
        Fail(QString());
    return s;
}

void Connection::NoteLostTransaction(QString& message) {
    // Some failures (a full disk, an I/O error) make SQLite roll the whole transaction back.
    if (inTransaction_ && sqlite3_get_autocommit(db_)) {
        inTransaction_ = false;
        gathered_ = {};
        AllTablesChanged();
        message += QStringLiteral("; the changes not yet saved were undone");
    }
}

QString Connection::FailureMessage(const QString& what) {
    QString msg = ErrorText(db_);
    NoteLostTransaction(msg);
    return what.isEmpty() ? msg : what + QStringLiteral(": ") + msg;
}

void Connection::Fail(const QString& what) {
    throw EDatabaseError(FailureMessage(what));
}

void Connection::StepWrite(sqlite3_stmt* s, const char* what, const QString& table) {
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        Fail(QString::fromLatin1(what).arg(table));
}

std::shared_ptr<const TableInfo> Connection::Table(const QString& tableName) {
    const QString lower = tableName.toLower();
    if (auto it = tables_.constFind(lower); it != tables_.constEnd())
        return it.value();
    auto info = ReadTableInfo(*this, tableName);
    tables_.insert(lower, info);
    return info;
}

void Connection::BeginWrite() {
    BeforeReadingAny();
    StartWrite();
}

void Connection::Exec(const char* sql, const char* what) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = err ? Utf8(err) : ErrorText(db_);
        sqlite3_free(err);
        throw EDatabaseError(QString::fromLatin1(what).arg(databaseName_, msg));
    }
}

void Connection::StartWrite() {
    CheckWritable();
    if (inTransaction_)
        return;
    const char* const what = "Cannot start writing to %1: %2";
    if (!journalChecked_) {
        // The WAL journal comes with the first write: opening leaves the file as it is.
        if (!JournalIsWal(Prepare("PRAGMA journal_mode")))
            Exec("PRAGMA journal_mode=WAL", what);
        journalChecked_ = true;
    }
    Exec("BEGIN IMMEDIATE", what);
    inTransaction_ = true;
    gatherable_.clear(); // what a table's writes run is found out again in each transaction
    // The backstop: when control returns to the event loop, what was written is committed even if no
    // command boundary came (a write outside any dispatched handler); a failure goes to the default error
    // handler like any other.
    if (!commitScheduled_ && QCoreApplication::instance()) {
        commitScheduled_ = true;
        QTimer::singleShot(0, timerContext_.get(), [this] {
            commitScheduled_ = false;
            RunHandler([] { RunCommandBoundary(); });
        });
    }
}

void Connection::Commit() {
    if (!inTransaction_)
        return;
    // The gathered changes go first. When SQLite refuses one, what was written before it is committed
    // all the same, as when each change is written at once and the refused one's Post fails; the
    // refusal is then the error.
    std::exception_ptr refused;
    try {
        WriteGathered();
    } catch (const EDatabaseError&) {
        refused = std::current_exception();
    }
    if (refused) {
        if (inTransaction_)
            CommitWritten();
        std::rethrow_exception(refused);
    }
    CommitWritten();
}

void Connection::CommitWritten() {
    char* err = nullptr;
    QString msg;
    try {
        // What was written is folded into the substring index with it (SearchIndex.h).
        searchindex::FoldChanges(db_);
    } catch (const Exception& e) {
        msg = e.Message();
    }
    if (msg.isNull()) {
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, &err) == SQLITE_OK) {
            inTransaction_ = false;
            return;
        }
        msg = err ? Utf8(err) : Utf8(sqlite3_errmsg(db_));
        sqlite3_free(err);
    }
    // What cannot be saved is undone, so that nothing stays open while the error is shown.
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = sqlite3_get_autocommit(db_) == 0;
    AllTablesChanged();
    throw EDatabaseError(
        QStringLiteral("Cannot save the changes to %1: %2; they were not kept").arg(databaseName_, msg));
}

void Connection::CommitAll() {
    std::vector<Connection*> all;
    for (auto& [key, c] : Connections())
        all.push_back(c);
    std::exception_ptr first;
    for (Connection* c : all) {
        try {
            c->AtBoundary();
        } catch (const std::exception&) {
            // The others are committed all the same; the first failure is the one reported.
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

} // namespace dbengine

// ---------------------------------------------------------------------------------------------------

void SetDatabaseResolver(TDatabaseResolver resolver) {
    dbengine::Resolver() = std::move(resolver);
}

QString ResolveDatabaseFile(const QString& databaseName) {
    const TDatabaseResolver& resolve = dbengine::Resolver();
    if (!resolve)
        throw EDatabaseError(QStringLiteral("No database is known by the name %1").arg(databaseName));
    return resolve(databaseName);
}

void CommitDatabases() {
    dbengine::Connection::CommitAll();
}
