// What the tools load: coffervale-cli and coffervale-mkcat link Qt Core and SQLite, never Qt GUI or Qt
// Widgets, and not libarchive, which the companion loads only once it reads an archive.
#include "CliSupport.h"
#include "support/Archives.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using clitest::RunCli;
using clitest::WithCatalogue;
using testsupport::ArchiveTree;
using testsupport::TempCatalogue;

namespace {

// The libraries a program names as needed (DT_NEEDED), as readelf tells them.
QStringList NeededLibraries(const QString& program) {
    QProcess p;
    // Reads the program's dynamic section without running it. Only the libraries that the program
    // names itself are listed, not those which its libraries need in turn.
    p.start(QStringLiteral("readelf"), {QStringLiteral("-d"), program});
    EXPECT_TRUE(p.waitForFinished(60000)) << "readelf did not finish";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QStringList needed;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (!line.contains("(NEEDED)"))
            continue;
        // The name stands in square brackets: a line ending in "[libsqlite3.so.0]" gives
        // libsqlite3.so.0, the brackets left out by the + 1 and - 1 below.
        const qsizetype open = line.indexOf('['), close = line.indexOf(']');
        if (open >= 0 && close > open)
            needed << QString::fromLatin1(line.mid(open + 1, close - open - 1));
    }
    return needed;
}

// Compares only the beginning, so the version at the end does not matter: "libQt6Core.so" matches
// libQt6Core.so.6.
bool Names(const QStringList& libraries, const char* prefix) {
    return std::any_of(libraries.begin(), libraries.end(),
                       [&](const QString& library) { return library.startsWith(QLatin1String(prefix)); });
}

struct ToolCase {
    const char* name;
    const char* program;
};
void PrintTo(const ToolCase& c, std::ostream* os) {
    *os << c.name;
}

class ToolLibraries : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolLibraries, QtCoreAndSqliteOnly_NoGuiWidgetsOrLibarchive) {
    const QStringList needed =
        NeededLibraries(QStringLiteral(COFFERVALE_BUILD_DIR "/") + QLatin1String(GetParam().program));
    // These two checks also guard the three after them: an empty list, as from a failed readelf,
    // would satisfy those but fails here.
    EXPECT_TRUE(Names(needed, "libQt6Core.so")) << needed.join(' ').toStdString();
    EXPECT_TRUE(Names(needed, "libsqlite3.so")) << needed.join(' ').toStdString();
    EXPECT_FALSE(Names(needed, "libQt6Gui.so")) << needed.join(' ').toStdString();
    EXPECT_FALSE(Names(needed, "libQt6Widgets.so")) << needed.join(' ').toStdString();
    EXPECT_FALSE(Names(needed, "libarchive.so")) << needed.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolLibraries,
                         ::testing::Values(ToolCase{"Cli", "coffervale-cli"}, ToolCase{"Mkcat", "coffervale-mkcat"}),
                         [](const ::testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.name); });

// The dynamic loader's account of the files it opened (LD_DEBUG=files, on stderr) holds libarchive's
// name exactly when the run loaded it.
bool LoadedLibarchive(const QByteArray& loaderLog) {
    return loaderLog.contains("libarchive.so");
}

clitest::RunOptions TellingLoads() {
    clitest::RunOptions options;
    options.prepare = [](QProcess& p) {
        // The loader's log goes to the same stream as the program's own messages, so err holds
        // both in these runs. The inherited environment is copied because setting one replaces it
        // as a whole.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        p.setProcessEnvironment(env);
    };
    return options;
}

TEST(CliLoadsLibarchive, NotForStats_OnceItListsAnArchive) {
    TempCatalogue cat;
    ArchiveTree tree;
    // The maps directory is packed with what lies below it, which gives the entry maps/level3.map
    // looked for at the end.
    tree.Run("zip", {"-q", "-r", tree.Out("doom.zip"), "setup.exe", "maps"});
    cat.AddArchive(cat.AddCategory(cat.AddTopic("Games"), "Dos"), "doom.zip", tree.OutDir() + '/');

    const clitest::CliRun stats = RunCli(WithCatalogue(cat, QStringLiteral("stats")), TellingLoads());
    EXPECT_EQ(stats.exitCode, 0) << stats.err.toStdString();
    EXPECT_TRUE(stats.out.contains("archives: 1\n")) << stats.out.toStdString();
    EXPECT_FALSE(LoadedLibarchive(stats.err));

    // Finding the library here also shows that the loader's log works; otherwise its absence in
    // the stats run would prove nothing. Each run is a process of its own, so the first leaves
    // nothing loaded for the second.
    const clitest::CliRun contents = RunCli(WithCatalogue(cat, QStringLiteral("contents")), TellingLoads());
    EXPECT_EQ(contents.exitCode, 0) << contents.err.toStdString();
    EXPECT_TRUE(LoadedLibarchive(contents.err));
    // The recorded entry shows that the archive was really read and not just the library loaded.
    EXPECT_EQ(cat.Scalar("SELECT count(*) FROM \"CONTENT\" WHERE \"Entry Path\" = 'maps/level3.map'").toLongLong(), 1);
}

} // namespace
