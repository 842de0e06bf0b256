// A purge killed part-way leaves the catalogue whole: every record is there, at its level from before
// the run or at the run's level, and what the finished run before it wrote is all kept.
#include "support/CatalogueFixture.h"

#include <QProcess>
#include <QSet>
#include <csignal>
#include <gtest/gtest.h>

using testsupport::TempCatalogue;

namespace {

const QString Child = QStringLiteral(COFFERVALE_BUILD_DIR "/purge_child");

QSet<qint64> Ids(const TempCatalogue& cat) {
    QSet<qint64> ids;
    for (const auto& r : cat.Rows("SELECT \"File ID\" FROM FILE"))
        ids.insert(r[0].toLongLong());
    return ids;
}

TEST(CrashSafety, PurgeKilledPartWay_KeepsEveryRecordAtItsOldOrNewLevel) {
    TempCatalogue cat;
    constexpr int archives = 60000;
    cat.AddManyArchives(archives, 50); // levels 1, 2 and 3
    const QSet<qint64> before = Ids(cat);
    ASSERT_EQ(before.size(), archives);

    // A run to the end: every archive at level 2.
    QProcess first;
    first.start(Child, {cat.Root(), "2"});
    ASSERT_TRUE(first.waitForFinished(120000)) << first.errorString().toStdString();
    ASSERT_EQ(first.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_TRUE(first.readAllStandardOutput().contains(QByteArray("done ") + QByteArray::number(archives)));
    EXPECT_EQ(cat.Scalar("SELECT count(*) FROM FILE WHERE \"Importance\" = 2").toLongLong(), archives);

    // Another run, killed once it is posting. Should a run end before the kill lands (a slow test
    // machine), its level becomes the old one and a fresh run is killed instead.
    int oldLevel = 2;
    int newLevel = 1;
    bool killed = false;
    for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
        QProcess run;
        run.start(Child, {cat.Root(), QString::number(newLevel)});
        ASSERT_TRUE(run.waitForStarted());
        QByteArray out;
        while (!out.contains("posting 1000") && run.state() == QProcess::Running) {
            run.waitForReadyRead(10000);
            out += run.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("posting")) << out.toStdString();
        // Only a child that is still there: a pid of 0 would signal this test's own process group.
        const qint64 pid = run.processId();
        if (run.state() == QProcess::Running && pid > 0)
            ::kill(pid_t(pid), SIGKILL);
        ASSERT_TRUE(run.waitForFinished(30000));
        out += run.readAllStandardOutput();
        if (run.exitStatus() == QProcess::CrashExit) {
            killed = true;
            EXPECT_FALSE(out.contains("done"));
            break;
        }
        ASSERT_EQ(run.exitCode(), 0);
        std::swap(oldLevel, newLevel);
    }
    ASSERT_TRUE(killed) << "every run ended before it was killed";

    EXPECT_EQ(cat.IntegrityCheck(), "ok");
    EXPECT_EQ(Ids(cat), before);
    EXPECT_EQ(cat.Count("FILE"), archives);
    // Every archive at its old level (from the last finished run) or at the killed run's level.
    EXPECT_EQ(cat.Scalar("SELECT count(*) FROM FILE WHERE \"Importance\" NOT IN (?, ?) OR \"Importance\" IS NULL",
                         {qint64(oldLevel), qint64(newLevel)})
                  .toLongLong(),
              0);
    // The killed run committed nothing part-way: its command never reached its end.
    EXPECT_EQ(cat.Scalar("SELECT count(*) FROM FILE WHERE \"Importance\" = ?", {qint64(oldLevel)}).toLongLong(),
              archives);
    // And the catalogue takes a full run again.
    QProcess third;
    third.start(Child, {cat.Root(), "3"});
    ASSERT_TRUE(third.waitForFinished(120000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(cat.Scalar("SELECT count(*) FROM FILE WHERE \"Importance\" = 3").toLongLong(), archives);
}

} // namespace
