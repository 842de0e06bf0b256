// coffervale-cli export and search, run as the real program; what they print is parsed back and set
// against the catalogue as independent SQLite reads it.
#include "store/DB.h"
#include "tools/CliSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

using clitest::RunCli;
using clitest::WithCatalogue;
using testsupport::Row;
using testsupport::TempCatalogue;

namespace {

// The order matters as well as the names: the JSON test looks up column c of an expected row under
// ExportHeader[c], so this list and the SELECT in Expected() must change together. "Catagory" is
// the spelling of the database columns and of the output, so it has to stay.
const QStringList ExportHeader = {"File ID", "Topic Name", "Catagory Name", "Archive Storage", "Archive Name",
                                  "Size",    "Date",       "Importance",    "Description"};

// Archives with the texts an export must carry whole: quotes, commas, line breaks, tabs, text that is
// not Latin, a size past 4 GiB, no description, an empty one, and one whose category is not there.
class CliExport : public ::testing::Test {
protected:
    // The archive added first must stay first: the test for texts that are not UTF-8 changes the
    // row with File ID 1 and looks for it on the first output line.
    void SetUp() override {
        const qint64 games = cat_.AddTopic(QStringLiteral("Games, \"Old\""));
        const qint64 arcade = cat_.AddCategory(games, QStringLiteral("Arcade"));
        const qint64 tokyo = cat_.AddCategory(cat_.AddTopic(QStringLiteral("東京")), QStringLiteral("naïve"));
        // The description holds both kinds of line break, CR LF and a bare LF, next to quotes and
        // a comma, so a reader that cut records at line ends would split this one into three.
        cat_.AddArchive(arcade, QStringLiteral("pong.zip"), QStringLiteral("/home/u/games/"), 1200, QDate(1995, 6, 1),
                        QStringLiteral("the \"classic\", with a comma\r\nand a second line\nand a third"), 1);
        // 5368709120 is 5 × 2^30; cut to 32 bits it would come out as 1073741824. The null QString
        // stands for no description, as against the empty text given to empty.txt below.
        cat_.AddArchive(arcade, QStringLiteral("o'brien.zip"), QStringLiteral("/home/u/games/"), 5368709120LL,
                        QDate(1997, 2, 3), QString(), 2);
        // Tab and backslash pass through CSV as they are but need escapes in JSON, so this row
        // tests the two formats differently. The size of 0 must come out as a number, not as a
        // missing value.
        cat_.AddArchive(tokyo, QStringLiteral("東京 — map.pdf"), QStringLiteral("/media/cd/"), 0, QDate(2003, 6, 6),
                        QStringLiteral("tab\there, back\\slash"), 3);
        cat_.AddArchive(tokyo, QStringLiteral("empty.txt"), QStringLiteral("/media/cd/"), 7, QDate(),
                        QStringLiteral(""), 2);
        const qint64 orphan = cat_.AddArchive(arcade, QStringLiteral("orphan.zip"));
        // The category is changed after the insert, to an ID that no category here has. The export
        // must still list the archive, with topic and category names null.
        cat_.Exec(QStringLiteral("UPDATE \"FILE\" SET \"Catagory ID\" = 999 WHERE \"File ID\" = %1").arg(orphan));
    }

    // The catalogue's rows as the export must give them, read with a join of the test's own.
    std::vector<Row> Expected() const {
        // The LEFT JOINs keep the orphan: no category matches 999, so the category name is NULL,
        // and with it the topic ID and the topic name. ORDER BY 1 sorts by File ID, and the tests
        // compare row by row at the same index, so the export has to come in that order too.
        return cat_.Rows(QStringLiteral(
            "SELECT f.\"File ID\", t.\"Topic Name\", c.\"Catagory Name\", f.\"Archive Storage\", f.\"Archive Name\", "
            "f.\"Size\", f.\"Date\", f.\"Importance\", f.\"Description\" FROM \"FILE\" f "
            "LEFT JOIN \"CATAGORY\" c ON c.\"Catagory ID\" = f.\"Catagory ID\" "
            "LEFT JOIN \"TOPIC\" t ON t.\"Topic ID\" = c.\"Topic ID\" ORDER BY 1"));
    }

    TempCatalogue cat_;
};

TEST_F(CliExport, CsvParsedBackIsTheCatalogue) {
    const auto run = RunCli(WithCatalogue(cat_, QStringLiteral("export")));
    ASSERT_EQ(run.exitCode, 0) << run.Err();
    EXPECT_TRUE(run.err.isEmpty()) << "no progress line when stderr is no terminal: " << run.Err();
    const auto records = clitest::ParseCsv(run.out);
    const auto expected = Expected();
    // One record more than the rows, for the header: five archives give six records. This is an
    // ASSERT because the loop below indexes records by the size of expected.
    ASSERT_EQ(records.size(), expected.size() + 1);
    EXPECT_EQ(records[0], ExportHeader);
    for (size_t i = 0; i < expected.size(); ++i) {
        QStringList texts;
        // CSV has no null, so a NULL is expected as empty text; a missing description and an empty
        // one look the same here, and only the JSON test tells them apart.
        for (const QVariant& v : expected[i])
            texts << (v.isNull() ? QString() : v.toString());
        EXPECT_EQ(records[i + 1], texts) << "record " << i + 1;
    }
    // A look at the raw bytes besides the parsed ones: quotes doubled, the field enclosed in
    // quotes, and CR LF and LF each kept as stored.
    EXPECT_TRUE(run.out.contains("\"the \"\"classic\"\", with a comma\r\nand a second line\nand a third\""));
}

TEST_F(CliExport, JsonLinesParsedBackAreTheCatalogueWithNumbersAndNulls) {
    const auto run = RunCli(WithCatalogue(cat_, QStringLiteral("export"), {QStringLiteral("--format"), "json"}));
    ASSERT_EQ(run.exitCode, 0) << run.Err();
    // Splitting at every LF works only if line breaks inside texts are written as escapes. Five
    // objects give six pieces, the last one empty because the final object also ends its line.
    QList<QByteArray> lines = run.out.split('\n');
    ASSERT_TRUE(lines.back().isEmpty()) << "every object ends its line";
    lines.removeLast();
    const auto expected = Expected();
    ASSERT_EQ(lines.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(lines[qsizetype(i)], &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[qsizetype(i)].toStdString();
        // The count rules out extra keys; the loop below then checks each expected one. A key that
        // is absent reads as undefined, which is not null, so it cannot pass for a NULL.
        EXPECT_EQ(o.keys().size(), ExportHeader.size());
        for (qsizetype c = 0; c < ExportHeader.size(); ++c) {
            const QVariant& v = expected[i][size_t(c)];
            const QJsonValue j = o.value(ExportHeader[c]);
            SCOPED_TRACE(ExportHeader[c].toStdString());
            if (v.isNull())
                EXPECT_TRUE(j.isNull());
            else if (v.typeId() == QMetaType::LongLong)
                EXPECT_EQ(j.toInteger(-1), v.toLongLong());
            else
                EXPECT_EQ(j.toString(), v.toString());
        }
    }
}

TEST_F(CliExport, TextsThatAreNotUtf8AreWrittenAsValidTextAndTold) {
    // SQLite's CAST to TEXT takes the bytes without checking them, which is how a broken text gets
    // into the catalogue. The byte FF occurs nowhere in valid UTF-8, so it must come out as one
    // U+FFFD between A and B.
    cat_.Exec(QStringLiteral("UPDATE \"FILE\" SET \"Description\" = CAST(X'41FF42' AS TEXT) WHERE \"File ID\" = 1"));
    const auto run = RunCli(WithCatalogue(cat_, QStringLiteral("export"), {QStringLiteral("--format"), "json"}));
    ASSERT_EQ(run.exitCode, 0);
    const QJsonObject first = QJsonDocument::fromJson(run.out.split('\n').at(0)).object();
    EXPECT_EQ(first.value(QStringLiteral("Description")).toString(), QStringLiteral("A\uFFFDB"));
    // The replacement is told on stderr while the exit code stays 0, so the JSON on stdout remains
    // parseable by itself.
    EXPECT_TRUE(run.err.contains("1 texts held bytes that are not UTF-8")) << run.Err();
}

TEST_F(CliExport, OutputGoesToANewFileAndNeverOverAnExistingOne) {
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("catalogue.csv"));
    const auto run = RunCli(WithCatalogue(cat_, QStringLiteral("export"), {QStringLiteral("--output"), file}));
    ASSERT_EQ(run.exitCode, 0) << run.Err();
    EXPECT_TRUE(run.out.isEmpty());
    const QByteArray written = clitest::FileBytes(file);
    EXPECT_EQ(clitest::ParseCsv(written).size(), Expected().size() + 1);
    // QDir::Hidden makes the listing include names that begin with a dot, so a leftover temporary
    // file would show up under such a name too.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("catalogue.csv")})
        << "no temporary file is left";

    // The file gets content that no export would produce, so the comparison after the second run
    // shows that it was neither replaced nor emptied.
    clitest::WriteFile(file, "the user's own\n");
    const auto again = RunCli(WithCatalogue(cat_, QStringLiteral("export"), {QStringLiteral("--output"), file}));
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_TRUE(again.err.contains("exists already")) << again.Err();
    EXPECT_EQ(clitest::FileBytes(file), QByteArray("the user's own\n"));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("catalogue.csv")});
}

TEST_F(CliExport, AnOutputThatCannotBeWrittenIsAFailure) {
    // QProcess is used directly because stdout has to be a device here. On Linux, writes to
    // /dev/full fail with ENOSPC, which is where the "No space left on device" in the message
    // comes from.
    QProcess p;
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(clitest::Program, WithCatalogue(cat_, QStringLiteral("export")));
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 3);
    EXPECT_TRUE(p.readAllStandardError().contains("Cannot write the output: No space left on device"));
}

// ---------------------------------------------------------------------------------------------------

// The texts of the search tests, as in the Search window's tests: quotes, percent signs, levels, and
// archives that the join leaves out (no category, a category without topic).
class CliSearch : public ::testing::Test {
protected:
    void SetUp() override {
        const qint64 games = cat_.AddTopic(QStringLiteral("Games"));
        const qint64 arcade = cat_.AddCategory(games, QStringLiteral("Arcade"));
        const qint64 disk = cat_.AddCategory(cat_.AddTopic(QStringLiteral("Tools")), QStringLiteral("Disk"));
        // Topic 777 is not added, so this category exists but joins to no topic. Its archive
        // lost.zip drops out of the search at the topic join, while orphan.zip below drops out at
        // the category join.
        const qint64 lost = cat_.AddCategory(777, QStringLiteral("Lost"));
        cat_.AddArchive(arcade, QStringLiteral("pong.zip"), QStringLiteral("/games/"), 1200, QDate(1995, 6, 1),
                        QStringLiteral("the classic"), 1);
        cat_.AddArchive(arcade, QStringLiteral("o'brien.zip"), QStringLiteral("/games/old/"), 5368709120LL,
                        QDate(1997, 2, 3), QStringLiteral("it's a quote"), 2);
        cat_.AddArchive(disk, QStringLiteral("defrag.zip"), QStringLiteral("/tools/"), 300, QDate(1998, 9, 9),
                        QStringLiteral("100% safe"), 3);
        // Two cases in one row: a NULL description, for which LIKE yields NULL even with the
        // pattern "%%", and level 12, whose decimal text contains the 1 that another archive has
        // as its whole level.
        cat_.AddArchive(disk, QStringLiteral("PKZIP.EXE"), QStringLiteral("/tools/"), 42, QDate(1993, 1, 1), QString(),
                        12);
        cat_.AddArchive(lost, QStringLiteral("lost.zip"));
        const qint64 orphan = cat_.AddArchive(disk, QStringLiteral("orphan.zip"));
        cat_.Exec(QStringLiteral("UPDATE \"FILE\" SET \"Catagory ID\" = 999 WHERE \"File ID\" = %1").arg(orphan));
    }

    // The search as its definition has it: the three tables joined, LIKE on the field with the text
    // between two '%' bound as a parameter. Rows as JSON-like values, sorted.
    std::vector<Row> Expected(const QString& field, const QString& text) const {
        // The column name is put in with arg() because SQL cannot bind an identifier; the text is
        // bound, so a quote in it stays data. '%' and '_' are not escaped and keep their LIKE
        // meaning: "100%" becomes the pattern "%100%%", which matches "100% safe".
        auto rows =
            cat_.Rows(QStringLiteral("SELECT topic.\"Topic Name\", catagory.\"Catagory Name\", "
                                     "\"file\".\"Archive Name\", \"file\".\"Archive Storage\", \"file\".\"Size\", "
                                     "\"file\".\"Date\", \"file\".\"Description\", \"file\".\"Importance\" "
                                     "FROM topic, catagory, \"file\" "
                                     "WHERE topic.\"Topic ID\" = catagory.\"Topic ID\" "
                                     "AND \"file\".\"Catagory ID\" = catagory.\"Catagory ID\" "
                                     "AND \"file\".\"%1\" LIKE ?")
                          .arg(field),
                      {QStringLiteral("%") + text + QStringLiteral("%")});
        // The query has no ORDER BY, so both sides are sorted by archive name, column 2, before
        // they are compared. The names in the fixture are all different, which makes the order
        // definite.
        std::sort(rows.begin(), rows.end(),
                  [](const Row& a, const Row& b) { return a[2].toString() < b[2].toString(); });
        return rows;
    }
    // Runs the search as JSON and rebuilds rows comparable with those of Expected(). The exit code
    // is checked with EXPECT because gtest's ASSERT macros need a function that returns void.
    std::vector<Row> Found(const QString& field, const QString& text) const {
        const auto run =
            RunCli(WithCatalogue(cat_, QStringLiteral("search"),
                                 {QStringLiteral("--field"), field, QStringLiteral("--format"), "json", text}));
        EXPECT_EQ(run.exitCode, 0) << run.Err();
        std::vector<Row> rows;
        for (const QByteArray& line : run.out.split('\n')) {
            // The piece after the last line break is empty; a search that finds nothing gives no
            // other pieces and so no rows.
            if (line.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            Row row;
            // QJsonObject does not keep the order of the written keys, so the columns are fetched
            // in the order of the SELECT in Expected(). Archive Name must stay at index 2, which
            // the sorts and the tests use.
            for (const char* key : {"Topic Name", "Catagory Name", "Archive Name", "Archive Storage", "Size", "Date",
                                    "Description", "Importance"}) {
                const QJsonValue v = o.value(QLatin1String(key));
                // The kind of each value is kept, numbers as qint64 and nulls as an empty
                // QVariant, so that a number written as text would not turn into an integer on the
                // way.
                if (v.isNull())
                    row.emplace_back();
                else if (v.isDouble())
                    row.emplace_back(qint64(v.toInteger()));
                else
                    row.emplace_back(v.toString());
            }
            rows.push_back(std::move(row));
        }
        std::sort(rows.begin(), rows.end(),
                  [](const Row& a, const Row& b) { return a[2].toString() < b[2].toString(); });
        return rows;
    }

    TempCatalogue cat_;
};

TEST_F(CliSearch, GivesTheRowsOfTheSearchWindowsQuery) {
    // field is the value given to --field, column the database column it must stand for. names
    // must be listed as QString sorts them, by code unit, so capitals come first: "PKZIP.EXE"
    // before "defrag.zip".
    struct Case {
        const char* field;
        const char* column;
        QString text;
        QStringList names;
    };
    const Case cases[] = {
        {"name", "Archive Name", "o", {"o'brien.zip", "pong.zip"}},
        {"name", "Archive Name", "'", {"o'brien.zip"}},   // a quote stands for itself
        {"name", "Archive Name", "zip' or '1'='1", {}},   // and changes nothing in the query
        {"name", "Archive Name", "_ong", {"pong.zip"}},   // '_' is any one character
        {"name", "Archive Name", "d%g", {"defrag.zip"}},  // '%' any run of characters
        {"name", "Archive Name", "pkzip", {"PKZIP.EXE"}}, // ASCII letters in either case
        {"name", "Archive Name", "", {"PKZIP.EXE", "defrag.zip", "o'brien.zip", "pong.zip"}}, // not lost, orphan
        {"storage", "Archive Storage", "games/", {"o'brien.zip", "pong.zip"}},
        {"description", "Description", "it's", {"o'brien.zip"}},
        {"description", "Description", "100%", {"defrag.zip"}},
        {"description", "Description", "", {"defrag.zip", "o'brien.zip", "pong.zip"}}, // no description: not listed
        {"importance", "Importance", "1", {"PKZIP.EXE", "pong.zip"}}, // the level's decimal text: 1 and 12
        {"importance", "Importance", "nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((QString::fromLatin1(c.field) + QStringLiteral(" ") + c.text).toStdString());
        const auto found = Found(QString::fromLatin1(c.field), c.text);
        // Each search is checked twice: all columns against the test's own SQL, then the names
        // against the fixed list, which would catch a mistake that both queries share.
        EXPECT_EQ(found, Expected(QString::fromLatin1(c.column), c.text));
        QStringList names;
        for (const Row& r : found)
            names << r[2].toString();
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(CliSearch, TextAndCsvCarryTheSameRows) {
    const auto text = RunCli(WithCatalogue(cat_, QStringLiteral("search"), {QStringLiteral("zip")}));
    const auto csv = RunCli(WithCatalogue(cat_, QStringLiteral("search"), {QStringLiteral("--format"), "csv", "zip"}));
    ASSERT_EQ(text.exitCode, 0);
    ASSERT_EQ(csv.exitCode, 0);
    const auto lines = clitest::ParseText(text.out);
    const auto records = clitest::ParseCsv(csv.out);
    // The header and four archives: pong.zip, o'brien.zip, defrag.zip and PKZIP.EXE, the last
    // because case is ignored. "zip" occurs only in archive names here, so the search without
    // --field must look at the name.
    ASSERT_EQ(lines.size(), 5u) << text.out.toStdString();
    EXPECT_EQ(lines[0], (QStringList{"Topic Name", "Catagory Name", "Archive Name", "Archive Storage", "Size", "Date",
                                     "Description", "Importance"}));
    // Nothing is sorted before this comparison, so the two formats must also agree on the order of
    // the rows.
    EXPECT_EQ(records, lines);
}

// Whether the process maps the file into its memory, as /proc gives its mappings.
bool MapsFile(qint64 pid, const QString& file) {
    // A process whose maps cannot be opened, for instance because it has ended, counts as not
    // mapping the file. Callers therefore need other evidence that it was alive when they looked.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // The kernel lists resolved paths, so a symbolic link in the temporary directory's path would
    // otherwise keep any line from matching.
    const QByteArray path = QFile::encodeName(QFileInfo(file).canonicalFilePath());
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.endsWith(" " + path))
            return true;
    return false;
}

struct ReadCase {
    const char* name;
    const char* command;
    int exitCode; // check: 1, the archives' files are not there
};

class CliReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CliReads, TheCatalogueIsReadThroughSQLitesPageCacheAsTheEngineReadsIt_NeverMapped) {
    const ReadCase& c = GetParam();
    TempCatalogue cat;
    // The number of archives must be large enough for each command's output to exceed the pipe;
    // the size check at the end depends on it.
    cat.AddManyArchives(3000, 3);
    // More output than a pipe holds: the program waits on it with the catalogue open, while nobody reads
    // it (the test runs no event loop meanwhile).
    QProcess p;
    QStringList args = WithCatalogue(cat, QString::fromLatin1(c.command));
    // The search needs a text, and one that matches enough of the archives to fill the pipe.
    if (QByteArray(c.command) == "search")
        args << QStringLiteral("zip");
    p.start(clitest::Program, args);
    ASSERT_TRUE(p.waitForStarted());
    bool mapped = false;
    // Set anew in each round, so after the loop it tells the state at the last look, not whether
    // the program was ever blocked.
    bool blocked = false;
    QElapsedTimer waited;
    waited.start();
    // Until a mapping shows, or the program has waited on its output for a while without one.
    while (!mapped && waited.elapsed() < 10000 && ::kill(pid_t(p.processId()), 0) == 0) {
        // wchan names the kernel function a process sleeps in; a writer held up by a full pipe
        // shows one with "pipe" in its name. Being blocked ends the loop only after 500 ms, so the
        // mappings are looked at over some time and not just once.
        mapped = MapsFile(p.processId(), cat.File());
        QFile stat(QStringLiteral("/proc/%1/wchan").arg(p.processId()));
        blocked = stat.open(QIODevice::ReadOnly) && stat.readAll().contains("pipe");
        if (blocked && waited.elapsed() > 500)
            break;
        if (!mapped)
            ::usleep(2000);
    }
    // Waiting also reads the pipes, which lets the blocked program go on to its end. Done before
    // the loop, it would leave no running process to look at.
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), c.exitCode) << p.readAllStandardError().toStdString();
    // 65536 bytes is the usual capacity of a Linux pipe. With less output the program could finish
    // without blocking, and finding no mapping would prove little.
    EXPECT_GT(p.readAllStandardOutput().size(), 65536);
    EXPECT_FALSE(mapped);
    EXPECT_TRUE(blocked) << "the program was seen waiting on its output, the catalogue open";
}

INSTANTIATE_TEST_SUITE_P(Commands, CliReads,
                         ::testing::Values(ReadCase{"Search", "search", 0}, ReadCase{"Check", "check", 1},
                                           ReadCase{"Export", "export", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the tests above for the engine, run inside the test process itself, so the
// mappings examined are the test's own.
TEST(EngineReads, TheEngineReadsEveryArchiveThroughSQLitesPageCache_NeverMapsTheCatalogue) {
    TempCatalogue cat;
    cat.AddManyArchives(3000, 3);
    TTable table;
    table.SetDatabaseName(TempCatalogue::DatabaseName());
    table.SetTableName(QStringLiteral("FILE.DB"));
    table.Open();
    TField& name = table.FieldByName(QStringLiteral("Archive Name"));
    int records = 0;
    qsizetype texts = 0;
    // Fetching a text from every record makes the engine really read the table; the counts below
    // rule out that an empty or unread table passes.
    for (table.First(); !table.Eof(); table.Next()) {
        texts += name.AsString().size();
        ++records;
    }
    EXPECT_EQ(records, 3000);
    EXPECT_GT(texts, 0);
    // This has to come before Close(), since a mapping could be gone once the table is closed.
    EXPECT_FALSE(MapsFile(QCoreApplication::applicationPid(), cat.File()));
    table.Close();
}

} // namespace

namespace {

// mode is what remains of 0666 after the umask's bits are taken out: 077 leaves 0600, 022 leaves
// 0644 and 002 leaves 0664.
struct UmaskCase {
    const char* name;
    mode_t umask;
    mode_t mode; // the output file's permissions
};

// gtest finds this by argument-dependent lookup, so it must be in the namespace of UmaskCase.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const UmaskCase& c, std::ostream* os) {
    *os << c.name;
}

class CliExportUmask : public ::testing::TestWithParam<UmaskCase> {};

TEST_P(CliExportUmask, TheOutputFileHasTheModeTheUsersUmaskGives) {
    // Used to be 0644 whatever the umask: readable by everyone even under umask 077.
    const UmaskCase& c = GetParam();
    TempCatalogue cat;
    cat.AddArchive(cat.AddCategory(cat.AddTopic(QStringLiteral("Games")), QStringLiteral("Dos")),
                   QStringLiteral("doom.zip"));
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("catalogue.csv"));
    QProcess p;
    const mode_t mask = c.umask;
    // The modifier runs in the child between fork and exec, so the umask reaches the program while
    // the test process keeps its own. Only calls that are allowed after a fork belong here;
    // umask() is one.
    p.setChildProcessModifier([mask] { ::umask(mask); });
    p.start(clitest::Program, WithCatalogue(cat, QStringLiteral("export"), {QStringLiteral("--output"), file}));
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // 07777 cuts off the file type, so a regular file's 0100600 compares as 0600, while the
    // setuid, setgid and sticky bits would still show. A failure prints the mode in octal.
    EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << (st.st_mode & 07777);
}

INSTANTIATE_TEST_SUITE_P(Cases, CliExportUmask,
                         ::testing::Values(UmaskCase{"Private", 077, 0600}, UmaskCase{"Usual", 022, 0644},
                                           UmaskCase{"Group", 002, 0664}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
