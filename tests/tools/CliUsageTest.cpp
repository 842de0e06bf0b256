// coffervale-cli's command lines: help for every command, clear messages and exit status 2 for wrong
// usage, exit status 3 for a catalogue that is not there or is no catalogue; nothing is created.
#include "tools/CliSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using clitest::RunCli;
using testsupport::TempCatalogue;

namespace {

// Runs the built coffervale-cli as a child process and judges it as a shell would: by exit status,
// by what lands on each output stream, and by what is left in the catalogue or on disk. Tables of
// cases feed the parameterised suites for help, wrong usage, absent catalogues and near-miss
// spellings; single tests cover damaged catalogues, letter case and the figures of stats. A run
// reaches its test catalogue either through --catalogue or through HOME set to the catalogue's
// root. Where nothing may change, the content is read before and after the run and compared.
struct HelpCase {
    // Also becomes the test's name suffix, so it must be unique in the table and hold only
    // characters GoogleTest accepts in a name.
    const char* command;
    std::vector<const char*> words; // what the help must name
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// HelpCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const HelpCase& c, std::ostream* os) {
    *os << c.command;
}

class CliHelp : public ::testing::TestWithParam<HelpCase> {};

// Help that was asked for is a success: it goes to standard output with status 0 and leaves
// standard error empty, unlike the usage errors further down.
TEST_P(CliHelp, ExplainsTheCommandAndItsOptions) {
    const HelpCase& c = GetParam();
    const auto run = RunCli({QString::fromLatin1(c.command), QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.isEmpty()) << run.Err();
    // The space after %1 makes the command match as a whole word, so a usage line for a longer
    // command name would not pass.
    EXPECT_TRUE(run.Out().startsWith(QStringLiteral("usage: coffervale-cli %1 ").arg(QLatin1String(c.command))))
        << run.out.toStdString();
    for (const char* word : c.words)
        EXPECT_TRUE(run.out.contains(word)) << word;
    // These belong in the help of every command, so they are checked here instead of being
    // repeated in each HelpCase.
    for (const char* word : {"--catalogue", "--help", "Exit status"})
        EXPECT_TRUE(run.out.contains(word)) << word;
}

// The words are searched for as plain substrings of the help, so they must match its letter case
// and spelling, --catagory included.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliHelp,
    ::testing::Values(HelpCase{"import",
                               {"--topic", "--catagory", "--level", "--recursive", "--create", "--dry-run", "PATH"}},
                      HelpCase{"check", {"--topic", "--catagory", "--format", "csv", "json"}},
                      HelpCase{"export", {"--format", "--output", "RFC 4180"}},
                      HelpCase{"search", {"--field", "--format", "LIKE"}}, HelpCase{"stats", {"importance"}}),
    [](const auto& info) { return std::string(info.param.command); });

// All three spellings must give the same list. The checks are EXPECT and not ASSERT, so one
// failing spelling does not hide the others, and the message names the spelling that failed.
TEST(CliUsage, TheProgramsOwnHelpListsTheCommands) {
    for (const char* help : {"--help", "-h", "help"}) {
        const auto run = RunCli({QString::fromLatin1(help)});
        EXPECT_EQ(run.exitCode, 0);
        for (const char* word : {"import", "check", "export", "search", "stats", "--catalogue"})
            EXPECT_TRUE(run.out.contains(word)) << help << ": " << word;
    }
}

struct UsageCase {
    const char* name;
    QStringList args;
    // A fragment of standard error, compared byte for byte, so rewording a message in the program
    // means changing it here too.
    const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

// GoogleTest builds a new fixture object for each case, so every case starts with its own
// catalogue and cannot see what another one did.
class CliWrongUsage : public ::testing::TestWithParam<UsageCase> {
protected:
    TempCatalogue cat_;
};

TEST_P(CliWrongUsage, IsToldClearlyWithExitStatusTwoAndChangesNothing) {
    const UsageCase& c = GetParam();
    QStringList args = c.args;
    args.replaceInStrings(QStringLiteral("CAT"), cat_.Directory());
    const auto before = clitest::Everything(cat_);
    // With HOME at the catalogue's root, a command without --catalogue looks in this test
    // catalogue and not in the one of whoever runs the tests. A wrong command that was carried out
    // after all would then show up in the comparison below.
    const auto run = RunCli(args, clitest::RunOptions().Home(cat_.Root()));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.startsWith("coffervale-cli: ")) << run.Err();
    EXPECT_TRUE(run.err.contains(c.message)) << run.Err();
    // An error must point the user onwards, either to --help or by giving the usage line itself.
    EXPECT_TRUE(run.err.contains("--help") || run.err.contains("usage: coffervale-cli")) << run.Err();
    // Standard output stays empty on an error, so a script that pipes it on never takes a message
    // for data.
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_EQ(clitest::Everything(cat_), before);
}

// Limits are tried just outside the allowed range: a name of 256 characters where 255 is the most,
// and level 4 where 1 to 3 are valid. An option given an empty value is a case apart from one
// given no value, and has its own message.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliWrongUsage,
    ::testing::Values(
        UsageCase{"NoCommand", {}, "give a command"}, UsageCase{"UnknownCommand", {"purge"}, "unknown command 'purge'"},
        UsageCase{"UnknownOption", {"stats", "--bogus"}, "Unknown option 'bogus'"},
        UsageCase{"OptionWithoutValue", {"check", "--format"}, "Missing value after '--format'"},
        UsageCase{"EmptyCatalogue", {"stats", "--catalogue", ""}, "--catalogue needs a directory"},
        UsageCase{"ImportWithoutTopic", {"import", "--catagory", "A", "x"}, "needs --topic NAME and --catagory NAME"},
        UsageCase{"ImportWithoutPath", {"import", "--topic", "T", "--catagory", "A"}, "at least one PATH"},
        UsageCase{"ImportEmptyName", {"import", "--topic", "", "--catagory", "A", "x"}, "--topic needs a name"},
        UsageCase{"ImportLongName",
                  {"import", "--topic", QString(256, QLatin1Char('t')), "--catagory", "A", "x"},
                  "at most 255 characters"},
        UsageCase{"ImportLevelFour",
                  {"import", "--topic", "T", "--catagory", "A", "--level", "4", "x"},
                  "--level must be 1|2|3, not '4'"},
        UsageCase{"CheckWithArgument", {"check", "everything"}, "check takes no arguments"},
        UsageCase{"CheckFormat", {"check", "--format", "xml"}, "--format must be text|csv|json"},
        UsageCase{"ExportTextFormat", {"export", "--format", "text"}, "--format must be csv|json"},
        UsageCase{"ExportEmptyOutput", {"export", "--output", ""}, "--output needs a file name"},
        UsageCase{"SearchWithoutText", {"search"}, "search needs one TEXT"},
        UsageCase{"SearchTwoTexts", {"search", "a", "b"}, "search needs one TEXT"},
        UsageCase{"SearchField", {"search", "--field", "size", "1"}, "--field must be name|storage|description"},
        UsageCase{"StatsWithArgument", {"stats", "now"}, "stats takes no arguments"},
        UsageCase{"IndexWithoutAction", {"index"}, "index needs one of build, drop or status"},
        UsageCase{"IndexTwoActions", {"index", "build", "drop"}, "index needs one of build, drop or status"},
        UsageCase{"IndexActionMisspelt", {"index", "biuld"}, "(did you mean build?)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AbsentCase {
    const char* name;
    QStringList args;
};

void PrintTo(const AbsentCase& c, std::ostream* os) {
    *os << c.name;
}

class CliAbsentCatalogue : public ::testing::TestWithParam<AbsentCase> {};

// HOME and the working directory are the same empty directory, so both the default location and
// relative arguments such as "." and "download" resolve inside it. Anything the program created in
// either place would appear in the listing at the end.
TEST_P(CliAbsentCatalogue, IsToldWithExitStatusThreeAndNothingIsCreated) {
    QTemporaryDir home;
    const auto run = RunCli(GetParam().args, clitest::RunOptions().Home(home.path()).In(home.path()));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.err.contains("no catalogue at")) << run.Err();
    EXPECT_TRUE(run.err.contains("coffervale-mkcat")) << run.Err();
    // Hidden entries are listed too, so a dot file or a settings directory left behind also fails
    // the test.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
}

// Import is given --create on purpose: the option must not bring a missing catalogue into being.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliAbsentCatalogue,
    ::testing::Values(AbsentCase{"Stats", {"stats"}}, AbsentCase{"Check", {"check"}}, AbsentCase{"Export", {"export"}},
                      AbsentCase{"Search", {"search", "zip"}},
                      AbsentCase{"Import", {"import", "--topic", "T", "--catagory", "C", "--create", "."}},
                      AbsentCase{"NamedDirectory", {"stats", "--catalogue", "download"}},
                      AbsentCase{"IndexBuild", {"index", "build"}}, AbsentCase{"IndexStatus", {"index", "status"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The file has the name the program looks for, so the run gets past the "no catalogue at" message
// and fails on opening it. The bytes are compared afterwards because a failed open must not
// overwrite or repair a file that may be something else.
TEST(CliCatalogue, AFileThatIsNoCatalogueIsToldAndLeftAlone) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("coffervale.db"));
    clitest::WriteFile(file, "not a database at all, just text\n");
    const auto run = RunCli({QStringLiteral("stats"), QStringLiteral("--catalogue"), dir.path()});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.err.contains("Cannot open the catalogue")) << run.Err();
    EXPECT_EQ(clitest::FileBytes(file), QByteArray("not a database at all, just text\n"));
}

// One catalogue is spoiled in two steps, first a field and then a whole table. FILE still lacks
// its Size field during the second run, yet the missing TOPIC is what must be named.
TEST(CliCatalogue, ADatabaseWithoutTheCataloguesTablesIsToldByName) {
    TempCatalogue cat;
    cat.Exec(QStringLiteral("ALTER TABLE \"FILE\" RENAME COLUMN \"Size\" TO \"Bytes\""));
    const auto run = RunCli({QStringLiteral("export"), QStringLiteral("--catalogue"), cat.Directory()});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.err.contains("is not a Coffervale catalogue: the table FILE has no field \"Size\"")) << run.Err();
    cat.Exec(QStringLiteral("DROP TABLE \"TOPIC\""));
    const auto again = RunCli({QStringLiteral("stats"), QStringLiteral("--catalogue"), cat.Directory()});
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_TRUE(again.err.contains("it has no table TOPIC")) << again.Err();
}

// No --catalogue is given, so the program has to find the directory and the file from HOME. The
// one topic added beforehand proves that the renamed catalogue was read and not an empty one. The
// renames are ASSERTs because the run would show nothing without them.
TEST(CliCatalogue, TheDirectoryAndFileAreFoundWhateverTheirLetterCase) {
    TempCatalogue cat;
    cat.AddTopic(QStringLiteral("Games"));
    const QString upper = cat.Root() + QStringLiteral("/DownLoad");
    ASSERT_TRUE(QDir().rename(cat.Directory(), upper));
    ASSERT_TRUE(QFile::rename(upper + QStringLiteral("/coffervale.db"), upper + QStringLiteral("/Coffervale.DB")));
    const auto run = RunCli({QStringLiteral("stats")}, clitest::RunOptions().Home(cat.Root()));
    EXPECT_EQ(run.exitCode, 0) << run.Err();
    EXPECT_TRUE(run.out.contains("topics: 1")) << run.out.toStdString();
}

TEST(CliStats, CountsTopicsCategoriesArchivesLevelsAndSize) {
    TempCatalogue cat;
    // AddTopic returns the key that AddCategory needs, and AddCategory returns the key that
    // AddArchive needs, so the records must be made in this order.
    const qint64 arcade = cat.AddCategory(cat.AddTopic(QStringLiteral("Games")), QStringLiteral("Arcade"));
    cat.AddCategory(cat.AddTopic(QStringLiteral("Tools")), QStringLiteral("Disk"));
    cat.AddTopic(QStringLiteral("Empty"));
    cat.AddArchive(arcade, QStringLiteral("a.zip"), QStringLiteral("/a/"), 5368709120LL, QDate(1997, 1, 1), {}, 1);
    cat.AddArchive(arcade, QStringLiteral("b.zip"), QStringLiteral("/a/"), 1000, QDate(1997, 1, 1), {}, 3);
    cat.AddArchive(arcade, QStringLiteral("c.zip"), QStringLiteral("/a/"), 24, QDate(1997, 1, 1), {}, 3);
    // Level 7 lies outside 1 to 3, so this archive is counted under "other level or none" while
    // still being one of the four archives.
    cat.AddArchive(arcade, QStringLiteral("d.zip"), QStringLiteral("/a/"), 0, QDate(1997, 1, 1), {}, 7);
    const auto run = RunCli({QStringLiteral("stats"), QStringLiteral("--catalogue"), cat.Directory()});
    ASSERT_EQ(run.exitCode, 0) << run.Err();
    // The whole output is compared, so a line added, dropped or moved fails here. The size is
    // 5368709120 + 1000 + 24 + 0 = 5368710144, and the first term alone is exactly 5 GiB. The 4
    // pending index changes match the four archives; the three topics and two categories do not
    // add to them.
    EXPECT_EQ(run.Text(), QStringLiteral("catalogue: %1\n"
                                         "topics: 3\n"
                                         "categories: 2\n"
                                         "archives: 4\n"
                                         "  level 1: 1\n"
                                         "  level 2: 0\n"
                                         "  level 3: 2\n"
                                         "  other level or none: 1\n"
                                         "total size: 5368710144 bytes (5.0 GiB)\n"
                                         "listed archives: 0\n"
                                         "entries: 0\n"
                                         "  listed: 0\n"
                                         "  not an archive: 0\n"
                                         "  encrypted: 0\n"
                                         "  damaged: 0\n"
                                         "  too large: 0\n"
                                         "substring index: yes, 4 changes of other programs not yet in it\n")
                              .arg(cat.File())
                              .toStdString());
}

} // namespace

namespace {

TEST(CliStats, SizesAddingUpPastTheLargestWholeNumberAreSummedExactly) {
    // Used to fail with "integer overflow": SQLite's sum() stops at 2^63 - 1.
    TempCatalogue cat;
    const qint64 arcade = cat.AddCategory(cat.AddTopic(QStringLiteral("Games")), QStringLiteral("Arcade"));
    // Twice 2^63 - 1 plus 2 is 2^64, or 18446744073709551616, which is one more than even an
    // unsigned 64-bit number can hold.
    for (const qint64 size : {Q_INT64_C(9223372036854775807), Q_INT64_C(9223372036854775807), Q_INT64_C(2)})
        cat.AddArchive(arcade, QStringLiteral("a.zip"), QStringLiteral("/a/"), size);
    const auto run = RunCli({QStringLiteral("stats"), QStringLiteral("--catalogue"), cat.Directory()});
    ASSERT_EQ(run.exitCode, 0) << run.Err();
    EXPECT_TRUE(run.out.contains("total size: 18446744073709551616 bytes (16.0 EiB)\n")) << run.Text();
}

// The sum is 9223372036854775806 + 1 = 2^63 - 1, the last value that fits a signed 64-bit number.
// A double would round it to a number ending in 808, so the final 807 shows that no floating point
// was involved.
TEST(CliStats, TheLargestWholeNumberItselfIsShownExactly) {
    TempCatalogue cat;
    const qint64 arcade = cat.AddCategory(cat.AddTopic(QStringLiteral("Games")), QStringLiteral("Arcade"));
    cat.AddArchive(arcade, QStringLiteral("a.zip"), QStringLiteral("/a/"), Q_INT64_C(9223372036854775806));
    cat.AddArchive(arcade, QStringLiteral("b.zip"), QStringLiteral("/a/"), 1);
    const auto run = RunCli({QStringLiteral("stats"), QStringLiteral("--catalogue"), cat.Directory()});
    ASSERT_EQ(run.exitCode, 0) << run.Err();
    EXPECT_TRUE(run.out.contains("total size: 9223372036854775807 bytes (8.0 EiB)\n")) << run.Text();
}

struct NearMissCase {
    const char* name;
    QStringList args;
    const char* unknown;    // what the parser says
    // Written as the user should type it: with its dashes for an option, bare for a command.
    const char* suggestion; // what it suggests
};

void PrintTo(const NearMissCase& c, std::ostream* os) {
    *os << c.name;
}

class CliNearMiss : public ::testing::TestWithParam<NearMissCase> {};

TEST_P(CliNearMiss, AnOptionOrCommandNearlyRightIsToldWithTheOneMeant) {
    const NearMissCase& c = GetParam();
    TempCatalogue cat;
    const auto before = clitest::Everything(cat);
    const auto run = RunCli(c.args, clitest::RunOptions().Home(cat.Root()));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(c.unknown)) << run.Err();
    // The question mark directly after the suggestion makes sure that it ends there. Starting from
    // a QByteArray makes + join text, as two plain C strings could not be added.
    EXPECT_TRUE(run.err.contains(QByteArray("did you mean ") + c.suggestion + "?")) << run.Err();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(clitest::Everything(cat), before);
}

// The slips are a wrong letter, two letters swapped and a letter left out. In SingleDash,
// -category must be read as one long option and not as a row of single-letter ones, hence the same
// message as with two dashes.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliNearMiss,
    ::testing::Values(
        NearMissCase{"CategoryForCatagory",
                     {"import", "--topic", "T", "--category", "A", "x"},
                     "Unknown option 'category'.",
                     "--catagory"},
        NearMissCase{"SingleDash", {"check", "-category", "A"}, "Unknown option 'category'.", "--catagory"},
        NearMissCase{"Transposed", {"check", "--fromat", "csv"}, "Unknown option 'fromat'.", "--format"},
        NearMissCase{"LetterMissing", {"export", "--ouput", "x.csv"}, "Unknown option 'ouput'.", "--output"},
        NearMissCase{"Cataloge", {"stats", "--cataloge", "x"}, "Unknown option 'cataloge'.", "--catalogue"},
        NearMissCase{"Command", {"imprt"}, "unknown command 'imprt'", "import"}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameterised suite runs as Cases/CliNearMiss, so this plain TEST can share the name without
// the two fixture classes clashing. Status 2 is expected without setting up a catalogue, as the
// option is wrong whether or not there is one.
TEST(CliNearMiss, AnOptionFarFromEveryOneGetsNoSuggestion) {
    const auto run = RunCli({QStringLiteral("stats"), QStringLiteral("--bogus")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("Unknown option 'bogus'")) << run.Err();
    EXPECT_FALSE(run.err.contains("did you mean")) << run.Err();
}

} // namespace
