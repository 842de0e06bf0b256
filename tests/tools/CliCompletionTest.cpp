// What is installed beside coffervale-cli follows the program's own --help: bash completion offers every
// command the help lists, every option of each command, and exactly the option values the program
// accepts; the manual page has a section for every command with every one of its options.
#include "tools/CliSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using clitest::RunCli;
using testsupport::TempCatalogue;

namespace {

// The build directory macro has to be a string literal, because it is joined to the text beside it
// at compile time. Both paths lie in the build tree, so the tests read what the build put there.
const QString Completion = QStringLiteral(COFFERVALE_BUILD_DIR "/share/bash-completion/completions/coffervale-cli");
const QString ManPage = QStringLiteral(COFFERVALE_BUILD_DIR "/share/man/man1/coffervale-cli.1");

// The commands under "Commands:" in the general help, in their order.
QStringList HelpCommands() {
    // A failed check here does not end the function: googletest's ASSERT cannot be used where a
    // value is returned. The list may then come back empty, so a caller that relies on it must
    // check it.
    const auto run = RunCli({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    QStringList commands;
    const QStringList lines = run.Out().split(QLatin1Char('\n'));
    const qsizetype start = lines.indexOf(QStringLiteral("Commands:"));
    EXPECT_GE(start, 0) << "the help lists its commands";
    for (qsizetype i = start + 1; start >= 0 && i < lines.size() && !lines[i].isEmpty(); ++i)
        commands << lines[i].trimmed().section(QLatin1Char(' '), 0, 0);
    return commands;
}

// The option names ("-h", "--help", "--catalogue", ...) of a command's help, in their order.
QStringList HelpOptions(const QString& command) {
    const auto run = RunCli({command, QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0) << command.toStdString();
    QStringList options;
    // Exactly two spaces and a dash must open the line, so text indented further is passed over. "
    // -h, --help" gives "-h" and "--help"; a line with a single name leaves the second group
    // empty.
    static const QRegularExpression line(QStringLiteral("^  (-[^ ,]+)(?:, (--[^ ]+))?"));
    const QString out = run.Out();
    const QString section = out.mid(out.indexOf(QStringLiteral("\nOptions:\n")));
    for (const QString& text : section.split(QLatin1Char('\n'))) {
        const auto m = line.match(text);
        if (!m.hasMatch())
            continue;
        options << m.captured(1);
        if (!m.captured(2).isEmpty())
            options << m.captured(2);
    }
    return options;
}

struct Completed {
    QStringList words;
    std::string err;
};

// What bash completes for the command line `words`, its last word being the one completed; the
// completion is loaded as bash-completion loads it, by sourcing the file.
Completed Complete(const QStringList& words, const QString& path = {}) {
    QProcess bash;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Put in front, so that a program in the given directory is found before one of the same name
    // elsewhere on PATH.
    if (!path.isEmpty())
        env.insert(QStringLiteral("PATH"), path + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    bash.setProcessEnvironment(env);
    // With -c, bash gives the first argument after the script to $0, here the completion file, and
    // the rest to $@. COMP_CWORD counts from 0, so three words give 2, the last one. Exit codes 9
    // and 8 tell a file that cannot be sourced from a function that fails. The closing exit 0
    // keeps an empty reply, for which the arithmetic test is false, from ending as a failure.
    const QString script = QStringLiteral("source \"$0\" || exit 9\n"
                                          "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1))\n"
                                          "_coffervale_cli || exit 8\n"
                                          "(( ${#COMPREPLY[@]} )) && printf '%s\\n' \"${COMPREPLY[@]}\"\n"
                                          "exit 0\n");
    bash.start(QStringLiteral("bash"), QStringList{QStringLiteral("--norc"), QStringLiteral("--noprofile"),
                                                   QStringLiteral("-c"), script, Completion} +
                                           words);
    EXPECT_TRUE(bash.waitForFinished(60000));
    EXPECT_EQ(bash.exitStatus(), QProcess::NormalExit);
    // The streamed text is evaluated only when the check fails, so after a success standard error
    // is still unread for the next line to keep.
    EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
    Completed c;
    c.err = bash.readAllStandardError().toStdString();
    for (const QString& w : QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (!w.isEmpty())
            c.words << w;
    return c;
}

// The program goes in as word 0. Words({""}) is therefore the program and an empty word, which is
// the state of the line when completion is asked for after a space.
QStringList Words(std::initializer_list<const char*> words) {
    QStringList list{clitest::Program};
    for (const char* w : words)
        list << QString::fromUtf8(w);
    return list;
}

std::string Show(const QStringList& words) {
    return words.join(QLatin1Char(' ')).toStdString();
}

TEST(CliCompletion, OffersEveryCommandTheHelpLists) {
    const QStringList commands = HelpCommands();
    // Two empty lists would compare equal further down, so the help must first prove to have been
    // read.
    ASSERT_FALSE(commands.isEmpty());
    ASSERT_TRUE(commands.contains(QStringLiteral("import"))) << Show(commands);
    const Completed all = Complete(Words({""}));
    EXPECT_EQ(all.words, commands) << Show(all.words);
    EXPECT_TRUE(all.err.empty()) << all.err;
    // The installed program, found on PATH by its name, is asked the same.
    EXPECT_EQ(Complete({QStringLiteral("coffervale-cli"), QString()}, QStringLiteral(COFFERVALE_BUILD_DIR)).words,
              commands);
    // A prefix narrows the list to the commands it begins.
    for (const QString& command : commands) {
        // The expected list keeps the help's order and compares two letters: for "import" it holds
        // all commands that begin with "im", so it has at least the command itself.
        QStringList expected;
        for (const QString& other : commands)
            if (other.startsWith(command.left(2)))
                expected << other;
        EXPECT_EQ(Complete(QStringList{clitest::Program, command.left(2)}).words, expected) << command.toStdString();
    }
    EXPECT_EQ(Complete(Words({"-"})).words, QStringList{QStringLiteral("--help")});
    EXPECT_TRUE(Complete(Words({"nosuchcommand"})).words.isEmpty());
}

TEST(CliCompletion, OffersEveryOptionOfEachCommand) {
    for (const QString& command : HelpCommands()) {
        const QStringList options = HelpOptions(command);
        // An option known to be in the help shows that its option lines were parsed; an empty list
        // could otherwise match an empty reply.
        ASSERT_TRUE(options.contains(QStringLiteral("--catalogue"))) << command.toStdString();
        const Completed dashed = Complete(QStringList{clitest::Program, command, QStringLiteral("-")});
        EXPECT_EQ(dashed.words, options) << command.toStdString() << ": " << Show(dashed.words);
        // Filtering drops short names such as "-h" and keeps the order, which the comparisons
        // below depend on.
        QStringList longOnes = options.filter(QRegularExpression(QStringLiteral("^--")));
        EXPECT_EQ(Complete(QStringList{clitest::Program, command, QStringLiteral("--")}).words, longOnes)
            << command.toStdString();
        // After an option that takes no value, and after one with its value, options are offered again.
        EXPECT_EQ(
            Complete(QStringList{clitest::Program, command, QStringLiteral("--help"), QStringLiteral("--")}).words,
            longOnes)
            << command.toStdString();
        // The "/" has to be consumed as the value of --catalogue; only then is the next word again
        // a place for an option.
        EXPECT_EQ(Complete(QStringList{clitest::Program, command, QStringLiteral("--catalogue"), QStringLiteral("/"),
                                       QStringLiteral("--")})
                      .words,
                  longOnes)
            << command.toStdString();
    }
}

// An option's values: each value completion offers is one the program takes, and a value it does not
// offer is refused as wrong usage.
struct ValueCase {
    // This becomes the last part of the test's name, so it must be unique among the cases and hold
    // only letters and digits.
    const char* name;
    QStringList command; // the command and the option, as typed before the value
    const char* refused; // a value the program refuses
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ValueCase; without it a failure would print the raw bytes of the case.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class CliCompletionValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CliCompletionValues, AreExactlyTheOnesTheProgramTakes) {
    const ValueCase& c = GetParam();
    TempCatalogue cat;
    const Completed offered = Complete(QStringList{clitest::Program} + c.command + QStringList{QString()});
    ASSERT_GE(offered.words.size(), 2) << Show(offered.words);
    const QString command = c.command.first();
    const QString option = c.command.last();
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    // Adds what the command needs besides the option under test, so that only the value can make
    // the usage wrong. The export file is named after the value, which keeps two formats from
    // sharing one file, and the import is a dry run on an empty folder.
    auto run = [&](const QString& value) {
        QStringList args = clitest::WithCatalogue(cat, command, {option, value});
        if (command == QStringLiteral("search"))
            args << QStringLiteral("x");
        if (command == QStringLiteral("export"))
            args << QStringLiteral("--output") << out.filePath(value);
        if (command == QStringLiteral("import"))
            args << QStringLiteral("--topic") << QStringLiteral("T") << QStringLiteral("--catagory")
                 << QStringLiteral("C") << QStringLiteral("--create") << QStringLiteral("--dry-run") << out.path();
        return RunCli(args);
    };
    for (const QString& value : offered.words) {
        const auto r = run(value);
        // Only exit codes 2 and 3 count against a value. Code 2 is the one a refused value must
        // give below.
        EXPECT_NE(r.exitCode, 2) << value.toStdString() << ": " << r.Err();
        EXPECT_NE(r.exitCode, 3) << value.toStdString() << ": " << r.Err();
    }
    EXPECT_EQ(run(QString::fromLatin1(c.refused)).exitCode, 2) << c.refused;
    // A value's beginning narrows the choice; "--option=value" is completed alike.
    const QString first = offered.words.first();
    // This holds only while the first value offered is not the beginning of another one.
    EXPECT_EQ(Complete(QStringList{clitest::Program} + c.command + QStringList{first}).words, QStringList{first});
    QStringList split = QStringList{clitest::Program} + c.command;
    // Bash breaks words at "=", so "--level=1" reaches a completion as "--level", "=" and "1". The
    // test fills COMP_WORDS itself and has to split the words the same way.
    split << QStringLiteral("=");
    EXPECT_EQ(Complete(split).words, offered.words);
    EXPECT_EQ(Complete(split + QStringList{first}).words, QStringList{first});
}

// A refused value can be valid elsewhere: search takes "text" as a format, while export must
// refuse it.
INSTANTIATE_TEST_SUITE_P(
    Options, CliCompletionValues,
    ::testing::Values(ValueCase{"ImportLevel", {QStringLiteral("import"), QStringLiteral("--level")}, "4"},
                      ValueCase{"CheckFormat", {QStringLiteral("check"), QStringLiteral("--format")}, "xml"},
                      ValueCase{"ExportFormat", {QStringLiteral("export"), QStringLiteral("--format")}, "text"},
                      ValueCase{"SearchField", {QStringLiteral("search"), QStringLiteral("--field")}, "size"},
                      ValueCase{"SearchFormat", {QStringLiteral("search"), QStringLiteral("--format")}, "xml"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliCompletion, DirectoriesForTheCatalogueAndFilesForPathsAndOutput) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    // The folder "sub" and the file "subfile.zip" both begin with "su", so one prefix shows
    // whether folders alone or files too are offered.
    clitest::WriteFile(dir.filePath(QStringLiteral("subfile.zip")), "zip");
    const QString prefix = dir.filePath(QStringLiteral("su"));
    const QString sub = dir.filePath(QStringLiteral("sub"));
    const QString file = dir.filePath(QStringLiteral("subfile.zip"));
    EXPECT_EQ(
        Complete(QStringList{clitest::Program, QStringLiteral("stats"), QStringLiteral("--catalogue"), prefix}).words,
        QStringList{sub});
    QStringList outputs =
        Complete(QStringList{clitest::Program, QStringLiteral("export"), QStringLiteral("--output"), prefix}).words;
    // The order of file names is not part of the check. Sorted, "sub" comes before "subfile.zip",
    // being its beginning.
    outputs.sort();
    EXPECT_EQ(outputs, (QStringList{sub, file}));
    // import's PATHs are files and folders; search's TEXT is no file name, nor is a topic's name.
    QStringList both =
        Complete(QStringList{clitest::Program, QStringLiteral("import"), QStringLiteral("--recursive"), prefix}).words;
    both.sort();
    EXPECT_EQ(both, (QStringList{sub, file}));
    // The prefix does match names on disk, so an empty reply shows that no file names were offered
    // here.
    EXPECT_TRUE(Complete(QStringList{clitest::Program, QStringLiteral("search"), prefix}).words.isEmpty());
    EXPECT_TRUE(Complete(QStringList{clitest::Program, QStringLiteral("import"), QStringLiteral("--topic"), prefix})
                    .words.isEmpty());
}

// The roff help2man writes for an option name: "--dry-run" is "\-\-dry\-run".
QString Roff(const QString& option) {
    // Works on a copy, because replace changes the string it is called on.
    return QString(option).replace(QLatin1Char('-'), QStringLiteral("\\-"));
}

TEST(CliManPage, HasEveryCommandWithItsOptions) {
    QFile file(ManPage);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << ManPage.toStdString();
    const QString page = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(page.contains(QStringLiteral(".TH COFFERVALE-CLI \"1\"")));
    EXPECT_TRUE(page.contains(QStringLiteral(".SH SYNOPSIS")));
    EXPECT_TRUE(QFile::exists(ManPage + QStringLiteral(".gz")));
    for (const QString& command : HelpCommands()) {
        // The closing quote and line end make the name match whole, so a command whose name begins
        // another's cannot find the wrong section.
        const QString heading = QStringLiteral(".SH \"COFFERVALE-CLI %1\"\n").arg(command.toUpper());
        const qsizetype start = page.indexOf(heading);
        ASSERT_GE(start, 0) << "no section for " << command.toStdString();
        // The section runs to the next heading, or to the end of the page for the last one. An
        // option described only under another command therefore does not count.
        const qsizetype end = page.indexOf(QStringLiteral("\n.SH "), start + 1);
        const QString section = page.mid(start, end < 0 ? -1 : end - start);
        EXPECT_TRUE(section.contains(QStringLiteral("coffervale\\-cli %1").arg(command)))
            << command.toStdString() << ": its usage";
        // The bold marks on both sides make the option match whole: a longer option that begins
        // with the same letters does not satisfy the check.
        for (const QString& option : HelpOptions(command))
            EXPECT_TRUE(section.contains(QStringLiteral("\\fB%1\\fR").arg(Roff(option))))
                << command.toStdString() << ": " << option.toStdString();
    }
}

} // namespace
