#include "catalogue/SearchIndexJob.h"

#include "store/Catalogue.h"
#include "store/ReadOnlyFile.h"
#include "store/Sql.h"

#include <QTemporaryDir>
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

namespace searchindex {

namespace {

using contents::ContentsDb;
using contents::Statement;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t LargestKey = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t FirstBatch = 1000;
constexpr std::int64_t SmallestBatch = 100;
constexpr std::int64_t LargestBatch = 500000;

QByteArray Name(const char* name) {
    return dbengine::QuoteName(QString::fromUtf8(name));
}

void Run(const ContentsDb& db, const QStringList& statements, const QString& what) {
    for (const QString& statement : statements)
        if (sqlite3_exec(db.Handle(), statement.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            db.Fail(what);
}

std::int64_t Count(const ContentsDb& db, const QByteArray& sql, std::optional<std::int64_t> bound = {}) {
    Statement s(db, sql.constData());
    if (bound)
        s.Bind(1, *bound);
    s.Step();
    const std::int64_t n = s.Int(0);
    s.Reset();
    return n;
}

// The records of a source table, and those up to a key.
std::int64_t Records(const ContentsDb& db, const SourceTable& source) {
    return Count(db, "SELECT count(*) FROM " + Name(source.name));
}
std::int64_t RecordsUpTo(const ContentsDb& db, const SourceTable& source, std::int64_t key) {
    return Count(db, "SELECT count(*) FROM " + Name(source.name) + " WHERE " + Name(source.key) + " <= ?1", key);
}

// How far a source table is indexed: null while nothing is.
std::optional<std::int64_t> IndexedUpTo(const ContentsDb& db, const SourceTable& source) {
    Statement s(db, ("SELECT \"Indexed Up To\" FROM " + Name(BuildTable) + " WHERE \"Table\" = ?1").constData());
    s.Bind(1, QByteArray(source.name));
    if (!s.Step())
        db.Fail(
            QStringLiteral("The index of %1 lost its build mark for %2").arg(db.File(), QLatin1String(source.name)));
    std::optional<std::int64_t> mark;
    if (!s.IsNull(0))
        mark = s.Int(0);
    s.Reset();
    return mark;
}

void SetIndexedUpTo(const ContentsDb& db, const SourceTable& source, std::int64_t key) {
    Statement s(db, ("UPDATE " + Name(BuildTable) + " SET \"Indexed Up To\" = ?1 WHERE \"Table\" = ?2").constData());
    s.Bind(1, key);
    s.Bind(2, QByteArray(source.name));
    s.Step();
}

// The keys of the next batch of a source table: from the first key not indexed, at most n records.
// Empty when every record is indexed.
struct KeyRange {
    std::int64_t from = 0;
    std::int64_t to = 0;
};
std::optional<KeyRange> NextRange(const ContentsDb& db, const SourceTable& source, std::optional<std::int64_t> mark,
                                  std::int64_t n) {
    const QByteArray table = Name(source.name);
    const QByteArray key = Name(source.key);
    KeyRange range;
    if (!mark) {
        Statement first(db, ("SELECT min(" + key + ") FROM " + table).constData());
        first.Step();
        if (first.IsNull(0))
            return std::nullopt;
        range.from = first.Int(0);
    } else {
        if (*mark == LargestKey)
            return std::nullopt;
        range.from = *mark + 1;
    }
    Statement last(db, ("SELECT max(k) FROM (SELECT " + key + " AS k FROM " + table + " WHERE " + key +
                        " >= ?1 ORDER BY " + key + " LIMIT ?2)")
                           .constData());
    last.Bind(1, range.from);
    last.Bind(2, n);
    last.Step();
    if (last.IsNull(0))
        return std::nullopt;
    range.to = last.Int(0);
    return range;
}

// Indexes the records of a range in every index of the source table; gives how many there were.
std::int64_t IndexRange(const ContentsDb& db, const SourceTable& source, const KeyRange& range) {
    std::int64_t records = 0;
    for (const IndexedColumn* c : IndexedColumns) {
        if (QByteArray(c->sourceTable) != source.name)
            continue;
        Statement insert(db, ("INSERT INTO " + Name(c->indexTable) + " (rowid, " + Name(c->column) + ") SELECT " +
                              Name(source.key) + ", " + Name(c->column) + " FROM " + Name(source.name) + " WHERE " +
                              Name(source.key) + " BETWEEN ?1 AND ?2")
                                 .constData());
        insert.Bind(1, range.from);
        insert.Bind(2, range.to);
        insert.Step();
        records = sqlite3_changes(db.Handle());
    }
    return records;
}

// Runs work in a write transaction, committed when it returns; rolled back when it throws.
template <typename Work> auto InTransaction(ContentsDb& db, Work work) {
    db.Begin();
    try {
        auto result = work();
        db.Commit();
        return result;
    } catch (const std::exception&) {
        db.Rollback();
        throw;
    }
}

void RefuseTakenAway(const ContentsDb& db) {
    if (ReadIndexState(db.Handle()) != IndexState::Building)
        throw Exception(
            QStringLiteral("The index of %1 was taken away by another program while it was built").arg(db.File()));
}

} // namespace

BuildTotals BuildIndex(ContentsDb& db, const std::atomic<bool>& stop,
                       const std::function<void(const BuildProgress&)>& progress) {
    BuildTotals totals;
    BuildProgress at;
    const QByteArray cache = "PRAGMA cache_size=-" + QByteArray::number(BuildCacheKiB);
    if (sqlite3_exec(db.Handle(), cache.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        db.Fail(QStringLiteral("Cannot use %1").arg(db.File()));
    // Begin: the contents tables where they are missing, then the index's tables, its mark and its
    // building triggers, all in one transaction. A complete index is left as it is.
    const bool begun = InTransaction(db, [&] {
        const IndexState state = ReadIndexState(db.Handle());
        if (state == IndexState::Complete) {
            // Only the changes other programs made are to be folded in (the commit folds them).
            totals.folded += PendingChanges(db.Handle());
            return false;
        }
        if (state != IndexState::Building) {
            Run(db, ContentsSchema(), QStringLiteral("Cannot add the contents tables to %1").arg(db.File()));
            if (state == IndexState::Damaged) {
                Run(db, DropIndexSchema(), QStringLiteral("Cannot take the damaged index of %1 away").arg(db.File()));
                totals.restarted = true;
            }
            Run(db, BeginBuildSchema(), QStringLiteral("Cannot add the index to %1").arg(db.File()));
        }
        for (const SourceTable* table : SourceTables) {
            const SourceTable& source = *table;
            at.total += Records(db, source);
            if (const auto mark = IndexedUpTo(db, source))
                at.indexed += RecordsUpTo(db, source, *mark);
        }
        return true;
    });
    if (!begun) {
        totals.wasComplete = true;
        return totals;
    }
    totals.total = at.total;
    if (progress)
        progress(at);

    std::int64_t batch = FirstBatch;
    auto yielded = Clock::now();
    for (const SourceTable* table : SourceTables) {
        const SourceTable& source = *table;
        for (;;) {
            if (stop.load()) {
                totals.stopped = true;
                return totals;
            }
            const auto started = Clock::now();
            const std::int64_t records = InTransaction(db, [&]() -> std::int64_t {
                RefuseTakenAway(db);
                const std::optional<std::int64_t> mark = IndexedUpTo(db, source);
                const std::optional<KeyRange> range = NextRange(db, source, mark, batch);
                if (!range) {
                    // Every record of the table is indexed: from now on the triggers keep every key.
                    if (mark != LargestKey)
                        SetIndexedUpTo(db, source, LargestKey);
                    return -1;
                }
                const std::int64_t n = IndexRange(db, source, *range);
                SetIndexedUpTo(db, source, range->to);
                return n;
            });
            ++totals.transactions;
            if (records < 0)
                break;
            totals.indexed += records;
            at.indexed += records;
            if (progress)
                progress(at);
            // The next batch as large as takes about BatchTime at the rate of this one.
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            const double wanted = double(records) * double(BatchTime.count()) / std::max(ms, 1.0);
            batch = std::clamp(std::int64_t(wanted), SmallestBatch, LargestBatch);
            if (Clock::now() - yielded >= YieldEvery) {
                std::this_thread::sleep_for(YieldFor);
                yielded = Clock::now();
            }
        }
    }
    InTransaction(db, [&] {
        RefuseTakenAway(db);
        for (const SourceTable* source : SourceTables)
            if (IndexedUpTo(db, *source) != LargestKey)
                db.Fail(QStringLiteral("The index of %1 is not built to its end").arg(db.File()));
        Run(db, FinishBuildSchema(), QStringLiteral("Cannot complete the index of %1").arg(db.File()));
        return 0;
    });
    ++totals.transactions;
    return totals;
}

bool DropIndex(ContentsDb& db) {
    return InTransaction(db, [&] {
        if (ReadIndexState(db.Handle()) == IndexState::None)
            return false;
        Run(db, DropIndexSchema(), QStringLiteral("Cannot take the index of %1 away").arg(db.File()));
        return true;
    });
}

IndexStatus ReadIndexStatus(const ContentsDb& db, bool check) {
    IndexStatus status;
    status.state = ReadIndexState(db.Handle());
    if (status.state == IndexState::None || status.state == IndexState::Damaged)
        return status;
    for (const SourceTable* table : SourceTables) {
        const SourceTable& source = *table;
        const std::int64_t records = Records(db, source);
        status.records += records;
        if (status.state == IndexState::Complete)
            status.indexed += records;
        else if (const auto mark = IndexedUpTo(db, source))
            status.indexed += RecordsUpTo(db, source, *mark);
    }
    status.pending += PendingChanges(db.Handle());
    // The index's pages: its tables are those named after it (FTS5 keeps its index in tables of its own).
    sqlite3_stmt* pages = nullptr;
    if (sqlite3_prepare_v2(db.Handle(),
                           "SELECT coalesce(sum(pgsize), 0) FROM dbstat WHERE name LIKE 'SEARCH\\_%' ESCAPE '\\'", -1,
                           &pages, nullptr) == SQLITE_OK &&
        sqlite3_step(pages) == SQLITE_ROW)
        status.bytes = sqlite3_column_int64(pages, 0);
    sqlite3_finalize(pages);

    if (!check || status.state != IndexState::Complete)
        return status;
    // FTS5 runs its check as a write, so it is run on a copy of the catalogue: the catalogue's own write
    // lock is never held for it (the check of a large index takes seconds), and a catalogue this process
    // may not write is checked too.
    const QTemporaryDir dir;
    if (!dir.isValid())
        throw Exception(QStringLiteral("Cannot check the index of %1: no temporary directory (%2)")
                            .arg(db.File(), dir.errorString()));
    const QString copyFile = dir.filePath(QStringLiteral("check.db"));
    QString error;
    sqlite3* copy = dbengine::OpenAndProbe(copyFile.toUtf8(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error, 0,
                                           "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
    if (!copy)
        throw Exception(QStringLiteral("Cannot check the index of %1: %2").arg(db.File(), error));
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closeCopy(copy, sqlite3_close);
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db.Handle(), "main");
    const int copied = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
    sqlite3_backup_finish(backup);
    if (copied != SQLITE_DONE)
        throw Exception(QStringLiteral("Cannot check the index of %1: copying it for the check failed: %2")
                            .arg(db.File(), dbengine::ErrorText(copy)));
    // The changes other programs made are folded in as the next writer would.
    FoldChanges(copy);
    for (const IndexedColumn* c : IndexedColumns) {
        const QByteArray table = Name(c->indexTable);
        const QByteArray sql = "INSERT INTO " + table + " (" + table + ", rank) VALUES ('integrity-check', 1)";
        char* message = nullptr;
        const int rc = sqlite3_exec(copy, sql.constData(), nullptr, nullptr, &message);
        const QString text = message ? QString::fromUtf8(message) : dbengine::ErrorText(copy);
        sqlite3_free(message);
        if (rc == SQLITE_OK)
            continue;
        if ((sqlite3_extended_errcode(copy) & 0xFF) != SQLITE_CORRUPT)
            throw Exception(QStringLiteral("Cannot check the index of %1: %2").arg(db.File(), text));
        status.disagreement += QStringLiteral("%1%2: %3")
                                   .arg(status.disagreement.isEmpty() ? QString() : QStringLiteral("; "),
                                        QLatin1String(c->indexTable), text);
    }
    status.checked = true;
    return status;
}

} // namespace searchindex
