// The catalogue creation tool, run as the real program; what it wrote is read back with sqlite3 directly.
#include "store/Catalogue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// Adjacent string literals are joined by the compiler, so COFFERVALE_BUILD_DIR has to be a macro
// that is itself a string literal. Being a full path, it keeps the search path out of the choice
// of program.
const QString Tool = QStringLiteral(COFFERVALE_BUILD_DIR "/coffervale-mkcat");

// The two streams are kept apart because the tests tell them by purpose: help is looked for on
// out, refusals and usage errors on err.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits for the tool to end, then gives its exit code and both streams decoded as UTF-8. An empty
// home leaves the inherited environment as it is. Since the function returns a value it cannot use
// ASSERT, so a run that failed is recorded and the caller still gets a result.
ToolRun RunTool(const QStringList& args, const QString& home = QString()) {
    QProcess p;
    if (!home.isEmpty()) {
        // A process environment that is set replaces the inherited one as a whole, so it starts as
        // a copy and only HOME is changed.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        p.setProcessEnvironment(env);
    }
    p.start(Tool, args);
    // The limit is in milliseconds, so one minute; the wait also fails when the program could not
    // be started.
    EXPECT_TRUE(p.waitForFinished(60000)) << "coffervale-mkcat did not finish";
    // After a crash the exit code means nothing, so the way the process ended is checked apart
    // from it.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// A read-only sqlite3 connection of the test's own, with helpers that give rows as texts.
class Reader {
public:
    explicit Reader(const QString& file) {
        // Without the create flag, a missing file is an error here and not a new empty database
        // that the queries would then look into.
        const int rc = sqlite3_open_v2(file.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
        EXPECT_EQ(rc, SQLITE_OK) << file.toStdString();
    }
    ~Reader() { sqlite3_close(db_); }
    // A copy would hold the same handle, and the two destructors would close it twice.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Gives the result rows in the query's order, with values as SQLite converts them to text, so
    // numbers are compared as strings such as "0". A statement that does not compile is recorded
    // as a failure and gives no rows: st stays null, the loop is skipped, and finalizing null does
    // nothing.
    std::vector<std::vector<std::string>> Rows(const std::string& sql) const {
        std::vector<std::vector<std::string>> rows;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
            << sql << ": " << sqlite3_errmsg(db_);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* text = sqlite3_column_text(st, i);
                // The text belongs to SQLite and lasts only until the next step, so it is copied
                // into the row. A NULL becomes "<null>", which keeps it apart from an empty text.
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "<null>");
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        return rows;
    }
    std::string One(const std::string& sql) const {
        const auto rows = Rows(sql);
        return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
    }

private:
    sqlite3* db_ = nullptr;
};

// GoogleTest builds a new fixture for each test, so each has its own temporary directory, which
// goes away with the fixture.
class MkcatTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.isValid()); }
    // Only joins the path. The directory does not exist until the tool or the test makes it, which
    // is what lets tests check that nothing was created.
    QString Dir(const QString& sub = QStringLiteral("cat")) const { return tmp_.filePath(sub); }
    QString DbFile(const QString& sub = QStringLiteral("cat")) const {
        return Dir(sub) + QStringLiteral("/coffervale.db");
    }

    QTemporaryDir tmp_;
};

// One expected column: the type is compared as the text declared in the table, and key tells
// whether the column is part of the primary key.
struct Column {
    const char* name;
    const char* type;
    bool key;
};

struct TableCase {
    const char* table;
    std::vector<Column> columns;
    const char* index; // the further index's one field, or null
};

// The expected tables, built on the first call. Names are compared letter by letter with the
// database, the spelling CATAGORY included, so a change here has to go with the same change in the
// schema.
const std::vector<TableCase>& Tables() {
    static const std::vector<TableCase> tables = {
        {"TOPIC", {{"Topic ID", "INTEGER", true}, {"Topic Name", "VARCHAR(255)", false}}, nullptr},
        {"CATAGORY",
         {{"Catagory ID", "INTEGER", true}, {"Topic ID", "INTEGER", false}, {"Catagory Name", "VARCHAR(255)", false}},
         "Topic ID"},
        {"FILE",
         {{"File ID", "INTEGER", true},
          {"Catagory ID", "INTEGER", false},
          {"Archive Name", "VARCHAR(255)", false},
          {"Archive Storage", "VARCHAR(255)", false},
          {"Size", "BIGINT", false},
          {"Date", "DATE", false},
          {"Description", "TEXT", false},
          {"Importance", "SMALLINT", false}},
         "Catagory ID"},
        {"CONTENT",
         {{"Entry ID", "INTEGER", true},
          {"File ID", "INTEGER", false},
          {"Entry Path", "VARCHAR(4096)", false},
          {"Size", "BIGINT", false},
          {"Date", "DATE", false},
          {"Folder", "SMALLINT", false}},
         "File ID"},
    };
    return tables;
}

// Checks the whole schema of one catalogue, whether empty or filled with the sample. The ASSERTs
// leave only this function; the calling test goes on after them.
void ExpectSchema(const QString& file) {
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    Reader r(file);
    // WAL mode is recorded in the database file, so this new connection sees what the tool set.
    EXPECT_EQ(r.One("PRAGMA journal_mode"), "wal");
    std::set<std::string> tables;
    // Leaves out SQLite's own tables, such as sqlite_sequence, which AUTOINCREMENT brings with it.
    for (const auto& row : r.Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"))
        tables.insert(row[0]);
    // The substring index: an FTS5 table for each column it holds, with the tables FTS5 keeps it in.
    std::set<std::string> expected{
        "TOPIC", "CATAGORY", "FILE", "CONTENT", "LISTING", "SEARCH_FILE Changes", "SEARCH_CONTENT Changes"};
    // Three indexes with four names each make 12, and with the 7 above 19 tables in all. FTS5
    // would add a _content table if it kept its own copy of the text and a _docsize table if it
    // kept column sizes, so the exact comparison also rules those out.
    for (const char* index : {"SEARCH_Archive Name", "SEARCH_Archive Storage", "SEARCH_Entry Path"})
        for (const char* part : {"", "_config", "_data", "_idx"})
            expected.insert(std::string(index) + part);
    EXPECT_EQ(tables, expected);
    for (const char* index : {"SEARCH_Archive Name", "SEARCH_Archive Storage", "SEARCH_Entry Path"}) {
        const std::string sql = r.One(std::string("SELECT sql FROM sqlite_master WHERE name = '") + index + "'");
        EXPECT_NE(sql.find("USING fts5("), std::string::npos) << sql;
        // The closing quote is left out of the search, so options after the tokenizer's name do
        // not matter.
        EXPECT_NE(sql.find("tokenize='trigram"), std::string::npos) << sql;
        EXPECT_NE(sql.find("detail=none"), std::string::npos) << sql;
    }
    // What the archives hold goes with their records, whatever deletes them; every insert, delete and
    // change of a name or storage is noted for the index.
    std::set<std::string> fileTriggers;
    // Compared as a set, because the query asks for no order.
    for (const auto& row : r.Rows("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'FILE'"))
        fileTriggers.insert(row[0]);
    EXPECT_EQ(fileTriggers, (std::set<std::string>{"FILE_Contents", "SEARCH_FILE Insert", "SEARCH_FILE Delete",
                                                   "SEARCH_FILE Update"}));
    EXPECT_EQ(r.One("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'CONTENT'"), "3");
    EXPECT_EQ(r.One("SELECT count(*) FROM sqlite_master WHERE name = 'SEARCH_BUILD'"), "0")
        << "complete from the start";

    for (const TableCase& t : Tables()) {
        SCOPED_TRACE(t.table);
        // The columns of table_info are cid, name, type, notnull, dflt_value and pk, hence the
        // positions 1, 2 and 5 below. pk is 0 for a column outside the primary key and otherwise
        // its place in it.
        const auto info = r.Rows(std::string("PRAGMA table_info(\"") + t.table + "\")");
        std::map<std::string, std::pair<std::string, bool>> actual; // name -> type, key
        for (const auto& row : info)
            actual[row[1]] = {row[2], row[5] != "0"};
        // With equal counts and each expected name found below, no further column can be there.
        // The order of the columns is not checked.
        ASSERT_EQ(actual.size(), t.columns.size());
        for (const Column& c : t.columns) {
            // Has to come before actual[c.name], which would add an empty entry for a missing
            // name.
            ASSERT_TRUE(actual.count(c.name)) << c.name;
            EXPECT_EQ(actual[c.name].first, c.type) << c.name;
            EXPECT_EQ(actual[c.name].second, c.key) << c.name;
        }
        // The key is an AUTOINCREMENT rowid alias, so a key is never given again.
        const std::string sql = r.One(std::string("SELECT sql FROM sqlite_master WHERE name = '") + t.table + "'");
        EXPECT_NE(sql.find("INTEGER PRIMARY KEY AUTOINCREMENT"), std::string::npos) << sql;

        std::vector<std::string> indexed;
        // Here idx[1] is the index's name and idx[2] its unique flag. An INTEGER PRIMARY KEY is
        // the rowid itself and has no entry in this list.
        for (const auto& idx : r.Rows(std::string("PRAGMA index_list(\"") + t.table + "\")")) {
            if (idx[1] == ArchivePathIndexName) {
                // The import's index: storage and name, ASCII letters in either case, on SQLite's own
                // collation (no function of this program's that another tool could not evaluate).
                EXPECT_STREQ(t.table, "FILE");
                EXPECT_EQ(idx[2], "0") << "allows repeated values";
                // The xinfo form is needed for the collation. It also lists the rowid that SQLite
                // appends to the index, and "WHERE key" drops that row. The order matters: storage
                // first, then name.
                const auto cols = r.Rows("SELECT name, coll FROM pragma_index_xinfo('" + idx[1] + "') WHERE key");
                EXPECT_EQ(cols, (std::vector<std::vector<std::string>>{{"Archive Storage", "NOCASE"},
                                                                       {"Archive Name", "NOCASE"}}));
                continue;
            }
            // The columns of index_info are seqno, cid and name, so cols[0][2] below is the name
            // of the indexed column.
            const auto cols = r.Rows("PRAGMA index_info(\"" + idx[1] + "\")");
            ASSERT_EQ(cols.size(), 1u) << idx[1];
            EXPECT_EQ(idx[2], "0") << "further indexes allow repeated values: " << idx[1];
            indexed.push_back(cols[0][2]);
        }
        if (t.index)
            EXPECT_EQ(indexed, std::vector<std::string>{t.index});
        else
            EXPECT_TRUE(indexed.empty());
    }
    // The loop checks the import's index only if it meets it; this count makes its absence fail
    // too.
    EXPECT_EQ(r.One(std::string("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = '") +
                    ArchivePathIndexName + "'"),
              "1");
}

TEST_F(MkcatTest, CreatesDirectoryFileAndTablesWithKeysAndIndexes) {
    const QString dir = Dir(QStringLiteral("a/b/download"));
    // None of the three directory levels exists yet, so the tool has to make the parents as well.
    const ToolRun run = RunTool({dir});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ExpectSchema(dir + QStringLiteral("/coffervale.db"));
    Reader r(dir + QStringLiteral("/coffervale.db"));
    for (const char* t : {"TOPIC", "CATAGORY", "FILE"})
        EXPECT_EQ(r.One(std::string("SELECT COUNT(*) FROM \"") + t + "\""), "0") << t;
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/samples"))) << "no sample without --sample";
}

TEST_F(MkcatTest, WithoutDirectoryCreatesDownloadInHome) {
    const QString home = Dir(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    const ToolRun run = RunTool({}, home);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ExpectSchema(home + QStringLiteral("/download/coffervale.db"));

    // Exit code 0 means that a catalogue is there and 1 that it is not. The second call takes the
    // temporary directory itself as home, which has no download directory in it.
    EXPECT_EQ(RunTool({QStringLiteral("--exists")}, home).exitCode, 0);
    EXPECT_EQ(RunTool({QStringLiteral("--exists")}, tmp_.path()).exitCode, 1);
}

TEST_F(MkcatTest, RelativeDirectoryIsTakenFromTheCurrentDirectory) {
    // Started by hand because RunTool sets no working directory. The sample is asked for so that
    // FILE has a row whose storage can be looked at.
    QProcess p;
    p.setWorkingDirectory(tmp_.path());
    p.start(Tool, {QStringLiteral("rel/cat"), QStringLiteral("--sample")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    Reader r(tmp_.filePath(QStringLiteral("rel/cat/coffervale.db")));
    const std::string storage = r.One("SELECT \"Archive Storage\" FROM \"FILE\" LIMIT 1");
    // Searching backwards from position 0 can match only at the start, so the result 0 means that
    // the text begins with a slash.
    EXPECT_EQ(storage.rfind('/', 0), 0u) << "the storage is an absolute directory: " << storage;
}

// What is at the catalogue's place before the tool runs; the tool must leave it exactly as it was.
struct RefusalCase {
    const char* name;
    // Empty stands for a real catalogue, which the test then has the tool make with --sample;
    // otherwise these bytes are written as they are.
    QByteArray content; // the file's bytes: a real catalogue, or anything else that bears the name
    QStringList extraArgs;
};

// GoogleTest finds this by the argument's type and prints the case by its name instead of dumping
// the object's bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MkcatRefusal : public MkcatTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MkcatRefusal, LeavesAnExistingCatalogueUntouched) {
    const RefusalCase& c = GetParam();
    const QString file = DbFile();
    if (c.content.isEmpty()) {
        ASSERT_EQ(RunTool({Dir(), QStringLiteral("--sample")}).exitCode, 0);
    } else {
        ASSERT_TRUE(QDir().mkpath(Dir()));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
    }
    {
        // An old date stamp, so that any write would show.
        QFile f(file);
        // ReadWrite keeps the content, where WriteOnly alone would truncate it. The file has to be
        // open for its time to be set.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime));
    }
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();
    const QDateTime mtime = QFileInfo(file).lastModified();
    // Taken after the set-up, so for a sample catalogue it already holds the samples directory.
    // Hidden entries are listed too, so that a leftover with a leading dot would show.
    const QStringList entries = QDir(Dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    // The directory comes first and the option after it, for example {DIR, "--sample"}; the set-up
    // above passes them in the same order, while other tests put the option first.
    const ToolRun run = RunTool(QStringList{Dir()} + c.extraArgs);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(QStringLiteral("exists already"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(file)) << run.err.toStdString();

    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    EXPECT_EQ(QFileInfo(file).lastModified(), mtime);
    EXPECT_EQ(QDir(Dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entries)
        << "nothing was added beside it";
    // This holds for the "not a database" cases too: --exists goes by the file being there and not
    // by its being a catalogue.
    EXPECT_EQ(RunTool({QStringLiteral("--exists"), Dir()}).exitCode, 0);
}

// The last argument makes the test names from the case names, so these have to be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, MkcatRefusal,
                         ::testing::Values(RefusalCase{"SampleCatalogue", {}, {}},
                                           RefusalCase{"SampleCatalogueAgainWithSample", {}, {"--sample"}},
                                           RefusalCase{"OtherFile", "not a database\n", {}},
                                           RefusalCase{"OtherFileWithSample", "not a database\n", {"--sample"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Asks before and after a creation. The answer is the exit code alone, so standard output stays
// empty both times.
TEST_F(MkcatTest, ExistsTellsWithoutCreatingAnything) {
    const ToolRun missing = RunTool({QStringLiteral("--exists"), Dir()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.isEmpty()) << missing.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Dir())) << "--exists created the directory";

    ASSERT_EQ(RunTool({Dir()}).exitCode, 0);
    const ToolRun present = RunTool({QStringLiteral("--exists"), Dir()});
    EXPECT_EQ(present.exitCode, 0);
    EXPECT_TRUE(present.out.isEmpty()) << present.out.toStdString();
}

TEST_F(MkcatTest, SampleHoldsTopicsCategoriesAndArchivesAtEveryLevel) {
    const ToolRun run = RunTool({QStringLiteral("--sample"), Dir()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ExpectSchema(DbFile());
    Reader r(DbFile());

    EXPECT_GE(std::stoi(r.One("SELECT COUNT(*) FROM \"TOPIC\"")), 3);
    EXPECT_GE(std::stoi(r.One("SELECT COUNT(*) FROM \"TOPIC\" t WHERE NOT EXISTS "
                              "(SELECT 1 FROM \"CATAGORY\" c WHERE c.\"Topic ID\" = t.\"Topic ID\")")),
              1)
        << "a topic without categories";
    // Categories are grouped by topic and name together; the same name under two different topics
    // would not count.
    EXPECT_GE(std::stoi(r.One("SELECT COUNT(*) FROM (SELECT 1 FROM \"CATAGORY\" GROUP BY \"Topic ID\", "
                              "\"Catagory Name\" HAVING COUNT(*) > 1)")),
              1)
        << "two categories of one topic with the same name";
    // This query and the next look for orphans: categories whose topic is missing and archives
    // whose category is missing.
    EXPECT_EQ(r.One("SELECT COUNT(*) FROM \"CATAGORY\" c WHERE NOT EXISTS "
                    "(SELECT 1 FROM \"TOPIC\" t WHERE t.\"Topic ID\" = c.\"Topic ID\")"),
              "0");
    EXPECT_EQ(r.One("SELECT COUNT(*) FROM \"FILE\" f WHERE NOT EXISTS "
                    "(SELECT 1 FROM \"CATAGORY\" c WHERE c.\"Catagory ID\" = f.\"Catagory ID\")"),
              "0");
    const auto levels = r.Rows("SELECT DISTINCT \"Importance\" FROM \"FILE\" ORDER BY 1");
    EXPECT_EQ(levels, (std::vector<std::vector<std::string>>{{"1"}, {"2"}, {"3"}}));
    EXPECT_GE(std::stoi(r.One("SELECT COUNT(*) FROM \"FILE\" WHERE \"Archive Name\" LIKE '%zip%'")), 1);
    // A declared type is only an affinity in SQLite and does not bind the stored value, so the
    // values themselves are asked. A NULL has the type 'null' and would be counted as wrong as
    // well.
    EXPECT_EQ(r.One("SELECT COUNT(*) FROM \"FILE\" WHERE typeof(\"Size\") <> 'integer' OR "
                    "typeof(\"Importance\") <> 'integer' OR typeof(\"Description\") <> 'text' OR "
                    "\"Description\" = ''"),
              "0");
}

TEST_F(MkcatTest, SampleFilesExistWithTheRecordedNameSizeAndDate) {
    ASSERT_EQ(RunTool({QStringLiteral("--sample"), Dir()}).exitCode, 0);
    Reader r(DbFile());
    const auto rows = r.Rows("SELECT \"Archive Name\", \"Archive Storage\", \"Size\", \"Date\" FROM \"FILE\"");
    // Without enough rows the loop below would pass having checked little or nothing.
    ASSERT_GE(rows.size(), 3u);
    // Names and storages are kept in lower case; the temporary directory itself may not be, so the
    // files are found under its real spelling and what the tool added below it must match exactly.
    const QString prefix = Dir().toLower() + QStringLiteral("/samples/");
    std::set<QString> storages;
    for (const auto& row : rows) {
        const QString name = QString::fromStdString(row[0]);
        const QString storage = QString::fromStdString(row[1]);
        SCOPED_TRACE((storage + name).toStdString());
        EXPECT_EQ(name, name.toLower());
        EXPECT_EQ(storage, storage.toLower());
        EXPECT_FALSE(name.contains(QLatin1Char('/')));
        ASSERT_TRUE(storage.startsWith(prefix));
        EXPECT_TRUE(storage.endsWith(QLatin1Char('/')));
        storages.insert(storage);
        // The lower-case prefix is cut off and the real one put in its place: with Dir() as
        // /tmp/Xy/cat, the storage /tmp/xy/cat/samples/games/ leaves games/, and the file is
        // sought in /tmp/Xy/cat/samples/games/.
        const QFileInfo file(Dir() + QStringLiteral("/samples/") + storage.mid(prefix.size()) + name);
        ASSERT_TRUE(file.isFile()) << file.filePath().toStdString();
        EXPECT_EQ(std::to_string(file.size()), row[2]);
        EXPECT_GT(file.size(), 0);
        // The record holds a date without a time, as ISO text like 2001-02-03, and it is compared
        // with the file's local date.
        EXPECT_EQ(file.lastModified().date().toString(Qt::ISODate).toStdString(), row[3]);
    }
    EXPECT_GE(storages.size(), 2u) << "the archives lie in their categories' directories";
}

TEST_F(MkcatTest, SampleZipArchivesAreRealZipFiles) {
    ASSERT_EQ(RunTool({QStringLiteral("--sample"), Dir()}).exitCode, 0);
    Reader r(DbFile());
    const QString prefix = Dir().toLower() + QStringLiteral("/samples/");
    const auto rows = r.Rows("SELECT \"Archive Storage\" || \"Archive Name\" FROM \"FILE\" WHERE \"Archive Name\" "
                             "LIKE '%.zip'");
    // No rows would mean no loop, and the test would pass without having seen an archive.
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        QFile f(Dir() + QStringLiteral("/samples/") + QString::fromStdString(row[0]).mid(prefix.size()));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << row[0];
        const QByteArray bytes = f.readAll();
        // This is the signature of a local file header. An empty zip file begins with the end
        // record instead, so the archive has to hold at least one entry.
        EXPECT_TRUE(bytes.startsWith(QByteArray("PK\x03\x04", 4))) << row[0];
        // The end record is 22 bytes long when the archive has no comment, so its signature stands
        // exactly 22 bytes before the end.
        EXPECT_EQ(bytes.right(22).left(4), QByteArray("PK\x05\x06", 4)) << "end of central directory in " << row[0];
    }
}

TEST_F(MkcatTest, SampleNeverWritesOverAFileAndLeavesNoHalfCatalogue) {
    // Has to be a file that the sample would write; if the sample's names change, this path must
    // follow, or the run meets no obstacle and succeeds.
    const QString mine = Dir() + QStringLiteral("/samples/compression/pkzip-notes.txt");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(mine).path()));
    {
        // The block closes the file, so its text is on disk before the tool runs.
        QFile f(mine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own notes\n");
    }
    const ToolRun run = RunTool({QStringLiteral("--sample"), Dir()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(mine)) << run.err.toStdString();
    QFile f(mine);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the user's own notes\n"));
    EXPECT_FALSE(QFileInfo::exists(DbFile())) << "the failed run took its new catalogue away again";
    // Other sample files made in this directory before the failure must be gone too; the user's
    // file is the only one left.
    EXPECT_EQ(QDir(QFileInfo(mine).path()).entryList(QDir::Files), QStringList{QStringLiteral("pkzip-notes.txt")});
}

TEST_F(MkcatTest, HelpExplainsTheOptions) {
    // Help that was asked for goes to standard output with exit code 0, unlike the usage shown
    // after an error.
    const ToolRun run = RunTool({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* word :
         {"--sample", "--exists", "DIRECTORY", "download", "TOPIC", "CATAGORY", "FILE", "substring index"})
        EXPECT_TRUE(run.out.contains(QLatin1String(word))) << word;
}

// In args, DIR stands for the test's directory, whose path is not known yet when the cases are
// built.
struct UsageCase {
    const char* name;
    QStringList args;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class MkcatUsage : public MkcatTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(MkcatUsage, WrongUsageShowsTheUsageAndCreatesNothing) {
    QStringList args = GetParam().args;
    // Replaces within each string, so "DIR/other" becomes a directory below Dir(), while "--bogus"
    // stays as it is. The match is case-sensitive.
    args.replaceInStrings(QStringLiteral("DIR"), Dir());
    const ToolRun run = RunTool(args);
    // Code 2 is for wrong usage; a catalogue that is missing or could not be made gives 1 in the
    // tests above.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("usage: coffervale-mkcat"))) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Dir()));
}

INSTANTIATE_TEST_SUITE_P(Cases, MkcatUsage,
                         ::testing::Values(UsageCase{"UnknownOption", {"--bogus", "DIR"}},
                                           UsageCase{"ShortUnknownOption", {"-x", "DIR"}},
                                           UsageCase{"TwoDirectories", {"DIR", "DIR/other"}},
                                           UsageCase{"ExistsWithSample", {"--exists", "--sample", "DIR"}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
