// Several coffervale-cli runs at once with other programs on one catalogue, as real programs: imports of
// one tree catalogue each file once, make the topic and category once, and every run tells the truth;
// stats read while another program writes give numbers of one state of the catalogue, and check names
// the category of every archive it lists.
#include "support/FileTree.h"
#include "tools/CliSupport.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using testsupport::TempCatalogue;

namespace {

// Four processes import the same folder tree with the same arguments, so they compete both for the
// new topic and category and for the files. The counts each run prints are checked first, then the
// rows in the catalogue, and at last a fifth import shows that nothing is left to add.
TEST(CliConcurrentImport, ImportsOfOneTreeAtOnceCatalogueEachFileAndEachNameOnce) {
    QTemporaryDir disk;
    ASSERT_TRUE(disk.isValid());
    const QString tree = QDir(disk.path()).absolutePath() + QStringLiteral("/Tree");
    constexpr int Folders = 12;
    constexpr int PerFolder = 250;
    // 12 folders of 250 files make 3000 files.
    constexpr qint64 Files = Folders * PerFolder;
    testsupport::WriteEmptyTree(tree, Folders, PerFolder);
    TempCatalogue cat;
    const QStringList args = clitest::WithCatalogue(cat, QStringLiteral("import"),
                                                    {QStringLiteral("--create"), QStringLiteral("--topic"),
                                                     QStringLiteral("Games"), QStringLiteral("--catagory"),
                                                     QStringLiteral("Dos"), QStringLiteral("--recursive"), tree});

    constexpr int Runs = 4;
    // A QProcess can be neither copied nor moved, so the vector holds pointers to them.
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < Runs; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        // start returns without waiting for the program to end, so all four are launched before
        // the loop below waits for the first.
        runs.back()->start(clitest::Program, args);
    }
    qint64 added = 0;
    for (auto& run : runs) {
        ASSERT_TRUE(run->waitForFinished(120000));
        const QString out = QString::fromUtf8(run->readAllStandardOutput());
        const QString err = QString::fromUtf8(run->readAllStandardError());
        EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run->exitCode(), 0) << err.toStdString();
        // With the multiline option the summary may stand on any line of the output. "failed 0" is
        // part of the pattern, so a run that failed on a file does not match.
        const auto m = QRegularExpression(QStringLiteral("^added (\\d+), skipped (\\d+) \\(already catalogued\\), "
                                                         "failed 0\\n$"),
                                          QRegularExpression::MultilineOption)
                           .match(out);
        ASSERT_TRUE(m.hasMatch()) << out.toStdString();
        added += m.captured(1).toLongLong();
        // A run that added 1200 files must have skipped 1800. The sum over the runs is checked
        // after the loop: a file claimed by two of them would make it 3001.
        EXPECT_EQ(m.captured(1).toLongLong() + m.captured(2).toLongLong(), Files)
            << "every file was added or found catalogued: " << out.toStdString();
    }
    EXPECT_EQ(added, Files) << "the runs together claim each file once";
    EXPECT_EQ(cat.Count(QStringLiteral("TOPIC")), 1);
    EXPECT_EQ(cat.Count(QStringLiteral("CATAGORY")), 1);
    EXPECT_EQ(cat.Count(QStringLiteral("FILE")), Files);
    // Counts distinct pairs of folder and name. The bar between them keeps two different pairs
    // from running together into one text, and a row with either part NULL would not be counted,
    // which would leave the number short.
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT count(DISTINCT \"Archive Storage\" || '|' || \"Archive Name\") "
                                        "FROM \"FILE\""))
                  .toLongLong(),
              Files)
        << "no file twice";
    EXPECT_EQ(cat.IntegrityCheck(), QStringLiteral("ok"));

    // A later import still finds one topic and one category of those names.
    const auto later = clitest::RunCli(args);
    EXPECT_EQ(later.exitCode, 0) << later.Err();
    EXPECT_EQ(later.Text(),
              QStringLiteral("added 0, skipped %1 (already catalogued), failed 0\n").arg(Files).toStdString());
}

// The number after "LABEL: " at the start of a line of stats' output; -1 when there is none.
qint64 StatsNumber(const QString& out, const QString& label) {
    // The label is escaped, so it is matched as plain text, and leading spaces are allowed: "
    // level 1: 30000" gives 30000 for "level 1". A missing line adds -1 to a sum of levels, so it
    // cannot pass unnoticed as a zero.
    const auto m = QRegularExpression(QStringLiteral("^ *%1: (\\d+)").arg(QRegularExpression::escape(label)),
                                      QRegularExpression::MultilineOption)
                       .match(out);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

TEST(CliConcurrentStats, StatsWhileAnotherProgramAddsArchivesCountOneStateOfTheCatalogue) {
    TempCatalogue cat;
    const qint64 arcade = cat.AddCategory(cat.AddTopic(QStringLiteral("Games")), QStringLiteral("Arcade"));
    constexpr qint64 Size = 1000; // every archive's size: the total is the archives times this
    // The recursive query counts from 1 to %1 and adds one archive for each number. The other
    // places are the category, the size and the importance, filled in that order by the calls of
    // arg.
    const QString add = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                       "INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", \"Archive Storage\", "
                                       "\"Size\", \"Date\", \"Importance\") "
                                       "SELECT %2, 'a' || i || '.zip', '/a/', %3, '1997-01-01', %4 FROM n");
    // These are all at level 1 and the writer adds only at level 2, so the level 1 count must stay
    // 30000 in every run.
    cat.Exec(add.arg(30000).arg(arcade).arg(Size).arg(1));

    // Another program adds archives at level 2, a transaction at a time, while stats run.
    testsupport::BackgroundWriter writer(cat.File(), [&](testsupport::RawDb& db, int) {
        // The transaction makes a batch of 50 appear whole or not at all, and IMMEDIATE takes the
        // write lock at its start.
        db.Exec(QStringLiteral("BEGIN IMMEDIATE"));
        db.Exec(add.arg(50).arg(arcade).arg(Size).arg(2));
        db.Exec(QStringLiteral("COMMIT"));
    });
    constexpr int Runs = 25;
    int mixed = 0;
    for (int run = 0; run < Runs; ++run) {
        // Read before the run starts, so a higher number afterwards means that a write was
        // completed in the meantime.
        const int before = writer.Writes();
        const auto stats = clitest::RunCli(clitest::WithCatalogue(cat, QStringLiteral("stats")));
        ASSERT_EQ(stats.exitCode, 0) << stats.Err();
        const QString out = stats.Out();
        const qint64 archives = StatsNumber(out, QStringLiteral("archives"));
        const qint64 levels = StatsNumber(out, QStringLiteral("level 1")) +
                              StatsNumber(out, QStringLiteral("level 2")) + StatsNumber(out, QStringLiteral("level 3"));
        // If the archives were counted before a batch and the levels after it, the levels would
        // come to 50 more.
        EXPECT_EQ(levels, archives) << "the archives at each level are those counted: " << out.toStdString();
        EXPECT_EQ(StatsNumber(out, QStringLiteral("total size")), archives * Size)
            << "the total size is that of the archives counted: " << out.toStdString();
        EXPECT_EQ(StatsNumber(out, QStringLiteral("level 1")), 30000) << out.toStdString();
        mixed += writer.Writes() > before ? 1 : 0;
    }
    EXPECT_EQ(writer.Finish(), std::string());
    // 25 / 2 is 12, so at least 13 runs must have had a write beside them. Without this the test
    // could pass with no competing writer at all.
    EXPECT_GT(mixed, Runs / 2) << "the other program wrote while most of the stats ran";
}

// Another program adds a category with archives in it, a transaction at a time, while check runs: every
// archive check lists is named with its topic and category, those of the catalogue it checked.
TEST(CliConcurrentCheck, CheckWhileAnotherProgramAddsCategoriesNamesEachArchivesCategory) {
    TempCatalogue cat;
    const qint64 games = cat.AddTopic(QStringLiteral("Games"));
    const qint64 arcade = cat.AddCategory(games, QStringLiteral("Arcade"));
    // The storage is a folder that is not there, so check has something to report for these
    // archives, and it has to end with 1.
    const QString add = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                       "INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", \"Archive Storage\", "
                                       "\"Importance\") SELECT %2, 'a' || i || '.zip', '/nowhere/', 3 FROM n");
    cat.Exec(add.arg(2000).arg(arcade));
    testsupport::BackgroundWriter writer(cat.File(), [&](testsupport::RawDb& db, int n) {
        db.Exec(QStringLiteral("BEGIN IMMEDIATE"));
        db.Exec(QStringLiteral("INSERT INTO \"CATAGORY\" (\"Topic ID\", \"Catagory Name\") VALUES (%1, 'New %2')")
                    .arg(games)
                    .arg(n));
        // The function's name goes into the SQL as text, so SQLite evaluates it on the writer's
        // own connection, where the last row inserted is the new category.
        db.Exec(add.arg(5).arg(QStringLiteral("last_insert_rowid()")));
        db.Exec(QStringLiteral("COMMIT"));
    });
    constexpr int Runs = 25;
    int mixed = 0;
    for (int run = 0; run < Runs; ++run) {
        const int before = writer.Writes();
        const auto check = clitest::RunCli(clitest::WithCatalogue(cat, QStringLiteral("check"), {"--format", "csv"}));
        ASSERT_EQ(check.exitCode, 1) << check.Err();
        const std::vector<QStringList> rows = clitest::ParseCsv(check.out);
        // The heading and the 2000 archives added at the start make at least 2001 rows; the
        // writer's archives come on top.
        ASSERT_GT(rows.size(), 2000u);
        for (size_t i = 1; i < rows.size(); ++i) {
            // Stops the test before a short row is indexed below. Row 0 is the heading and is left
            // out.
            ASSERT_EQ(rows[i].size(), 4) << i;
            EXPECT_EQ(rows[i][1], QStringLiteral("Games")) << "run " << run << ", archive " << rows[i][0].toStdString();
            // An archive read from a later state than the categories would have no name here,
            // since the writer commits a category together with its archives.
            EXPECT_FALSE(rows[i][2].isEmpty()) << "run " << run << ", archive " << rows[i][0].toStdString();
        }
        mixed += writer.Writes() > before ? 1 : 0;
    }
    EXPECT_EQ(writer.Finish(), std::string());
    EXPECT_GT(mixed, Runs / 2) << "the other program wrote while most of the checks ran";
}

} // namespace
