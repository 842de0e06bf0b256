// The catalogue work that the companion and the windows share, run as a window runs it: on a worker
// thread with a connection of its own, telling its progress, and stopped from another thread between two
// batches. What it stored is read back with independent SQLite.
#include "catalogue/Check.h"
#include "catalogue/Export.h"
#include "catalogue/Import.h"
#include "support/CatalogueFixture.h"
#include "support/FileTree.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using testsupport::RawDb;
using testsupport::TempCatalogue;

namespace {

// Listens as a window does: from the worker thread, into what the main thread reads.
class RecordingListener : public catalogue::ImportListener {
public:
    // The lock guards the two lists while the worker adds to them. The tests read them without it,
    // but only after the worker has been joined.
    void Progress(std::int64_t files, const QString& path) override {
        std::lock_guard lock(mutex_);
        progress.emplace_back(files, path);
    }
    void Problem(const QString& path, const QString& why) override {
        std::lock_guard lock(mutex_);
        problems << path + QStringLiteral(": ") + why;
    }
    // Kept among the problems, so a test that expects no problems also expects no twins in case.
    void CaseTwin(const QString& path, const QString&) override {
        std::lock_guard lock(mutex_);
        problems << path;
    }
    // The counters go up before afterBatch runs. A thread that afterBatch wakes can then read the
    // size of the batch just stored.
    void Stored(const std::vector<catalogue::ImportRecord>& records, const catalogue::ImportDestination&) override {
        storedBatches.fetch_add(1);
        stored.fetch_add(std::int64_t(records.size()));
        if (afterBatch)
            afterBatch();
    }

    std::vector<std::pair<std::int64_t, QString>> progress;
    QStringList problems;
    std::atomic<int> storedBatches{0};
    std::atomic<std::int64_t> stored{0};
    // Not guarded by the lock, so it has to be set before the worker starts.
    std::function<void()> afterBatch; // on the worker thread, after a batch was stored

private:
    std::mutex mutex_;
};

class CatalogueJobs : public ::testing::Test {
protected:
    // Writes 5 folders of 600 empty files, the 3,000 that the tests count. The topic and category
    // are the ones the imports go to.
    void SetUp() override {
        ASSERT_TRUE(disk_.isValid());
        tree_ = QDir(disk_.path()).absolutePath() + QStringLiteral("/Tree");
        testsupport::WriteEmptyTree(tree_, 5, 600, QStringLiteral("f"), "File", ".Zip");
        topic_ = cat_.AddTopic(QStringLiteral("Games"));
        category_ = cat_.AddCategory(topic_, QStringLiteral("Dos"));
    }

    // The names repeat those given to AddTopic and AddCategory in SetUp, so that ids and names
    // speak of the same rows.
    catalogue::ImportDestination Destination() const {
        catalogue::ImportDestination d;
        d.topicId = topic_;
        d.categoryId = category_;
        d.topicName = QStringLiteral("Games");
        d.categoryName = QStringLiteral("Dos");
        return d;
    }
    // A default stop token belongs to no source and never asks for a stop, so an import without
    // one runs to its end.
    catalogue::ImportOptions Options(std::stop_token stop = {}) const {
        catalogue::ImportOptions o;
        o.paths = {tree_};
        o.recursive = true;
        o.stop = std::move(stop);
        return o;
    }

    // Runs an import on a worker thread with its own connection, as a window will.
    catalogue::ImportCounts RunOnWorker(RecordingListener& listener, std::stop_token stop = {}) {
        // The worker writes the counts and this thread reads them only after the join, so they
        // need no lock. The connection lives inside the thread function and is opened, used and
        // closed on the worker.
        catalogue::ImportCounts counts;
        std::thread worker([&] {
            RawDb connection(cat_.File());
            catalogue::ImportJob job(connection.Handle(), Destination(), Options(stop), listener);
            job.Run();
            counts = job.Counts();
        });
        worker.join();
        return counts;
    }

    QTemporaryDir disk_;
    QString tree_;
    TempCatalogue cat_;
    qint64 topic_ = 0;
    qint64 category_ = 0;
};

// The reported count must rise with each call and end at 3,000, and each path must be an existing
// file below the tree.
TEST_F(CatalogueJobs, AnImportTellsItsProgressFileByFile) {
    RecordingListener listener;
    const catalogue::ImportCounts counts = RunOnWorker(listener);
    EXPECT_EQ(counts.seen, 3000);
    EXPECT_EQ(counts.added, 3000);
    EXPECT_FALSE(counts.stopped);
    ASSERT_FALSE(listener.progress.empty());
    std::int64_t last = 0;
    for (const auto& [files, path] : listener.progress) {
        EXPECT_GT(files, last) << "the count only grows";
        last = files;
        EXPECT_TRUE(path.startsWith(tree_ + QLatin1Char('/'))) << path.toStdString();
        EXPECT_TRUE(QFileInfo(path).isFile()) << "the file in hand: " << path.toStdString();
    }
    EXPECT_EQ(last, 3000) << "the last file is told too";
    EXPECT_EQ(listener.stored.load(), 3000);
    EXPECT_EQ(cat_.Count(QStringLiteral("FILE")), 3000);
    EXPECT_TRUE(listener.problems.isEmpty()) << listener.problems.join(u'\n').toStdString();
}

// Two flags make the timing certain. The worker stores a batch, sets firstBatch and spins; this
// thread then looks at the database, asks for the stop and sets stopAsked to let the worker go on.
// Without this the import could finish before the stop was asked.
TEST_F(CatalogueJobs, AStopAskedFromAnotherThreadEndsTheImportBetweenBatchesKeepingWhatWasCommitted) {
    RecordingListener listener;
    std::stop_source source;
    std::atomic<bool> firstBatch{false};
    std::atomic<bool> stopAsked{false};
    // The worker waits after its first batch until the main thread has asked it to stop.
    listener.afterBatch = [&] {
        firstBatch = true;
        while (!stopAsked)
            std::this_thread::yield();
    };
    catalogue::ImportCounts counts;
    std::thread worker([&] {
        RawDb connection(cat_.File());
        catalogue::ImportJob job(connection.Handle(), Destination(), Options(source.get_token()), listener);
        job.Run();
        counts = job.Counts();
    });
    while (!firstBatch)
        std::this_thread::yield();
    // A batch is at most BatchSize records, fewer when the walk took longer than BatchWait.
    const std::int64_t batch = listener.stored.load();
    EXPECT_GT(batch, 0);
    EXPECT_LE(batch, catalogue::BatchSize);
    // SQLite shows a connection only what others have committed, so finding the rows here while
    // the worker still waits proves that the batch was committed before Stored was called.
    EXPECT_EQ(cat_.Count(QStringLiteral("FILE")), batch) << "the first batch is committed";
    // The stop must be asked before the worker is released. The other way round, it could store a
    // second batch first.
    source.request_stop();
    stopAsked = true;
    worker.join();

    EXPECT_TRUE(counts.stopped);
    EXPECT_EQ(listener.storedBatches.load(), 1);
    EXPECT_EQ(counts.added, batch);
    EXPECT_LT(counts.seen, 3000) << "the walk ended";
    // Exactly the committed batch is stored, whole, and nothing of the next.
    EXPECT_EQ(cat_.Count(QStringLiteral("FILE")), batch);
    // Counts different paths, so a row stored twice would make the number fall short. The
    // conditions on size and importance leave out rows that weren't filled in as expected for an
    // empty file.
    EXPECT_EQ(cat_.Scalar(QStringLiteral("SELECT count(DISTINCT \"Archive Storage\" || \"Archive Name\") FROM \"FILE\" "
                                         "WHERE \"Catagory ID\" = ? AND \"Size\" = 0 AND \"Importance\" = 3"),
                          {category_})
                  .toLongLong(),
              batch);
    EXPECT_EQ(cat_.IntegrityCheck(), QStringLiteral("ok"));

    // The next run adds the rest.
    RecordingListener rest;
    // The same tree again: files already in the catalogue are skipped and not added twice. Had the
    // first run committed 500, this one would add 2,500 and skip 500.
    const catalogue::ImportCounts again = RunOnWorker(rest);
    EXPECT_EQ(again.added, 3000 - batch);
    EXPECT_EQ(again.skipped, batch);
    EXPECT_EQ(cat_.Count(QStringLiteral("FILE")), 3000);
}

// The stop is already asked when the job starts, so no batch may reach the listener or the
// database.
TEST_F(CatalogueJobs, AStopAskedBeforeTheFirstBatchWritesNothing) {
    RecordingListener listener;
    std::stop_source source;
    source.request_stop();
    const catalogue::ImportCounts counts = RunOnWorker(listener, source.get_token());
    EXPECT_TRUE(counts.stopped);
    EXPECT_EQ(counts.added, 0);
    EXPECT_EQ(listener.storedBatches.load(), 0);
    EXPECT_EQ(cat_.Count(QStringLiteral("FILE")), 0);
}

class MissingCounter : public catalogue::CheckListener {
public:
    // Asks for a stop once stopAt archives were checked; zero means never. The request has an
    // effect only if the token of this source was passed to the check. No lock is needed, as the
    // check runs on the test's own thread.
    void Progress(std::int64_t checked, const QByteArray& path) override {
        progress.emplace_back(checked, path);
        if (stopAt > 0 && checked >= stopAt)
            source.request_stop();
    }
    void Missing(const catalogue::MissingArchive& archive) override { missing.insert(archive.fileId); }

    std::vector<std::pair<std::int64_t, QByteArray>> progress;
    QSet<qint64> missing;
    std::stop_source source;
    std::int64_t stopAt = 0;
};

// Records 600 archives that exist and 400 that don't, then checks them all, and once more with a
// stop on the way.
TEST_F(CatalogueJobs, ACheckTellsItsProgressAndTheMissingAndEndsWhenAsked) {
    std::vector<qint64> gone;
    // The records are in lower case while the files were written as "File" and ".Zip" below
    // "Tree". On a case-sensitive file system the 600 are found only if the check disregards case.
    const QString storage = tree_.toLower() + QStringLiteral("/f0/");
    {
        // The inserts share one transaction, which is far faster than a commit for each row. The
        // block closes this connection before the check opens its own.
        RawDb seed(cat_.File());
        seed.Exec(QStringLiteral("BEGIN"));
        const QString insert = QStringLiteral("INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", "
                                              "\"Archive Storage\") VALUES (?, ?, ?)");
        for (int i = 0; i < 600; ++i)
            seed.Insert(insert, {category_, QStringLiteral("file%1.zip").arg(i), storage});
        for (int i = 0; i < 400; ++i)
            gone.push_back(seed.Insert(insert, {category_, QStringLiteral("gone%1.zip").arg(i), storage}));
        seed.Exec(QStringLiteral("COMMIT"));
    }

    MissingCounter all;
    RawDb connection(cat_.File());
    const catalogue::CheckCounts counts = catalogue::CheckArchives(connection.Handle(), std::nullopt, all);
    EXPECT_EQ(counts.checked, 1000);
    EXPECT_EQ(counts.missing, 400);
    EXPECT_EQ(all.missing, QSet<qint64>(gone.begin(), gone.end()));
    ASSERT_FALSE(all.progress.empty());
    EXPECT_EQ(all.progress.front().first, 1);
    EXPECT_TRUE(all.progress.front().second.startsWith(storage.toUtf8()));

    MissingCounter stopped;
    stopped.stopAt = 100;
    const catalogue::CheckCounts part =
        catalogue::CheckArchives(connection.Handle(), std::nullopt, stopped, stopped.source.get_token());
    EXPECT_TRUE(part.stopped);
    // The check may go on a little after the request, so only the bounds are fixed: at least the
    // 100 at which it was asked, and fewer than all 1,000.
    EXPECT_GE(part.checked, 100);
    EXPECT_LT(part.checked, 1000);
}

// Exports 500 archives in full, then again with a stop asked from within the row callback.
TEST_F(CatalogueJobs, AnExportHandsOverEveryRowInKeyOrderAndEndsWhenAsked) {
    cat_.AddManyArchives(500, 3);
    RawDb connection(cat_.File());
    std::vector<qint64> ids;
    std::int64_t told = 0;
    // The id is copied out of the statement during the callback, since the columns change when
    // SQLite steps to the next row.
    const catalogue::ExportCounts counts = catalogue::ExportArchives(
        connection.Handle(), [&](sqlite3_stmt* row) { ids.push_back(sqlite3_column_int64(row, 0)); },
        [&](std::int64_t rows, const QByteArray& path) {
            EXPECT_GT(rows, told);
            told = rows;
            EXPECT_TRUE(path.startsWith("c:\\bulk\\arc")) << path.toStdString();
        });
    EXPECT_EQ(counts.rows, 500);
    ASSERT_EQ(ids.size(), 500u);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_GT(told, 0);

    std::stop_source source;
    std::int64_t handed = 0;
    // The stop is asked while the tenth row is in hand. That row still counts and no eleventh
    // follows, so the number is exact here. The empty progress callback shows that telling
    // progress is optional.
    const catalogue::ExportCounts part = catalogue::ExportArchives(
        connection.Handle(),
        [&](sqlite3_stmt*) {
            if (++handed == 10)
                source.request_stop();
        },
        {}, source.get_token());
    EXPECT_TRUE(part.stopped);
    EXPECT_EQ(part.rows, 10);
}

} // namespace
