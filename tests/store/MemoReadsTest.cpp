// A memo's text is read only for the record whose text is asked for: a grid that shows the memo's
// placeholder reads no description at all, and the bound memo reads the current record's once per move.
#include "store/Connection.h"
#include "store/DBCtrls.h"
#include "store/RxDBGrid.h"
#include "support/CatalogueFixture.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <cstring>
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
    void Reset() { count_ = 0; }

private:
    static int Trace(unsigned, void* self, void* statement, void*) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (sql && std::strstr(sql, "\"Description\""))
            ++static_cast<DescriptionReads*>(self)->count_;
        return 0;
    }
    dbengine::ConnectionRef connection_;
    int count_ = 0;
};

TEST(MemoReads, AGridReadsNoDescriptionAndTheMemoOnlyTheCurrentOne) {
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
    auto* memo = new TDBMemo(&window);
    layout->addWidget(grid);
    layout->addWidget(memo);
    grid->SetDataSource(&source);
    memo->SetDataSource(&source);
    memo->SetDataField("Description");
    window.show();
    DescriptionReads reads;
    file.Open();
    window.grab(); // the grid draws every row it shows, the memo shows the first record's text
    EXPECT_GE(grid->RowsRead().size(), 5u);
    EXPECT_EQ(reads.Count(), 1);
    EXPECT_EQ(memo->toPlainText(), "bulk archive");
    // Scrolling through the grid: one description per record moved to, none for the rows drawn.
    reads.Reset();
    for (int recNo = 2; recNo <= 60; ++recNo) {
        file.SetRecNo(recNo);
        window.grab();
    }
    EXPECT_EQ(reads.Count(), 59);
    // A walk that reads no description reads none.
    reads.Reset();
    file.DisableControls();
    for (file.First(); !file.Eof(); file.Next())
        file.FieldByName("Importance").AsString();
    file.EnableControls();
    window.grab();
    EXPECT_EQ(reads.Count(), 1); // the memo, shown again when the controls came back
}

} // namespace
