// A table under a master, walked master value by master value (the Archive View's tree: every topic's
// categories): where the values hold few records, each value's records come with one statement, keys
// and rows together, and every record is read right.
#include "store/Connection.h"
#include "store/DB.h"
#include "support/CatalogueFixture.h"

#include <QStringList>
#include <cstring>
#include <gtest/gtest.h>
#include <sqlite3.h>

using testsupport::TempCatalogue;

namespace {

// Counts the statements the engine runs on the catalogue that read CATAGORY.
class CatagoryReads {
public:
    CatagoryReads() : connection_(dbengine::Connection::Acquire(TempCatalogue::DatabaseName())) {
        sqlite3_trace_v2(connection_->Handle(), SQLITE_TRACE_STMT, &CatagoryReads::Trace, this);
    }
    ~CatagoryReads() { sqlite3_trace_v2(connection_->Handle(), 0, nullptr, nullptr); }
    int Count() const { return count_; }

private:
    static int Trace(unsigned, void* self, void* statement, void*) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (sql && std::strncmp(sql, "SELECT", 6) == 0 && std::strstr(sql, "FROM \"CATAGORY\""))
            ++static_cast<CatagoryReads*>(self)->count_;
        return 0;
    }
    dbengine::ConnectionRef connection_;
    int count_ = 0;
};

TEST(DetailReads, AListWalkedValueByValueReadsEachValueWithOneStatement_EveryRecordRight) {
    TempCatalogue cat;
    constexpr int Topics = 12;
    // Categories made round robin, so that a topic's keys are spread among the others'; topic t holds
    // t + 1 of them.
    std::vector<qint64> topics;
    for (int t = 0; t < Topics; ++t)
        topics.push_back(cat.AddTopic(QStringLiteral("T%1").arg(t)));
    for (int round = 0; round < Topics; ++round)
        for (int t = round; t < Topics; ++t)
            cat.AddCategory(topics[size_t(t)], QStringLiteral("t%1-c%2").arg(t).arg(round));
    TTable topicTable, categories;
    TDataSource topicSource{&topicTable};
    for (TTable* t : {&topicTable, &categories})
        t->SetDatabaseName(TempCatalogue::DatabaseName());
    topicTable.SetTableName("TOPIC.DB");
    categories.SetTableName("CATAGORY.DB");
    categories.AddField<TIntegerField>("Catagory ID");
    categories.AddField<TIntegerField>("Topic ID");
    categories.AddField<TStringField>("Catagory Name");
    categories.SetIndexFieldNames("Topic ID");
    categories.SetMasterSource(&topicSource);
    categories.SetMasterFields("Topic ID");
    CatagoryReads reads;
    topicTable.Open();
    categories.Open();
    std::vector<int> statements; // for each topic: its master move and the reads of its categories
    int before = 0;
    for (topicTable.First(); !topicTable.Eof(); topicTable.Next()) {
        const int t = topicTable.RecNo() - 1;
        QStringList names;
        for (categories.First(); !categories.Eof(); categories.Next()) {
            names << categories.FieldByName("Catagory Name").AsString();
            EXPECT_EQ(categories.FieldByName("Topic ID").AsInteger(), topics[size_t(t)]);
        }
        QStringList expected;
        for (const auto& row : cat.Rows("SELECT \"Catagory Name\" FROM \"CATAGORY\" WHERE \"Topic ID\" = ? "
                                        "ORDER BY \"Catagory ID\"",
                                        {topics[size_t(t)]}))
            expected << row[0].toString();
        ASSERT_EQ(names, expected) << "topic " << t;
        ASSERT_EQ(names.size(), t + 1);
        // The next topic's move is counted with it.
        if (t > 0)
            statements.push_back(reads.Count() - before);
        before = reads.Count();
    }
    ASSERT_EQ(statements.size(), size_t(Topics - 1));
    // Once the walk has shown that the values hold few records, one statement for each value.
    for (size_t t = 1; t < statements.size(); ++t)
        EXPECT_EQ(statements[t], 1) << "topic " << t + 1;
}

} // namespace
