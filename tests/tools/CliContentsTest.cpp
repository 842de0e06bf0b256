// coffervale-cli contents, contents --show and search --inside, run as the program itself on
// catalogues of real archives, read back with independent SQLite.
#include "CliSupport.h"
#include "platform/Application.h"
#include "store/DB.h"
#include "support/Archives.h"
#include "support/ScriptedServices.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

using clitest::RunCli;
using clitest::WithCatalogue;
using testsupport::ArchiveTree;
using testsupport::Row;
using testsupport::TempCatalogue;

namespace {

// Gives the tests a temporary catalogue with two categories and three real files on disk: a zip, a
// compressed tar and a plain text file that is no archive. Tests run the program on it as a
// separate process and then read the tables directly. Listing all three gives 9 entries, 6 from
// the zip and 3 from the tar, and many numbers below start from that.
class CliContents : public ::testing::Test {
protected:
    // The order matters: the file with the quote in its name must exist before zip packs it, and
    // the files must be on disk before a run of contents looks for them, as the catalogue holds
    // only their names and folder.
    void SetUp() override {
        games = cat.AddCategory(cat.AddTopic("Games"), "Dos");
        disk = cat.AddCategory(cat.AddTopic("Tools"), "Disk");
        tree.Write("it's here.txt", "quoted");
        tree.Run("zip", {"-q", "-r", tree.Out("doom.zip"), "setup.exe", "docs", "maps", "it's here.txt"});
        tree.Run("bsdtar", {"-czf", tree.Out("quake.tar.gz"), "setup.exe", "maps"});
        testsupport::WriteTreeFile(QFile::encodeName(tree.Out("notes.txt")), "plain text");
        storage = tree.OutDir() + '/';
        zip = cat.AddArchive(games, "doom.zip", storage, 1, QDate(1996, 5, 4), {}, 1);
        tgz = cat.AddArchive(games, "quake.tar.gz", storage, 1, QDate(1996, 5, 4), {}, 2);
        txt = cat.AddArchive(disk, "notes.txt", storage);
    }
    // Each call starts a new process, so nothing passes from one call to the next except what is
    // in the catalogue and on disk.
    clitest::CliRun Contents(const QStringList& args = {}) {
        return RunCli(WithCatalogue(cat, QStringLiteral("contents"), args));
    }
    // Checks the rule between the two tables in both directions: the number a LISTING row gives is
    // the number of its CONTENT rows, and no CONTENT row lacks a LISTING row. A file that is not
    // an archive keeps the rule with 0 entries and no rows.
    void ExpectWholeListings() {
        EXPECT_EQ(cat.Scalar("SELECT count(*) FROM \"LISTING\" l WHERE \"Entries\" <> (SELECT count(*) FROM "
                             "\"CONTENT\" c WHERE c.\"File ID\" = l.\"File ID\")")
                      .toLongLong(),
                  0);
        EXPECT_EQ(cat.Scalar("SELECT count(*) FROM \"CONTENT\" c WHERE NOT EXISTS (SELECT 1 FROM \"LISTING\" l "
                             "WHERE l.\"File ID\" = c.\"File ID\")")
                      .toLongLong(),
                  0);
    }

    TempCatalogue cat;
    ArchiveTree tree;
    // The first two are category IDs; the others are the File IDs of the three records.
    qint64 games = 0, disk = 0, zip = 0, tgz = 0, txt = 0;
    QString storage;
};

TEST_F(CliContents, ListsTheArchives_ThenNothingNew_ThenTheChangedOneAgain) {
    // A record without a file behind it. It alone makes the first run end with 1 and is counted
    // under "no file", not among the 3 listed.
    const qint64 gone = cat.AddArchive(games, "gone.zip", storage);
    const auto first = Contents();
    EXPECT_EQ(first.exitCode, 1) << first.Err();
    EXPECT_EQ(first.Text(), "listed 3 archives (9 entries): 2 listed, 1 not an archive, 0 encrypted, 0 damaged, 0 too "
                            "large\nup to date 0, no file 1, unreadable 0\n");
    EXPECT_TRUE(first.err.contains(QStringLiteral("gone.zip (File ID %1): does not exist").arg(gone).toUtf8()))
        << first.Err();
    EXPECT_EQ(cat.Count("CONTENT"), 9);
    ExpectWholeListings();

    // With this record gone the next run has no error left and must end with 0. The text file
    // counts as up to date too: its outcome, "not an archive", is remembered like a listing.
    cat.Exec(QStringLiteral("DELETE FROM \"FILE\" WHERE \"File ID\" = %1").arg(gone));
    const auto second = Contents();
    EXPECT_EQ(second.exitCode, 0) << second.Err();
    EXPECT_EQ(second.Text(), "listed 0 archives (0 entries): 0 listed, 0 not an archive, 0 encrypted, 0 damaged, 0 "
                             "too large\nup to date 3, no file 0, unreadable 0\n");

    tree.Write("extra.txt", "more");
    // The archive is made anew under the same name, so the record and its File ID stay while the
    // file changes. The extra file takes it from 3 entries to 4.
    QFile::remove(tree.Out("quake.tar.gz"));
    tree.Run("bsdtar", {"-czf", tree.Out("quake.tar.gz"), "setup.exe", "maps", "extra.txt"});
    const auto third = Contents();
    EXPECT_EQ(third.exitCode, 0) << third.Err();
    EXPECT_TRUE(third.out.startsWith("listed 1 archives (4 entries): 1 listed,")) << third.Text();
    EXPECT_EQ(cat.Scalar("SELECT count(*) FROM \"CONTENT\" WHERE \"File ID\" = ?", {tgz}).toLongLong(), 4);

    // Lists all three although none has changed: 6 entries from the zip, 4 from the repacked tar
    // and none from the text file make 10.
    const auto again = Contents({"--again"});
    EXPECT_TRUE(again.out.startsWith("listed 3 archives (10 entries):")) << again.Text();
    ExpectWholeListings();
}

TEST_F(CliContents, TopicAndCategorySelectTheArchives) {
    // The category is stored as "Disk", so this also shows that the letters' case does not matter.
    const auto disks = Contents({"--catagory", "disk"});
    EXPECT_EQ(disks.exitCode, 0) << disks.Err();
    EXPECT_TRUE(disks.out.startsWith("listed 1 archives (0 entries): 0 listed, 1 not an archive")) << disks.Text();
    const auto gamesRun = Contents({"--topic", "Games"});
    EXPECT_TRUE(gamesRun.out.startsWith("listed 2 archives")) << gamesRun.Text();
    const auto nope = Contents({"--topic", "Nope"});
    // A topic that does not exist is wrong usage, not an empty selection.
    EXPECT_EQ(nope.exitCode, 2);
    EXPECT_TRUE(nope.err.contains("there is no topic \"Nope\"")) << nope.Err();
}

// ---------- search --inside ----------

struct InsideCase {
    // The name ends up in the test's name. The text is what the user types, in which % and _ act
    // as LIKE wildcards.
    const char* name;
    const char* text;
};
void PrintTo(const InsideCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes its parameter through WithParamInterface because CliContents already derives from Test;
// TestWithParam would bring in a second Test base.
class CliSearchInside : public CliContents, public ::testing::WithParamInterface<InsideCase> {
protected:
    // The same search in plain SQL: the entries whose path is LIKE '%' TEXT '%', with their archives.
    std::vector<Row> Expected(const QString& text) {
        // The text is bound to the placeholder, so the quote in "it's" needs no escaping.
        // Wildcards in it still work, and an empty text becomes "%%", which matches all paths.
        auto rows = cat.Rows(
            "SELECT c.\"Entry Path\", c.\"Size\", f.\"Archive Name\", f.\"Archive Storage\", t.\"Topic Name\", "
            "k.\"Catagory Name\" FROM \"CONTENT\" c JOIN \"FILE\" f ON f.\"File ID\" = c.\"File ID\" JOIN "
            "\"CATAGORY\" k ON k.\"Catagory ID\" = f.\"Catagory ID\" JOIN \"TOPIC\" t ON t.\"Topic ID\" = "
            "k.\"Topic ID\" WHERE c.\"Entry Path\" LIKE ?",
            {QStringLiteral("%") + text + QStringLiteral("%")});
        // The path alone does not fix the order, because setup.exe is in both archives; adding the
        // archive's name does.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return a[0].toString() + a[2].toString() < b[0].toString() + b[2].toString();
        });
        return rows;
    }
    // Has to order by the same key as Expected, since the two lists are compared row by row.
    static void Sort(std::vector<Row>& rows) {
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            return a[0].toString() + a[2].toString() < b[0].toString() + b[2].toString();
        });
    }
};

TEST_P(CliSearchInside, FindsWhatTheSameLikeJoinFindsInEveryFormat) {
    // The search reads only stored listings, so the archives must be listed first.
    ASSERT_EQ(Contents().exitCode, 0);
    const QString text = QString::fromUtf8(GetParam().text);
    const std::vector<Row> expected = Expected(text);
    ASSERT_FALSE(expected.empty()) << "the case finds something";
    // These stand in the order of the columns Expected selects, so that a row built from them can
    // be compared by position.
    const char* const keys[] = {"Entry Path", "Size", "Archive Name", "Archive Storage", "Topic Name", "Catagory Name"};
    for (const char* format : {"text", "csv", "json"}) {
        SCOPED_TRACE(format);
        const auto run = RunCli(WithCatalogue(cat, "search", {"--inside", "--format", format, text}));
        ASSERT_EQ(run.exitCode, 0) << run.Err();
        std::vector<Row> found;
        if (QByteArray(format) == "json") {
            // The JSON output is one object on each line, not one array, so the lines are parsed
            // separately. The last line end leaves an empty piece, which is skipped.
            for (const QByteArray& line : run.out.split('\n')) {
                if (line.isEmpty())
                    continue;
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                Row row;
                for (const char* key : keys) {
                    // A JSON null becomes an empty QVariant, to equal the NULL size of a folder.
                    // Numbers are turned into qint64, the type in which the expected rows hold a
                    // size.
                    const QJsonValue v = o.value(QLatin1String(key));
                    row.push_back(v.isNull()     ? QVariant()
                                  : v.isDouble() ? QVariant(qint64(v.toInteger()))
                                                 : v.toVariant());
                }
                found.push_back(row);
            }
        } else {
            const auto lines = QByteArray(format) == "csv" ? clitest::ParseCsv(run.out) : clitest::ParseText(run.out);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0], (QStringList{"Entry Path", "Size", "Archive Name", "Archive Storage", "Topic Name",
                                             "Catagory Name"}));
            for (size_t i = 1; i < lines.size(); ++i) {
                Row row;
                for (int c = 0; c < 6; ++c) {
                    const QString v = lines[i].value(c);
                    // Text and CSV carry no types, so column 1, the size, is converted here:
                    // "1000" becomes a number, and an empty field, as for the folder "maps/",
                    // becomes an empty QVariant.
                    row.push_back(c == 1 ? (v.isEmpty() ? QVariant() : QVariant(v.toLongLong())) : QVariant(v));
                }
                found.push_back(row);
            }
        }
        Sort(found);
        EXPECT_EQ(found, expected);
    }
}

// "docs%1st" finds docs/readme.1st through the % and "setup_exe" finds setup.exe through the _.
// "SETUP" finds the same entries, because LIKE in SQLite ignores the case of ASCII letters. The
// empty text finds all 9 entries.
INSTANTIATE_TEST_SUITE_P(Texts, CliSearchInside,
                         ::testing::Values(InsideCase{"AName", "level3"}, InsideCase{"AnyRun", "docs%1st"},
                                           InsideCase{"AnyOne", "setup_exe"}, InsideCase{"AQuote", "it's"},
                                           InsideCase{"LettersInEitherCase", "SETUP"}, InsideCase{"EveryEntry", ""}),
                         [](const ::testing::TestParamInfo<InsideCase>& info) { return std::string(info.param.name); });

// --inside searches entry paths, so naming a field of the archive beside it is refused as wrong
// usage.
TEST_F(CliContents, SearchInsideTakesNoField) {
    const auto run = RunCli(WithCatalogue(cat, "search", {"--inside", "--field", "name", "x"}));
    EXPECT_EQ(run.exitCode, 2);
}

// ---------- --show ----------

TEST_F(CliContents, ShowPrintsOneArchivesEntriesInTheArchivesOrder) {
    ASSERT_EQ(Contents().exitCode, 0);
    const auto run = Contents({"--show", QString::number(tgz)});
    ASSERT_EQ(run.exitCode, 0) << run.Err();
    // A folder has no size, which leaves two tabs in a row, and has 1 in the last column.
    EXPECT_EQ(run.Text(), "Entry Path\tSize\tDate\tFolder\n"
                          "setup.exe\t1000\t1996-05-04\t0\n"
                          "maps/\t\t1996-05-04\t1\n"
                          "maps/level3.map\t200\t1996-05-04\t0\n");
    // A file that is not an archive but has been looked at is no error: the heading is still
    // written, here with CSV's own line end, and the reason goes to standard error, where it does
    // not disturb the data.
    const auto csv = Contents({"--show", QString::number(txt), "--format", "csv"});
    EXPECT_EQ(csv.exitCode, 0);
    EXPECT_EQ(csv.Text(), "Entry Path,Size,Date,Folder\r\n");
    EXPECT_TRUE(csv.err.contains("not an archive")) << csv.Err();
}

TEST_F(CliContents, ShowOfAnArchiveNeverListedOrNotThereSaysSo) {
    // Lists only the category of the text file, so the zip is in the catalogue but has no listing.
    ASSERT_EQ(Contents({"--catagory", "Disk"}).exitCode, 0);
    const auto never = Contents({"--show", QString::number(zip)});
    EXPECT_EQ(never.exitCode, 1);
    EXPECT_TRUE(never.err.contains("has not been listed yet: coffervale-cli contents lists it")) << never.Err();
    EXPECT_TRUE(never.out.isEmpty());
    // An ID that is not in the catalogue and one that is not a number both end with 2, while a
    // known archive without a listing ends with 1.
    EXPECT_EQ(Contents({"--show", "999999"}).exitCode, 2);
    EXPECT_EQ(Contents({"--show", "x"}).exitCode, 2);
}

// Another program lists the archive again while --show reads it: what is shown is one listing, its
// outcome with its own entries.
TEST_F(CliContents, ShowWhileAnotherProgramListsTheArchiveAgainShowsOneListing) {
    ASSERT_EQ(Contents().exitCode, 0);
    const QByteArray whole = "Entry Path\tSize\tDate\tFolder\n"
                             "setup.exe\t1000\t1996-05-04\t0\n"
                             "maps/\t\t1996-05-04\t1\n"
                             "maps/level3.map\t200\t1996-05-04\t0\n";
    const QString id = QString::number(tgz);
    // Keeps a copy of the entries, from which the writer can put them back after deleting them.
    cat.Exec(QStringLiteral("CREATE TABLE kept AS SELECT * FROM \"CONTENT\" WHERE \"File ID\" = %1").arg(id));
    // Listed again, damaged and whole by turns.
    testsupport::BackgroundWriter writer(cat.File(), [&](testsupport::RawDb& db, int n) {
        // Even turns mark the listing damaged and delete its entries, odd turns restore both. The
        // outcome and the entries change in one transaction, so a reader that sees them disagree
        // has read two states.
        db.Exec(n % 2 == 0 ? QStringLiteral("BEGIN IMMEDIATE; UPDATE \"LISTING\" SET \"Outcome\" = 'damaged', "
                                            "\"Message\" = 'cut short', \"Entries\" = 0 WHERE \"File ID\" = %1; "
                                            "DELETE FROM \"CONTENT\" WHERE \"File ID\" = %1; COMMIT")
                                 .arg(id)
                           : QStringLiteral("BEGIN IMMEDIATE; UPDATE \"LISTING\" SET \"Outcome\" = 'listed', "
                                            "\"Message\" = NULL, \"Entries\" = 3 WHERE \"File ID\" = %1; "
                                            "INSERT INTO \"CONTENT\" SELECT * FROM kept; COMMIT")
                                 .arg(id));
    });
    constexpr int Runs = 40;
    int mixed = 0;
    int seenDamaged = 0;
    for (int run = 0; run < Runs; ++run) {
        const int before = writer.Writes();
        const auto show = Contents({"--show", QString::number(tgz)});
        ASSERT_EQ(show.exitCode, 0) << show.Err();
        // The outcome reported on standard error decides which entries are right: none for a
        // damaged listing, all three otherwise.
        const bool damaged = show.err.contains("damaged: cut short");
        seenDamaged += damaged ? 1 : 0;
        EXPECT_EQ(show.out, damaged ? QByteArray("Entry Path\tSize\tDate\tFolder\n") : whole)
            << "outcome: " << show.Err() << "\nentries:\n"
            << show.Text();
        mixed += writer.Writes() > before ? 1 : 0;
    }
    EXPECT_EQ(writer.Finish(), std::string());
    // At least 21 of the 40 runs must have had a write beside them.
    EXPECT_GT(mixed, Runs / 2) << "the other program wrote while most of the runs read";
    // Both kinds must turn up; if all runs saw the same listing, the comparison above would have
    // tested only one of its branches.
    EXPECT_GT(seenDamaged, 0) << "some runs read the listing of each kind";
    EXPECT_LT(seenDamaged, Runs);
}

// ---------- an older catalogue ----------

TEST_F(CliContents, ACatalogueWithoutTheTablesSaysHowToList_AndContentsAddsThem) {
    // The trigger acts on deletions from FILE and would outlive the two tables, so it is dropped
    // by itself. What is left is a catalogue that has never had contents.
    cat.Exec("DROP TRIGGER \"FILE_Contents\"; DROP TABLE \"CONTENT\"; DROP TABLE \"LISTING\"");
    const auto search = RunCli(WithCatalogue(cat, "search", {"--inside", "level"}));
    // Searching and showing only read: they end with 3 and do not make the missing tables. The run
    // of contents below does.
    EXPECT_EQ(search.exitCode, 3);
    EXPECT_TRUE(search.err.contains("holds no archive contents yet: list them with coffervale-cli contents"))
        << search.Err();
    const auto show = Contents({"--show", QString::number(zip)});
    EXPECT_EQ(show.exitCode, 3);
    const auto stats = RunCli(WithCatalogue(cat, "stats"));
    EXPECT_TRUE(stats.out.contains("listed archives: none (coffervale-cli contents lists them)")) << stats.Text();

    const auto run = Contents();
    EXPECT_EQ(run.exitCode, 0) << run.Err();
    EXPECT_EQ(cat.Count("LISTING"), 3);
    // The trigger has to come back with the tables, otherwise a deleted record would leave its
    // entries behind.
    EXPECT_EQ(cat.Scalar("SELECT count(*) FROM sqlite_master WHERE name = 'FILE_Contents'").toLongLong(), 1);
    const auto after = RunCli(WithCatalogue(cat, "stats"));
    EXPECT_TRUE(after.out.contains("listed archives: 3\nentries: 9\n  listed: 2\n  not an archive: 1\n"))
        << after.Text();
}

// ---------- stopped in the middle ----------

using clitest::StopCase;
// Runs the same test once for each signal, on top of the catalogue that CliContents sets up.
class CliContentsStopped : public CliContents, public ::testing::WithParamInterface<StopCase> {};

// Killed, every archive written stays whole and the rest is not there; interrupted (Ctrl+C), the run
// also writes what it had read and says it stopped. Either way the next run lists the rest.
TEST_P(CliContentsStopped, InTheMiddleLeavesEveryArchiveWholeOrNotThere) {
    QStringList names;
    for (int i = 0; i < 2000; ++i) {
        tree.Write(QStringLiteral("f%1.txt").arg(i), "x");
        names << QStringLiteral("f%1.txt").arg(i);
    }
    // All 2000 files go into one archive, which 150 records then share. That makes the run long
    // enough to be stopped on the way without packing 150 archives.
    tree.Run("bsdtar", QStringList{"-czf", tree.Out("many.tar.gz")} + names);
    for (int i = 0; i < 150; ++i)
        cat.AddArchive(games, "many.tar.gz", storage);

    QProcess p;
    p.start(clitest::Program, WithCatalogue(cat, "contents"));
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    // Waits until a first listing is committed and can be seen from outside the process. A signal
    // sent earlier could leave an empty catalogue, which would prove nothing.
    while (p.state() == QProcess::Running && waited.elapsed() < 60000 &&
           cat.Scalar("SELECT count(*) FROM \"LISTING\"").toLongLong() == 0)
        QThread::msleep(5);
    ASSERT_EQ(p.state(), QProcess::Running) << "the run ended before it could be stopped";
    ::kill(pid_t(p.processId()), GetParam().signal);
    ASSERT_TRUE(p.waitForFinished(60000));
    // Only the interrupt can be checked this way. SIGKILL cannot be caught, so a killed program
    // has no chance to print a message or choose its exit code.
    if (GetParam().signal == SIGINT) {
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(p.readAllStandardOutput().contains("stopped: run it again to go on"));
    }
    const qint64 kept = cat.Count("LISTING");
    EXPECT_GT(kept, 0);
    // 153 is the 150 shared records and the 3 from SetUp.
    EXPECT_LT(kept, 153) << "stopped before the end";
    ExpectWholeListings();
    EXPECT_EQ(cat.IntegrityCheck(), "ok");

    const auto rest = Contents();
    EXPECT_EQ(rest.exitCode, 0) << rest.Err();
    EXPECT_EQ(cat.Count("LISTING"), 153);
    // The 150 records with 2000 entries each must give exactly 300000. An archive listed twice or
    // in part would change the number.
    EXPECT_EQ(cat.Scalar("SELECT count(*) FROM \"CONTENT\" c JOIN \"FILE\" f USING (\"File ID\") WHERE "
                         "f.\"Archive Name\" = 'many.tar.gz'")
                  .toLongLong(),
              150 * 2000);
    ExpectWholeListings();
}

INSTANTIATE_TEST_SUITE_P(Signals, CliContentsStopped,
                         ::testing::Values(StopCase{"Killed", SIGKILL}, StopCase{"Interrupted", SIGINT}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// ---------- beside the windows ----------

// While a long listing runs, what the windows write goes through: the listing holds the catalogue's lock
// only for its short transactions, never while it reads an archive.
TEST_F(CliContents, BesideALongListingTheWindowsWritesGoThrough) {
    QStringList names;
    for (int i = 0; i < 2000; ++i) {
        tree.Write(QStringLiteral("f%1.txt").arg(i), "x");
        names << QStringLiteral("f%1.txt").arg(i);
    }
    // As in the test above, one archive of 2000 files is shared by 150 records, to keep the
    // listing busy while the edits run.
    tree.Run("bsdtar", QStringList{"-czf", tree.Out("many.tar.gz")} + names);
    for (int i = 0; i < 150; ++i)
        cat.AddArchive(games, "many.tar.gz", storage);

    // Edits through the table component in this process, while the listing runs in another. The
    // index on File ID is what FindKey looks the record up in.
    TTable file;
    file.SetDatabaseName(TempCatalogue::DatabaseName());
    file.SetTableName("FILE");
    file.SetIndexFieldNames("File ID");
    QProcess p;
    p.start(clitest::Program, WithCatalogue(cat, "contents"));
    ASSERT_TRUE(p.waitForStarted());
    int written = 0;
    // Each edit is a command of its own, committed at its end, as the windows commit theirs.
    while (p.state() == QProcess::Running && written < 40) {
        const bool done = Application->DispatchCompleted([&] {
            file.Open();
            file.FindKey(zip);
            file.Edit();
            // Goes round the levels 1, 2, 3, 1 and so on, so successive edits differ and the last
            // value can be worked out from the number of edits.
            file.FieldByName("Importance").SetAsString(QString::number(1 + written % 3));
            file.Post();
            file.Close();
        });
        ASSERT_TRUE(done) << "an edit beside the listing failed";
        // A writer that waits at most a second: the listing's transactions are shorter than that.
        testsupport::RawDb quick(cat.File());
        sqlite3_busy_timeout(quick.Handle(), 1000);
        // Writes to another record than the edit above, over its own connection, so the two do not
        // overwrite each other.
        quick.Exec(QStringLiteral("UPDATE \"FILE\" SET \"Description\" = 'edit %1' WHERE \"File ID\" = %2")
                       .arg(written)
                       .arg(txt));
        ++written;
        QThread::msleep(20);
        // QProcess learns of the program's end through the event loop, so without this the loop
        // condition would go on seeing it as running.
        QCoreApplication::processEvents();
    }
    // The loop can also end because 40 edits are done. The wait is made only while the program
    // still runs, as waitForFinished returns false for one that has already ended.
    if (p.state() != QProcess::NotRunning) {
        ASSERT_TRUE(p.waitForFinished(60000));
    }
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Guards against a listing that ends so early that hardly any edit ran beside it.
    EXPECT_GT(written, 5) << "the listing ran alongside the edits";
    // The last edit had the number written - 1. After 40 edits that is 39, and 1 + 39 % 3 gives 1.
    EXPECT_EQ(cat.Scalar("SELECT \"Importance\" FROM \"FILE\" WHERE \"File ID\" = ?", {zip}).toLongLong(),
              1 + (written - 1) % 3);
    EXPECT_EQ(cat.Count("LISTING"), 153);
    ExpectWholeListings();
}

// ---------- a catalogue that may not be written ----------

TEST_F(CliContents, ACatalogueThatCannotBeWrittenIsNotListedButIsSearchedAndShown) {
    // Lists the two archives of this category while writing is still possible, so that there is
    // something to search and show later.
    ASSERT_EQ(Contents({"--catagory", "Dos"}).exitCode, 0);
    const auto before = cat.Rows("SELECT * FROM \"LISTING\" ORDER BY 1");
    // Moves what is still in the write-ahead log into the database file and empties the log, so
    // the file by itself holds everything before it becomes read-only.
    cat.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_TRUE(
        QFile::setPermissions(cat.File(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // The folder is closed to writing as well, because SQLite creates its journal files beside the
    // database. The execute bits stay, since without them the file could not be reached.
    ASSERT_TRUE(QFile::setPermissions(cat.Directory(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                           QFileDevice::ReadOther | QFileDevice::ExeOther));
    // Root is not held back by permission bits, so these runs are made without its rights. All
    // four come before the first check.
    const auto run = RunCli(WithCatalogue(cat, "contents", {"--again"}), clitest::RunOptions().AsAnyUser());
    const auto search = RunCli(WithCatalogue(cat, "search", {"--inside", "level3"}), clitest::RunOptions().AsAnyUser());
    const auto show =
        RunCli(WithCatalogue(cat, "contents", {"--show", QString::number(tgz)}), clitest::RunOptions().AsAnyUser());
    const auto stats = RunCli(WithCatalogue(cat, "stats"), clitest::RunOptions().AsAnyUser());
    // The permissions are put back before anything is checked, so a failed check does not leave
    // the folder closed.
    QFile::setPermissions(cat.Directory(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(cat.File(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(run.exitCode, 3) << run.Err();
    EXPECT_TRUE(run.err.contains("is read-only: ")) << run.Err();
    // The refusal must come before any summary is printed, or the output would look like a listing
    // that was made.
    EXPECT_TRUE(run.out.isEmpty()) << "no count of listings: " << run.Text();
    // What was listed is read as every reader reads a catalogue it may not write.
    EXPECT_EQ(search.exitCode, 0) << search.Err();
    // The heading and two matches: level3.map is in the zip and in the tar.
    EXPECT_EQ(clitest::ParseText(search.out).size(), 3u) << search.Text();
    EXPECT_EQ(show.exitCode, 0) << show.Err();
    EXPECT_TRUE(show.out.contains("maps/level3.map\t200")) << show.Text();
    EXPECT_EQ(stats.exitCode, 0) << stats.Err();
    EXPECT_TRUE(stats.out.contains("listed archives: 2\n")) << stats.Text();
    // Although --again was given, the rows must be exactly those from before.
    EXPECT_EQ(cat.Rows("SELECT * FROM \"LISTING\" ORDER BY 1"), before);
}

} // namespace

// ---------- import --contents ----------

// The archives an import adds are listed after it, and only those: archives catalogued before, listed
// or not, are left as they were.
TEST_F(CliContents, ImportWithContentsListsEachArchiveItAddsAndNoOther) {
    // The new files go into the folder that already holds the three from SetUp, so importing the
    // folder meets both kinds: 2 to add and 3 to skip.
    tree.Run("zip", {"-q", "-r", tree.Out("new.zip"), "setup.exe", "docs"});
    testsupport::WriteTreeFile(QFile::encodeName(tree.Out("new.txt")), "not an archive");
    const auto run = RunCli(WithCatalogue(cat, QStringLiteral("import"),
                                          {"--topic", "Games", "--catagory", "Dos", "--contents", tree.OutDir()}));
    EXPECT_EQ(run.exitCode, 0) << run.Err();
    EXPECT_EQ(run.Text(), "added 2, skipped 3 (already catalogued), failed 0\n"
                          "listed 2 archives (3 entries): 1 listed, 1 not an archive, 0 encrypted, 0 damaged, 0 too "
                          "large\nup to date 0, no file 0, unreadable 0\n");
    // The three older records have never been listed in this test. Two rows here therefore show
    // that the import left them alone.
    EXPECT_EQ(cat.Rows("SELECT f.\"Archive Name\", l.\"Outcome\", l.\"Entries\" FROM \"LISTING\" l JOIN \"FILE\" f "
                       "USING (\"File ID\") ORDER BY 1"),
              (std::vector<Row>{{QStringLiteral("new.txt"), QStringLiteral("not an archive"), qint64(0)},
                                {QStringLiteral("new.zip"), QStringLiteral("listed"), qint64(3)}}));
    EXPECT_EQ(cat.Rows("SELECT c.\"Entry Path\" FROM \"CONTENT\" c JOIN \"FILE\" f USING (\"File ID\") WHERE "
                       "f.\"Archive Name\" = 'new.zip' ORDER BY 1"),
              (std::vector<Row>{
                  {QStringLiteral("docs/")}, {QStringLiteral("docs/readme.1st")}, {QStringLiteral("setup.exe")}}));
    // The listings an import makes keep the same rule between the tables as those of the contents
    // command.
    ExpectWholeListings();

    // A second import adds nothing, so it lists nothing, and says no more than a plain import does.
    const auto again = RunCli(WithCatalogue(cat, QStringLiteral("import"),
                                            {"--topic", "Games", "--catagory", "Dos", "--contents", tree.OutDir()}));
    EXPECT_EQ(again.exitCode, 0) << again.Err();
    EXPECT_EQ(again.Text(), "added 0, skipped 5 (already catalogued), failed 0\n");
    // Still the two from the first import: the skipped archives were not listed by the second one
    // either.
    EXPECT_EQ(cat.Count("LISTING"), 2);
}

TEST_F(CliContents, ImportWithContentsMakesTheTablesOfAnOlderCatalogue) {
    cat.Exec("DROP TRIGGER \"FILE_Contents\"; DROP TABLE \"CONTENT\"; DROP TABLE \"LISTING\"");
    // Holds the folder and the one file in it, which makes the 2 entries expected below.
    tree.Run("bsdtar", {"-cJf", tree.Out("new.tar.xz"), "maps"});
    const auto run =
        RunCli(WithCatalogue(cat, QStringLiteral("import"),
                             {"--topic", "Tools", "--catagory", "Disk", "--contents", tree.Out("new.tar.xz")}));
    EXPECT_EQ(run.exitCode, 0) << run.Err();
    EXPECT_EQ(cat.Rows("SELECT l.\"Outcome\", l.\"Entries\" FROM \"LISTING\" l JOIN \"FILE\" f USING (\"File ID\") "
                       "WHERE f.\"Archive Name\" = 'new.tar.xz'"),
              (std::vector<Row>{{QStringLiteral("listed"), qint64(2)}}));
    // The trigger came with the tables: deleting the record takes its entries.
    cat.Exec("DELETE FROM \"FILE\" WHERE \"Archive Name\" = 'new.tar.xz'");
    // This archive is the only one that was listed, so both tables must be empty once its record
    // is gone.
    EXPECT_EQ(cat.Count("CONTENT"), 0);
    EXPECT_EQ(cat.Count("LISTING"), 0);
}

TEST_F(CliContents, ImportWithContentsReportsAnArchiveGoneBeforeItsListing) {
    // An archive that cannot be read when its turn comes is reported, its record kept, and the run ends 1.
    tree.Run("zip", {"-q", tree.Out("locked.zip"), "setup.exe"});
    // Nobody but root can open the file now. It can still be found in its folder, and that is
    // enough for the import to add a record; reading its entries is what fails.
    ASSERT_EQ(::chmod(QFile::encodeName(tree.Out("locked.zip")).constData(), 0), 0);
    const auto run =
        RunCli(WithCatalogue(cat, QStringLiteral("import"),
                             {"--topic", "Games", "--catagory", "Dos", "--contents", tree.Out("locked.zip")}),
               clitest::RunOptions().AsAnyUser());
    // With root's rights the file would be read after all and the expected error would not come,
    // so the test is skipped and does not fail.
    if (run.exitCode == clitest::CannotDropFileAccess)
        GTEST_SKIP() << "the child could not give up root's right to read every file";
    EXPECT_EQ(run.exitCode, 1) << run.Err();
    EXPECT_TRUE(run.out.startsWith("added 1, skipped 0 (already catalogued), failed 0\n")) << run.Text();
    EXPECT_TRUE(run.err.contains("locked.zip (File ID ")) << run.Err();
    // A file that could not be read gets no row at all, unlike one that was read and found not to
    // be an archive.
    EXPECT_EQ(cat.Count("LISTING"), 0);
}

TEST_F(CliContents, ImportWithContentsAndDryRunIsRefusedAndWritesNothing) {
    tree.Run("zip", {"-q", tree.Out("new.zip"), "setup.exe"});
    // The archive exists and the topic and category are valid, so only the combination of
    // --contents and --dry-run can be what is refused.
    const auto run = RunCli(
        WithCatalogue(cat, QStringLiteral("import"),
                      {"--topic", "Games", "--catagory", "Dos", "--contents", "--dry-run", tree.Out("new.zip")}));
    EXPECT_EQ(run.exitCode, 2) << run.Err();
    EXPECT_TRUE(run.out.isEmpty()) << run.Text();
    // Only the three records from SetUp are there, so the refusal came before the import added
    // anything.
    EXPECT_EQ(cat.Count("FILE"), 3);
    EXPECT_EQ(cat.Count("LISTING"), 0);
}
