/*
 * Keeps archive listings in the catalogue's SQLite file and reads texts and totals back from them.
 * Entries go from EntrySpool::Add through memory, and a temporary file when there are many, to
 * ForEach and into CONTENT rows, with one LISTING row for the archive. ListingWriter::Write starts
 * no transaction, so its caller puts Begin and Commit or Rollback around it. A failed prepare,
 * step, begin or commit ends in ContentsDb::Fail, which turns the connection's last error into an
 * exception. A Statement uses its ContentsDb throughout its life and must be gone before it.
 */
#include "catalogue/ContentsStore.h"

#include "store/Catalogue.h"
#include "store/ReadOnlyFile.h"
#include "store/SearchIndex.h"
#include "store/SearchQuery.h"
#include "store/Sql.h"

#include <QDateTime>
#include <cstring>
#include <utility>

namespace contents {

// ---------------------------------------------------------------------------------------------------

ContentsDb::ContentsDb(const QString& file, Mode mode) : file_(file) {
    const dbengine::NotWritable notWritable = dbengine::WhyNotWritable(file);
    if (mode == ReadWrite && notWritable.IsSet())
        throw Exception(QStringLiteral("The catalogue %1 is read-only: %2").arg(file, notWritable.Text()));
    QString message;
    // A file it may not write is read the way every reader of such a file reads it (store/ReadOnlyFile.h).
    dbengine::ReadingOpen opened =
        dbengine::OpenCatalogueFile(file, mode == ReadWrite, notWritable.IsSet(), message, LockWaitMs);
    db_ = opened.db;
    copy_ = std::move(opened.copy);
    if (!db_)
        throw Exception(QStringLiteral("Cannot open the catalogue %1: %2").arg(file, message));
    // Result codes then carry their detail in the higher bits, which Fail masks off: 517, a kind
    // of busy, & 0xFF is 5, SQLITE_BUSY.
    sqlite3_extended_result_codes(db_, 1);
}

ContentsDb::ContentsDb(sqlite3* borrowed, const QString& file) : file_(file), db_(borrowed), owned_(false) {}

ContentsDb::~ContentsDb() {
    // A borrowed connection's own transactions are its owner's; only one begun here is undone.
    if (owned_ || inTransaction_)
        Rollback();
    // sqlite3_close refuses while a prepared statement is left, so the Statements on this
    // connection must be destroyed first.
    if (owned_)
        sqlite3_close(db_);
}

// Both tables must be there; one alone counts as none.
bool ContentsDb::HasTables() const {
    Statement s(*this, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('CONTENT', 'LISTING')");
    s.Step();
    return s.Int(0) == 2;
}

void ContentsDb::CreateTables() {
    Begin();
    for (const QString& statement : ContentsSchema()) {
        char* error = nullptr;
        if (sqlite3_exec(db_, statement.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            sqlite3_free(error);
            Fail(QStringLiteral("Cannot add the contents tables to %1").arg(file_));
        }
    }
    Commit();
}

// IMMEDIATE takes the write lock at once. The wait for another writer then happens here, and no
// other connection can change a FILE record between the check in ListingWriter::Write and the
// inserts that follow it.
void ContentsDb::Begin() {
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(QStringLiteral("Cannot write to %1").arg(file_));
    inTransaction_ = true;
}

void ContentsDb::Commit() {
    try {
        // Folded inside the transaction, so that the index and the rows it covers are committed
        // together or not at all.
        searchindex::FoldChanges(db_);
    } catch (const Exception&) {
        Rollback();
        throw;
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString what = QStringLiteral("Cannot write to %1").arg(file_);
        try {
            Fail(what);
        } catch (const Exception&) {
            Rollback(); // the message is taken before the rollback changes it
            throw;
        }
    }
    inTransaction_ = false;
}

// Autocommit is off while a transaction is open, so a second call, as after a failed Commit, finds
// nothing to do.
void ContentsDb::Rollback() noexcept {
    // A failed statement may have ended the transaction already; then there is nothing to undo.
    if (db_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = false;
}

// Throws on every path, and Step relies on that: it has no return after the call. It must run
// before the connection is used again, since that could replace the error it reports.
void ContentsDb::Fail(const QString& what) const {
    const int code = sqlite3_extended_errcode(db_) & 0xFF;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        throw Exception(QStringLiteral("The catalogue %1 is locked by another program and stayed locked for %2 "
                                       "seconds; try again when it is done")
                            .arg(file_)
                            .arg(LockWaitMs / 1000));
    throw Exception(QStringLiteral("%1: %2").arg(what, dbengine::ErrorText(db_)));
}

// ---------------------------------------------------------------------------------------------------

Statement::Statement(const ContentsDb& db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db.Handle(), sql, -1, &st_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st_);
        st_ = nullptr;
        db.Fail(QStringLiteral("Cannot read %1").arg(db.File()));
    }
}

Statement::~Statement() {
    sqlite3_finalize(st_);
}

void Statement::Bind(int i, std::int64_t value) {
    sqlite3_bind_int64(st_, i, value);
}

void Statement::Bind(int i, const QByteArray& utf8) {
    BindText(i, utf8.constData(), int(utf8.size()));
}

// SQLITE_TRANSIENT has SQLite copy the text at once, which callers need: they bind temporaries
// that are gone before Step runs. A size of -1 means up to the terminating zero.
void Statement::BindText(int i, const char* text, int size) {
    sqlite3_bind_text(st_, i, text, size, SQLITE_TRANSIENT);
}

void Statement::BindNull(int i) {
    sqlite3_bind_null(st_, i);
}

// A row leaves the statement active, and SQLite refuses to bind on an active statement, so Reset
// comes before the next Bind. At the end or on an error the statement is reset here, but its
// bindings stay.
bool Statement::Step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        sqlite3_reset(st_);
        return false;
    }
    const QString what = QStringLiteral("Cannot use %1").arg(db_.File());
    sqlite3_reset(st_);
    db_.Fail(what);
}

void Statement::Reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

// sqlite3_column_text comes first because it may convert the value; sqlite3_column_bytes then
// counts the converted bytes. NULL and empty text both give an empty array. The copy outlives the
// next Step.
QByteArray Statement::Bytes(int c) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
    return text ? QByteArray(text, sqlite3_column_bytes(st_, c)) : QByteArray();
}

// ---------------------------------------------------------------------------------------------------

namespace {

// An entry as a record: the path's length (4 bytes), the path, the size (8), the date (4), the folder (1).
void AppendRecord(QByteArray& out, const ArchiveEntry& e) {
    // Fields go in unpadded and in the machine's byte order, which is enough as the same process
    // reads them back. The path "a/b" makes 4 + 3 + 8 + 4 + 1 = 20 bytes.
    const auto length = quint32(e.path.size());
    const qint64 size = e.size;
    const qint32 date = e.date;
    const char folder = e.folder ? 1 : 0;
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    out.append(e.path);
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out.append(reinterpret_cast<const char*>(&date), sizeof date);
    out.append(folder);
}

constexpr qsizetype RecordTail = sizeof(qint64) + sizeof(qint32) + 1;

// Reads the records of a block; gives how many bytes of it were whole records.
qsizetype ReadRecords(const char* p, qsizetype n, ArchiveEntry& entry,
                      const std::function<void(const ArchiveEntry&)>& visit) {
    // Stops at the first record that is not whole: 50 bytes of 20-byte records give two visits and
    // the result 40, and the last 10 bytes are left to the caller. The visitor gets the same entry
    // object each time, refilled, so it must copy what it wants to keep.
    qsizetype at = 0;
    while (n - at >= qsizetype(sizeof(quint32))) {
        quint32 length;
        std::memcpy(&length, p + at, sizeof length);
        const qsizetype whole = qsizetype(sizeof length) + qsizetype(length) + RecordTail;
        if (n - at < whole)
            break;
        const char* q = p + at + sizeof length;
        entry.path = QByteArray(q, qsizetype(length));
        q += length;
        qint64 size;
        qint32 date;
        std::memcpy(&size, q, sizeof size);
        std::memcpy(&date, q + sizeof size, sizeof date);
        entry.size = size;
        entry.date = date;
        entry.folder = q[sizeof size + sizeof date] != 0;
        visit(entry);
        at += whole;
    }
    return at;
}

} // namespace

EntrySpool::~EntrySpool() {
    if (file_)
        std::fclose(file_);
}

// The file handle is taken out of the source, so that just one spool closes it when a listing
// moves into a batch.
EntrySpool::EntrySpool(EntrySpool&& other) noexcept
    : memory_(std::move(other.memory_)), file_(std::exchange(other.file_, nullptr)),
      count_(std::exchange(other.count_, 0)) {}

EntrySpool& EntrySpool::operator=(EntrySpool&& other) noexcept {
    if (this != &other) {
        if (file_)
            std::fclose(file_);
        memory_ = std::move(other.memory_);
        file_ = std::exchange(other.file_, nullptr);
        count_ = std::exchange(other.count_, 0);
    }
    return *this;
}

void EntrySpool::Add(const ArchiveEntry& entry) {
    AppendRecord(memory_, entry);
    ++count_;
    if (memory_.size() >= MemoryLimit)
        Spill();
}

// Appends to a temporary file made at the first spill, which the system removes when it is closed.
// Memory holds whole records, so none is split between the file and memory.
void EntrySpool::Spill() {
    if (!file_) {
        file_ = std::tmpfile();
        if (!file_)
            throw EInOutError(QStringLiteral("Cannot make a temporary file for the entries: %1")
                                  .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (std::fwrite(memory_.constData(), 1, size_t(memory_.size()), file_) != size_t(memory_.size()))
        throw EInOutError(QStringLiteral("Cannot write the entries to a temporary file: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(errno))));
    memory_.clear();
}

// The file holds the older entries, so it is read before memory and the visitor sees the entries
// in the order they were added.
void EntrySpool::ForEach(const std::function<void(const ArchiveEntry&)>& visit) {
    ArchiveEntry entry;
    if (file_) {
        if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0)
            throw EInOutError(QStringLiteral("Cannot read the entries back from a temporary file"));
        QByteArray block;
        std::vector<char> chunk(256 * 1024);
        for (;;) {
            const size_t n = std::fread(chunk.data(), 1, chunk.size(), file_);
            if (n == 0)
                break;
            block.append(chunk.data(), qsizetype(n));
            // A chunk may end inside a record, whose first part then waits in front of the next
            // chunk. With 20-byte records, 262,144 bytes hold 13,107 of them and leave 4 bytes.
            block.remove(0, ReadRecords(block.constData(), block.size(), entry, visit));
        }
        if (std::ferror(file_))
            throw EInOutError(QStringLiteral("Cannot read the entries back from a temporary file"));
        // Back to the end, so that a later Spill appends.
        std::fseek(file_, 0, SEEK_END);
    }
    ReadRecords(memory_.constData(), memory_.size(), entry, visit);
}

// ---------------------------------------------------------------------------------------------------

bool IsoDate(int yyyymmdd, char out[11]) {
    // 20240315 gives 2024, then 202403 % 100 = 3, then 15: "2024-03-15". The % 10000 holds the
    // year to four digits, so the text is exactly the 10 characters that Write binds. Without a
    // date, out is left as it was.
    if (yyyymmdd <= 0)
        return false;
    std::snprintf(out, 11, "%04d-%02d-%02d", yyyymmdd / 10000 % 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
    return true;
}

ListingWriter::ListingWriter(const ContentsDb& db)
    : record_(db, "SELECT \"Archive Storage\", \"Archive Name\" FROM \"FILE\" WHERE \"File ID\" = ?1"),
      clear_(db, "DELETE FROM \"CONTENT\" WHERE \"File ID\" = ?1"),
      insert_(db, "INSERT INTO \"CONTENT\" (\"File ID\", \"Entry Path\", \"Size\", \"Date\", \"Folder\") "
                  "VALUES (?1, ?2, ?3, ?4, ?5)"),
      listing_(db, "INSERT OR REPLACE INTO \"LISTING\" (\"File ID\", \"Size\", \"Date\", \"Listed\", \"Outcome\", "
                   "\"Message\", \"Entries\", \"Unconverted\") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)") {}

// Compares the record with what it held when the file was read; if it was deleted, renamed or
// moved meanwhile, nothing is changed and the result is false.
bool ListingWriter::Write(PendingListing& listing) {
    record_.Bind(1, listing.fileId);
    const bool same = record_.Step() && record_.Bytes(0) == listing.storage && record_.Bytes(1) == listing.name;
    record_.Reset();
    if (!same)
        return false;

    // The old entries go first, so listing again replaces them instead of adding a second set.
    clear_.Bind(1, listing.fileId);
    clear_.Step();
    // Bound once for all the entries, since Step keeps the bindings when it resets.
    insert_.Bind(1, listing.fileId);
    listing.entries.ForEach([this](const ArchiveEntry& e) {
        insert_.BindText(2, e.path.constData(), int(e.path.size()));
        // As bindings stay, a missing size or date has to be bound as NULL; otherwise the entry
        // would take over the value of the one before it.
        if (e.size >= 0)
            insert_.Bind(3, e.size);
        else
            insert_.BindNull(3);
        char date[11];
        if (IsoDate(e.date, date))
            insert_.BindText(4, date, 10);
        else
            insert_.BindNull(4);
        insert_.Bind(5, e.folder ? 1 : 0);
        insert_.Step();
    });
    insert_.Reset();

    const ReadSummary& s = listing.summary;
    listing_.Bind(1, listing.fileId);
    listing_.Bind(2, listing.stamp.size);
    listing_.Bind(3, listing.stamp.date);
    // DescribeListing parses this text with the same format, so the two must change together.
    listing_.Bind(4, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8());
    listing_.BindText(5, OutcomeWord(s.outcome), -1);
    if (s.message.isEmpty())
        listing_.BindNull(6);
    else
        listing_.Bind(6, s.message.left(MaxTextLength).toUtf8());
    listing_.Bind(7, s.entries);
    listing_.Bind(8, s.unconverted);
    listing_.Step();
    listing_.Reset();
    return true;
}

// ---------------------------------------------------------------------------------------------------

const char* InsideSearchSql() {
    // Static, so the text is built once and the pointer given out stays valid.
    static const QByteArray sql =
        InsideSearch(QString(), searchindex::IndexUse::None).lines.join(QLatin1Char('\n')).toUtf8();
    return sql.constData();
}

const char* ArchiveEntriesSql() {
    return "SELECT \"Entry Path\", \"Size\", \"Date\", \"Folder\", \"Entry ID\" FROM \"CONTENT\" WHERE \"File ID\" = "
           "?1 "
           "ORDER BY \"Entry ID\"";
}

QString NoContentsText() {
    return QStringLiteral("This catalogue keeps no archive contents yet: list them with coffervale-cli contents.");
}

QString DescribeListing(const ListingRow& row, bool changedSince) {
    if (row.outcome.isEmpty())
        return QStringLiteral("Never listed: press List Now, or run coffervale-cli contents.");
    Outcome outcome = Outcome::Listed;
    // A word that names no outcome is shown as it is stored, and so is a date that does not parse.
    const bool known = OutcomeOfWord(row.outcome, outcome);
    const QDateTime when = QDateTime::fromString(row.listed, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString on = when.isValid() ? DateToStr(when.date()) + QLatin1Char(' ') + TimeToStr(when.time()) : row.listed;
    QString text;
    if (!known)
        text = QStringLiteral("%1 (listed %2).").arg(row.outcome, on);
    else if (outcome == Outcome::Listed)
        text = QStringLiteral("Listed %1: %2 entries.").arg(on).arg(row.entries);
    else if (outcome == Outcome::NotAnArchive)
        text = QStringLiteral("Not an archive (listed %1).").arg(on);
    else if (outcome == Outcome::Encrypted)
        text = QStringLiteral("Encrypted (listed %1): its headers cannot be read without the password.").arg(on);
    else if (outcome == Outcome::Damaged)
        text = QStringLiteral("Damaged (listed %1): %2. The %3 entries read before it are shown.")
                   .arg(on, row.message)
                   .arg(row.entries);
    else
        text = QStringLiteral("Too large (listed %1): %2. The first %3 entries are shown.")
                   .arg(on, row.message)
                   .arg(row.entries);
    if (row.unconverted > 0)
        text += QStringLiteral(" %1 names could not be converted (shown with \uFFFD).").arg(row.unconverted);
    if (changedSince)
        text += QStringLiteral(" The file has changed since: press List Now.");
    return text;
}

ContentsTotals ReadContentsTotals(const ContentsDb& db) {
    ContentsTotals totals;
    // A sum over no rows is NULL, which coalesce turns into 0.
    Statement counts(db, "SELECT (SELECT count(*) FROM \"LISTING\"), (SELECT count(*) FROM \"CONTENT\"), "
                         "(SELECT coalesce(sum(\"Unconverted\"), 0) FROM \"LISTING\")");
    counts.Step();
    totals.listed = counts.Int(0);
    totals.entries = counts.Int(1);
    totals.unconverted = counts.Int(2);
    counts.Reset();
    Statement outcomes(db, "SELECT \"Outcome\", count(*) FROM \"LISTING\" GROUP BY \"Outcome\"");
    while (outcomes.Step()) {
        // Used just when OutcomeOfWord returns true; rows with other words are counted together,
        // so none is dropped.
        Outcome outcome;
        if (OutcomeOfWord(QString::fromUtf8(outcomes.Bytes(0)), outcome))
            totals.outcomes[int(outcome)] += outcomes.Int(1);
        else
            totals.otherOutcome += outcomes.Int(1);
    }
    return totals;
}

} // namespace contents
