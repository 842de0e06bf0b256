// Keys read a page at a time: a table object in key order, or under a master, reads the first page of
// keys when it opens and reads on as far as a move, a count, a search, a delete or a post needs; every
// cursor word stays exact across the pages, and records written meanwhile take their places.
#include "store/Connection.h"
#include "store/DB.h"
#include "support/CatalogueFixture.h"

#include <QStringList>
#include <cstring>
#include <gtest/gtest.h>
#include <sqlite3.h>

using testsupport::TempCatalogue;

namespace {

constexpr int Page = TTable::KeyPage;

// Counts the keys the engine reads by pages on the catalogue: the rows of its page statements, or, for a
// page handed over in one step, the count that step gives.
class KeyReads {
public:
    KeyReads() : connection_(dbengine::Connection::Acquire(TempCatalogue::DatabaseName())) {
        sqlite3_trace_v2(connection_->Handle(), SQLITE_TRACE_ROW, &KeyReads::Trace, this);
    }
    ~KeyReads() { sqlite3_trace_v2(connection_->Handle(), 0, nullptr, nullptr); }
    int Keys() const { return keys_; }
    void Reset() { keys_ = 0; }

private:
    static int Trace(unsigned, void* self, void* statement, void*) {
        auto* s = static_cast<sqlite3_stmt*>(statement);
        const char* sql = sqlite3_sql(s);
        if (sql && std::strstr(sql, "LIMIT ?2"))
            static_cast<KeyReads*>(self)->keys_ +=
                std::strstr(sql, "coffervale_take") ? int(sqlite3_column_int64(s, 0)) : 1;
        return 0;
    }
    dbengine::ConnectionRef connection_;
    int keys_ = 0;
};

enum Order { UnderAMaster, InKeyOrder };

struct PagesCase {
    const char* label;
    Order order;
    int records; // the records the table object holds
};

// The catalogue holds the records of two categories interleaved, so that a category's keys are not
// contiguous: the table object holds the first category's records (under a master) or all of them.
class TableKeyPages : public ::testing::TestWithParam<PagesCase> {
protected:
    void SetUp() override {
        const PagesCase& c = GetParam();
        const int archives = c.order == UnderAMaster ? 2 * c.records : c.records;
        if (archives > 0)
            category = cat.AddManyArchives(archives, 2)[0];
        else
            category = cat.AddCategory(cat.AddTopic("T"), "C");
        for (TTable* t : {&categories, &files, &other}) {
            t->SetDatabaseName(TempCatalogue::DatabaseName());
        }
        categories.SetTableName("CATAGORY");
        Configure(files);
        Configure(other);
        categories.Open();
        ASSERT_TRUE(categories.FindKey(category));
    }
    void Configure(TTable& t) {
        t.SetTableName("FILE");
        if (GetParam().order == UnderAMaster) {
            t.SetIndexFieldNames("Catagory ID");
            t.SetMasterSource(&categorySource);
            t.SetMasterFields("Catagory ID");
        }
    }
    // The names the table object should hold, in key order, read independently.
    QStringList Expected() const {
        const QString sql = GetParam().order == UnderAMaster
                                ? QStringLiteral("SELECT \"Archive Name\" FROM \"FILE\" WHERE \"Catagory ID\" = ? "
                                                 "ORDER BY \"File ID\"")
                                : QStringLiteral("SELECT \"Archive Name\" FROM \"FILE\" ORDER BY \"File ID\"");
        QStringList names;
        for (const auto& row : GetParam().order == UnderAMaster ? cat.Rows(sql, {category}) : cat.Rows(sql))
            names << row[0].toString();
        return names;
    }
    static QString Name(const TTable& t) { return t.FieldByName("Archive Name").AsString(); }
    static QStringList Walk(TTable& t) {
        QStringList names;
        for (t.First(); !t.Eof(); t.Next())
            names << Name(t);
        return names;
    }

    TempCatalogue cat;
    qint64 category = 0;
    TTable categories, files, other;
    TDataSource categorySource{&categories};
};

// Tables of a page of records and more: every key cannot be read at the open.
class TableKeyPagesFilled : public TableKeyPages {};

TEST_P(TableKeyPages, OpeningReadsTheFirstPageAndEveryWordReadsOnExactly) {
    const int n = GetParam().records;
    const QStringList expected = Expected();
    ASSERT_EQ(n, expected.size());
    KeyReads reads;
    files.Open();
    EXPECT_EQ(std::min(n, Page), reads.Keys()) << "the first page alone";
    EXPECT_EQ(n == 0, files.Eof());
    EXPECT_EQ(n == 0 ? 0 : 1, files.RecNo());
    EXPECT_EQ(n > 0 ? expected[0] : QString(), Name(files));

    // Next walks every record once, in key order, RecNo counting; Eof after the last, and Next there
    // stays.
    QStringList walked;
    for (; !files.Eof(); files.Next()) {
        walked << Name(files);
        ASSERT_EQ(walked.size(), files.RecNo());
    }
    EXPECT_EQ(expected, walked);
    files.Next();
    EXPECT_TRUE(files.Eof());
    EXPECT_EQ(n, files.RecNo());
    EXPECT_LE(reads.Keys(), n + 1) << "each key read once";

    // Counting, the last record and a place far on, each from a fresh open.
    files.Close();
    files.Open();
    EXPECT_EQ(n, files.RecordCount());
    files.Close();
    files.Open();
    files.Last();
    EXPECT_EQ(n, files.RecNo());
    EXPECT_EQ(n > 0 ? expected.last() : QString(), Name(files));
    files.Close();
    files.Open();
    files.SetRecNo(n);
    EXPECT_EQ(n == 0 ? 0 : n, files.RecNo());
    EXPECT_EQ(n > 0 ? expected.last() : QString(), Name(files));
    files.SetRecNo(n + 1); // no such record: nothing moves
    EXPECT_EQ(n == 0 ? 0 : n, files.RecNo());
}

TEST_P(TableKeyPagesFilled, FindKeyFindsARecordPastTheFirstPageAtItsExactPlace) {
    const int n = GetParam().records;
    const QStringList expected = Expected();
    files.Open();
    if (GetParam().order == InKeyOrder) {
        // The key index: the last record by its File ID.
        const qint64 lastId = cat.Scalar("SELECT max(\"File ID\") FROM \"FILE\"").toLongLong();
        ASSERT_TRUE(files.FindKey(lastId));
        EXPECT_EQ(n, files.RecNo());
        EXPECT_EQ(expected.last(), Name(files));
        EXPECT_FALSE(files.FindKey(lastId + 1));
        EXPECT_EQ(n, files.RecNo()) << "not found: it stays";
    } else {
        // The master's own value finds its first record, wherever the table object stands.
        files.SetRecNo(n);
        ASSERT_TRUE(files.FindKey(category));
        EXPECT_EQ(1, files.RecNo());
        EXPECT_EQ(expected[0], Name(files));
    }
}

TEST_P(TableKeyPagesFilled, DeleteMakesTheNextRecordCurrentAcrossThePagesElseTheLast) {
    const int n = GetParam().records;
    QStringList expected = Expected();
    files.Open();
    // The last record of a page (or of the table): the next one, read from the next page, is current.
    const int at = std::min(n - 1, Page);
    files.SetRecNo(at);
    files.Delete();
    expected.removeAt(at - 1);
    EXPECT_EQ(at, files.RecNo());
    EXPECT_EQ(expected[at - 1], Name(files));
    EXPECT_EQ(n - 1, files.RecordCount());
    // The last one: the one before it is current.
    files.Last();
    files.Delete();
    expected.removeLast();
    EXPECT_EQ(n - 2, files.RecNo());
    EXPECT_EQ(n > 2 ? expected.last() : QString(), Name(files));
    // Deleting from the front to the end, as the cascades do, takes every record once.
    int deleted = 0;
    for (files.First(); !files.Eof() && !files.IsEmpty(); ++deleted)
        files.Delete();
    EXPECT_EQ(n - 2, deleted);
    EXPECT_TRUE(files.IsEmpty());
    EXPECT_EQ(0, files.RecNo());
    testsupport::EndCommand();
    EXPECT_EQ(0, cat.Rows(GetParam().order == UnderAMaster
                              ? QStringLiteral("SELECT 1 FROM \"FILE\" WHERE \"Catagory ID\" = %1").arg(category)
                              : QStringLiteral("SELECT 1 FROM \"FILE\""))
                     .size());
}

TEST_P(TableKeyPages, ANewRecordPostedPastTheKeysReadIsCurrentAtItsPlaceAndHeldOnce) {
    const int n = GetParam().records;
    files.Open();
    files.Append();
    files.FieldByName("Archive Name").SetAsString("new.zip");
    files.Post();
    EXPECT_EQ(n + 1, files.RecNo());
    EXPECT_EQ("new.zip", Name(files));
    EXPECT_EQ(n + 1, files.RecordCount());
    testsupport::EndCommand();
    const QStringList expected = Expected();
    EXPECT_EQ(n + 1, expected.size());
    EXPECT_EQ(expected, Walk(files)) << "read from the next page, not held twice";
}

TEST_P(TableKeyPagesFilled, RecordsAnotherTableObjectWritesPastTheKeysReadAreSeenWhenReadOn) {
    const int n = GetParam().records;
    files.Open(); // the first page of keys read
    other.Open();
    other.Append();
    other.FieldByName("Archive Name").SetAsString("by-the-other.zip");
    other.Post();
    if (n > Page) {
        // A record past the first page goes before the first is read on to it.
        other.Last();
        other.Prior();
        other.Delete();
    }
    testsupport::EndCommand();
    const QStringList expected = Expected();
    EXPECT_EQ(expected, Walk(files));
    EXPECT_EQ(expected.size(), files.RecordCount());
    EXPECT_EQ("by-the-other.zip", expected.last());
}

std::string Label(const ::testing::TestParamInfo<PagesCase>& info) {
    return info.param.label;
}

const PagesCase Filled[] = {
    {"MasterExactlyAPage", UnderAMaster, Page},        {"MasterAPageAndOne", UnderAMaster, Page + 1},
    {"MasterTwoPagesExactly", UnderAMaster, 3 * Page}, {"MasterTwoPagesAndOne", UnderAMaster, 3 * Page + 1},
    {"MasterManyPages", UnderAMaster, 2000},           {"KeyOrderExactlyAPage", InKeyOrder, Page},
    {"KeyOrderAPageAndOne", InKeyOrder, Page + 1},     {"KeyOrderManyPages", InKeyOrder, 5000}};

INSTANTIATE_TEST_SUITE_P(Sizes, TableKeyPages,
                         ::testing::Values(PagesCase{"MasterEmpty", UnderAMaster, 0},
                                           PagesCase{"MasterOne", UnderAMaster, 1},
                                           PagesCase{"MasterPageLessOne", UnderAMaster, Page - 1},
                                           PagesCase{"MasterAPageAndOne", UnderAMaster, Page + 1},
                                           PagesCase{"MasterTwoPagesAndOne", UnderAMaster, 3 * Page + 1},
                                           PagesCase{"MasterManyPages", UnderAMaster, 2000},
                                           PagesCase{"KeyOrderEmpty", InKeyOrder, 0},
                                           PagesCase{"KeyOrderExactlyAPage", InKeyOrder, Page},
                                           PagesCase{"KeyOrderManyPages", InKeyOrder, 5000}),
                         Label);
INSTANTIATE_TEST_SUITE_P(Sizes, TableKeyPagesFilled, ::testing::ValuesIn(Filled), Label);

} // namespace
