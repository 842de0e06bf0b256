#include "platform/FileCtrl.h"

#include "platform/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

namespace {

struct SplitCase {
    const char* path;
    const char* dir;
    const char* name;
    const char* caseName;
};

class SplitPath : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPath, SplitsAfterTheLastSlashBackslashOrColon) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(ExtractFilePath(QString::fromLatin1(c.path)), QString::fromLatin1(c.dir));
    EXPECT_EQ(ExtractFileName(QString::fromLatin1(c.path)), QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitPath,
    ::testing::Values(SplitCase{"c:\\arc\\games\\doom.zip", "c:\\arc\\games\\", "doom.zip", "Backslashes"},
                      SplitCase{"/home/u/arc/doom.zip", "/home/u/arc/", "doom.zip", "Slashes"},
                      SplitCase{"a:doom.zip", "a:", "doom.zip", "DriveOnly"},
                      SplitCase{"/mixed\\dir/x\\y.zip", "/mixed\\dir/x\\", "y.zip", "MixedSeparators"},
                      SplitCase{"doom.zip", "", "doom.zip", "NameOnly"},
                      SplitCase{"/home/u/arc/", "/home/u/arc/", "", "DirectoryOnly"}, SplitCase{"", "", "", "Empty"}),
    [](const auto& info) { return std::string(info.param.caseName); });

// A directory tree whose names have capitals, as files copied from elsewhere often do.
class CaseLookup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path();
        ASSERT_TRUE(QDir(root_).mkpath(QStringLiteral("Games/DOS")));
        Touch(QStringLiteral("Games/DOS/Doom.ZIP"));
        Touch(QStringLiteral("Games/readme.txt"));
        saved_ = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(saved_); }
    void Touch(const QString& relative) {
        QFile f(root_ + u'/' + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QString Canonical(const QString& path) const { return QFileInfo(path).canonicalFilePath(); }

    QTemporaryDir dir_;
    QString root_;
    QString saved_;
};

TEST_F(CaseLookup, FindsFilesWrittenInAnyCase) {
    const struct {
        const char* relative;
        bool exists;
    } cases[] = {
        {"/Games/DOS/Doom.ZIP", true},  {"/games/dos/doom.zip", true},   {"/GAMES/dos/DOOM.zip", true},
        {"/games/readme.txt", true},    {"/games/dos/quake.zip", false}, {"/games/dos", false}, // a directory
        {"/gamez/dos/doom.zip", false},
    };
    for (const auto& c : cases) {
        const QString path = root_ + QString::fromLatin1(c.relative);
        EXPECT_EQ(FileExists(path), c.exists) << c.relative;
    }
    EXPECT_EQ(ExpandFileNameCase(root_ + QStringLiteral("/games/dos/doom.zip")),
              root_ + QStringLiteral("/Games/DOS/Doom.ZIP"));
    EXPECT_FALSE(FileExists(QString()));
}

TEST_F(CaseLookup, BackslashesSeparateComponentsOfAPathThatDoesNotExistAsWritten) {
    const QString path = root_ + QStringLiteral("/games\\dos\\doom.zip");
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(ExpandFileNameCase(path), root_ + QStringLiteral("/Games/DOS/Doom.ZIP"));
}

TEST_F(CaseLookup, AnExactMatchWinsOverOneThatDiffersInCase) {
    Touch(QStringLiteral("Games/DOS/doom.zip"));
    EXPECT_EQ(ExpandFileNameCase(root_ + QStringLiteral("/games/dos/doom.zip")),
              root_ + QStringLiteral("/Games/DOS/doom.zip"));
    EXPECT_EQ(ExpandFileNameCase(root_ + QStringLiteral("/games/dos/Doom.ZIP")),
              root_ + QStringLiteral("/Games/DOS/Doom.ZIP"));
}

TEST_F(CaseLookup, ANameThatMatchesNothingComesBackAsWritten) {
    const QString path = root_ + QStringLiteral("/games/dos/none.zip");
    EXPECT_EQ(ExpandFileNameCase(path), path);
}

TEST_F(CaseLookup, RelativePathsAreLookedUpFromTheCurrentDirectory) {
    ASSERT_TRUE(QDir::setCurrent(root_));
    EXPECT_TRUE(FileExists(QStringLiteral("games/dos/doom.zip")));
    EXPECT_TRUE(DirectoryExists(QStringLiteral("games\\dos\\")));
}

TEST_F(CaseLookup, ChDirEntersADirectoryWrittenInAnyCase) {
    ChDir(root_ + QStringLiteral("/games/dos\\"));
    EXPECT_EQ(Canonical(QDir::currentPath()), Canonical(root_ + QStringLiteral("/Games/DOS")));
}

TEST_F(CaseLookup, ChDirToAMissingDirectoryThrowsAndStays) {
    ASSERT_TRUE(QDir::setCurrent(root_));
    EXPECT_THROW(ChDir(root_ + QStringLiteral("/games/none/")), EInOutError);
    EXPECT_THROW(ChDir(root_ + QStringLiteral("/games/readme.txt")), EInOutError);
    EXPECT_EQ(Canonical(QDir::currentPath()), Canonical(root_));
    ChDir(QString()); // an empty directory part changes nothing
    EXPECT_EQ(Canonical(QDir::currentPath()), Canonical(root_));
}

} // namespace
