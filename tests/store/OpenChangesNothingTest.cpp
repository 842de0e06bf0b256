// Opening writes nothing: a file that fails to open is left byte for byte as it was, and a catalogue
// that is only read is never switched to another journal. The WAL journal comes with the first write.
#include "store/DB.h"
#include "support/CatalogueFixture.h"

#include <QFile>
#include <gtest/gtest.h>

using testsupport::TempCatalogue;

namespace {

QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void FileTable(TTable& t) {
    t.SetDatabaseName(TempCatalogue::DatabaseName());
    t.SetTableName("FILE.DB");
}

// The journal mode written in a database file's header: 1 rollback journal, 2 WAL.
int JournalInHeader(const QString& path) {
    const QByteArray header = Bytes(path).left(20);
    return header.size() == 20 ? int(header[18]) : -1;
}

TEST(OpenChangesNothing, AnEmptyFileStaysEmpty) {
    // Used to become a database of 4096 bytes before the open failed.
    TempCatalogue cat;
    QFile::remove(cat.File());
    QFile empty(cat.File());
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    TTable t;
    FileTable(t);
    try {
        t.Open();
        FAIL() << "opened";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("Table 'FILE' does not exist")) << e.Message().toStdString();
    }
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(QFile(cat.File()).size(), 0);
}

TEST(OpenChangesNothing, ADatabaseThatLacksTheTableIsLeftAsItWas) {
    // Used to be switched to the WAL journal on the way to failing.
    TempCatalogue cat;
    cat.Exec("PRAGMA journal_mode=DELETE");
    cat.Exec("DROP TABLE FILE");
    const QByteArray before = Bytes(cat.File());
    ASSERT_EQ(JournalInHeader(cat.File()), 1);
    TTable t;
    FileTable(t);
    EXPECT_THROW(t.Open(), EDatabaseError);
    EXPECT_EQ(Bytes(cat.File()), before);
}

TEST(OpenChangesNothing, ACatalogueThatIsOnlyReadKeepsItsJournal_TheFirstWriteSwitchesToWal) {
    TempCatalogue cat;
    const qint64 c = cat.AddCategory(cat.AddTopic("t"), "c");
    const qint64 id = cat.AddArchive(c, "a.zip");
    cat.Exec("PRAGMA journal_mode=DELETE");
    const QByteArray before = Bytes(cat.File());
    {
        TTable t;
        FileTable(t);
        t.Open();
        EXPECT_EQ(t.FieldByName("Archive Name").AsString(), "a.zip");
        t.Close();
    }
    EXPECT_EQ(Bytes(cat.File()), before);
    TTable t;
    FileTable(t);
    t.Open();
    t.Edit();
    t.FieldByName("Archive Name").SetAsString("b.zip");
    t.Post();
    t.Close();
    EXPECT_EQ(cat.Scalar("SELECT \"Archive Name\" FROM FILE WHERE \"File ID\" = ?", {id}).toString(), "b.zip");
    EXPECT_EQ(JournalInHeader(cat.File()), 2);
}

} // namespace
