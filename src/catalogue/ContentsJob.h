#pragma once
// Listing the contents of catalogued archives: one archive now (ListCataloguedArchive, what List Now in
// the Archive Contents window and an import run), or every archive of the catalogue, of a topic or of
// categories that is not listed yet, or was listed when its file had another size or date (RunListing,
// what coffervale-cli contents runs).
//
// An archive's file is found as the Archive View finds it (storage and name joined, letters in any
// case). Each archive is read with no transaction open, into a spool (ContentsStore.h); the listings
// read are then written together in one short transaction (at most BatchArchives archives, about
// BatchBytes bytes of entries or BatchEntries entries, or what BatchWait gathered), so the windows, which wait up to
// five seconds for a lock, are never kept from writing, and a run that is stopped or killed keeps every archive it
// wrote whole and none in part: running it again goes on with the rest. A file that is not there, or
// cannot be read, is reported and not listed (it is tried again next time).

#include "catalogue/ArchiveReader.h"
#include "catalogue/ContentsStore.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

namespace contents {

inline constexpr int BatchArchives = 500;
inline constexpr qsizetype BatchBytes = 4 << 20;
inline constexpr auto BatchWait = std::chrono::milliseconds(500);
// The entries of one transaction: its commit folds them into the substring index, which takes longest.
inline constexpr std::int64_t BatchEntries = 20000;

// The file an archive's record names, found as the Archive View finds it; empty when there is none.
QString ArchiveFile(const QByteArray& storage, const QByteArray& name);
// The file's size and last change; false when it cannot be read (errno tells why).
bool StampOf(const QString& file, FileStamp& stamp);

// One archive listed now, its listing written (in a transaction of its own) before this returns.
struct ArchiveListed {
    ReadSummary summary;
    bool written = false; // false: the record was deleted or changed while the file was read
};
// Throws EInOutError when the record names no file that can be read, Exception when the catalogue
// cannot be written or holds no such record, EListingStopped when stopped.
ArchiveListed ListCataloguedArchive(ContentsDb& db, std::int64_t fileId, const ReadControl& control = {});

struct ListingSelection {
    std::optional<std::set<std::int64_t>> categories; // only the archives of these categories; all when unset
    std::optional<std::set<std::int64_t>> archives;   // only these archives (File IDs); all when unset
    bool again = false;                               // every archive, listed or not
};

struct ListingTotals {
    std::int64_t considered = 0;
    std::int64_t upToDate = 0;                // listed before, the file unchanged
    std::int64_t missing = 0;                 // no file
    std::int64_t unreadable = 0;              // a file that could not be read
    std::int64_t changed = 0;                 // records deleted or changed while their file was read: not written
    std::int64_t outcomes[OutcomeCount] = {}; // listings written, by outcome
    std::int64_t entries = 0;                 // entries written
    std::int64_t unconverted = 0;             // names written with U+FFFD
    bool stopped = false;
    std::int64_t Written() const;
};

struct ListingProgress {
    std::int64_t considered = 0; // archives looked at so far
    std::int64_t written = 0;    // listings written so far
    QString archive;             // the one being read
    QString place;               // its storage and name joined, as its record gives them
    std::int64_t bytesRead = 0;  // of it
    std::int64_t bytesTotal = 0;
    ListingTotals totals; // what SQLite has accepted so far, and the archives that could not be listed
};

struct ListingReport {
    // From time to time: for each archive looked at, at most every block read, and after each batch
    // written.
    std::function<void(const ListingProgress&)> progress;
    // An archive that was not listed, and why; the run goes on.
    std::function<void(std::int64_t fileId, const QString& file, const QString& why)> problem;
};

// Lists the selected archives (see above). Creates the contents tables when the catalogue has none.
// Counts only what SQLite has accepted. Throws Exception when the catalogue cannot be read or written;
// what was written before stays.
ListingTotals RunListing(ContentsDb& db, const ListingSelection& selection, const std::atomic<bool>& stop,
                         const ListingReport& report = {});

} // namespace contents
