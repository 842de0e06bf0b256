// The search query text that the Search window gives its query: run through the engine's TQuery it gives
// the rows of the search as its definition has it (the three tables joined, LIKE on one field of FILE with
// the text between two '%' bound as the parameter sfor), read with independent SQLite.
#include "store/SearchQuery.h"

#include "platform/SysUtils.h"
#include "store/DB.h"
#include "support/CatalogueFixture.h"

#include <algorithm>
#include <gtest/gtest.h>

using testsupport::TempCatalogue;

namespace {

// Checks the search query by running each search twice over the same small catalogue and comparing
// sorted archive names. One path goes through SetSearch and the engine's TQuery, the other through
// hand-written SQL run on SQLite directly, so an error in the query text shows up as a difference.
// SetUp fills a fresh catalogue for each test, and both paths read that one.
class SearchQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const qint64 arcade = cat_.AddCategory(cat_.AddTopic(QStringLiteral("Games")), QStringLiteral("Arcade"));
        const qint64 disk = cat_.AddCategory(cat_.AddTopic(QStringLiteral("Tools")), QStringLiteral("Disk"));
        // No topic is added with ID 777, so the join on "Topic ID" drops this category and
        // lost.zip with it.
        const qint64 lost = cat_.AddCategory(777, QStringLiteral("Lost"));
        cat_.AddArchive(arcade, QStringLiteral("pong.zip"), QStringLiteral("c:\\games\\"), 1200, QDate(1995, 6, 1),
                        QStringLiteral("the classic"), 1);
        cat_.AddArchive(arcade, QStringLiteral("o'brien.zip"), QStringLiteral("c:\\games\\"), 5368709120LL,
                        QDate(1997, 2, 3), QStringLiteral("it's a quote"), 2);
        cat_.AddArchive(disk, QStringLiteral("defrag.zip"), QStringLiteral("c:\\tools\\"), 300, QDate(1998, 9, 9),
                        QStringLiteral("100% safe"), 3);
        cat_.AddArchive(lost, QStringLiteral("lost.zip"));
    }

    // Archive names the engine's query gives, sorted.
    QStringList ByEngine(int position, const QString& text) {
        // The query is local, so each search starts with no SQL or parameter left from the one
        // before.
        TQuery query1;
        query1.SetDatabaseName(TempCatalogue::DatabaseName());
        SetSearch(query1, position, text);
        query1.Open();
        EXPECT_EQ(query1.FieldCount(), 8);
        QStringList names;
        for (query1.First(); !query1.Eof(); query1.Next())
            names << query1.FieldByName(QStringLiteral("Archive Name")).AsString();
        query1.Close();
        // Neither path promises a row order the other shares, so both sort before the lists are
        // compared.
        names.sort();
        return names;
    }
    // The same search written out here and run on SQLite directly.
    QStringList ByDefinition(const char* field, const QString& text) const {
        QStringList names;
        // Only the field name is pasted into the SQL, since a column cannot be a bound parameter;
        // the text is bound, so its quotes stay data.
        for (const auto& row : cat_.Rows(QStringLiteral("SELECT f.\"Archive Name\" FROM \"TOPIC\" t, \"CATAGORY\" c, "
                                                        "\"FILE\" f WHERE t.\"Topic ID\" = c.\"Topic ID\" AND "
                                                        "f.\"Catagory ID\" = c.\"Catagory ID\" AND f.\"%1\" LIKE ?")
                                             .arg(QLatin1String(field)),
                                         {QStringLiteral("%") + text + QStringLiteral("%")}))
            names << row[0].toString();
        names.sort();
        return names;
    }

    TempCatalogue cat_;
};

TEST_F(SearchQueryTest, TheQueryOfEachFieldGivesTheRowsOfTheSearch) {
    // Indexed by position, so it needs an entry for each position below SearchFieldCount, in the
    // same order.
    const char* const fields[] = {"Archive Name", "Archive Storage", "Description", "Importance"};
    // '%' and '_' inside the text still act as wildcards: "_ong" becomes "%_ong%" and finds
    // pong.zip, while "zip' or '1'='1" is just text that no row contains.
    const QString texts[] = {"", "o", "'", "zip' or '1'='1", "_ong", "%", "100%", "games", "it's", "2", "nothing"};
    for (int position = 0; position < SearchFieldCount; ++position) {
        EXPECT_EQ(SearchFieldName(position), QLatin1String(fields[position]));
        for (const QString& text : texts) {
            SCOPED_TRACE((QString::fromLatin1(fields[position]) + QStringLiteral(": ") + text).toStdString());
            EXPECT_EQ(ByEngine(position, text), ByDefinition(fields[position], text));
        }
    }
    // A fixed list, because comparing the two paths alone would also pass if both returned the
    // same wrong rows.
    EXPECT_EQ(ByEngine(0, QStringLiteral("")), (QStringList{"defrag.zip", "o'brien.zip", "pong.zip"}))
        << "an archive whose category's topic is missing is not listed";
}

TEST_F(SearchQueryTest, OnlyTheFourFieldsCanBeCompared) {
    // Valid positions run from 0 to SearchFieldCount - 1; these are the nearest values outside
    // each end.
    EXPECT_THROW(SearchQueryLines(-1), ERangeError);
    EXPECT_THROW(SearchQueryLines(SearchFieldCount), ERangeError);
    EXPECT_EQ(SearchPattern(QStringLiteral("a'b")), QStringLiteral("%a'b%"));
    const QString longest(255, QLatin1Char('x'));
    // 1 + 255 + 1 makes 257 characters; cutting to 255 keeps the leading '%' and 254 x's, and the
    // closing '%' is lost.
    EXPECT_EQ(SearchPattern(longest), QStringLiteral("%") + longest.left(254)) << "cut as joined texts are";
    EXPECT_TRUE(SearchQueryLines(3).last().contains(QStringLiteral("\"file\".\"Importance\" like :sfor")));
}

} // namespace
