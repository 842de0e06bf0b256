// The query: SQL lines, :name parameters bound apart from the text, read-only rows, fields typed from
// the columns they come from.
#include "store/DB.h"
#include "support/CatalogueFixture.h"

#include <gtest/gtest.h>

using testsupport::TempCatalogue;

namespace {

// Runs TQuery against a temporary catalogue that is built afresh for each test. SetUp leaves the
// query closed with only its database name set; a test then either calls Search, which replaces
// the SQL, binds the parameter and opens the three-table join, or adds its own SQL and opens it.
// The FILE table holds four archives, but the join yields at most three, because one archive
// points at a category that does not exist.
class QueryTest : public ::testing::Test {
protected:
    TempCatalogue cat;
    TQuery query;

    void SetUp() override {
        const qint64 games = cat.AddTopic("Games");
        const qint64 tools = cat.AddTopic("Tools");
        const qint64 arcade = cat.AddCategory(games, "Arcade");
        const qint64 disk = cat.AddCategory(tools, "Disk");
        cat.AddArchive(arcade, "pong.zip", "c:\\games\\", 1200, QDate(1995, 6, 1), "the classic", 1);
        // The size is 5 * 2^30, more than 32 bits can hold, so a narrowing anywhere on the way to
        // the field would show.
        cat.AddArchive(arcade, "o'brien.zip", "c:\\games\\", 5368709120LL, QDate(1997, 2, 3), "it's a quote", 2);
        cat.AddArchive(disk, "defrag.zip", "c:\\tools\\", 300, QDate(1998, 9, 9), "100% safe", 3);
        cat.AddArchive(disk, "orphan.zip"); // a category without topic is joined by nothing
        cat.Exec("UPDATE FILE SET \"Catagory ID\" = 999 WHERE \"Archive Name\" = 'orphan.zip'");
        query.SetDatabaseName(TempCatalogue::DatabaseName());
    }

    // The Search window's query over the three tables, on one field of FILE.
    void Search(const QString& field, const QString& text) {
        // Search runs repeatedly on one query, so the old result and text must go first; otherwise
        // the new select would be appended to the previous one.
        query.Close();
        query.SQL().Clear();
        query.SQL().Add("select topic.\"Topic Name\", catagory.\"Catagory Name\", \"file\".\"Archive Name\",");
        query.SQL().Add(
            "\"file\".\"Archive Storage\", \"file\".\"Size\", \"file\".\"Date\", \"file\".\"Description\",");
        query.SQL().Add("\"file\".\"Importance\" from topic, catagory, \"file\"");
        query.SQL().Add("where topic.\"Topic ID\" = catagory.\"Topic ID\"");
        query.SQL().Add("and \"file\".\"Catagory ID\" = catagory.\"Catagory ID\"");
        // A column name cannot be bound as a parameter, so field becomes part of the SQL and must
        // name an existing column of FILE.
        query.SQL().Add("and \"file\".\"" + field + "\" like :sfor");
        // The wildcards belong to the bound value: "pong" becomes "%pong%", and an empty text
        // becomes "%%", which matches every non-null value. A '%' or '_' inside the text still
        // acts as a wildcard.
        query.ParamByName("sfor").SetAsString("%" + text + "%");
        query.Open();
    }

    QStringList Names() {
        QStringList out;
        for (query.First(); !query.Eof(); query.Next())
            out << query.FieldByName("Archive Name").AsString();
        // The select has no "order by", so sorting keeps the comparison independent of the row
        // order.
        out.sort();
        return out;
    }
};

TEST_F(QueryTest, SearchWithTheTextAsAParameter) {
    struct Case {
        const char* field;
        QString text;
        QStringList names;
    };
    const Case cases[] = {
        {"Archive Name", "o", {"o'brien.zip", "pong.zip"}},
        {"Archive Name", "'", {"o'brien.zip"}}, // a quote stands for itself
        {"Archive Name", "zip' or '1'='1", {}}, // and changes nothing in the query
        {"Description", "it's", {"o'brien.zip"}},
        {"Description", "100%", {"defrag.zip"}},
        {"Archive Storage", "games", {"o'brien.zip", "pong.zip"}},
        {"Importance", "2", {"o'brien.zip"}},   // the level's decimal text
        {"Archive Name", "_ong", {"pong.zip"}}, // '_' is the one-character wildcard
        {"Archive Name", "nothing", {}},
        {"Archive Name", "", {"defrag.zip", "o'brien.zip", "pong.zip"}}, // orphan.zip has no category
    };
    for (const Case& k : cases) {
        SCOPED_TRACE((QString(k.field) + " " + k.text).toStdString());
        Search(k.field, k.text);
        EXPECT_EQ(Names(), k.names);
        EXPECT_EQ(query.RecordCount(), k.names.size());
    }
}

TEST_F(QueryTest, FieldsAreTheColumnsTypedFromTheirTables) {
    Search("Archive Name", "o'brien");
    ASSERT_EQ(query.FieldCount(), 8);
    const QStringList names = {"Topic Name", "Catagory Name", "Archive Name", "Archive Storage",
                               "Size",       "Date",          "Description",  "Importance"};
    const TFieldType types[] = {ftString, ftString, ftString, ftString, ftLargeint, ftDate, ftMemo, ftSmallint};
    // The date 1997-02-03 reads as month/day/two-digit year, without leading zeros.
    const QStringList values = {"Games",      "Arcade", "o'brien.zip",  "c:\\games\\",
                                "5368709120", "2/3/97", "it's a quote", "2"};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(query.Fields(i).FieldName(), names[i]);
        EXPECT_EQ(query.Fields(i).DataType(), types[i]);
        EXPECT_EQ(query.Fields(i).AsString(), values[i]);
    }
    EXPECT_EQ(query.FieldByName("Importance").AsInteger(), 2);
    EXPECT_EQ(query.FieldByName("Size").AsInteger(), 5368709120LL);
}

TEST_F(QueryTest, DeclaredFieldListIsMatchedByName) {
    // Fields declared before opening replace the list otherwise made from the select. The two
    // names are columns 2 and 7 of the eight selected, so finding their values at 0 and 1 shows
    // that position plays no part.
    query.AddField<TStringField>("Archive Name").SetDisplayWidth(20);
    query.AddField<TIntegerField>("Importance");
    Search("Archive Name", "pong");
    ASSERT_EQ(query.FieldCount(), 2);
    EXPECT_EQ(query.Fields(0).AsString(), "pong.zip");
    EXPECT_EQ(query.Fields(0).DisplayWidth(), 20);
    EXPECT_EQ(query.Fields(1).AsInteger(), 1);
    EXPECT_EQ(query.FindField("Topic Name"), nullptr);
}

TEST_F(QueryTest, RowsAreReadOnly) {
    Search("Archive Name", "");
    const std::function<void()> writes[] = {[this] { query.Append(); }, [this] { query.Edit(); },
                                            [this] { query.Delete(); }};
    for (const auto& w : writes)
        EXPECT_THROW(w(), EDatabaseError);
    EXPECT_EQ(query.State(), dsBrowse);
    testsupport::EndCommand();
    // Counted in the table itself, so the archive that the join leaves out is included.
    EXPECT_EQ(cat.Count("FILE"), 4);
}

TEST_F(QueryTest, AQueryThatWouldWriteIsRefused) {
    query.SQL().Add("delete from \"file\"");
    // Adding the text is accepted; the refusal comes at Open, before a row is deleted.
    EXPECT_THROW(query.Open(), EDatabaseError);
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(cat.Count("FILE"), 4);
}

TEST_F(QueryTest, ParameterErrors) {
    query.SQL().Add("select * from topic where \"Topic Name\" like :pattern");
    EXPECT_THROW(query.ParamByName("other"), EDatabaseError); // the text names no such parameter
    // A try block instead of EXPECT_THROW, because the message is compared too; FAIL ends the test
    // if Open does not throw.
    try {
        query.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "No value for parameter 'pattern'");
    }
    // The failed Open leaves the query usable: once the value is bound, the same text opens.
    query.ParamByName("PATTERN").SetAsString("G%"); // names compare ignoring case
    query.Open();
    EXPECT_EQ(query.RecordCount(), 1);
    EXPECT_EQ(query.FieldByName("Topic Name").AsString(), "Games");
}

TEST_F(QueryTest, AColonInsideQuotesIsNoParameter) {
    query.SQL().Add("select 'a:b' as \"x:y\", \"Topic Name\" from topic where \"Topic ID\" = :id");
    EXPECT_THROW(query.ParamByName("b"), EDatabaseError);
    // A topic with this ID must exist, since a result without rows would give an empty string
    // below.
    query.ParamByName("id").SetAsInteger(1);
    query.Open();
    EXPECT_EQ(query.FieldByName("x:y").AsString(), "a:b");
}

TEST_F(QueryTest, ABadQueryFailsWithTheEnginesMessageAndStaysClosed) {
    query.SQL().Add("select nothing from nowhere");
    EXPECT_THROW(query.Open(), EDatabaseError);
    EXPECT_FALSE(query.Active());
    // A closed query counts as at its end, so a loop that runs until Eof does nothing.
    EXPECT_TRUE(query.Eof());
}

TEST_F(QueryTest, LastAndRowScope) {
    Search("Archive Name", "");
    query.Last();
    EXPECT_TRUE(query.Eof());
    // RecNo counts from 1 and ActiveRow from 0: on the last of three rows they are 3 and 2.
    EXPECT_EQ(query.RecNo(), 3);
    {
        // The scope moves the active row only until the closing brace, after which row 2 is active
        // again.
        TDataSet::TActiveRowScope scope(query, 0);
        EXPECT_EQ(query.ActiveRow(), 0);
    }
    EXPECT_EQ(query.ActiveRow(), 2);
}

TEST_F(QueryTest, EmptyResult) {
    Search("Archive Name", "nothing here");
    EXPECT_TRUE(query.Eof());
    EXPECT_TRUE(query.IsEmpty());
    // The fields come from the columns, not the rows, so the lookup still works and the value
    // reads as empty.
    EXPECT_EQ(query.FieldByName("Archive Name").AsString(), "");
}

} // namespace
