// Making a catalogue takes away only what it made: the file is made exclusively (a file or link that
// stands where it would go is never opened or removed), and a creation that fails removes its own new
// file with the journal files beside it, and no file that replaced it meanwhile.
#include "platform/SysUtils.h"
#include "store/Catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class CreateDatabaseTest : public ::testing::Test {
protected:
    QString Dir() const { return tmp.path() + "/download"; }
    QString File() const { return Dir() + "/coffervale.db"; }
    QStringList Entries() const {
        return QDir(Dir()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    QTemporaryDir tmp;
};

TEST_F(CreateDatabaseTest, ALinkStandingWhereTheFileWouldGoIsRefusedAndLeftAlone) {
    // A link appearing after the check used to be followed: the catalogue was made where it pointed.
    ASSERT_TRUE(QDir().mkpath(Dir()));
    const QString target = tmp.path() + "/elsewhere.db";
    ASSERT_TRUE(QFile::link(target, File()));
    try {
        CreateCatalogue(Dir());
        FAIL() << "created";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("exists already")) << e.Message().toStdString();
    }
    EXPECT_TRUE(QFileInfo(File()).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(CreateDatabaseTest, AFailedCreationRemovesItsFileAndItsJournals) {
    ASSERT_TRUE(QDir().mkpath(Dir()));
    try {
        // The first statement is written to the WAL journal before the second one fails.
        CreateDatabase(File(), {"CREATE TABLE a (x)", "INSERT INTO a VALUES (1)", "CREATE TABLE ("});
        FAIL() << "created";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("Could not create the tables")) << e.Message().toStdString();
    }
    EXPECT_EQ(Entries(), QStringList());
}

TEST_F(CreateDatabaseTest, AFileThatReplacedTheNewOneIsNotRemoved) {
    ASSERT_TRUE(QDir().mkpath(Dir()));
    const CreatedDatabase made = CreateDatabase(File(), {"CREATE TABLE a (x)"});
    ASSERT_TRUE(QFileInfo::exists(File()));
    // Another program puts its own file there.
    ASSERT_TRUE(QFile::remove(File()));
    QFile other(File());
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("someone else's\n");
    other.close();
    RemoveCreatedDatabase(made);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("someone else's\n"));
    // The file the program made is removed while it is still that file.
    const QString mine = Dir() + "/mine.db";
    RemoveCreatedDatabase(CreateDatabase(mine, {"CREATE TABLE a (x)"}));
    EXPECT_EQ(Entries(), QStringList{"coffervale.db"});
}

} // namespace
