// Deleting a topic of 60,000 archives through the real Delete Topic window in a child process, killed
// part-way: every category of the topic is then either whole or gone with all of its archives, the
// neighbouring topic keeps everything, and nothing is damaged. A run that finished and is killed later
// keeps all it deleted.
#include "support/CatalogueFixture.h"

#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <map>

namespace {

using testsupport::TempCatalogue;

const QString Child = QStringLiteral(COFFERVALE_BUILD_DIR "/cascade_child");

// Archives per category, for every category.
std::map<qint64, qint64> ArchivesPerCategory(const TempCatalogue& cat) {
    std::map<qint64, qint64> counts;
    for (const auto& r : cat.Rows(QStringLiteral("SELECT c.\"Catagory ID\", COUNT(f.\"File ID\") FROM \"CATAGORY\" c "
                                                 "LEFT JOIN \"FILE\" f ON f.\"Catagory ID\" = c.\"Catagory ID\" "
                                                 "GROUP BY c.\"Catagory ID\"")))
        counts[r[0].toLongLong()] = r[1].toLongLong();
    return counts;
}

qint64 OrphanArchives(const TempCatalogue& cat) {
    return cat
        .Scalar(QStringLiteral("SELECT COUNT(*) FROM \"FILE\" WHERE \"Catagory ID\" NOT IN "
                               "(SELECT \"Catagory ID\" FROM \"CATAGORY\")"))
        .toLongLong();
}

class CascadeCrash : public ::testing::Test {
protected:
    void SetUp() override {
        // Keep: a category below and one above the big topic's, 300 archives each.
        keep = cat.AddTopic(QStringLiteral("Keep"));
        keepLow = cat.AddCategory(keep, QStringLiteral("Low"));
        for (int i = 0; i < 300; ++i)
            cat.AddArchive(keepLow, QStringLiteral("low%1.zip").arg(i));
        bulkCategories = cat.AddManyArchives(60000, 12); // topic "Bulk", the archives interleaved
        bulk = cat.Scalar(QStringLiteral("SELECT \"Topic ID\" FROM \"CATAGORY\" WHERE \"Catagory ID\" = ?"),
                          {bulkCategories.front()})
                   .toLongLong();
        keepHigh = cat.AddCategory(keep, QStringLiteral("High"));
        for (int i = 0; i < 300; ++i)
            cat.AddArchive(keepHigh, QStringLiteral("high%1.zip").arg(i));
        before = ArchivesPerCategory(cat);
        keepFiles = KeepFiles();
    }

    std::vector<testsupport::Row> KeepFiles() const {
        return cat.Rows(QStringLiteral("SELECT * FROM \"FILE\" WHERE \"Catagory ID\" IN (?, ?) ORDER BY 1"),
                        {keepLow, keepHigh});
    }

    // Every category of Bulk whole or gone with all of its archives; Keep untouched; nothing damaged.
    // Gives how many of Bulk's categories are gone.
    int CheckConsistent() {
        EXPECT_EQ(cat.IntegrityCheck(), QStringLiteral("ok"));
        const auto now = ArchivesPerCategory(cat);
        int gone = 0;
        for (qint64 c : bulkCategories) {
            const auto it = now.find(c);
            if (it == now.end()) {
                ++gone;
                continue;
            }
            EXPECT_EQ(it->second, before.at(c)) << "category " << c << " is neither whole nor gone";
        }
        EXPECT_EQ(OrphanArchives(cat), 0) << "archives of a deleted category are left";
        EXPECT_EQ(now.at(keepLow), 300);
        EXPECT_EQ(now.at(keepHigh), 300);
        EXPECT_EQ(KeepFiles(), keepFiles);
        const bool topicLeft =
            cat.Scalar(QStringLiteral("SELECT COUNT(*) FROM \"TOPIC\" WHERE \"Topic ID\" = ?"), {bulk}).toLongLong();
        if (!topicLeft) {
            EXPECT_EQ(gone, int(bulkCategories.size())) << "the topic goes last";
        }
        return gone;
    }

    TempCatalogue cat;
    qint64 keep = 0, keepLow = 0, keepHigh = 0, bulk = 0;
    std::vector<qint64> bulkCategories;
    std::map<qint64, qint64> before;
    std::vector<testsupport::Row> keepFiles;
};

TEST_F(CascadeCrash, AKillAtAnyPointLeavesEveryCategoryWholeOrGone) {
    ASSERT_EQ(bulkCategories.size(), 12u);
    // Killed as the second category starts, then as the ninth starts.
    for (size_t at : {size_t(1), size_t(8)}) {
        SCOPED_TRACE(at);
        const QByteArray line = "category " + QByteArray::number(bulkCategories[at]) + "\n";
        QProcess run;
        run.start(Child, {cat.Root(), QString::number(bulk)});
        ASSERT_TRUE(run.waitForStarted());
        QByteArray out;
        while (!out.contains(line) && run.state() == QProcess::Running) {
            run.waitForReadyRead(20000);
            out += run.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains(line)) << out.toStdString() << run.readAllStandardError().toStdString();
        // Only a child that is still there: a pid of 0 would signal this test's own process group.
        const qint64 pid = run.processId();
        ASSERT_TRUE(run.state() == QProcess::Running && pid > 0);
        ::kill(pid_t(pid), SIGKILL);
        ASSERT_TRUE(run.waitForFinished(30000));
        out += run.readAllStandardOutput();
        ASSERT_EQ(run.exitStatus(), QProcess::CrashExit);
        ASSERT_FALSE(out.contains("done")) << "the cascade ended before the kill";
        CheckConsistent();
    }

    // A run to the end, killed while it waits afterwards: what it deleted stays deleted.
    QProcess whole;
    whole.start(Child, {cat.Root(), QString::number(bulk), QStringLiteral("--wait")});
    ASSERT_TRUE(whole.waitForStarted());
    QByteArray out;
    while (!out.contains("done\n") && whole.state() == QProcess::Running) {
        whole.waitForReadyRead(60000);
        out += whole.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("done\n")) << whole.readAllStandardError().toStdString();
    EXPECT_EQ(out.count("category "), 12) << "Table2BeforeDelete ran once for every category";
    const qint64 pid = whole.processId();
    ASSERT_TRUE(whole.state() == QProcess::Running && pid > 0);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(whole.waitForFinished(30000));
    EXPECT_FALSE(whole.readAllStandardError().contains("cascade_child:")) << "no dialog but the two questions";
    EXPECT_EQ(CheckConsistent(), 12);
    EXPECT_EQ(cat.Count(QStringLiteral("FILE")), 600);
    EXPECT_EQ(cat.Count(QStringLiteral("CATAGORY")), 2);
    EXPECT_EQ(cat.Count(QStringLiteral("TOPIC")), 1);
}

} // namespace
