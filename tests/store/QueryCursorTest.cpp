// A query's result read as it is needed: opening reads the first block, moves read on, RecordCount
// counts the rest without reading it; a failure while reading on surfaces where the row is read; the
// result is a snapshot that writers never wait for, let go of when it is read to its end or closed.
#include "store/DB.h"
#include "store/RxDBGrid.h"
#include "support/CatalogueFixture.h"
#include "support/ScriptedServices.h"
#include "support/WarningCatcher.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using testsupport::RawDb;
using testsupport::TempCatalogue;

namespace {

constexpr int Block = TQuery::FetchBlock;

// Every archive in File ID order; AddManyArchives names archive i "arc<i>.zip" (File ID i + 1).
const char* const AllArchives =
    "SELECT \"File ID\", \"Archive Name\", \"Importance\" FROM \"FILE\" ORDER BY \"File ID\"";
// The same, failing at the first archive past the hundredth: abs() of the smallest integer overflows.
const char* const FailingPastHundred =
    "SELECT \"File ID\", \"Archive Name\", CASE WHEN \"File ID\" > 100 THEN abs(\"File ID\" * 0 - "
    "9223372036854775807 - 1) END AS \"Boom\" FROM \"FILE\" ORDER BY \"File ID\"";

QString NameOf(int i) {
    return QStringLiteral("arc%1.zip").arg(i);
}

class QueryCursorTest : public ::testing::Test {
protected:
    void Fill(int archives) {
        if (archives > 0)
            cat.AddManyArchives(archives, 1);
    }
    void Open(const char* sql = AllArchives) {
        query.Close();
        query.SQL().Clear();
        query.SQL().Add(QString::fromUtf8(sql));
        query.Open();
    }
    QString Name() const { return query.FieldByName(QStringLiteral("Archive Name")).AsString(); }
    // A connection of another program that never waits for a lock.
    std::unique_ptr<RawDb> Other() const {
        auto raw = std::make_unique<RawDb>(cat.File());
        sqlite3_busy_timeout(raw->Handle(), 0);
        return raw;
    }
    // Whether another program could checkpoint the whole journal and start it over now: not while a
    // result read as it is needed holds its snapshot.
    bool JournalCanStartOver() const {
        const auto rows = Other()->Rows(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        return !rows.empty() && rows[0][0].toLongLong() == 0;
    }

    ScopedScriptedServices services;
    TempCatalogue cat;
    TQuery query;

    void SetUp() override { query.SetDatabaseName(TempCatalogue::DatabaseName()); }
};

// ---------- the sizes around a block ----------

struct SizeCase {
    const char* label;
    int rows;
};

class QueryCursorSizes : public QueryCursorTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(QueryCursorSizes, OpeningReadsTheFirstBlockAndNextWalksEveryRowToEof) {
    const int n = GetParam().rows;
    Fill(n);
    Open();
    EXPECT_EQ(n == 0, query.Eof());
    EXPECT_EQ(n == 0, query.IsEmpty());
    EXPECT_EQ(n == 0 ? 0 : 1, query.RecNo()) << "the first row is current";
    EXPECT_EQ(std::min(n, Block), query.FetchedRecordCount());
    EXPECT_EQ(n < Block, query.AllRecordsFetched()) << "a full first block may have more behind it";

    int walked = 0;
    for (; !query.Eof(); query.Next()) {
        ASSERT_EQ(NameOf(walked), Name()) << walked;
        ASSERT_EQ(walked + 1, query.RecNo());
        ++walked;
    }
    EXPECT_EQ(n, walked);
    EXPECT_TRUE(query.AllRecordsFetched());
    EXPECT_EQ(n, query.FetchedRecordCount());
    EXPECT_EQ(n, query.RecordCount());
    // Past the end Next stays on the last row.
    query.Next();
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(n, query.RecNo());
    EXPECT_EQ(n > 0 ? NameOf(n - 1) : QString(), Name());
}

TEST_P(QueryCursorSizes, RecordCountCountsWithoutReadingAndLastReadsToTheEnd) {
    const int n = GetParam().rows;
    Fill(n);
    Open();
    EXPECT_EQ(n, query.RecordCount());
    EXPECT_EQ(std::min(n, Block), query.FetchedRecordCount()) << "counted, not read";
    EXPECT_EQ(n == 0 ? 0 : 1, query.RecNo());
    query.Last();
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(n == 0, query.Bof());
    EXPECT_EQ(n, query.RecNo());
    EXPECT_EQ(n, query.FetchedRecordCount());
    EXPECT_TRUE(query.AllRecordsFetched());
    EXPECT_EQ(n > 0 ? NameOf(n - 1) : QString(), Name());
}

INSTANTIATE_TEST_SUITE_P(Sizes, QueryCursorSizes,
                         ::testing::Values(SizeCase{"Empty", 0}, SizeCase{"OneRow", 1},
                                           SizeCase{"OneLessThanABlock", Block - 1}, SizeCase{"ExactlyABlock", Block},
                                           SizeCase{"ABlockAndOne", Block + 1}, SizeCase{"ManyBlocks", 5 * Block + 7}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.label); });

// ---------- moving ----------

TEST_F(QueryCursorTest, MovingBackAfterReadingAheadFindsTheRowsRead) {
    Fill(300);
    Open();
    for (int i = 0; i < 150; ++i)
        query.Next();
    EXPECT_EQ(151, query.RecNo());
    EXPECT_EQ(NameOf(150), Name());
    const int fetched = query.FetchedRecordCount();
    EXPECT_GE(fetched, 151);
    EXPECT_LT(fetched, 300) << "read as far as the moves went";
    for (int i = 0; i < 100; ++i)
        query.Prior();
    EXPECT_EQ(51, query.RecNo());
    EXPECT_EQ(NameOf(50), Name());
    EXPECT_FALSE(query.Bof());
    EXPECT_EQ(fetched, query.FetchedRecordCount()) << "moving back reads nothing";
    {
        const TDataSet::TActiveRowScope scope(query, 120);
        EXPECT_EQ(NameOf(120), Name());
    }
    EXPECT_EQ(NameOf(50), Name());
    query.SetRecNo(250); // past the rows read: read on to it
    EXPECT_EQ(250, query.RecNo());
    EXPECT_EQ(NameOf(249), Name());
    query.SetRecNo(301); // no such row: nothing moves
    EXPECT_EQ(250, query.RecNo());
    query.First();
    EXPECT_TRUE(query.Bof());
    EXPECT_EQ(NameOf(0), Name());
}

// ---------- a failure while reading on ----------

TEST_F(QueryCursorTest, AFailedStepStopsTheResultWhereTheRowIsRead) {
    Fill(300);
    Open(FailingPastHundred); // the first block reads
    EXPECT_EQ(Block, query.FetchedRecordCount());
    for (int i = 1; i < 100; ++i)
        query.Next();
    EXPECT_EQ(100, query.RecNo());
    EXPECT_EQ(NameOf(99), Name());
    EXPECT_EQ(100, query.FetchedRecordCount()) << "the rows before the failure stay";
    EXPECT_TRUE(query.AllRecordsFetched());
    // Whatever reads past them fails with SQLite's message, and nothing moves.
    const std::function<void()> readsOn[] = {[this] { query.Next(); }, [this] { query.Last(); },
                                             [this] { query.RecordCount(); }, [this] { query.FetchMore(10); }};
    for (const auto& read : readsOn) {
        try {
            read();
            ADD_FAILURE() << "read on past the failure";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("integer overflow"))) << e.Message().toStdString();
        }
        EXPECT_EQ(100, query.RecNo());
        EXPECT_FALSE(query.Eof());
    }
    // The rows read are still there.
    query.Prior();
    EXPECT_EQ(NameOf(98), Name());
    query.First();
    EXPECT_EQ(NameOf(0), Name());
    // Opened again it reads again, as far as it can.
    Open(FailingPastHundred);
    EXPECT_EQ(1, query.RecNo());
    EXPECT_EQ(Block, query.FetchedRecordCount());
    // A failure at the first row fails the open, and the query stays closed.
    cat.Exec(QStringLiteral("DELETE FROM \"FILE\" WHERE \"File ID\" <= 100"));
    EXPECT_THROW(Open(FailingPastHundred), EDatabaseError);
    EXPECT_FALSE(query.Active());
}

// ---------- writers, the snapshot, closing and refreshing ----------

TEST_F(QueryCursorTest, WritesWhileTheResultIsPartlyReadNeitherWaitNorFailAndTheResultStaysAsItWas) {
    Fill(300);
    Open();
    query.Next();
    ASSERT_FALSE(query.AllRecordsFetched());
    // Another program writes, without waiting for a lock.
    Other()->Exec(QStringLiteral("UPDATE \"FILE\" SET \"Archive Name\" = 'changed' WHERE \"File ID\" > 100"));
    // So does a table object of the program, and its command commits.
    TTable table;
    table.SetDatabaseName(TempCatalogue::DatabaseName());
    table.SetTableName(QStringLiteral("FILE"));
    table.Open();
    table.SetRecNo(200);
    table.Edit();
    table.FieldByName(QStringLiteral("Importance")).SetAsString(QStringLiteral("2"));
    table.Post();
    ASSERT_NO_THROW(CommitDatabases());
    EXPECT_FALSE(JournalCanStartOver()) << "the result holds its snapshot";
    // The result reads on as it was when it opened, every row once.
    int walked = 2;
    for (query.Next(); !query.Eof(); query.Next()) {
        ASSERT_EQ(NameOf(walked), Name());
        ++walked;
    }
    EXPECT_EQ(300, walked);
    EXPECT_TRUE(JournalCanStartOver()) << "read to its end, the result let go of its snapshot";
    // Opened again it shows what was written.
    Open();
    query.SetRecNo(200);
    EXPECT_EQ(QStringLiteral("changed"), Name());
    EXPECT_EQ(2, query.FieldByName(QStringLiteral("Importance")).AsInteger());
    EXPECT_EQ(QStringLiteral("ok"), cat.IntegrityCheck());
}

TEST_F(QueryCursorTest, ClosingAPartlyReadResultLetsGoOfItsSnapshot) {
    Fill(300);
    Open();
    query.SetRecNo(70);
    Other()->Exec(QStringLiteral("UPDATE \"FILE\" SET \"Importance\" = 3"));
    EXPECT_FALSE(JournalCanStartOver());
    query.Close();
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(0, query.FetchedRecordCount());
    EXPECT_TRUE(query.AllRecordsFetched());
    EXPECT_TRUE(JournalCanStartOver());
    // Destroyed while partly read, it lets go too.
    {
        TQuery other;
        other.SetDatabaseName(TempCatalogue::DatabaseName());
        other.SQL().Add(QString::fromUtf8(AllArchives));
        other.Open();
        ASSERT_FALSE(other.AllRecordsFetched());
        Other()->Exec(QStringLiteral("UPDATE \"FILE\" SET \"Importance\" = 1"));
        EXPECT_FALSE(JournalCanStartOver());
    }
    EXPECT_TRUE(JournalCanStartOver());
}

TEST_F(QueryCursorTest, RefreshReadsTheRecordsAnewKeepingThePlace) {
    Fill(300);
    Open();
    query.SetRecNo(101);
    Other()->Exec(QStringLiteral("DELETE FROM \"FILE\" WHERE \"File ID\" <= 10"));
    Other()->Exec(QStringLiteral("UPDATE \"FILE\" SET \"Archive Name\" = 'new' || \"File ID\""));
    query.Refresh();
    EXPECT_EQ(101, query.RecNo());
    EXPECT_EQ(QStringLiteral("new111"), Name());
    EXPECT_FALSE(query.AllRecordsFetched());
    EXPECT_EQ(290, query.RecordCount());
    int walked = 0;
    for (query.First(); !query.Eof(); query.Next())
        ++walked;
    EXPECT_EQ(290, walked);
}

// ---------- where the whole result is read at once ----------

TEST_F(QueryCursorTest, AFileNotInWalModeIsReadWholeAndHoldsUpNoWriter) {
    Fill(300);
    cat.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    Open();
    EXPECT_TRUE(query.AllRecordsFetched());
    EXPECT_EQ(300, query.FetchedRecordCount());
    Other()->Exec(QStringLiteral("UPDATE \"FILE\" SET \"Importance\" = 2")); // no lock is held
    // The program's first write puts the file in WAL mode; the next result is read as it is needed.
    TTable table;
    table.SetDatabaseName(TempCatalogue::DatabaseName());
    table.SetTableName(QStringLiteral("FILE"));
    table.Open();
    table.Edit();
    table.FieldByName(QStringLiteral("Importance")).SetAsString(QStringLiteral("1"));
    table.Post();
    CommitDatabases();
    EXPECT_EQ(QStringLiteral("wal"), cat.Scalar(QStringLiteral("PRAGMA journal_mode")).toString());
    Open();
    EXPECT_FALSE(query.AllRecordsFetched());
    EXPECT_EQ(Block, query.FetchedRecordCount());
    EXPECT_EQ(1, query.FieldByName(QStringLiteral("Importance")).AsInteger());
}

TEST_F(QueryCursorTest, AfterAnUncommittedWriteTheResultShowsItAndIsReadWhole) {
    Fill(300);
    TTable table;
    table.SetDatabaseName(TempCatalogue::DatabaseName());
    table.SetTableName(QStringLiteral("FILE"));
    table.Open();
    table.Edit();
    table.FieldByName(QStringLiteral("Archive Name")).SetAsString(QStringLiteral("posted.zip"));
    table.Post(); // the command has not ended: nothing is committed yet
    Open();
    EXPECT_EQ(QStringLiteral("posted.zip"), Name()) << "what a table object posts, the query sees";
    EXPECT_TRUE(query.AllRecordsFetched()) << "read on the connection that wrote, and let go at once";
    EXPECT_EQ(300, query.FetchedRecordCount());
    ASSERT_NO_THROW(CommitDatabases());
    EXPECT_EQ(QStringLiteral("posted.zip"),
              cat.Scalar(QStringLiteral("SELECT \"Archive Name\" FROM \"FILE\" WHERE \"File ID\" = 1")).toString());
}

// ---------- in a grid ----------

class QueryGridTest : public QueryCursorTest {
protected:
    void SetUp() override {
        QueryCursorTest::SetUp();
        window.resize(400, 300);
        grid = new TRxDBGrid(&window);
        grid->setGeometry(0, 0, 400, 300);
        source.SetDataSet(&query);
    }
    void TearDown() override { grid->SetDataSource(nullptr); }
    void Show() {
        grid->SetDataSource(&source);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        grid->viewport()->grab();
    }
    int Rows() const { return grid->model()->rowCount(); }
    void ScrollToTheBottom() const {
        QApplication::processEvents();
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    }

    QWidget window;
    TRxDBGrid* grid = nullptr;
    TDataSource source;
};

TEST_F(QueryGridTest, TheGridShowsTheRowsReadAndReadsOnAsItScrollsAndAtCtrlEnd) {
    Fill(1000);
    Open();
    Show();
    EXPECT_EQ(Block, Rows());
    EXPECT_EQ(Block, query.FetchedRecordCount());
    EXPECT_EQ(0, grid->CurrentRow());
    // Scrolled to its last row, the grid reads on: twice the rows each time.
    ScrollToTheBottom();
    EXPECT_EQ(2 * Block, Rows());
    ScrollToTheBottom();
    EXPECT_EQ(4 * Block, Rows());
    EXPECT_EQ(Rows(), query.FetchedRecordCount());
    // The query moving past the rows shown grows the grid with it.
    query.SetRecNo(4 * Block + 10);
    EXPECT_EQ(query.FetchedRecordCount(), Rows());
    EXPECT_EQ(4 * Block + 9, grid->CurrentRow());
    // PageDown and Down go on past the rows read so far, reading as they go.
    query.First();
    grid->setFocus();
    for (int i = 0; i < 50; ++i)
        QTest::keyClick(grid, Qt::Key_PageDown);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_GT(grid->CurrentRow(), 4 * Block + 10);
    EXPECT_LT(grid->CurrentRow(), 999);
    EXPECT_EQ(grid->CurrentRow() + 1, query.RecNo());
    EXPECT_GT(Rows(), grid->CurrentRow());
    EXPECT_EQ(NameOf(grid->CurrentRow()), Name());
    // Ctrl+End reads the rest and goes to the last row.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(1000, Rows());
    EXPECT_EQ(999, grid->CurrentRow());
    EXPECT_EQ(1000, query.RecNo());
    EXPECT_EQ(NameOf(999), grid->CellText(999, 1));
    EXPECT_FALSE(grid->model()->canFetchMore(QModelIndex()));
    EXPECT_TRUE(services->Dialogs.empty());
}

TEST_F(QueryGridTest, TheModelKeepsItsRulesWhileItGrows) {
    testsupport::WarningCatcher warnings;
    // The tester asks for more rows itself, also while the rows change.
    QAbstractItemModelTester tester(grid->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    Fill(1000);
    Open();
    Show();
    ScrollToTheBottom();
    query.SetRecNo(grid->model()->rowCount() + 5);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(1000, Rows());
    query.Refresh();
    query.Close();
    EXPECT_EQ(0, Rows());
    for (const QString& w : testsupport::WarningCatcher::Caught())
        ADD_FAILURE() << w.toStdString();
}

TEST_F(QueryGridTest, AFailureWhileTheGridReadsOnIsShownOnceAfterTheScrollNeverInAPaint) {
    Fill(300);
    Open(FailingPastHundred);
    Show();
    ASSERT_EQ(Block, Rows());
    ScrollToTheBottom();
    EXPECT_EQ(100, Rows()) << "the rows read before the failure are shown";
    EXPECT_TRUE(services->Dialogs.empty()) << "nothing is shown while the grid lays itself out";
    services->ExpectError(QStringLiteral("integer overflow"));
    QApplication::processEvents();
    ASSERT_EQ(1u, services->Dialogs.size());
    EXPECT_EQ(mtError, services->Dialogs[0].Type);
    // The grid asks no more: scrolling, drawing and Down at the last row show nothing again.
    EXPECT_FALSE(grid->model()->canFetchMore(QModelIndex()));
    ScrollToTheBottom();
    grid->viewport()->grab();
    query.SetRecNo(100);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(1u, services->Dialogs.size());
    EXPECT_EQ(99, grid->CurrentRow());
    EXPECT_EQ(100, query.RecNo());
    // The query itself refuses to move past the rows read.
    services->ExpectError(QStringLiteral("integer overflow"));
    Application->Dispatch([this] { query.Next(); });
    EXPECT_EQ(2u, services->Dialogs.size());
    EXPECT_EQ(100, query.RecNo());
}

} // namespace
