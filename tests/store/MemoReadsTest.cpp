// A memo's text is read only when it is asked for, and only its first characters: a grid that shows the
// memo's placeholder reads no description at all, however it is drawn and scrolled; the bound memo
// reads the current record's text, with those of the records around it (a block), never whole.
#include "store/Connection.h"
#include "store/DBCtrls.h"
#include "store/RxDBGrid.h"
#include "support/CatalogueFixture.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>
#include <gtest/gtest.h>
#include <sqlite3.h>

using testsupport::TempCatalogue;

namespace {

// Counts the statements the engine runs on the catalogue that read "Description".
class DescriptionReads {
public:
    DescriptionReads() : connection_(dbengine::Connection::Acquire(TempCatalogue::DatabaseName())) {
        sqlite3_trace_v2(connection_->Handle(), SQLITE_TRACE_STMT, &DescriptionReads::Trace, this);
    }
    ~DescriptionReads() { sqlite3_trace_v2(connection_->Handle(), 0, nullptr, nullptr); }
    int Count() const { return count_; }
    // Statements that read descriptions whole.
    int Whole() const { return whole_; }
    void Reset() { count_ = whole_ = 0; }

private:
    static int Trace(unsigned, void* self, void* statement, void*) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (sql && std::strstr(sql, "\"Description\"")) {
            auto* reads = static_cast<DescriptionReads*>(self);
            ++reads->count_;
            if (!std::strstr(sql, "substr(\"Description\", 1, 256)"))
                ++reads->whole_;
        }
        return 0;
    }
    dbengine::ConnectionRef connection_;
    int count_ = 0;
    int whole_ = 0;
};

TEST(MemoReads, AGridReadsNoDescription_TheMemoOnlyTheFirstCharactersNearTheCurrentRecord) {
    TempCatalogue cat;
    cat.AddManyArchives(300, 1); // one category of 300
    TTable file;
    file.SetDatabaseName(TempCatalogue::DatabaseName());
    file.SetTableName("FILE.DB");
    file.AddField<TStringField>("Archive Name");
    file.AddField<TMemoField>("Description");
    file.AddField<TSmallintField>("Importance");
    TDataSource source(&file);
    QWidget window;
    window.resize(500, 400);
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new TRxDBGrid(&window);
    layout->addWidget(grid);
    grid->SetDataSource(&source);
    window.show();
    DescriptionReads reads;
    file.Open();
    // The grid alone: drawn and scrolled through, it reads no description.
    for (int recNo = 1; recNo <= 200; recNo += 7) {
        file.SetRecNo(recNo);
        window.grab();
    }
    EXPECT_GE(grid->RowsRead().size(), 5u);
    EXPECT_EQ(reads.Count(), 0);
    // With a memo bound beside it, the memo reads the current record's text: its block's texts at a time
    // (a walk reads descriptions a block at a time), each only as far as a field shows it.
    auto* memo = new TDBMemo(&window);
    layout->addWidget(memo);
    memo->SetDataSource(&source);
    memo->SetDataField("Description");
    memo->show();
    file.First();
    for (int recNo = 1; recNo <= 60; ++recNo) {
        file.SetRecNo(recNo);
        window.grab();
        ASSERT_EQ(memo->toPlainText(), "bulk archive");
    }
    EXPECT_GE(reads.Count(), 1);
    EXPECT_LE(reads.Count(), 2);
    EXPECT_EQ(reads.Whole(), 0);
}

} // namespace
