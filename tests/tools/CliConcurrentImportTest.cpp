// Several coffervale-cli imports at once on one catalogue and one tree of files, as real programs: each
// file is catalogued once, the topic and category are made once, and every run tells the truth.
#include "support/FileTree.h"
#include "tools/CliSupport.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using testsupport::TempCatalogue;

namespace {

TEST(CliConcurrentImport, ImportsOfOneTreeAtOnceCatalogueEachFileAndEachNameOnce) {
    QTemporaryDir disk;
    ASSERT_TRUE(disk.isValid());
    const QString tree = QDir(disk.path()).absolutePath() + QStringLiteral("/Tree");
    constexpr int Folders = 12;
    constexpr int PerFolder = 250;
    constexpr qint64 Files = Folders * PerFolder;
    testsupport::WriteEmptyTree(tree, Folders, PerFolder);
    TempCatalogue cat;
    const QStringList args = clitest::WithCatalogue(cat, QStringLiteral("import"),
                                                    {QStringLiteral("--create"), QStringLiteral("--topic"),
                                                     QStringLiteral("Games"), QStringLiteral("--catagory"),
                                                     QStringLiteral("Dos"), QStringLiteral("--recursive"), tree});

    constexpr int Runs = 4;
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < Runs; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(clitest::Program, args);
    }
    qint64 added = 0;
    for (auto& run : runs) {
        ASSERT_TRUE(run->waitForFinished(120000));
        const QString out = QString::fromUtf8(run->readAllStandardOutput());
        const QString err = QString::fromUtf8(run->readAllStandardError());
        EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run->exitCode(), 0) << err.toStdString();
        const auto m = QRegularExpression(QStringLiteral("^added (\\d+), skipped (\\d+) \\(already catalogued\\), "
                                                         "failed 0\\n$"),
                                          QRegularExpression::MultilineOption)
                           .match(out);
        ASSERT_TRUE(m.hasMatch()) << out.toStdString();
        added += m.captured(1).toLongLong();
        EXPECT_EQ(m.captured(1).toLongLong() + m.captured(2).toLongLong(), Files)
            << "every file was added or found catalogued: " << out.toStdString();
    }
    EXPECT_EQ(added, Files) << "the runs together claim each file once";
    EXPECT_EQ(cat.Count(QStringLiteral("TOPIC")), 1);
    EXPECT_EQ(cat.Count(QStringLiteral("CATAGORY")), 1);
    EXPECT_EQ(cat.Count(QStringLiteral("FILE")), Files);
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

} // namespace
