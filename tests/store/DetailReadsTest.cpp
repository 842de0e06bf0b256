// A table under a master, walked master value by master value (the Archive View's tree: every topic's
// categories): where the values hold few records, each value's records come with one statement, keys and
// rows together. Every record is read right, and what the table object or another program wrote is seen
// at the next move.
#include "store/Connection.h"
#include "store/DB.h"
#include "support/CatalogueFixture.h"

#include <QStringList>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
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

constexpr int Topics = 12;

class DetailReads : public ::testing::Test {
protected:
    // Topic t holds t + 1 categories, made round robin so that a topic's keys are spread among the
    // others'.
    void Fill() {
        testsupport::RawDb db(cat.File());
        db.Exec("BEGIN");
        for (int t = 0; t < Topics; ++t)
            topics.push_back(
                db.Insert("INSERT INTO \"TOPIC\" (\"Topic Name\") VALUES (?)", {QStringLiteral("T%1").arg(t)}));
        for (int round = 0; round < Topics; ++round)
            for (int t = round; t < Topics; ++t)
                db.Insert("INSERT INTO \"CATAGORY\" (\"Topic ID\", \"Catagory Name\") VALUES (?, ?)",
                          {topics[size_t(t)], QStringLiteral("t%1-c%2").arg(t).arg(round)});
        db.Exec("COMMIT");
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
    }
    void TearDown() override { testsupport::EndCommand(); }
    QStringList Expected(int t) const {
        QStringList names;
        for (const auto& row : cat.Rows("SELECT \"Catagory Name\" FROM \"CATAGORY\" WHERE \"Topic ID\" = ? "
                                        "ORDER BY \"Catagory ID\"",
                                        {topics[size_t(t)]}))
            names << row[0].toString();
        return names;
    }
    QStringList Names() {
        QStringList names;
        for (categories.First(); !categories.Eof(); categories.Next())
            names << categories.FieldByName("Catagory Name").AsString();
        return names;
    }
    // Walks every topic, checking its categories; gives the statements each topic's move and reads took
    // (from the second topic on).
    std::vector<int> Walk() {
        CatagoryReads reads;
        std::vector<int> statements;
        int before = 0;
        for (topicTable.First(); !topicTable.Eof(); topicTable.Next()) {
            const int t = topicTable.RecNo() - 1;
            EXPECT_EQ(Names(), Expected(t)) << "topic " << t;
            if (t > 0)
                statements.push_back(reads.Count() - before);
            before = reads.Count();
        }
        return statements;
    }

    TempCatalogue cat;
    std::vector<qint64> topics;
    TTable topicTable, categories;
    TDataSource topicSource{&topicTable};
};

TEST_F(DetailReads, AValueByValueWalkReadsEachValueWithOneStatement_EveryRecordRight) {
    Fill();
    topicTable.Open();
    categories.Open();
    const std::vector<int> statements = Walk();
    ASSERT_EQ(statements.size(), size_t(Topics - 1));
    // Once the walk has shown that the values hold few records, one statement for each value.
    for (size_t t = 1; t < statements.size(); ++t)
        EXPECT_EQ(statements[t], 1) << "topic " << t + 1;
}

TEST_F(DetailReads, WhatTheTableOrAnotherProgramWroteIsSeenAtTheNextMove) {
    Fill();
    topicTable.Open();
    categories.Open();
    Walk(); // the values are known to hold few records
    // Through the table object: a category of topic 5 renamed, one of topic 6 added.
    ASSERT_TRUE(topicTable.FindKey(topics[5]));
    categories.First();
    categories.Edit();
    categories.FieldByName("Catagory Name").SetAsString("renamed");
    categories.Post();
    ASSERT_TRUE(topicTable.FindKey(topics[6]));
    categories.Append();
    categories.FieldByName("Catagory Name").SetAsString("added");
    categories.Post();
    std::map<int, QStringList> seen;
    for (const int t : {5, 6, 7}) {
        ASSERT_TRUE(topicTable.FindKey(topics[size_t(t)]));
        seen[t] = Names();
    }
    EXPECT_TRUE(seen[5].contains("renamed"));
    EXPECT_FALSE(seen[5].contains("t5-c0"));
    EXPECT_TRUE(seen[6].contains("added"));
    testsupport::EndCommand();
    for (const int t : {5, 6, 7})
        EXPECT_EQ(seen[t], Expected(t)) << "topic " << t;
    // Another program renames a category of topic 8: the next move shows it.
    cat.Exec(QStringLiteral("UPDATE \"CATAGORY\" SET \"Catagory Name\" = 'theirs' WHERE \"Catagory ID\" = "
                            "(SELECT min(\"Catagory ID\") FROM \"CATAGORY\" WHERE \"Topic ID\" = %1)")
                 .arg(topics[8]));
    for (const int t : {7, 8}) {
        ASSERT_TRUE(topicTable.FindKey(topics[size_t(t)]));
        EXPECT_EQ(Names(), Expected(t)) << "topic " << t;
    }
    EXPECT_TRUE(Expected(8).contains("theirs"));
}

} // namespace
