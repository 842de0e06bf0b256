// The importance tools killed at random moments: the main window's real UpdateImportance over 100,000
// archives runs in a child process and is killed twenty times (seeded, so every run kills at the same
// kinds of moment): part-way through a command (at a random time after it began), in the middle of
// SQLite's commit of it (the child kills itself at a random write to the WAL journal while committing),
// and after a command has finished while the process goes on. Each time the catalogue is whole (PRAGMA
// integrity_check) and every archive is at the level of the last command that finished, or, for the
// command in flight, every archive at its old level or every one at its new level.
#include "support/CatalogueFixture.h"

#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <random>

using testsupport::TempCatalogue;

namespace {

const QString Child = QStringLiteral(COFFERVALE_BUILD_DIR "/importance_child");
constexpr int Archives = 100000;
constexpr int PauseMs = 120;          // the idle time after each command
constexpr int WritesOfACommit = 2900; // fewer than a commit of every archive's level makes (about 2960)

struct Command {
    QString argument; // for the child
    int after;        // the level every archive has after it
};

// The commands that change level `level`, each with the level it leaves.
std::vector<Command> Changing(int level) {
    std::vector<Command> out;
    for (int to = 1; to <= 3; ++to)
        if (to != level)
            out.push_back({QStringLiteral("purge:%1").arg(to), to});
    if (level > 1)
        out.push_back({QStringLiteral("shiftup"), level - 1});
    if (level < 3)
        out.push_back({QStringLiteral("shiftdown"), level + 1});
    return out;
}

enum class KillAt { PartWay, Commit, AfterFinished };

class ImportanceCrash : public ::testing::Test {
protected:
    void SetUp() override {
        cat.AddManyArchives(Archives, 100);
        cat.Exec("UPDATE FILE SET \"Importance\" = 3");
    }
    // The levels found, as (level, count); one entry when every archive has the same level.
    std::vector<std::pair<qint64, qint64>> Levels() const {
        std::vector<std::pair<qint64, qint64>> levels;
        for (const auto& r : cat.Rows("SELECT \"Importance\", count(*) FROM FILE GROUP BY 1 ORDER BY 1"))
            levels.emplace_back(r[0].toLongLong(), r[1].toLongLong());
        return levels;
    }
    TempCatalogue cat;
};

// Reads the child's lines until one equals `line` (true) or the child ended (false).
bool ReadUntil(QProcess& child, QStringList& lines, QByteArray& pending, const QString& line) {
    for (;;) {
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            lines << QString::fromUtf8(pending.left(nl));
            pending.remove(0, nl + 1);
            if (lines.back() == line)
                return true;
        }
        if (child.state() != QProcess::Running)
            return false;
        child.waitForReadyRead(20);
        pending += child.readAllStandardOutput();
    }
}

TEST_F(ImportanceCrash, KilledAtRandomMoments_TheCatalogueIsWholeAndEveryCommandAllOrNothing) {
    std::mt19937 random(20261222);
    int level = 3; // every archive's level now
    int killedInCommit = 0, killedPartWay = 0, killedAfter = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Two commands, each of which changes every level.
        std::vector<Command> commands;
        int expected = level;
        for (int i = 0; i < 2; ++i) {
            const std::vector<Command> choices = Changing(expected);
            commands.push_back(choices[random() % choices.size()]);
            expected = commands.back().after;
        }
        const KillAt at = static_cast<KillAt>(round % 3);
        const int target = int(random() % 2); // the command around which the kill comes
        // In a commit the child dies by itself, at a write of the journal; otherwise this test kills it.
        const int dieWrite = 1 + int(random() % WritesOfACommit);
        QStringList args{cat.Root(), QString::number(PauseMs), QString::number(at == KillAt::Commit ? target : -1),
                         QString::number(dieWrite)};
        for (const Command& c : commands)
            args << c.argument;
        QProcess child;
        child.start(Child, args);
        ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();
        QStringList lines;
        QByteArray pending;
        ASSERT_TRUE(ReadUntil(child, lines, pending, "ready")) << child.readAllStandardError().toStdString();
        switch (at) {
        case KillAt::PartWay: // somewhere in the command, before or during its commit
            ASSERT_TRUE(ReadUntil(child, lines, pending, QStringLiteral("start %1").arg(target)));
            QThread::usleep(random() % 400000);
            break;
        case KillAt::Commit: // the child kills itself while SQLite writes the command's transaction
            break;
        case KillAt::AfterFinished: // the command has returned; the process goes on
            ASSERT_TRUE(ReadUntil(child, lines, pending, QStringLiteral("done %1").arg(target)));
            QThread::usleep(random() % (PauseMs * 1000));
            break;
        }
        if (at != KillAt::Commit) {
            // Only a child that is still there: a pid of 0 would signal this test's own process group.
            const qint64 pid = child.processId();
            ASSERT_EQ(child.state(), QProcess::Running) << "the child ended by itself";
            ASSERT_GT(pid, 0);
            ::kill(pid_t(pid), SIGKILL);
        }
        ASSERT_TRUE(child.waitForFinished(30000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
        pending += child.readAllStandardOutput();
        ReadUntil(child, lines, pending, QString()); // the rest of what it printed

        // What may be found: the level after the last command whose transaction reached the journal,
        // or, for a command that had begun to commit, its level too.
        std::vector<int> allowed;
        int reached = level;
        for (int i = 0; i < int(commands.size()); ++i) {
            if (lines.contains(QStringLiteral("committed %1").arg(i))) {
                reached = commands[size_t(i)].after;
            } else {
                if (lines.contains(QStringLiteral("commit %1").arg(i)))
                    allowed.push_back(commands[size_t(i)].after);
                break;
            }
        }
        allowed.push_back(reached);
        if (at == KillAt::Commit) {
            // It died in that commit, after it began and before the journal held it.
            ASSERT_TRUE(lines.contains(QStringLiteral("commit %1").arg(target))) << lines.join(" | ").toStdString();
            ASSERT_FALSE(lines.contains(QStringLiteral("committed %1").arg(target)));
            ++killedInCommit;
        } else if (at == KillAt::AfterFinished) {
            ++killedAfter;
        } else {
            ++killedPartWay;
        }

        ASSERT_EQ(cat.IntegrityCheck(), "ok");
        const auto found = Levels();
        ASSERT_EQ(found.size(), 1u) << "archives at more than one level after a kill: "
                                    << lines.join(" | ").toStdString();
        EXPECT_EQ(found[0].second, Archives);
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), int(found[0].first)), allowed.end())
            << "level " << found[0].first << " after " << lines.join(" | ").toStdString();
        level = int(found[0].first);
    }
    EXPECT_EQ(killedPartWay + killedInCommit + killedAfter, 20);
    std::printf("kills: %d part-way, %d while committing, %d after a finished command\n", killedPartWay, killedInCommit,
                killedAfter);
}

} // namespace
