// Names that the program's own lookup could never find again (a backslash, which it reads as a folder
// separator; a letter whose lower case is another length, so that the lower-case name no longer matches
// it ignoring case) are refused by coffervale-cli import with a line that says so, never stored; and
// folders whose names differ only in letter case are all looked in before a file is called missing, by
// check as by the Archive View.
#include "platform/Application.h"
#include "platform/FileCtrl.h"
#include "support/ArchiveViewHost.h"
#include "support/ScriptedServices.h"
#include "tools/CliSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using clitest::RunCli;
using clitest::WithCatalogue;
using clitest::WriteFile;
using testsupport::TempCatalogue;

namespace {

struct UnreachableCase {
    const char* name;
    const char* relative; // the file under the tree, UTF-8
    const char* why;      // what the refusal says
};

void PrintTo(const UnreachableCase& c, std::ostream* os) {
    *os << c.name;
}

class CliUnreachableName : public ::testing::TestWithParam<UnreachableCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(disk_.isValid());
        tree_ = QDir(disk_.path()).absolutePath() + QStringLiteral("/Tree");
        const QString file = tree_ + QLatin1Char('/') + QString::fromUtf8(GetParam().relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        WriteFile(file, "refused");
        WriteFile(tree_ + QStringLiteral("/Plain.ZIP"), "fine");
        cat_.AddCategory(cat_.AddTopic(QStringLiteral("Games")), QStringLiteral("Dos"));
    }

    QTemporaryDir disk_;
    QString tree_;
    TempCatalogue cat_;
};

TEST_P(CliUnreachableName, IsRefusedAtImportWithALineAndNeverStored) {
    const UnreachableCase& c = GetParam();
    const auto run =
        RunCli(WithCatalogue(cat_, QStringLiteral("import"),
                             {QStringLiteral("--topic"), QStringLiteral("Games"), QStringLiteral("--catagory"),
                              QStringLiteral("Dos"), QStringLiteral("--recursive"), tree_}));
    EXPECT_EQ(run.exitCode, 1) << "an entry was not added: " << run.Err();
    EXPECT_EQ(run.Text(), "added 1, skipped 0 (already catalogued), failed 1\n");
    const QString err = QString::fromUtf8(run.err);
    EXPECT_TRUE(err.contains(QString::fromUtf8(c.why))) << run.Err();
    EXPECT_TRUE(err.contains(tree_ + QLatin1Char('/') + QString::fromUtf8(c.relative).section(u'/', 0, 0)))
        << "the line names the path: " << run.Err();
    const auto rows = cat_.Rows(QStringLiteral("SELECT \"Archive Storage\" || \"Archive Name\" FROM \"FILE\""));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), (tree_ + QStringLiteral("/Plain.ZIP")).toLower());
    // Whatever was stored, the lookup finds again.
    const auto check = RunCli(WithCatalogue(cat_, QStringLiteral("check")));
    EXPECT_EQ(check.exitCode, 0) << check.Text();
    EXPECT_TRUE(FileExists(rows[0][0].toString()));
}

INSTANTIATE_TEST_SUITE_P(Cases, CliUnreachableName,
                         ::testing::Values(UnreachableCase{"BackslashInTheName", "Back\\Slash.zip", "backslash"},
                                           UnreachableCase{"LowerCaseOfAnotherLength", "\xC4\xB0nfo.zip",
                                                           "in lower case"},
                                           UnreachableCase{"BackslashInAFolder", "Odd\\Folder/inside.zip", "backslash"},
                                           UnreachableCase{"FolderWhoseLowerCaseIsAnotherLength",
                                                           "\xC4\xB0mages/inside.zip", "in lower case"}),
                         [](const auto& info) { return std::string(info.param.name); });

// On disk: t/Pod/Usage.pm and t/pod/perldiag.pod, as copied from the system's own folders; both stored
// under t/pod/, as the windows keep folders in lower case.
class CaseTwinFolders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(disk_.isValid());
        root_ = QDir(disk_.path()).absolutePath() + QStringLiteral("/t");
        ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("/Pod")));
        ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("/pod")));
        WriteFile(root_ + QStringLiteral("/Pod/Usage.pm"), "usage");
        WriteFile(root_ + QStringLiteral("/pod/perldiag.pod"), "perldiag");
        WriteFile(root_ + QStringLiteral("/Pod/same.txt"), "in Pod");
        WriteFile(root_ + QStringLiteral("/pod/same.txt"), "in pod");
        category_ = cat_.AddCategory(cat_.AddTopic(QStringLiteral("Perl")), QStringLiteral("Pod"));
        const QString storage = root_.toLower() + QStringLiteral("/pod/");
        usage_ = cat_.AddArchive(category_, QStringLiteral("usage.pm"), storage);
        perldiag_ = cat_.AddArchive(category_, QStringLiteral("perldiag.pod"), storage);
        same_ = cat_.AddArchive(category_, QStringLiteral("same.txt"), storage);
        gone_ = cat_.AddArchive(category_, QStringLiteral("gone.pm"), storage);
    }

    QTemporaryDir disk_;
    QString root_;
    TempCatalogue cat_;
    qint64 category_ = 0, usage_ = 0, perldiag_ = 0, same_ = 0, gone_ = 0;
};

TEST_F(CaseTwinFolders, CheckLooksInEveryFolderOfTheNameBeforeCallingAFileMissing) {
    const auto run = RunCli(WithCatalogue(cat_, QStringLiteral("check"), {QStringLiteral("--format"), "csv"}));
    EXPECT_EQ(run.exitCode, 1) << run.Err();
    const auto records = clitest::ParseCsv(run.out);
    ASSERT_EQ(records.size(), 2u) << run.Text();
    EXPECT_EQ(records[1][0], QString::number(gone_)) << "only the file that is in neither folder";
}

TEST_F(CaseTwinFolders, TheLookupFindsAFileInTheSecondFolderAndPrefersTheExactSpelling) {
    EXPECT_EQ(ExpandFileNameCase(root_.toLower() + QStringLiteral("/pod/usage.pm")),
              root_ + QStringLiteral("/Pod/Usage.pm"));
    EXPECT_EQ(ExpandFileNameCase(root_.toLower() + QStringLiteral("/pod/perldiag.pod")),
              root_ + QStringLiteral("/pod/perldiag.pod"));
    EXPECT_EQ(ExpandFileNameCase(root_.toLower() + QStringLiteral("/pod/same.txt")),
              root_ + QStringLiteral("/pod/same.txt"))
        << "the spelling as written wins";
    EXPECT_EQ(ExpandFileNameCase(root_.toLower() + QStringLiteral("/POD/same.txt")),
              root_ + QStringLiteral("/Pod/same.txt"))
        << "else the first folder in name order that holds it";
    EXPECT_FALSE(FileExists(root_.toLower() + QStringLiteral("/pod/gone.pm")));
}

TEST_F(CaseTwinFolders, TheArchiveViewOpensAFileOfTheSecondFolder) {
    ScopedScriptedServices services;
    const QString savedDir = QDir::currentPath();
    {
        testsupport::ArchiveViewHost host;
        TOutline& tree = *host.View()->Outline1;
        tree.Items(1).Expand();
        host.Select(2);
        ASSERT_EQ(host.Grid().model()->rowCount(), 4);
        // The grid lists the archives by key: usage.pm first.
        Application->Dispatch([&] { host.View()->RxDBGrid1DblClick(); });
        EXPECT_TRUE(services->Dialogs.empty()) << "no \"does not exist\"";
        ASSERT_EQ(services->ShellOpens.size(), 1u);
        EXPECT_EQ(services->ShellOpens[0].Path, root_ + QStringLiteral("/Pod/Usage.pm"));
    }
    QDir::setCurrent(savedDir);
}

} // namespace
