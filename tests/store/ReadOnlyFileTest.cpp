// Reading a database file without the right to write it (store/ReadOnlyFile.h), in this process: a file
// in WAL without its -wal and -shm is read without making them; a writer that comes while it is read
// makes the next read fail, with a message that says so, rather than let it see a file half rewritten;
// a -wal that holds commits is read through a private copy. The writer here is a connection of the test's
// own; permissions do not matter to which way a file is read, only the files beside it do.
#include "store/ReadOnlyFile.h"

#include "store/Sql.h"
#include "support/CatalogueFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using testsupport::RawDb;
using testsupport::TempCatalogue;

namespace {

const char* const WriterCame = "another program began writing to ";

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, Closer>;

// The archives in key order, read as the catalogue is open; an error gives nullopt and its message.
std::optional<QStringList> Names(sqlite3* db, QString* error = nullptr) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT \"Archive Name\" FROM \"FILE\" ORDER BY \"File ID\"", -1, &s, nullptr) !=
        SQLITE_OK) {
        if (error)
            *error = dbengine::ErrorText(db);
        return std::nullopt;
    }
    QStringList names;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        names << dbengine::Utf8(sqlite3_column_text(s, 0));
    if (rc != SQLITE_DONE && error)
        *error = dbengine::ErrorText(db);
    sqlite3_finalize(s);
    return rc == SQLITE_DONE ? std::optional(names) : std::nullopt;
}

class ReadOnlyFile : public ::testing::Test {
protected:
    void SetUp() override {
        category = cat.AddCategory(cat.AddTopic("Games"), "Arcade");
        for (const char* name : {"a.zip", "b.zip", "c.zip"})
            cat.AddArchive(category, name);
        ASSERT_EQ(cat.Scalar("PRAGMA journal_mode").toString(), "wal");
    }
    QStringList Entries() const { return QDir(cat.Directory()).entryList(QDir::Files); }
    Db Open(std::shared_ptr<dbengine::PrivateCopy>* copy = nullptr) {
        QString error;
        dbengine::ReadingOpen open = dbengine::OpenForReading(cat.File(), error);
        EXPECT_NE(open.db, nullptr) << error.toStdString();
        if (copy)
            *copy = open.copy;
        return Db(open.db);
    }

    TempCatalogue cat;
    qint64 category = 0;
};

TEST_F(ReadOnlyFile, AWalFileWithoutItsFilesIsReadWithoutMakingThemAndRefusesWrites) {
    ASSERT_EQ(Entries(), QStringList{"coffervale.db"});
    Db db = Open();
    ASSERT_TRUE(db);
    EXPECT_EQ(Names(db.get()), (QStringList{"a.zip", "b.zip", "c.zip"}));
    EXPECT_EQ(sqlite3_db_readonly(db.get(), "main"), 1);
    EXPECT_EQ(sqlite3_exec(db.get(), "DELETE FROM \"FILE\"", nullptr, nullptr, nullptr) & 0xFF, SQLITE_READONLY);
    EXPECT_EQ(Names(db.get())->size(), 3);
    EXPECT_EQ(Entries(), QStringList{"coffervale.db"}) << "no -wal, no -shm made";
    db.reset();
    EXPECT_EQ(cat.Count("FILE"), 3);
}

TEST_F(ReadOnlyFile, AWriterThatComesMakesTheNextReadFailNotShowTheOldState) {
    Db db = Open();
    ASSERT_EQ(Names(db.get())->size(), 3);
    {
        RawDb writer(cat.File());
        writer.Exec("DELETE FROM \"FILE\" WHERE \"Archive Name\" = 'b.zip'");
        writer.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    QString error;
    EXPECT_EQ(Names(db.get(), &error), std::nullopt) << "the old three archives, or the new two, claimed";
    EXPECT_TRUE(error.startsWith(WriterCame)) << error.toStdString();
    EXPECT_TRUE(error.contains(cat.File())) << error.toStdString();
    // For good: every later read says the same.
    EXPECT_EQ(Names(db.get(), &error), std::nullopt);
    EXPECT_TRUE(error.startsWith(WriterCame)) << error.toStdString();
    // Opened again, the catalogue reads what the writer wrote, the ordinary way now that its files are there.
    db.reset();
    EXPECT_EQ(Names(Open().get()), (QStringList{"a.zip", "c.zip"}));
}

TEST_F(ReadOnlyFile, AWriterThatCheckpointsDuringAReadFailsThatReadRatherThanTearIt) {
    // Enough archives that the rest of the read must come from the file (a cache of ten pages), and a
    // writer that rewrites the file under it: the read that goes on after it fails.
    cat.AddManyArchives(3000, 3);
    Db db = Open();
    ASSERT_TRUE(db);
    ASSERT_EQ(sqlite3_exec(db.get(), "PRAGMA cache_size=10", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT \"Archive Name\", \"Description\" FROM \"FILE\"", -1, &s, nullptr),
              SQLITE_OK);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    {
        RawDb writer(cat.File());
        writer.Exec("UPDATE \"FILE\" SET \"Description\" = 'rewritten by another program'");
        writer.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    int rc;
    int rows = 10;
    bool rewritten = false;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        ++rows;
        rewritten = rewritten || dbengine::Utf8(sqlite3_column_text(s, 1)).startsWith("rewritten");
    }
    const QString error = dbengine::ErrorText(db.get());
    sqlite3_finalize(s);
    EXPECT_NE(rc, SQLITE_DONE) << "read to the end: " << rows << " rows";
    EXPECT_LT(rows, 3003);
    EXPECT_FALSE(rewritten) << "a row of the rewritten file was read as part of the old one";
    EXPECT_TRUE(error.startsWith(WriterCame)) << error.toStdString();
}

TEST_F(ReadOnlyFile, AJournalThatHoldsCommitsWithoutItsIndexIsReadFromAPrivateCopy) {
    {
        // A writer killed before its checkpoint: d.zip is only in its -wal; then its -shm is gone.
        RawDb killed(cat.File());
        sqlite3_db_config(killed.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        killed.Exec("PRAGMA wal_autocheckpoint=0");
        killed.Insert("INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\") VALUES (?, 'd.zip')", {category});
    }
    ASSERT_TRUE(QFile::remove(cat.File() + "-shm"));
    ASSERT_GT(QFileInfo(cat.File() + "-wal").size(), 0);
    auto file = [&](const char* suffix) {
        QFile f(cat.File() + QLatin1String(suffix));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray database = file(""), wal = file("-wal");

    std::shared_ptr<dbengine::PrivateCopy> copy;
    Db db = Open(&copy);
    ASSERT_TRUE(copy) << "read from a copy";
    EXPECT_EQ(Names(db.get()), (QStringList{"a.zip", "b.zip", "c.zip", "d.zip"}));
    EXPECT_EQ(Entries(), (QStringList{"coffervale.db", "coffervale.db-wal"})) << "no -shm made";
    EXPECT_EQ(file(""), database);
    EXPECT_EQ(file("-wal"), wal);
    // The copy is watched as the file itself would be: a writer on the catalogue fails the next read.
    {
        RawDb writer(cat.File());
        writer.Exec("DELETE FROM \"FILE\"");
    }
    QString error;
    EXPECT_EQ(Names(db.get(), &error), std::nullopt);
    EXPECT_TRUE(error.startsWith(WriterCame)) << error.toStdString();
}

} // namespace
