#pragma once
// Managing the substring index (store/SearchIndex.h) of a catalogue: building it into a catalogue made
// without it, taking it away, and telling how it stands. What coffervale-cli index runs; the windows
// never make it.
//
// Building. The index's tables, SEARCH_BUILD and the triggers of an index being built are made in one
// transaction; then FILE's records, and CONTENT's, are indexed in order of their keys, in transactions
// of about BatchTime each, each one moving SEARCH_BUILD's mark on in the same commit. Between two of them
// another program could take the write lock only by luck: a writer waiting for it (the windows wait up
// to five seconds) looks again every 100 ms once it has waited a while (SQLite's busy handler). So every
// YieldEvery the build leaves the lock free for YieldFor, longer than that: every writer waiting gets its
// turn within about two seconds (the windows wait five). A record written
// meanwhile is kept right by the triggers where it is indexed already, and indexed when the build
// reaches it otherwise. The last transaction puts the triggers of a complete index in place and drops
// SEARCH_BUILD; only from then on is the index used. A build that is stopped (stop set) or killed keeps
// what it committed, and the next one goes on from there. A catalogue without the contents tables gets
// them first, as coffervale-cli contents gives them.

#include "catalogue/ContentsStore.h"
#include "store/SearchIndex.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace searchindex {

inline constexpr auto BatchTime = std::chrono::milliseconds(300);
inline constexpr auto YieldEvery = std::chrono::milliseconds(1500);
inline constexpr auto YieldFor = std::chrono::milliseconds(110);
// The page cache of the build's connection: FTS5 reads back the segments it merges.
inline constexpr int BuildCacheKiB = 64 * 1024;

struct BuildProgress {
    std::int64_t indexed = 0; // records indexed so far (by earlier runs too)
    std::int64_t total = 0;   // records to index: FILE's and CONTENT's
};

struct BuildTotals {
    bool wasComplete = false; // the index was there and complete: nothing was built
    std::int64_t folded = 0;  // changes other programs made, folded into a complete index
    bool restarted = false;   // an index missing some of its tables or triggers was taken away first
    std::int64_t indexed = 0; // records this run indexed (committed)
    std::int64_t total = 0;   // records of FILE and CONTENT when the run began
    int transactions = 0;     // transactions committed
    bool stopped = false;     // stopped before it was complete
};

// Builds the index, or goes on with the build a run before began; on a complete index, folds in the changes
// other programs made (every commit of this module's connection folds them: contents::ContentsDb). Counts
// only what SQLite has accepted.
// Throws Exception when the catalogue cannot be written (the read-only message for one this process may
// not write) or another program took the index away meanwhile; what was committed before stays.
BuildTotals BuildIndex(contents::ContentsDb& db, const std::atomic<bool>& stop,
                       const std::function<void(const BuildProgress&)>& progress = {});

// Takes the index away, whatever of it is there, in one transaction. False when there was none.
bool DropIndex(contents::ContentsDb& db);

struct IndexStatus {
    IndexState state = IndexState::None;
    std::int64_t bytes = -1;  // the pages of the index's tables; -1 when SQLite cannot tell (no dbstat)
    std::int64_t records = 0; // records of FILE and CONTENT
    std::int64_t indexed = 0; // of them indexed (while it is built); all of them when it is complete
    std::int64_t pending = 0; // changes other programs made, not yet folded into the index
    bool checked = false;     // FTS5's integrity check was run (on a complete index)
    QString disagreement;     // empty when the check found the index agreeing with the tables
};

// How the index stands; with check, a complete index is checked against its tables by FTS5's integrity
// check (INSERT INTO t(t, rank) VALUES('integrity-check', 1)), after the changes other programs made are
// folded in. SQLite runs that check as a write, so both run on a copy of the catalogue in a temporary directory (as
// large as the catalogue, and gone when the check is done): the catalogue's write lock is never held for it, and a
// read-only catalogue is checked as well. Throws Exception when the copy cannot be made.
IndexStatus ReadIndexStatus(const contents::ContentsDb& db, bool check);

} // namespace searchindex
