/*
 * Checks how paths are split, how names written in another case are found on disk, and how dates,
 * sizes and attributes of files are read. The lookup tests build a small tree with capitals in a
 * temporary directory, ask for it in other spellings and compare with the names as stored. The
 * entry tests extend the same tree with files of a chosen size and time. Some tests change the
 * process's current directory, so the fixture saves it at the start and restores it at the end.
 * The tree has to lie on a file system that distinguishes case and supports pipes.
 */
#include "platform/FileCtrl.h"

#include "platform/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

struct SplitCase {
    const char* path;
    const char* dir;
    const char* name;
    const char* caseName;
};

class SplitPath : public ::testing::TestWithParam<SplitCase> {};

// The separator stays with the directory part, so the two parts joined give the path again:
// "a:doom.zip" splits into "a:" and "doom.zip". Slash and backslash count alike, and in a mixed
// path the last of either decides.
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
    // The tree has directories and files with capitals, so a lookup in small letters has to match
    // each component and not just the file name.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path();
        ASSERT_TRUE(QDir(root_).mkpath(QStringLiteral("Games/DOS")));
        Touch(QStringLiteral("Games/DOS/Doom.ZIP"));
        Touch(QStringLiteral("Games/readme.txt"));
        saved_ = QDir::currentPath();
    }
    // This runs before the members are destroyed, so the process has left the temporary directory
    // by the time QTemporaryDir removes it.
    void TearDown() override { QDir::setCurrent(saved_); }
    void Touch(const QString& relative) {
        QFile f(root_ + u'/' + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // Resolves symbolic links, since the temporary directory may be reached through one and the
    // same place could then have two spellings. The path has to exist; otherwise Qt returns an
    // empty string.
    QString Canonical(const QString& path) const { return QFileInfo(path).canonicalFilePath(); }

    QTemporaryDir dir_;
    QString root_;
    QString saved_;
};

// FileExists is true only for files: "/games/dos" matches a directory and gives false. One
// component that matches nothing, such as "gamez", is enough to fail the whole path.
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

// The first separators come from the real root and the rest are backslashes, so both kinds have to
// work within one path. The result is written with slashes and the names as stored.
TEST_F(CaseLookup, BackslashesSeparateComponentsOfAPathThatDoesNotExistAsWritten) {
    const QString path = root_ + QStringLiteral("/games\\dos\\doom.zip");
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(ExpandFileNameCase(path), root_ + QStringLiteral("/Games/DOS/Doom.ZIP"));
}

TEST_F(CaseLookup, AnExactMatchWinsOverOneThatDiffersInCase) {
    // Now two files differ only in case, so a lookup without regard to case could return either.
    // The exact name decides between them, while the directories before it are still matched in
    // any case.
    Touch(QStringLiteral("Games/DOS/doom.zip"));
    EXPECT_EQ(ExpandFileNameCase(root_ + QStringLiteral("/games/dos/doom.zip")),
              root_ + QStringLiteral("/Games/DOS/doom.zip"));
    EXPECT_EQ(ExpandFileNameCase(root_ + QStringLiteral("/games/dos/Doom.ZIP")),
              root_ + QStringLiteral("/Games/DOS/Doom.ZIP"));
}

// The directories do exist as "Games/DOS", yet the path is not corrected halfway: if the last name
// is not found, the whole path comes back unchanged.
TEST_F(CaseLookup, ANameThatMatchesNothingComesBackAsWritten) {
    const QString path = root_ + QStringLiteral("/games/dos/none.zip");
    EXPECT_EQ(ExpandFileNameCase(path), path);
}

// The backslash at the end of the second path must not count as one more, empty component.
TEST_F(CaseLookup, RelativePathsAreLookedUpFromTheCurrentDirectory) {
    ASSERT_TRUE(QDir::setCurrent(root_));
    EXPECT_TRUE(FileExists(QStringLiteral("games/dos/doom.zip")));
    EXPECT_TRUE(DirectoryExists(QStringLiteral("games\\dos\\")));
}

TEST_F(CaseLookup, ChDirEntersADirectoryWrittenInAnyCase) {
    ChDir(root_ + QStringLiteral("/games/dos\\"));
    EXPECT_EQ(Canonical(QDir::currentPath()), Canonical(root_ + QStringLiteral("/Games/DOS")));
}

// A missing directory and a path that names a file both throw EInOutError. The current directory
// is compared afterwards, because a failed change must leave the process where it was.
TEST_F(CaseLookup, ChDirToAMissingDirectoryThrowsAndStays) {
    ASSERT_TRUE(QDir::setCurrent(root_));
    EXPECT_THROW(ChDir(root_ + QStringLiteral("/games/none/")), EInOutError);
    EXPECT_THROW(ChDir(root_ + QStringLiteral("/games/readme.txt")), EInOutError);
    EXPECT_EQ(Canonical(QDir::currentPath()), Canonical(root_));
    ChDir(QString()); // an empty directory part changes nothing
    EXPECT_EQ(Canonical(QDir::currentPath()), Canonical(root_));
}

// Files as the Add Archive window reads them: the date stamp of an opened file and the size from its
// directory entry.
class FileEntries : public CaseLookup {
protected:
    // EXPECT is used because GoogleTest's ASSERT macros can't be used in a function that returns a
    // value. The time is set last, since resizing the file would change it again.
    QString Make(const QString& relative, qint64 size, const QDateTime& changed) {
        const QString path = root_ + u'/' + relative;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(f.resize(size));
        EXPECT_TRUE(f.setFileTime(changed, QFileDevice::FileModificationTime));
        return path;
    }
};

TEST_F(FileEntries, TheDateStampIsTheLastChangeAsALocalDateAndTime) {
    // The time is two seconds before midnight, so a stamp shifted by even a small time zone offset
    // to the east would land on the next day and fail the date check.
    const QDateTime changed(QDate(1998, 5, 17), QTime(23, 59, 58));
    Make(QStringLiteral("Games/Tool.ZIP"), 10, changed);
    // Opening goes through the case lookup, as the program keeps names in lower case.
    const THandle handle = FileOpen(root_ + QStringLiteral("/games/tool.zip"), fmOpenRead);
    ASSERT_GE(handle, 0);
    // The stamp is in seconds since 1970 and is read from the open handle, so the file has to stay
    // open until then.
    const qint64 stamp = FileGetDate(handle);
    FileClose(handle);
    EXPECT_EQ(changed.toSecsSinceEpoch(), stamp);
    EXPECT_EQ(changed, FileDateToDateTime(stamp));
    EXPECT_EQ(QDate(1998, 5, 17), FileDateToDateTime(stamp).date());
}

// A failure is passed along as -1: the open returns it, reading the date of that handle returns it
// again, and converting it gives an invalid date. A caller can thus check once at the end. 0 is
// not a failure but the first second of 1970.
TEST_F(FileEntries, AFileThatCannotBeOpenedHasNoStamp) {
    EXPECT_EQ(-1, FileOpen(root_ + QStringLiteral("/games/none.zip"), fmOpenRead));
    EXPECT_EQ(-1, FileOpen(QString(), fmOpenRead));
    EXPECT_EQ(-1, FileGetDate(-1));
    EXPECT_FALSE(FileDateToDateTime(-1).isValid());
    EXPECT_TRUE(FileDateToDateTime(0).isValid()) << "1970 is a date like any other";
}

// Opening a pipe for reading normally blocks until some process opens it for writing. If that
// happened here, the test would hang instead of failing. The handle still has to give a usable
// date.
TEST_F(FileEntries, APipeWithoutWriterOpensAtOnce) {
    const QString fifo = root_ + QStringLiteral("/Games/pipe");
    ASSERT_EQ(0, mkfifo(QFile::encodeName(fifo).constData(), 0644));
    const THandle handle = FileOpen(fifo, fmOpenRead); // used to wait for a writer forever
    ASSERT_GE(handle, 0);
    EXPECT_GT(FileGetDate(handle), 0);
    FileClose(handle);
}

// 5LL << 30 is 5368709120, more than 32 bits can hold; cut to 32 bits it would read 1073741824.
// The search is in small letters, but the record has the name as stored.
TEST_F(FileEntries, TheSizeComesFromTheDirectoryEntryInSixtyFourBits) {
    const QDateTime changed(QDate(2003, 12, 1), QTime(8, 0));
    Make(QStringLiteral("Games/Big.ISO"), 5LL << 30, changed); // sparse: takes no room
    TSearchRec rec;
    ASSERT_EQ(0, FindFirst(root_ + QStringLiteral("/games/big.iso"), faAnyFile, rec));
    EXPECT_EQ(5368709120LL, rec.Size);
    EXPECT_EQ(QStringLiteral("Big.ISO"), rec.Name);
    EXPECT_EQ(faArchive, rec.Attr);
    EXPECT_EQ(changed, rec.Time);
    Make(QStringLiteral("Games/empty"), 0, changed);
    // The same record is used again, so the size must be overwritten with 0 and not keep the value
    // of the big file.
    ASSERT_EQ(0, FindFirst(root_ + QStringLiteral("/Games/empty"), faAnyFile, rec));
    EXPECT_EQ(0, rec.Size);
    EXPECT_NE(0, FindFirst(root_ + QStringLiteral("/games/none.zip"), faAnyFile, rec));
    EXPECT_NE(0, FindFirst(QString(), faAnyFile, rec));
}

struct AttrCase {
    const char* label;
    const char* relative; // under the root; made by the test
    int attr;             // the mask searched with
    bool found;
    // For the cases that are not found this is 0 and is not compared.
    int entryAttr; // the entry's attributes when found
};

// The parameter comes in through WithParamInterface because FileEntries already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class FindByAttribute : public FileEntries, public ::testing::WithParamInterface<AttrCase> {
protected:
    void SetUp() override {
        // The base comes first, since it sets root_ and makes the Games directory the files below
        // go into.
        FileEntries::SetUp();
        const QDateTime t(QDate(1999, 1, 2), QTime(3, 4));
        Make(QStringLiteral("Games/plain.zip"), 3, t);
        Make(QStringLiteral("Games/.hidden.arj"), 3, t);
        Make(QStringLiteral("Games/locked.zip"), 3, t);
        // Mode 0444 takes away all write permission, which is what the search reports as
        // faReadOnly. It is set after Make, which has to write to the file.
        ASSERT_EQ(0, chmod(QFile::encodeName(root_ + QStringLiteral("/Games/locked.zip")).constData(), 0444));
        ASSERT_EQ(0, mkfifo(QFile::encodeName(root_ + QStringLiteral("/Games/fifo")).constData(), 0644));
    }
};

TEST_P(FindByAttribute, HiddenSystemAndDirectoryEntriesOnlyWhenAskedFor) {
    const AttrCase& c = GetParam();
    TSearchRec rec;
    // The record is filled in only on a result of 0, so its attributes are compared only for cases
    // that should be found.
    const int result = FindFirst(root_ + u'/' + QString::fromLatin1(c.relative), c.attr, rec);
    EXPECT_EQ(c.found, result == 0);
    if (c.found) {
        EXPECT_EQ(c.entryAttr, rec.Attr);
    }
}

// Hidden, system and directory entries are found only if the mask has their bit: faAnyFile &
// ~faHidden misses the hidden file, while faHidden alone finds it. Read-only and archive need no
// bit, so a mask of 0 finds the plain and the locked file. A pipe counts as a system entry, and a
// name that begins with a dot as hidden.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindByAttribute,
    ::testing::Values(AttrCase{"PlainWithAnyFile", "games/plain.zip", faAnyFile, true, faArchive},
                      AttrCase{"PlainWithNoBits", "games/plain.zip", 0, true, faArchive},
                      AttrCase{"HiddenWith63", "games/.hidden.arj", 63, true, faHidden | faArchive},
                      AttrCase{"HiddenWithHidden", "games/.hidden.arj", faHidden, true, faHidden | faArchive},
                      AttrCase{"HiddenWithoutHidden", "games/.hidden.arj", faAnyFile & ~faHidden, false, 0},
                      AttrCase{"ReadOnlyWithNoBits", "games/locked.zip", 0, true, faReadOnly | faArchive},
                      AttrCase{"DirectoryWithDirectory", "games/dos", faDirectory, true, faDirectory},
                      AttrCase{"DirectoryWithoutDirectory", "games/dos", faAnyFile & ~faDirectory, false, 0},
                      AttrCase{"PipeWithSystem", "games/fifo", faSysFile, true, faSysFile},
                      AttrCase{"PipeWithoutSystem", "games/fifo", faAnyFile & ~faSysFile, false, 0}),
    [](const ::testing::TestParamInfo<AttrCase>& info) { return std::string(info.param.label); });

} // namespace
