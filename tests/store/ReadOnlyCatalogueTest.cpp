// A catalogue the user may not write opens for browsing: the topics and archives are read, and every
// write (an edit, a new record, a delete, the importance tools) is refused with one message, after
// which nothing says it was done; the file stays byte for byte as it was. The catalogue is tried by a
// child process that runs as "nobody" when the tests run as root, so that permissions count.
#include "support/CatalogueFixture.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QProcess>
#include <gtest/gtest.h>

using testsupport::TempCatalogue;

namespace {

const QString Child = QStringLiteral(COFFERVALE_BUILD_DIR "/readonly_child");
const QString Refusal = QStringLiteral("dialog error The database c:\\download is read-only: ");

constexpr auto ReadOnlyFile = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr auto OpenDirectory = ReadOnlyFile | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
constexpr auto WritableDirectory =
    OpenDirectory | QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;

struct Permissions {
    const char* name;
    QFileDevice::Permissions directory;
};
void PrintTo(const Permissions& p, std::ostream* os) {
    *os << p.name;
}

class ReadOnlyCatalogue : public ::testing::TestWithParam<Permissions> {
protected:
    void SetUp() override {
        const qint64 c = cat.AddCategory(cat.AddTopic("Games"), "Arcade");
        for (const char* name : {"a.zip", "b.zip", "c.zip"})
            cat.AddArchive(c, name, "c:\\arc\\", 10, QDate(1998, 5, 17), "d", 3);
        LockDown();
    }
    // The way there is open to everyone; the file and, as the case says, its directory are not writable.
    void LockDown() {
        ASSERT_TRUE(QFile::setPermissions(cat.Root(), OpenDirectory));
        ASSERT_TRUE(QFile::setPermissions(cat.File(), ReadOnlyFile));
        ASSERT_TRUE(QFile::setPermissions(cat.Directory(), GetParam().directory));
        before = Bytes();
        entries = QDir(cat.Directory()).entryList(QDir::Files);
    }
    void TearDown() override {
        QFile::setPermissions(cat.Directory(), WritableDirectory);
        QFile::setPermissions(cat.File(), ReadOnlyFile | QFileDevice::WriteOwner);
        QFile::setPermissions(cat.Root(), WritableDirectory);
    }
    QByteArray Bytes() const {
        QFile f(cat.File());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The lines the child printed.
    QStringList Run(const char* mode) {
        QProcess child;
        child.start(Child, {cat.Root(), QString::fromLatin1(mode)});
        EXPECT_TRUE(child.waitForFinished(60000)) << child.errorString().toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        return QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static int Count(const QStringList& lines, const QString& start) {
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); }));
    }

    TempCatalogue cat;
    QByteArray before;
    QStringList entries;
};

TEST_P(ReadOnlyCatalogue, OpensForBrowsingAndRefusesEveryWriteWithOneMessage) {
    // Used to fail at start-up: "attempt to write a readonly database".
    const QStringList lines = Run("browse");
    ASSERT_TRUE(lines.contains("topics 1")) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("archives 3 first a.zip"));
    // Each write: exactly the one refusal between the commands, and nothing done.
    const qsizetype edit = lines.indexOf("after edit"), append = lines.indexOf("after append"),
                    remove = lines.indexOf("after delete");
    ASSERT_GT(edit, 0);
    ASSERT_GT(append, edit);
    ASSERT_GT(remove, append);
    EXPECT_EQ(lines.mid(edit - 1, 1).value(0).left(Refusal.size()), Refusal);
    EXPECT_EQ(lines.mid(edit + 1, append - edit - 1), QStringList{lines.value(edit - 1)}) << "append";
    EXPECT_EQ(lines.mid(append + 1, remove - append - 1), QStringList{lines.value(edit - 1)}) << "delete";
    EXPECT_EQ(Count(lines, "dialog"), 3) << lines.join("\n").toStdString();
    for (const char* done : {"posted", "appended", "deleted"})
        EXPECT_FALSE(lines.contains(done)) << done;
    EXPECT_TRUE(lines.contains("end"));
    EXPECT_EQ(Bytes(), before);
}

TEST_P(ReadOnlyCatalogue, TheImportanceToolsAreRefusedAndCountNothing) {
    const QStringList lines = Run("purge");
    ASSERT_TRUE(lines.contains("after purge")) << lines.join("\n").toStdString();
    ASSERT_EQ(Count(lines, "dialog"), 2) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines[0].startsWith("dialog confirmation This function will place all archives at"));
    EXPECT_TRUE(lines[1].startsWith(Refusal)) << lines[1].toStdString();
    EXPECT_EQ(Count(lines, "dialog information"), 0) << "no count";
    EXPECT_EQ(Bytes(), before) << "every level as it was";
}

TEST_P(ReadOnlyCatalogue, TheSearchListsEveryArchiveToTheEnd) {
    // A result of many blocks, on a file in WAL mode as the program leaves it: read as it is needed.
    TearDown();
    cat.AddManyArchives(300, 1);
    cat.Exec("PRAGMA journal_mode=WAL");
    LockDown();
    const QStringList lines = Run("search");
    EXPECT_EQ(Count(lines, "dialog"), 0) << lines.join("\n").toStdString();
    EXPECT_EQ(Count(lines, "found 303 first "), 1) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("end of result after 303")) << lines.join("\n").toStdString();
    EXPECT_EQ(Bytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Permissions, ReadOnlyCatalogue,
                         ::testing::Values(Permissions{"FileAndDirectory", OpenDirectory},
                                           Permissions{"FileOnly", WritableDirectory}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
