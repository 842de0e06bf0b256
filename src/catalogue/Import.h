#pragma once
// Adding every regular file under some paths to one category of the catalogue, each record filled as
// the Add Archive window's "browse file" fills it: the name and the folder (storage, ending with '/') in
// lower case, the size in bytes, the date of the last change, an importance level, no description.
//
// The work runs on a connection its caller opened (read-write, or read-only for a dry run) and touches
// nothing else of the program's, so a window may run it on a worker thread with a connection of its
// own. Records are written in transactions of at most BatchSize, or sooner when a found file has waited
// BatchWait; nothing is counted as added before SQLite accepted the commit. It tells what it does through
// a listener (called on the thread that runs it) and ends cleanly between two batches when its stop token
// is asked to stop: what was committed stays, nothing of the batch in hand is written.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <stop_token>
#include <vector>

namespace catalogue {

// Records written per transaction, and the longest a found file waits before it is written.
inline constexpr int BatchSize = 1000;
inline constexpr auto BatchWait = std::chrono::seconds(1);

// One archive as the import makes it.
struct ImportRecord {
    QByteArray name;    // lower case, UTF-8
    QByteArray storage; // lower case, ending with '/', UTF-8
    QByteArray date;    // ISO
    qint64 size = 0;
    qint64 fileId = 0; // the key SQLite gave it, once written (0 in a dry run)
};

// The category the archives go to, or the topic and category still to be added.
struct ImportDestination {
    std::optional<qint64> topicId;
    std::optional<qint64> categoryId;
    QString topicName;
    QString categoryName;
    bool createdTopic = false; // by this run
    bool createdCategory = false;
};

struct ImportOptions {
    QStringList paths; // absolute: files, or folders whose files are added
    bool recursive = false;
    int level = 3;
    bool dryRun = false; // write nothing; the listener hears what would be added
    // Make the index through which catalogued files are found (ArchivePathIndexName) where it is missing.
    // Without it, a copy of the catalogue's keys is read into a temporary table of the connection.
    bool makeIndex = true;
    std::stop_token stop;
};

class ImportListener {
public:
    virtual ~ImportListener() = default;
    // How many files were seen so far, and the one in hand.
    virtual void Progress(std::int64_t files, const QString& path) = 0;
    // An entry that was not added (counted as failed): its path and why.
    virtual void Problem(const QString& path, const QString& why) = 0;
    // A file skipped because its name differs only in letter case from one this run added.
    virtual void CaseTwin(const QString& path, const QString& added) = 0;
    // Records the catalogue has accepted (after their commit), or in a dry run the ones that would be
    // added, with the destination as it stands then.
    virtual void Stored(const std::vector<ImportRecord>& records, const ImportDestination& destination) = 0;
};

struct ImportCounts {
    std::int64_t seen = 0;
    std::int64_t added = 0;   // committed (in a dry run: would be added)
    std::int64_t skipped = 0; // catalogued already
    std::int64_t failed = 0;
    std::int64_t unwritten = 0; // found to be added, but not written when the run failed or stopped
    bool stopped = false;
};

class ImportJob {
public:
    ImportJob(sqlite3* db, ImportDestination destination, ImportOptions options, ImportListener& listener);
    ~ImportJob();
    ImportJob(const ImportJob&) = delete;
    ImportJob& operator=(const ImportJob&) = delete;

    // Walks the paths and writes what it found. Throws SqlError when a write fails (what was committed
    // before stays; Counts() tells how much), and whatever the listener throws.
    void Run();
    const ImportCounts& Counts() const;
    const ImportDestination& Destination() const;

private:
    class Walker;
    std::unique_ptr<Walker> walker_;
};

} // namespace catalogue
