// A table object reads the columns that are read of it: after the first block, a loop that reads one
// field of every record (what the importance tools do) reads that field and the key and no other
// column; a field asked for later is read then, with the right value for every record, also for records
// this table object wrote; and the blocks after it are read with it.
#include "store/Connection.h"
#include "store/DB.h"
#include "support/CatalogueFixture.h"

#include <QStringList>
#include <cstring>
#include <gtest/gtest.h>
#include <sqlite3.h>

using testsupport::TempCatalogue;

namespace {

// The statements the engine runs on the catalogue that read rows of FILE by key (blocks, rows and
// fields read alone), as their texts.
class FileReads {
public:
    FileReads() : connection_(dbengine::Connection::Acquire(TempCatalogue::DatabaseName())) {
        sqlite3_trace_v2(connection_->Handle(), SQLITE_TRACE_STMT, &FileReads::Trace, this);
    }
    ~FileReads() { sqlite3_trace_v2(connection_->Handle(), 0, nullptr, nullptr); }
    const QStringList& Texts() const { return texts_; }
    void Clear() { texts_.clear(); }
    // How many of them read the column.
    int Reading(const char* column) const {
        int n = 0;
        for (const QString& t : texts_)
            n += SelectList(t).contains(QLatin1Char('"') + column + QLatin1Char('"'));
        return n;
    }

private:
    // The columns a read names: those of its innermost SELECT (a read of the next keys with their rows
    // names them in a subquery).
    static QString SelectList(const QString& text) {
        const qsizetype inner = text.lastIndexOf(QStringLiteral("(SELECT "));
        return text.mid(inner < 0 ? 0 : inner).section(QStringLiteral(" FROM "), 0, 0);
    }
    static int Trace(unsigned, void* self, void* statement, void*) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        // Reads of rows: they name the key in their condition. The pages of keys alone read nothing but
        // the key (a page of keys with their rows names more columns than the key).
        if (sql && std::strncmp(sql, "SELECT", 6) == 0 && std::strstr(sql, "FROM \"FILE\" WHERE \"File ID\"") &&
            (!std::strstr(sql, "LIMIT") || std::strstr(sql, "coffervale_take(c0, ")))
            static_cast<FileReads*>(self)->texts_ << QString::fromUtf8(sql);
        return 0;
    }
    dbengine::ConnectionRef connection_;
    QStringList texts_;
};

class ColumnReads : public ::testing::Test {
protected:
    void SetUp() override {
        cat.AddManyArchives(Archives, 1);
        file.SetDatabaseName(TempCatalogue::DatabaseName());
        file.SetTableName("FILE.DB");
    }
    void TearDown() override { testsupport::EndCommand(); }
    static constexpr int Archives = 500;
    TempCatalogue cat;
    TTable file;
};

TEST_F(ColumnReads, ALoopReadingOneFieldReadsThatColumnAloneAfterTheFirstBlock) {
    file.Open();
    FileReads reads;
    qint64 sum = 0;
    int records = 0;
    for (file.First(); !file.Eof(); file.Next()) {
        sum += file.FieldByName("Importance").AsInteger();
        ++records;
    }
    ASSERT_EQ(records, Archives);
    // Archive i is at level 1 + i % 3.
    qint64 expected = 0;
    for (int i = 0; i < Archives; ++i)
        expected += 1 + i % 3;
    EXPECT_EQ(sum, expected);
    ASSERT_GE(reads.Texts().size(), 5) << "blocks of 64 records";
    // The first block is read with every column but the memo, the later ones with the level and the key.
    EXPECT_EQ(reads.Reading("Archive Name"), 1) << reads.Texts().join('\n').toStdString();
    EXPECT_EQ(reads.Reading("Size"), 1);
    EXPECT_EQ(reads.Reading("Description"), 0);
    EXPECT_EQ(reads.Reading("Importance"), reads.Texts().size());
}

TEST_F(ColumnReads, AFieldAskedForLaterIsReadThenRightForEveryRecord_AndTheNextBlocksHoldIt) {
    file.Open();
    for (file.First(); !file.Eof() && file.RecNo() < 300; file.Next())
        file.FieldByName("Importance").AsInteger();
    FileReads reads;
    // Record 300 is in a block read without the name: its names are read now, and right.
    EXPECT_EQ(file.FieldByName("Archive Name").AsString(), "arc299.zip");
    EXPECT_EQ(reads.Reading("Archive Name"), 1);
    for (file.Next(); !file.Eof(); file.Next()) {
        const int i = file.RecNo() - 1;
        ASSERT_EQ(file.FieldByName("Archive Name").AsString(), QStringLiteral("arc%1.zip").arg(i));
        ASSERT_EQ(file.FieldByName("Importance").AsInteger(), 1 + i % 3);
    }
    // Each block after it read the name with the level: no block read it alone again.
    for (const QString& text : reads.Texts().mid(1))
        EXPECT_TRUE(text.contains("\"Archive Name\"") && text.contains("\"Importance\"")) << text.toStdString();
}

TEST_F(ColumnReads, AFieldReadAloneShowsWhatThisTableWroteToTheRecord) {
    file.Open();
    for (file.First(); !file.Eof() && file.RecNo() < 200; file.Next())
        file.FieldByName("Importance").AsInteger();
    // Record 200 lies in a block read with the level alone. Its name is written, then read.
    ASSERT_EQ(file.FieldByName("Archive Name").AsString(), "arc199.zip");
    file.Edit();
    file.FieldByName("Archive Name").SetAsString("renamed.zip");
    file.Post();
    EXPECT_EQ(file.FieldByName("Archive Name").AsString(), "renamed.zip");
    file.Next();
    EXPECT_EQ(file.FieldByName("Archive Name").AsString(), "arc200.zip");
    file.Prior();
    EXPECT_EQ(file.FieldByName("Archive Name").AsString(), "renamed.zip");
    testsupport::EndCommand();
    EXPECT_EQ(cat.Scalar("SELECT \"Archive Name\" FROM \"FILE\" WHERE \"File ID\" = 200").toString(), "renamed.zip");
}

} // namespace
