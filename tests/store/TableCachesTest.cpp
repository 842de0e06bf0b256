// The rows a table object has read stay good until a row of the same table is written: a write to FILE
// leaves what was read of CATAGORY as it is (nothing is read again), while every other table object
// on the written table sees the write when it next reads. Rows written by a trigger count as writes to
// their own table, and a transaction that is undone makes every table's rows read again.
#include "store/Connection.h"
#include "store/DB.h"
#include "support/CatalogueFixture.h"
#include "support/FailingDisk.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sqlite3.h>

using testsupport::TempCatalogue;

namespace {

// Counts the statements the engine runs on the catalogue that read the rows of CATAGORY and of FILE
// (one trace serves a connection).
class TableReads {
public:
    TableReads() : connection_(dbengine::Connection::Acquire(TempCatalogue::DatabaseName())) {
        sqlite3_trace_v2(connection_->Handle(), SQLITE_TRACE_STMT, &TableReads::Trace, this);
    }
    ~TableReads() { sqlite3_trace_v2(connection_->Handle(), 0, nullptr, nullptr); }
    int Catagory() const { return catagory_; }
    int File() const { return file_; }

private:
    static int Trace(unsigned, void* self, void* statement, void*) {
        auto* reads = static_cast<TableReads*>(self);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (!sql || std::strncmp(sql, "SELECT", 6) != 0)
            return 0;
        if (std::strstr(sql, "FROM \"CATAGORY\""))
            ++reads->catagory_;
        if (std::strstr(sql, "FROM \"FILE\""))
            ++reads->file_;
        return 0;
    }
    dbengine::ConnectionRef connection_;
    int catagory_ = 0;
    int file_ = 0;
};

class TableCaches : public ::testing::Test {
protected:
    void SetUp() override {
        category = cat.AddManyArchives(300, 1)[0]; // category "cat0" of topic "Bulk"
        for (TTable* t : {&categories, &moreCategories, &files, &moreFiles}) {
            t->SetDatabaseName(TempCatalogue::DatabaseName());
        }
        categories.SetTableName("CATAGORY");
        moreCategories.SetTableName("CATAGORY");
        files.SetTableName("FILE");
        files.SetIndexFieldNames("Catagory ID");
        files.SetMasterSource(&categorySource);
        files.SetMasterFields("Catagory ID");
        moreFiles.SetTableName("FILE");
        for (TTable* t : {&categories, &moreCategories, &files, &moreFiles})
            t->Open();
    }
    // Every test's command ends, so what it wrote is stored and nothing is left open.
    void TearDown() override { testsupport::EndCommand(); }
    static QString Text(const TTable& t, const char* field) { return t.FieldByName(field).AsString(); }

    TempCatalogue cat;
    qint64 category = 0;
    TTable categories, moreCategories, files, moreFiles;
    TDataSource categorySource{&categories};
};

TEST_F(TableCaches, WritesToFileLeaveTheRowsReadOfCatagory_TheOtherFileObjectSeesThem) {
    ASSERT_EQ("cat0", Text(categories, "Catagory Name"));
    ASSERT_EQ("arc0.zip", Text(moreFiles, "Archive Name"));
    TableReads reads;
    // The cascade's loop: each archive deleted in turn, the category's key read before each delete.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(QString::number(category), Text(categories, "Catagory ID"));
        ASSERT_EQ(QStringLiteral("arc%1.zip").arg(i), Text(files, "Archive Name"));
        files.Delete();
    }
    EXPECT_EQ(0, reads.Catagory()) << "a write to FILE leaves what was read of CATAGORY good";
    // An archive changed through one FILE object is seen by the other when it next reads.
    files.Edit();
    files.FieldByName("Archive Name").SetAsString("changed.zip");
    files.Post();
    const int before = reads.File();
    moreFiles.SetRecNo(21);
    EXPECT_EQ("changed.zip", Text(moreFiles, "Archive Name"));
    EXPECT_GT(reads.File(), before) << "read again";
    EXPECT_EQ(0, reads.Catagory());
    testsupport::EndCommand();
    EXPECT_EQ(280, cat.Count("FILE"));
    EXPECT_EQ(1, cat.Scalar("SELECT count(*) FROM \"FILE\" WHERE \"Archive Name\" = 'changed.zip'").toInt());
}

TEST_F(TableCaches, AWriteToCatagoryIsSeenByTheOtherCatagoryObject_AndLeavesTheRowsReadOfFile) {
    ASSERT_EQ("cat0", Text(moreCategories, "Catagory Name"));
    ASSERT_EQ("arc0.zip", Text(moreFiles, "Archive Name"));
    TableReads reads;
    categories.Edit();
    categories.FieldByName("Catagory Name").SetAsString("renamed");
    categories.Post();
    EXPECT_EQ("renamed", Text(moreCategories, "Catagory Name"));
    const int before = reads.File();
    EXPECT_EQ("arc0.zip", Text(moreFiles, "Archive Name"));
    EXPECT_EQ(before, reads.File()) << "a write to CATAGORY leaves what was read of FILE good";
}

TEST_F(TableCaches, RowsATriggerWritesToAnotherTableAreSeenThere) {
    // A catalogue another program made may carry triggers: deleting an archive marks its category.
    cat.Exec("CREATE TRIGGER \"mark\" AFTER DELETE ON \"FILE\" BEGIN UPDATE \"CATAGORY\" SET \"Catagory Name\" = "
             "'marked' WHERE \"Catagory ID\" = OLD.\"Catagory ID\"; END");
    categories.Close(); // the connection reads the new schema
    files.Close();
    moreCategories.Close();
    moreFiles.Close();
    for (TTable* t : {&categories, &moreCategories, &files})
        t->Open();
    ASSERT_EQ("cat0", Text(moreCategories, "Catagory Name"));
    files.Delete();
    EXPECT_EQ("marked", Text(moreCategories, "Catagory Name"));
    EXPECT_EQ("marked", Text(categories, "Catagory Name"));
}

TEST_F(TableCaches, ATransactionThatIsUndoneMakesEveryTableReadAgain) {
    files.Edit();
    files.FieldByName("Archive Name").SetAsString("unsaved.zip");
    files.Post();
    categories.Edit();
    categories.FieldByName("Catagory Name").SetAsString("unsaved");
    categories.Post();
    // Both other objects read what was posted, not yet saved.
    ASSERT_EQ("unsaved.zip", Text(moreFiles, "Archive Name"));
    ASSERT_EQ("unsaved", Text(moreCategories, "Catagory Name"));
    {
        testsupport::FullDisk full;
        EXPECT_THROW(CommitDatabases(), EDatabaseError);
    }
    EXPECT_EQ("arc0.zip", Text(moreFiles, "Archive Name")) << "what was undone is not shown";
    EXPECT_EQ("cat0", Text(moreCategories, "Catagory Name"));
    EXPECT_EQ("arc0.zip", Text(files, "Archive Name"));
}

} // namespace

TEST(TableCachesWithoutRowids, AWriteToATableWithoutRowidsIsSeenByEveryObjectOnIt) {
    // SQLite reports no row written to a table without rowids; the table object's own write still counts.
    TempCatalogue cat;
    cat.Exec("CREATE TABLE \"NOTE\" (\"Note ID\" INTEGER PRIMARY KEY, \"Text\" TEXT) WITHOUT ROWID");
    cat.Exec("INSERT INTO \"NOTE\" VALUES (1, 'one'), (2, 'two'), (3, 'three')");
    TTable notes, moreNotes;
    for (TTable* t : {&notes, &moreNotes}) {
        t->SetDatabaseName(TempCatalogue::DatabaseName());
        t->SetTableName("NOTE");
        t->Open();
    }
    ASSERT_EQ("one", moreNotes.FieldByName("Text").AsString());
    notes.Next();
    notes.Edit();
    notes.FieldByName("Text").SetAsString("zwei");
    notes.Post();
    EXPECT_EQ("zwei", notes.FieldByName("Text").AsString());
    moreNotes.Next();
    EXPECT_EQ("zwei", moreNotes.FieldByName("Text").AsString());
    notes.Delete();
    EXPECT_EQ("three", notes.FieldByName("Text").AsString());
    testsupport::EndCommand();
    EXPECT_EQ("one,three", cat.Scalar("SELECT group_concat(\"Text\", ',') FROM (SELECT \"Text\" FROM \"NOTE\" "
                                      "ORDER BY \"Note ID\")")
                               .toString());
}
