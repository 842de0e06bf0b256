/*
 * Finds the files that catalogue records name, reads their entries into a spool and stores the
 * result through a ListingWriter. RunListing takes the records a page at a time, filters them,
 * compares each file's stamp with the stored one and skips files that have not changed, unless
 * told to list again. What it reads waits in a batch until flush writes it in one transaction.
 * ListCataloguedArchive finds, stamps and reads a single record's file in the same way, and writes
 * at once. Both make sure of the contents tables before they prepare statements that name them.
 */
#include "catalogue/ContentsJob.h"

#include "platform/FileCtrl.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <vector>

namespace contents {

namespace {

struct Candidate {
    std::int64_t fileId = 0;
    std::int64_t categoryId = 0;
    QByteArray storage;
    QByteArray name;
    bool listed = false;
    FileStamp listedStamp;
};

// Must equal the LIMIT in RunListing's page query: a page with fewer rows than this is taken as
// the last, so a smaller LIMIT would end the run after one page.
constexpr int PageSize = 256;

// The next page of archives after the one with key `after`, with what their listing says.
std::vector<Candidate> NextPage(Statement& page, std::int64_t after) {
    // The whole page is taken into memory before a file is opened, since a SELECT left on a row
    // would keep a read transaction open while the archives are read.
    std::vector<Candidate> candidates;
    page.Bind(1, after);
    while (page.Step()) {
        Candidate c;
        c.fileId = page.Int(0);
        c.categoryId = page.Int(1);
        c.storage = page.Bytes(2);
        c.name = page.Bytes(3);
        c.listed = page.Int(6) != 0;
        c.listedStamp.size = page.IsNull(4) ? -1 : page.Int(4);
        c.listedStamp.date = page.Bytes(5);
        candidates.push_back(std::move(c));
    }
    page.Reset();
    return candidates;
}

} // namespace

// Each listing written is counted under one outcome, so the sum is the number written; records
// that were up to date, missing, unreadable or changed are not in it.
std::int64_t ListingTotals::Written() const {
    std::int64_t written = 0;
    for (const std::int64_t n : outcomes)
        written += n;
    return written;
}

QString ArchiveFile(const QByteArray& storage, const QByteArray& name) {
    const QString joined = Join255({QString::fromUtf8(storage), QString::fromUtf8(name)});
    if (joined.isEmpty())
        return {};
    const QString found = ExpandFileNameCase(joined);
    return FileExists(found) ? found : QString();
}

bool StampOf(const QString& file, FileStamp& stamp) {
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        // stat succeeded and left no reason in errno, so one is set for the callers, which build
        // their message from it.
        errno = EISDIR;
        return false;
    }
    // UTC keeps the text the same when the machine's time zone changes; with local time, unchanged
    // files would look changed. The form must stay as it is too, because the text is compared with
    // the stored one.
    std::tm utc{};
    const time_t seconds = st.st_mtim.tv_sec;
    if (!::gmtime_r(&seconds, &utc))
        return false;
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    stamp.size = st.st_size;
    stamp.date = text;
    return true;
}

ArchiveListed ListCataloguedArchive(ContentsDb& db, std::int64_t fileId, const ReadControl& control) {
    PendingListing listing;
    listing.fileId = fileId;
    {
        // The block ends the statement, and with it the read transaction it holds, before the
        // archive is read.
        Statement record(db, "SELECT \"Archive Storage\", \"Archive Name\" FROM \"FILE\" WHERE \"File ID\" = ?1");
        record.Bind(1, fileId);
        if (!record.Step())
            throw Exception(QStringLiteral("The catalogue holds no archive %1").arg(fileId));
        listing.storage = record.Bytes(0);
        listing.name = record.Bytes(1);
    }
    const QString file = ArchiveFile(listing.storage, listing.name);
    if (file.isEmpty())
        throw EInOutError(Join255(
            {QString::fromUtf8(listing.storage), QString::fromUtf8(listing.name), QStringLiteral(" does not exist")}));
    // Taken before the read: if the file changes meanwhile, the stored stamp is the older one and
    // the next run lists the file again.
    if (!StampOf(file, listing.stamp))
        throw EInOutError(QStringLiteral("Cannot read %1: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno))));
    listing.summary = ReadArchive(
        file, QString::fromUtf8(listing.name), [&](const ArchiveEntry& e) { listing.entries.Add(e); }, control);
    // Must come before the ListingWriter, whose statements name these tables, and before Begin, as
    // CreateTables opens a transaction of its own.
    if (!db.HasTables())
        db.CreateTables();
    ArchiveListed result;
    result.summary = listing.summary;
    ListingWriter writer(db);
    db.Begin();
    try {
        result.written = writer.Write(listing);
        db.Commit();
    } catch (const std::exception&) {
        db.Rollback();
        throw;
    }
    return result;
}

ListingTotals RunListing(ContentsDb& db, const ListingSelection& selection, const std::atomic<bool>& stop,
                         const ListingReport& report) {
    if (!db.HasTables())
        db.CreateTables();
    ListingWriter writer(db);
    Statement page(db, "SELECT f.\"File ID\", f.\"Catagory ID\", f.\"Archive Storage\", f.\"Archive Name\", "
                       "l.\"Size\", l.\"Date\", l.\"File ID\" IS NOT NULL FROM \"FILE\" f LEFT JOIN \"LISTING\" l "
                       "ON l.\"File ID\" = f.\"File ID\" WHERE f.\"File ID\" > ?1 ORDER BY f.\"File ID\" LIMIT 256");
    ListingTotals totals;
    ListingProgress progress;
    std::vector<PendingListing> batch;
    qsizetype batchBytes = 0;
    std::int64_t batchEntries = 0;
    auto batchStart = std::chrono::steady_clock::now();

    // Writes the listings read so far in one transaction; counts them once it has been committed.
    const auto flush = [&] {
        if (batch.empty())
            return;
        ListingTotals done;
        db.Begin();
        try {
            for (PendingListing& listing : batch) {
                if (writer.Write(listing)) {
                    ++done.outcomes[int(listing.summary.outcome)];
                    done.entries += listing.summary.entries;
                    done.unconverted += listing.summary.unconverted;
                } else {
                    ++done.changed;
                }
            }
            db.Commit();
        } catch (const std::exception&) {
            db.Rollback();
            throw;
        }
        for (int i = 0; i < OutcomeCount; ++i)
            totals.outcomes[i] += done.outcomes[i];
        totals.entries += done.entries;
        totals.unconverted += done.unconverted;
        totals.changed += done.changed;
        progress.written = totals.Written();
        progress.totals = totals;
        batch.clear();
        batchBytes = 0;
        batchEntries = 0;
        if (report.progress)
            report.progress(progress);
    };
    const auto tell = [&](std::int64_t fileId, const QString& file, const QString& why) {
        if (report.problem)
            report.problem(fileId, file, why);
    };

    ReadControl control;
    control.stop = &stop;
    control.progress = [&](std::int64_t read, std::int64_t total) {
        progress.bytesRead = read;
        progress.bytesTotal = total;
        if (report.progress)
            report.progress(progress);
    };

    // Archives are visited in File ID order: with a set of them, the pages run from the first to the last.
    std::int64_t after = selection.archives && !selection.archives->empty() ? *selection.archives->begin() - 1 : 0;
    // For the archives {10, 300} the start key is 9, and the query's strict > makes 10 the first
    // key read. An empty set selects nothing, so no page is read.
    bool more = !(selection.archives && selection.archives->empty());
    while (more && !totals.stopped) {
        const std::vector<Candidate> candidates = NextPage(page, after);
        // A full page may also be the last: with 512 archives, a third and empty page ends the
        // run.
        more = candidates.size() == size_t(PageSize);
        for (const Candidate& c : candidates) {
            // Moved on before the filters, so that a page in which nothing is selected still leads
            // to the next one instead of being read again.
            after = c.fileId;
            if (stop.load()) {
                totals.stopped = true;
                break;
            }
            if (selection.categories && !selection.categories->count(c.categoryId))
                continue;
            if (selection.archives && !selection.archives->count(c.fileId))
                continue;
            ++totals.considered;
            progress.considered = totals.considered;
            progress.archive = QString::fromUtf8(c.name);
            progress.place = Join255({QString::fromUtf8(c.storage), progress.archive});
            progress.bytesRead = progress.bytesTotal = 0;
            progress.totals = totals;
            if (report.progress)
                report.progress(progress);

            const QString file = ArchiveFile(c.storage, c.name);
            PendingListing listing;
            if (file.isEmpty()) {
                ++totals.missing;
                tell(c.fileId, Join255({QString::fromUtf8(c.storage), QString::fromUtf8(c.name)}),
                     QStringLiteral("does not exist"));
                continue;
            }
            if (!StampOf(file, listing.stamp)) {
                ++totals.unreadable;
                tell(c.fileId, file, QString::fromLocal8Bit(std::strerror(errno)));
                continue;
            }
            // A stored listing counts whatever its outcome: a damaged archive is not read again
            // until its size or date changes.
            if (c.listed && !selection.again && c.listedStamp == listing.stamp) {
                ++totals.upToDate;
                continue;
            }
            listing.fileId = c.fileId;
            listing.storage = c.storage;
            listing.name = c.name;
            try {
                listing.summary = ReadArchive(
                    file, QString::fromUtf8(c.name), [&](const ArchiveEntry& e) { listing.entries.Add(e); }, control);
            } catch (const EListingStopped&) {
                totals.stopped = true; // the archive half read is dropped; the ones read before are written
                break;
            } catch (const EInOutError& e) {
                ++totals.unreadable;
                tell(c.fileId, file, e.Message());
                continue;
            }
            batchBytes += listing.entries.MemoryBytes() + listing.storage.size() + listing.name.size();
            batchEntries += listing.summary.entries;
            batch.push_back(std::move(listing));
            // The limits are tested after an archive is added, so a batch can pass them by one
            // archive: 19,990 entries waiting and a new archive of 50,000 make one transaction of
            // 69,990.
            if (batch.size() >= size_t(BatchArchives) || batchBytes >= BatchBytes || batchEntries >= BatchEntries ||
                std::chrono::steady_clock::now() - batchStart >= BatchWait) {
                flush();
                batchStart = std::chrono::steady_clock::now();
            }
        }
        // For the archives {10, 300} and unbroken keys, the first page ends at 265 and the second
        // at 521, past 300, so no third page is read.
        if (selection.archives && after >= *selection.archives->rbegin())
            more = false;
    }
    // Writes what is still waiting below the limits, also after a stop.
    flush();
    return totals;
}

} // namespace contents
