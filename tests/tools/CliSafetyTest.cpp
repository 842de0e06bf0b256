// coffervale-cli beside the windows: an import killed part-way leaves a whole catalogue, a lock held by
// another program is waited for briefly and then reported, and the progress line appears on a terminal
// only.
#include "tools/CliSupport.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <pty.h>
#include <thread>

using clitest::RunCli;
using clitest::WithCatalogue;
using testsupport::TempCatalogue;

namespace {

// Many small files in many folders, written with POSIX calls so that making them is quick.
QString ManyFiles(const QString& root, int folders, int perFolder) {
    for (int f = 0; f < folders; ++f) {
        const QString folder = root + QStringLiteral("/folder%1").arg(f, 3, 10, QLatin1Char('0'));
        EXPECT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < perFolder; ++i) {
            const QByteArray path = QFile::encodeName(folder) + "/File" + QByteArray::number(i) + ".Txt";
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            EXPECT_GE(fd, 0);
            const QByteArray content = QByteArray::number(f * perFolder + i);
            EXPECT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
            ::close(fd);
        }
    }
    return root;
}

QStringList ImportArgs(const TempCatalogue& cat, const QString& tree) {
    return WithCatalogue(cat, QStringLiteral("import"),
                         {QStringLiteral("--topic"), QStringLiteral("Bulk"), QStringLiteral("--catagory"),
                          QStringLiteral("Files"), QStringLiteral("--create"), QStringLiteral("--recursive"), tree});
}

// Every archive names a file of the tree by its lower-case path, with that file's size, once.
void ExpectArchivesAreFilesOfTheTree(const TempCatalogue& cat, const QString& tree) {
    const auto rows = cat.Rows(QStringLiteral("SELECT \"Archive Storage\", \"Archive Name\", \"Size\" FROM \"FILE\""));
    QSet<QString> paths;
    for (const auto& r : rows) {
        const QString path = r[0].toString() + r[1].toString();
        EXPECT_FALSE(paths.contains(path)) << "twice: " << path.toStdString();
        paths.insert(path);
        const QString prefix = (tree + QLatin1Char('/')).toLower();
        ASSERT_TRUE(path.startsWith(prefix)) << path.toStdString();
        const QString rest = path.mid(prefix.size()); // folderNNN/fileN.txt
        const QString number = rest.section(QLatin1Char('/'), 1).mid(4).chopped(4);
        const QString onDisk = tree + QLatin1Char('/') + rest.section(QLatin1Char('/'), 0, 0) +
                               QStringLiteral("/File") + number + QStringLiteral(".Txt");
        EXPECT_EQ(QFileInfo(onDisk).size(), r[2].toLongLong()) << onDisk.toStdString();
    }
}

TEST(CliSafety, AnImportKilledPartWayLeavesAWholeCatalogueThatTheNextRunCompletes) {
    QTemporaryDir disk;
    const QString tree = ManyFiles(QDir(disk.path()).absolutePath() + QStringLiteral("/Tree"), 60, 1000);
    constexpr qint64 files = 60 * 1000;
    // Kill a run once it has written a few transactions. Should a run end before the kill lands (a fast
    // machine), the catalogue is made afresh and a new run is killed earlier.
    std::unique_ptr<TempCatalogue> cat;
    bool killed = false;
    qint64 kept = 0;
    for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
        cat = std::make_unique<TempCatalogue>();
        testsupport::RawDb watch(cat->File());
        QProcess run;
        run.start(clitest::Program, ImportArgs(*cat, tree));
        ASSERT_TRUE(run.waitForStarted());
        const qint64 killAt = attempt == 0 ? 3000 : 1;
        while (run.state() == QProcess::Running &&
               watch.Scalar(QStringLiteral("SELECT count(*) FROM \"FILE\"")).toLongLong() < killAt)
            QThread::usleep(200);
        // Only a child that is still there: a pid of 0 would signal the test's own process group.
        const qint64 pid = run.processId();
        if (run.state() == QProcess::Running && pid > 0)
            ::kill(pid_t(pid), SIGKILL);
        ASSERT_TRUE(run.waitForFinished(60000));
        if (run.exitStatus() == QProcess::CrashExit) {
            killed = true;
            EXPECT_FALSE(run.readAllStandardOutput().contains("added")) << "a killed run reports nothing";
            kept = cat->Count(QStringLiteral("FILE"));
        }
    }
    ASSERT_TRUE(killed) << "every run ended before it was killed";
    EXPECT_EQ(cat->IntegrityCheck(), QStringLiteral("ok"));
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, files);
    EXPECT_EQ(cat->Count(QStringLiteral("TOPIC")), 1);
    EXPECT_EQ(cat->Count(QStringLiteral("CATAGORY")), 1);
    ExpectArchivesAreFilesOfTheTree(*cat, tree);

    const auto rest = RunCli(ImportArgs(*cat, tree));
    EXPECT_EQ(rest.exitCode, 0) << rest.Err();
    EXPECT_EQ(rest.Text(), QStringLiteral("added %1, skipped %2 (already catalogued), failed 0\n")
                               .arg(files - kept)
                               .arg(kept)
                               .toStdString());
    EXPECT_EQ(cat->Count(QStringLiteral("FILE")), files);
    EXPECT_EQ(cat->Count(QStringLiteral("CATAGORY")), 1) << "the category the killed run made is used again";
    ExpectArchivesAreFilesOfTheTree(*cat, tree);
}

TEST(CliSafety, ALockHeldByAnotherProgramIsWaitedForBrieflyThenReported) {
    QTemporaryDir disk;
    const QString tree = ManyFiles(QDir(disk.path()).absolutePath() + QStringLiteral("/Tree"), 2, 10);
    TempCatalogue cat;
    testsupport::RawDb other(cat.File());

    // Held for longer than the wait: the import fails, says why, and writes nothing.
    other.Exec(QStringLiteral("BEGIN IMMEDIATE"));
    QElapsedTimer timer;
    timer.start();
    const auto blocked = RunCli(ImportArgs(cat, tree));
    EXPECT_GE(timer.elapsed(), 4000) << "it waited";
    EXPECT_EQ(blocked.exitCode, 3);
    EXPECT_TRUE(blocked.err.contains("is locked by another program")) << blocked.Err();
    EXPECT_TRUE(blocked.err.contains("0 archives were added before")) << blocked.Err();
    EXPECT_TRUE(blocked.out.isEmpty());
    other.Exec(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(cat.Count(QStringLiteral("FILE")), 0);
    EXPECT_EQ(cat.Count(QStringLiteral("TOPIC")), 0);

    // Held for a moment, as a window's command holds it: the import waits and goes on.
    other.Exec(QStringLiteral("BEGIN IMMEDIATE"));
    QProcess run;
    run.start(clitest::Program, ImportArgs(cat, tree));
    ASSERT_TRUE(run.waitForStarted());
    QThread::msleep(1000);
    other.Exec(QStringLiteral("COMMIT"));
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_EQ(cat.Count(QStringLiteral("FILE")), 20);
}

// Runs the program with its stderr on a terminal of its own; gives what the terminal received.
QByteArray RunOnTerminal(const QStringList& args, QByteArray* out, double* seconds) {
    int master = -1;
    int slave = -1;
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    QByteArray received;
    std::thread reader([master, &received] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break; // EIO once the program's end of the terminal is closed
            received.append(buffer, n);
        }
    });
    QProcess p;
    p.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    QElapsedTimer timer;
    timer.start();
    p.start(clitest::Program, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    *seconds = double(timer.elapsed()) / 1000.0;
    ::close(slave);
    reader.join();
    ::close(master);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    *out = p.readAllStandardOutput();
    return received;
}

TEST(CliProgress, OnATerminalALineOfCountRateAndTimeAtMostTenTimesASecondThenCleared) {
    TempCatalogue cat;
    cat.AddManyArchives(300000, 20);
    QByteArray out;
    double seconds = 0;
    const QByteArray terminal = RunOnTerminal(
        WithCatalogue(cat, QStringLiteral("export"), {QStringLiteral("--format"), "json"}), &out, &seconds);
    EXPECT_EQ(out.count('\n'), 300000) << "the export itself is whole";
    const QList<QByteArray> draws = terminal.split('\r');
    // Each draw: "\r<count> archives, <rate>/s, <m>:<ss>\e[K"; the last "\r\e[K" takes the line away.
    int lines = 0;
    for (const QByteArray& d : draws) {
        if (d.isEmpty())
            continue;
        if (d == "\033[K")
            continue;
        ++lines;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ archives, \\d+/s, \\d+:\\d\\d\\x1b\\[K$"))
                        .match(QString::fromUtf8(d))
                        .hasMatch())
            << d.toStdString();
    }
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, int(seconds * 10) + 2) << "drawn " << lines << " times in " << seconds << " s";
    EXPECT_TRUE(terminal.endsWith("\r\033[K")) << "the line is taken away at the end";
}

TEST(CliProgress, RedirectedNothingButProblemsGoesToStderr) {
    QTemporaryDir disk;
    const QString tree = ManyFiles(QDir(disk.path()).absolutePath() + QStringLiteral("/Tree"), 3, 300);
    TempCatalogue cat;
    for (const QStringList& args : {ImportArgs(cat, tree), WithCatalogue(cat, QStringLiteral("check")),
                                    WithCatalogue(cat, QStringLiteral("export"))}) {
        const auto run = RunCli(args);
        EXPECT_EQ(run.exitCode, 0) << args.join(' ').toStdString() << ": " << run.Err();
        EXPECT_TRUE(run.err.isEmpty()) << args.join(' ').toStdString() << ": " << run.Err();
    }
}

} // namespace
