#pragma once
// Where the archives' contents are kept: the tables CONTENT and LISTING (store/Catalogue.h gives their
// statements), a connection of their own for the work that writes them (a listing job on its worker
// thread, coffervale-cli), entries waiting to be written, and the one place they are written.
//
// An archive's entries are written all or nothing, in the transaction that writes its listing, and only
// while its FILE record still names the file that was read; so a record deleted meanwhile (the trigger
// takes its entries and listing with it) never gets entries again, and no entry is ever without its
// archive. Every value is bound; the SQL texts are fixed.

#include "catalogue/ArchiveReader.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <sqlite3.h>

namespace dbengine {
class PrivateCopy;
} // namespace dbengine

namespace contents {

// A connection to the catalogue file: opened, never created; WAL with synchronous NORMAL; a lock that
// another program holds is waited for up to LockWaitMs. A file this process may not write is read as the
// engine reads one, and refused for writing with the read-only message. Throws Exception with SQLite's
// message. Or a connection that another part of the program opened to the file and keeps (a window's
// job, whose connection waits for locks as that job decides): used as it is, never closed here.
class ContentsDb {
public:
    enum Mode { ReadOnly, ReadWrite };
    static constexpr int LockWaitMs = 5000;

    ContentsDb(const QString& file, Mode mode);
    ContentsDb(sqlite3* borrowed, const QString& file);
    ~ContentsDb();
    ContentsDb(const ContentsDb&) = delete;
    ContentsDb& operator=(const ContentsDb&) = delete;

    sqlite3* Handle() const { return db_; }
    const QString& File() const { return file_; }

    // True when CONTENT and LISTING are there.
    bool HasTables() const;
    // Creates CONTENT, LISTING and the trigger where they are missing, in a transaction of its own.
    void CreateTables();

    // A write transaction; Begin waits for another program's lock up to LockWaitMs. Commit folds the
    // changes noted for the substring index into it first (store/SearchIndex.h).
    void Begin();
    void Commit();
    void Rollback() noexcept;
    bool InTransaction() const { return inTransaction_; }

    // Throws Exception "what: SQLite's message"; a lock that did not clear says so.
    [[noreturn]] void Fail(const QString& what) const;

private:
    QString file_;
    sqlite3* db_ = nullptr;
    std::shared_ptr<dbengine::PrivateCopy> copy_; // what is read of a file this process may not write
    bool owned_ = true;                           // closed when this goes
    bool inTransaction_ = false;
};

// One prepared statement, finalized when it goes. Texts bound are copied.
class Statement {
public:
    Statement(const ContentsDb& db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* Handle() const { return st_; }
    void Bind(int i, std::int64_t value);
    void Bind(int i, const QByteArray& utf8);
    void BindText(int i, const char* text, int size);
    void BindNull(int i);
    // True on a row, false when done; throws on a failure. Done statements are reset for the next use.
    bool Step();
    void Reset();
    std::int64_t Int(int c) const { return sqlite3_column_int64(st_, c); }
    bool IsNull(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
    QByteArray Bytes(int c) const;

private:
    const ContentsDb& db_;
    sqlite3_stmt* st_ = nullptr;
};

// The file of an archive as it was when it was read: its size and its last change (UTC,
// "YYYY-MM-DD HH:MM:SS").
struct FileStamp {
    std::int64_t size = -1;
    QByteArray date;
    bool operator==(const FileStamp& other) const { return size == other.size && date == other.date; }
};

// The entries of one archive read and not yet written: in memory up to MemoryLimit bytes, past that in
// an unnamed temporary file, so that an archive of a million entries costs no more memory than one of a
// thousand.
class EntrySpool {
public:
    static constexpr qsizetype MemoryLimit = 1 << 20;
    EntrySpool() = default;
    ~EntrySpool();
    EntrySpool(EntrySpool&& other) noexcept;
    EntrySpool& operator=(EntrySpool&& other) noexcept;
    EntrySpool(const EntrySpool&) = delete;
    EntrySpool& operator=(const EntrySpool&) = delete;

    void Add(const ArchiveEntry& entry);
    std::int64_t Count() const { return count_; }
    // Bytes held in memory.
    qsizetype MemoryBytes() const { return memory_.size(); }
    // Gives every entry, in the order added.
    void ForEach(const std::function<void(const ArchiveEntry&)>& visit);

private:
    void Spill();
    QByteArray memory_;
    std::FILE* file_ = nullptr;
    std::int64_t count_ = 0;
};

// One archive read, waiting to be written.
struct PendingListing {
    std::int64_t fileId = 0;
    QByteArray storage; // "Archive Storage" and "Archive Name" as they were when the file was read
    QByteArray name;
    FileStamp stamp;
    ReadSummary summary;
    EntrySpool entries;
};

// Writes listings inside the caller's transaction.
class ListingWriter {
public:
    explicit ListingWriter(const ContentsDb& db);
    // Replaces the archive's entries and its LISTING row with what was read, when its FILE record still
    // names the same storage and name; false, writing nothing, when it does not (deleted, or changed).
    bool Write(PendingListing& listing);

private:
    Statement record_;
    Statement clear_;
    Statement insert_;
    Statement listing_;
};

// "YYYY-MM-DD" for a date given as yyyymmdd, into out (11 bytes); false for 0.
bool IsoDate(int yyyymmdd, char out[11]);

// The search inside the archives by entry path, with the Search window's rules: the catalogue's three
// tables joined with CONTENT (only entries whose archive, category and topic are there), "Entry Path"
// compared with LIKE to the parameter :sfor, which holds "%" + the text + "%", in ascending "Entry ID".
// Its columns: "Entry Path", "Size", "Archive Name", "Archive Storage", "Topic Name", "Catagory Name", then
// "Importance", "File ID" and "Entry ID". This is its text without the substring index; InsideSearch
// (store/SearchQuery.h) gives the one to run.
inline constexpr int InsideSearchShownColumns = 6;
const char* InsideSearchSql();
// One archive's entries in the order they were read: "Entry Path", "Size", "Date", "Folder", "Entry ID";
// parameter ?1 the "File ID".
const char* ArchiveEntriesSql();

// What an archive's LISTING row says, in words for a window: the outcome, when it was listed (in the
// short date and long time formats), what it kept; and, when changedSince, that the file has changed since.
struct ListingRow {
    QString outcome; // empty: never listed
    QString message;
    QString listed; // "YYYY-MM-DD HH:MM:SS"
    std::int64_t entries = 0;
    std::int64_t unconverted = 0;
};
QString DescribeListing(const ListingRow& row, bool changedSince);
// What a window says where the catalogue keeps no contents at all.
QString NoContentsText();

// What the catalogue's contents hold, for stats.
struct ContentsTotals {
    std::int64_t listed = 0; // archives with a listing
    std::int64_t entries = 0;
    std::int64_t outcomes[OutcomeCount] = {};
    std::int64_t otherOutcome = 0;
    std::int64_t unconverted = 0;
};
ContentsTotals ReadContentsTotals(const ContentsDb& db);

} // namespace contents
