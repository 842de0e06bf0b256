// coffervale-cli index build|drop|status, run as the real program: a new catalogue has the index and it
// agrees with its tables; dropped, every search prints what it printed with it and nothing of the index
// is left; built again it agrees; a build killed or stopped part-way keeps what it committed, is not
// used, and the next run goes on; the windows' writes go through beside a build; search --inside and
// stats tell the same. Read back with independent SQLite.
#include "platform/Application.h"
#include "store/DB.h"
#include "store/SearchIndex.h"
#include "tools/CliSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using clitest::RunCli;
using clitest::WithCatalogue;
using testsupport::RawDb;
using testsupport::TempCatalogue;

class CliIndex : public ::testing::Test {
protected:
    void SetUp() override {
        const qint64 games = cat.AddTopic(QStringLiteral("Games"));
        const qint64 dos = cat.AddCategory(games, QStringLiteral("Dos"));
        const qint64 puzzle = cat.AddCategory(games, QStringLiteral("Puzzle"));
        const qint64 homeless = cat.AddCategory(999, QStringLiteral("Homeless"));
        const char* const names[] = {"sokoban-1.41.arj", "Sokoban.ZIP", "doom_v1.9.zip", "o'brien.zip",
                                     "crème brûlée.rar", "ÉCOLE.zip",   "i̇stanbul.7z",   "100%.zip"};
        int i = 0;
        for (const char* name : names) {
            const qint64 id = cat.AddArchive(i % 3 == 2 ? puzzle : dos, QString::fromUtf8(name),
                                             QStringLiteral("/mnt/Archive/Disk%1/").arg(i), 100 + i, QDate(1999, 1, 2),
                                             QStringLiteral("description %1").arg(i), 1 + i % 3);
            for (const char* entry : {"maps/level3.map", "README.TXT", "docs/Sokoban levels.txt"})
                cat.Open().Insert(QStringLiteral("INSERT INTO \"CONTENT\" (\"File ID\", \"Entry Path\", \"Size\", "
                                                 "\"Folder\") VALUES (?, ?, 10, 0)"),
                                  {id, QString::fromUtf8(entry)});
            ++i;
        }
        cat.AddArchive(homeless, QStringLiteral("sokoban-lost.zip"));
        cat.FoldSearchIndex();
    }
    clitest::CliRun Index(const QString& action) {
        return RunCli(WithCatalogue(cat, QStringLiteral("index"), {action}));
    }
    // What every search of a table of texts prints, field by field, inside the archives too.
    QStringList Searches() {
        QStringList outputs;
        const QStringList texts = {
            "sokoban",        "SOKOBAN", "okob",   "ok",      "",        "%",     "_",   "o'b", "100%",
            "zip' or '1'='1", "é",       "É",      "crème",   "ÉCOLE",   "école", "i̇st", "İst", "disk1",
            "/mnt/a",         "level3",  "README", "s_koban", "sok%ban", "\"",    "NEAR"};
        for (const QString& text : texts) {
            for (const char* field : {"name", "storage"})
                outputs << RunCli(WithCatalogue(cat, QStringLiteral("search"),
                                                {QStringLiteral("--field"), QLatin1String(field), text}))
                               .Out();
            outputs << RunCli(WithCatalogue(cat, QStringLiteral("search"), {QStringLiteral("--inside"), text})).Out();
        }
        return outputs;
    }
    qint64 SearchObjects() const {
        return cat.Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'SEARCH\\_%' ESCAPE '\\'"))
            .toLongLong();
    }
    TempCatalogue cat;
};

TEST_F(CliIndex, ANewCatalogueHasItAndItAgreesWithTheTables) {
    const auto status = Index(QStringLiteral("status"));
    EXPECT_EQ(status.exitCode, 0) << status.Err();
    EXPECT_TRUE(status.out.contains("index: complete, over 33 records\n")) << status.Text();
    EXPECT_TRUE(status.out.contains("\nsize: ")) << status.Text();
    EXPECT_TRUE(status.out.contains("agrees with the tables: yes\n")) << status.Text();
    const auto stats = RunCli(WithCatalogue(cat, QStringLiteral("stats"), {}));
    EXPECT_TRUE(stats.out.contains("\nsubstring index: yes\n")) << stats.Text();
    const auto again = Index(QStringLiteral("build"));
    EXPECT_EQ(again.exitCode, 0) << again.Err();
    EXPECT_EQ(again.Out(), "the index is there and complete: nothing to do\n");
}

TEST_F(CliIndex, DroppedEverySearchPrintsTheSame_BuiltAgainItAgrees) {
    const QStringList with = Searches();
    ASSERT_TRUE(with[0].contains("sokoban-1.41.arj") && with[0].contains("Sokoban.ZIP")) << with[0].toStdString();
    EXPECT_FALSE(with[0].contains("sokoban-lost.zip")) << "its category's topic is missing";

    const auto drop = Index(QStringLiteral("drop"));
    EXPECT_EQ(drop.exitCode, 0) << drop.Err();
    EXPECT_EQ(drop.Out(), "the index was taken away\n");
    EXPECT_EQ(SearchObjects(), 0) << "no table or trigger of it is left";
    const auto none = Index(QStringLiteral("status"));
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_TRUE(none.out.contains("index: none (coffervale-cli index build makes it)\n")) << none.Text();
    EXPECT_TRUE(RunCli(WithCatalogue(cat, QStringLiteral("stats"), {})).out.contains("\nsubstring index: none"));
    EXPECT_EQ(Searches(), with);
    EXPECT_EQ(Index(QStringLiteral("drop")).Out(), "the catalogue has no index: nothing to do\n");
    EXPECT_EQ(SearchObjects(), 0) << "the searches made nothing";

    const auto build = Index(QStringLiteral("build"));
    EXPECT_EQ(build.exitCode, 0) << build.Err();
    EXPECT_TRUE(build.out.contains("indexed 33 records")) << build.Text();
    EXPECT_TRUE(build.out.endsWith("the index is complete\n")) << build.Text();
    EXPECT_EQ(cat.SearchIndexCheck(), "ok");
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'SEARCH_BUILD'")), 0);
    EXPECT_EQ(Searches(), with);
}

TEST_F(CliIndex, StatusTellsAnIndexThatDisagrees_AndSearchesReadThroughIt) {
    // An index whose trigger was away while a name changed: FTS5's check finds it, and a search through
    // the index no longer finds the new name (which shows that the searches read through it).
    RawDb db(cat.File());
    const QString trigger =
        db.Scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'SEARCH_FILE Update'")).toString();
    ASSERT_FALSE(trigger.isEmpty());
    db.Exec(QStringLiteral("DROP TRIGGER \"SEARCH_FILE Update\""));
    db.Exec(
        QStringLiteral("UPDATE \"FILE\" SET \"Archive Name\" = 'quake.zip' WHERE \"Archive Name\" = 'o''brien.zip'"));
    db.Exec(trigger);
    const auto status = Index(QStringLiteral("status"));
    EXPECT_EQ(status.exitCode, 1);
    EXPECT_TRUE(status.out.contains("agrees with the tables: no (SEARCH_Archive Name: ")) << status.Text();
    EXPECT_FALSE(status.out.contains("SEARCH_Archive Storage")) << status.Text();
    EXPECT_FALSE(RunCli(WithCatalogue(cat, QStringLiteral("search"), {QStringLiteral("quake")})).out.contains("quake"));
    EXPECT_TRUE(RunCli(WithCatalogue(cat, QStringLiteral("search"), {QStringLiteral("qu")})).out.contains("quake"))
        << "a text the index does not answer reads every record";
    // Made again, it agrees and finds it.
    ASSERT_EQ(Index(QStringLiteral("drop")).exitCode, 0);
    ASSERT_EQ(Index(QStringLiteral("build")).exitCode, 0);
    EXPECT_EQ(Index(QStringLiteral("status")).exitCode, 0);
    EXPECT_TRUE(RunCli(WithCatalogue(cat, QStringLiteral("search"), {QStringLiteral("quake")})).out.contains("quake"));
}

TEST_F(CliIndex, AnIndexMissingATableIsNotUsedAndABuildMakesItAfresh) {
    cat.Exec(QStringLiteral("DROP TABLE \"SEARCH_Archive Storage\""));
    const auto status = Index(QStringLiteral("status"));
    EXPECT_EQ(status.exitCode, 1);
    EXPECT_TRUE(status.out.contains("index: some of its tables or triggers are missing")) << status.Text();
    EXPECT_TRUE(RunCli(WithCatalogue(cat, QStringLiteral("stats"), {})).out.contains("\nsubstring index: incomplete"));
    const auto found =
        RunCli(WithCatalogue(cat, QStringLiteral("search"),
                             {QStringLiteral("--field"), QStringLiteral("storage"), QStringLiteral("disk1/")}));
    EXPECT_EQ(found.exitCode, 0) << found.Err();
    EXPECT_TRUE(found.out.contains("Sokoban.ZIP")) << found.Text();
    const auto build = Index(QStringLiteral("build"));
    EXPECT_EQ(build.exitCode, 0) << build.Err();
    EXPECT_TRUE(build.out.startsWith("an index missing some of its tables or triggers was taken away and built afresh"))
        << build.Text();
    EXPECT_EQ(cat.SearchIndexCheck(), "ok");
}

// ---------- a build stopped part-way ----------

using clitest::StopCase;

class CliIndexStopped : public CliIndex, public ::testing::WithParamInterface<StopCase> {};

// Killed, a build keeps the records it indexed in the transactions it committed; stopped with Ctrl+C it
// says so. The part built is not used, the records written meanwhile are kept right where they are
// indexed and indexed when the build reaches them, and the next run goes on and completes it.
TEST_P(CliIndexStopped, KeepsWhatItCommitted_IsNotUsed_AndTheNextRunGoesOn) {
    cat.DropSearchIndex();
    cat.AddManyArchives(300000, 4);
    const qint64 records = cat.Count(QStringLiteral("FILE")) + cat.Count(QStringLiteral("CONTENT"));

    QProcess p;
    p.start(clitest::Program, WithCatalogue(cat, QStringLiteral("index"), {QStringLiteral("build")}));
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    const auto indexedUpTo = [&] {
        return cat
            .Scalar(
                QStringLiteral("SELECT coalesce(\"Indexed Up To\", 0) FROM \"SEARCH_BUILD\" WHERE \"Table\" = 'FILE'"))
            .toLongLong();
    };
    while (p.state() == QProcess::Running && waited.elapsed() < 60000 &&
           cat.Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'SEARCH_BUILD'")).toLongLong() ==
               0)
        QThread::msleep(2);
    while (p.state() == QProcess::Running && waited.elapsed() < 60000 && indexedUpTo() == 0)
        QThread::msleep(2);
    ASSERT_EQ(p.state(), QProcess::Running) << "the build ended before it could be stopped";
    ::kill(pid_t(p.processId()), GetParam().signal);
    ASSERT_TRUE(p.waitForFinished(60000));
    if (GetParam().signal == SIGINT) {
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(p.readAllStandardOutput().contains("stopped: run it again to go on"));
    }
    EXPECT_EQ(cat.IntegrityCheck(), "ok");
    const qint64 upTo = indexedUpTo();
    EXPECT_GT(upTo, 0);
    EXPECT_LT(upTo, 300000) << "stopped before the end";

    const auto status = Index(QStringLiteral("status"));
    EXPECT_EQ(status.exitCode, 1);
    EXPECT_TRUE(status.out.contains(QStringLiteral("index: being built, %1 of %2 records indexed, not used")
                                        .arg(cat.Scalar(QStringLiteral("SELECT count(*) FROM \"FILE\" WHERE \"File "
                                                                       "ID\" <= ?"),
                                                        {upTo})
                                                 .toLongLong())
                                        .arg(records)
                                        .toUtf8()))
        << status.Text();

    // Writes meanwhile, on either side of the mark: changed, added, deleted.
    const qint64 late = upTo + 1000;
    cat.Exec(QStringLiteral("UPDATE \"FILE\" SET \"Archive Name\" = 'early-renamed.zip' WHERE \"File ID\" = 3"));
    cat.Exec(
        QStringLiteral("UPDATE \"FILE\" SET \"Archive Name\" = 'late-renamed.zip' WHERE \"File ID\" = %1").arg(late));
    cat.Exec(QStringLiteral("DELETE FROM \"FILE\" WHERE \"File ID\" IN (4, %1)").arg(late + 1));
    cat.AddArchive(1, QStringLiteral("added-meanwhile.zip"));
    for (const char* name : {"early-renamed", "late-renamed", "added-meanwhile"}) {
        const auto found = RunCli(WithCatalogue(cat, QStringLiteral("search"), {QLatin1String(name)}));
        EXPECT_TRUE(found.out.contains(name)) << name << ": the part built is not used, every record is read";
    }

    const auto rest = Index(QStringLiteral("build"));
    EXPECT_EQ(rest.exitCode, 0) << rest.Err();
    EXPECT_TRUE(rest.out.endsWith("the index is complete\n")) << rest.Text();
    EXPECT_EQ(cat.SearchIndexCheck(), "ok");
    EXPECT_EQ(Index(QStringLiteral("status")).exitCode, 0);
    for (const char* name : {"early-renamed", "late-renamed", "added-meanwhile"}) {
        const auto found = RunCli(WithCatalogue(cat, QStringLiteral("search"), {QLatin1String(name)}));
        EXPECT_TRUE(found.out.contains(name)) << name;
    }
    const auto deleted = RunCli(WithCatalogue(cat, QStringLiteral("search"), {QStringLiteral("brien")}));
    EXPECT_FALSE(deleted.out.contains("o'brien.zip")) << "File ID 4, deleted: " << deleted.Text();
    EXPECT_EQ(cat.Count(QStringLiteral("FILE")), 9 + 300000 + 1 - 2);
}

INSTANTIATE_TEST_SUITE_P(Signals, CliIndexStopped,
                         ::testing::Values(StopCase{"Killed", SIGKILL}, StopCase{"Interrupted", SIGINT}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// Another program adds an archive with ten entries in one transaction and deletes it in the next, again
// and again, while status runs: the records it tells are those of one state of the catalogue, with the
// archive and its entries or without them.
TEST_F(CliIndex, StatusWhileAnotherProgramWritesTellsTheRecordsOfOneState) {
    const qint64 records = cat.Count(QStringLiteral("FILE")) + cat.Count(QStringLiteral("CONTENT"));
    const qint64 dos = cat.Scalar(QStringLiteral("SELECT min(\"Catagory ID\") FROM \"CATAGORY\"")).toLongLong();
    testsupport::BackgroundWriter writer(cat.File(), [&](RawDb& db, int n) {
        db.Exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (n % 2 == 0) {
            db.Exec(QStringLiteral("INSERT INTO \"FILE\" (\"File ID\", \"Catagory ID\", \"Archive Name\") "
                                   "VALUES (1000000, %1, 'coming.zip')")
                        .arg(dos));
            db.Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
                                   "INSERT INTO \"CONTENT\" (\"File ID\", \"Entry Path\", \"Size\", \"Folder\") "
                                   "SELECT 1000000, 'entry' || i, 1, 0 FROM n"));
        } else {
            db.Exec(QStringLiteral("DELETE FROM \"FILE\" WHERE \"File ID\" = 1000000")); // its entries go with it
        }
        db.Exec(QStringLiteral("COMMIT"));
    });
    const QRegularExpression over(QStringLiteral("index: complete, over (\\d+) records\n"));
    constexpr int Runs = 25;
    int mixed = 0;
    for (int run = 0; run < Runs; ++run) {
        const int before = writer.Writes();
        const auto status = Index(QStringLiteral("status"));
        const QRegularExpressionMatch m = over.match(QString::fromUtf8(status.out));
        ASSERT_TRUE(m.hasMatch()) << status.Text();
        const qint64 told = m.captured(1).toLongLong();
        EXPECT_TRUE(told == records || told == records + 11) << "run " << run << ": " << status.Text();
        EXPECT_TRUE(status.out.contains("agrees with the tables: yes\n")) << status.Text();
        mixed += writer.Writes() > before ? 1 : 0;
    }
    EXPECT_EQ(writer.Finish(), std::string());
    EXPECT_GT(mixed, Runs / 2) << "the other program wrote while most of the runs of status ran";
}

// ---------- beside the windows ----------

// While a build runs, what the windows write goes through: the build holds the write lock only for its
// short transactions and leaves it free every second and a half. The records written are found under their new
// names once it is complete.
TEST_F(CliIndex, BesideABuildTheWindowsWritesGoThrough) {
    cat.DropSearchIndex();
    const std::vector<qint64> categories = cat.AddManyArchives(500000, 4);
    TTable file;
    file.SetDatabaseName(TempCatalogue::DatabaseName());
    file.SetTableName(QStringLiteral("FILE"));
    file.SetIndexFieldNames(QStringLiteral("File ID"));
    ASSERT_TRUE(Application->DispatchCompleted([&] { file.Open(); }));
    QProcess p;
    p.start(clitest::Program, WithCatalogue(cat, QStringLiteral("index"), {QStringLiteral("build")}));
    ASSERT_TRUE(p.waitForStarted());
    int written = 0;
    while (p.state() == QProcess::Running && written < 40) {
        // Each write is a command of its own, committed at its end, as the windows commit theirs: one near
        // the start of the table (indexed early), one near its end (indexed late), one new.
        const qint64 early = 100 + written;
        const qint64 late = 499000 + written;
        const bool done = Application->DispatchCompleted([&] {
            for (const qint64 key : {early, late}) {
                file.FindKey(key);
                file.Edit();
                file.FieldByName(QStringLiteral("Archive Name")).SetAsString(QStringLiteral("beside-%1.zip").arg(key));
                file.Post();
            }
            file.Append();
            file.FieldByName(QStringLiteral("Catagory ID")).SetAsString(QString::number(categories[0]));
            file.FieldByName(QStringLiteral("Archive Name"))
                .SetAsString(QStringLiteral("new-beside-%1.zip").arg(written));
            file.Post();
        });
        ASSERT_TRUE(done) << "a write beside the build failed";
        // A writer that waits at most three seconds: the build leaves the lock free every second and a half.
        testsupport::RawDb quick(cat.File());
        sqlite3_busy_timeout(quick.Handle(), 3000);
        quick.Exec(QStringLiteral("UPDATE \"FILE\" SET \"Archive Storage\" = '/quick/%1/' WHERE \"File ID\" = %2")
                       .arg(written)
                       .arg(200000 + written));
        ++written;
        QThread::msleep(20);
        QCoreApplication::processEvents();
    }
    if (p.state() != QProcess::NotRunning) {
        ASSERT_TRUE(p.waitForFinished(120000));
    }
    Application->Dispatch([&] { file.Close(); });
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_GE(written, 2) << "the build ran alongside the writes";
    // The quick writer is another program: what it changed after the build's last commit waits for the
    // next write of Coffervale's own (the windows' writes were folded in as they committed).
    EXPECT_LE(cat.Scalar(QStringLiteral("SELECT count(*) FROM \"SEARCH_FILE Changes\"")).toLongLong(), 1);
    cat.FoldSearchIndex();
    EXPECT_EQ(cat.SearchIndexCheck(), "ok");
    for (const QString& text :
         {QStringLiteral("beside-100.zip"), QStringLiteral("beside-%1.zip").arg(499000 + written - 1),
          QStringLiteral("new-beside-0.zip"), QStringLiteral("/quick/0/")}) {
        const bool storage = text.startsWith(QLatin1Char('/'));
        const auto found = RunCli(WithCatalogue(
            cat, QStringLiteral("search"),
            {QStringLiteral("--field"), storage ? QStringLiteral("storage") : QStringLiteral("name"), text}));
        EXPECT_EQ(found.out.count('\n'), 2) << text.toStdString() << ": " << found.Text();
    }
}

// ---------- an import's transactions ----------

// An import of a few batches of files (a thousand each): whether its last batch holds files or none, it
// leaves no change unfolded, the index agrees, and the last file is found through it.
class CliIndexImport : public CliIndex, public ::testing::WithParamInterface<int> {};

TEST_P(CliIndexImport, LeavesNoChangeUnfoldedAndTheIndexAgrees) {
    const int files = GetParam();
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    for (int i = 0; i < files; ++i) {
        QFile f(tree.filePath(QStringLiteral("pack-%1.zip").arg(i, 5, 10, QLatin1Char('0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const clitest::CliRun run =
        RunCli(WithCatalogue(cat, QStringLiteral("import"),
                             {QStringLiteral("--create"), QStringLiteral("--topic"), QStringLiteral("Packs"),
                              QStringLiteral("--catagory"), QStringLiteral("All"), tree.path()}));
    ASSERT_EQ(run.exitCode, 0) << run.Err();
    EXPECT_EQ(
        cat.Scalar(QStringLiteral("SELECT count(*) FROM \"FILE\" WHERE \"Archive Name\" LIKE 'pack-%'")).toLongLong(),
        files);
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT count(*) FROM \"SEARCH_FILE Changes\"")).toLongLong(), 0);
    EXPECT_EQ(cat.SearchIndexCheck(), "ok");
    const QString last = QStringLiteral("pack-%1.zip").arg(files - 1, 5, 10, QLatin1Char('0'));
    const QString candidates =
        QStringLiteral("SELECT \"File ID\" FROM \"FILE\" WHERE \"File ID\" IN (SELECT rowid FROM "
                       "\"SEARCH_Archive Name\" WHERE \"SEARCH_Archive Name\" MATCH ?) AND "
                       "\"Archive Name\" = ?");
    EXPECT_EQ(cat.Rows(candidates, {QString::fromUtf8(searchindex::IndexQueryFor(last.toUtf8())), last}).size(), 1u)
        << "in the index itself";
    EXPECT_TRUE(RunCli(WithCatalogue(cat, QStringLiteral("search"), {last})).Out().contains(last));
}

INSTANTIATE_TEST_SUITE_P(Files, CliIndexImport, ::testing::Values(999, 1000, 1001, 2500),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Files";
                         });

} // namespace
