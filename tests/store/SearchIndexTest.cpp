// The substring index and the searches through it. The searches are run on independent SQLite, as the
// Search window, search inside the archives and coffervale-cli give them their text and parameters:
// - thousands of random texts over a random catalogue give, through the index, exactly the rows of the
//   search without it, in the same order, and those are the rows of the search's definition (the three
//   tables joined, LIKE on the field) in ascending key;
// - which texts the index answers (a run of three characters that are no wildcards, counted in
//   characters, not bytes; LIKE stops at a NUL), and that no FTS5 syntax in a text is ever read as such;
// - the index's own check (FTS5's integrity check) through writes of every kind.
#include "store/SearchIndex.h"

#include "store/SearchQuery.h"
#include "support/CatalogueFixture.h"

#include <QStringList>
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using testsupport::RawDb;
using testsupport::Row;
using testsupport::TempCatalogue;

namespace {

// The rows of a search statement, run on an independent connection with its parameters bound by name.
std::vector<Row> RowsOf(RawDb& db, const SearchStatement& search) {
    const QByteArray sql = search.lines.join(QLatin1Char('\n')).toUtf8();
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db.Handle(), sql.constData(), int(sql.size()), &s, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(db.Handle())) + " in: " + sql.toStdString());
    const QByteArray pattern = search.pattern.toUtf8();
    sqlite3_bind_text(s, sqlite3_bind_parameter_index(s, ":sfor"), pattern.constData(), int(pattern.size()),
                      SQLITE_TRANSIENT);
    if (search.UsesIndex())
        sqlite3_bind_text(s, sqlite3_bind_parameter_index(s, ":sindex"), search.indexQuery.constData(),
                          int(search.indexQuery.size()), SQLITE_TRANSIENT);
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        Row row;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            if (sqlite3_column_type(s, c) == SQLITE_NULL)
                row.emplace_back();
            else
                row.emplace_back(
                    QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(s, c)), sqlite3_column_bytes(s, c)));
        }
        rows.push_back(std::move(row));
    }
    const std::string message = sqlite3_errmsg(db.Handle());
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(message + " in: " + sql.toStdString());
    return rows;
}

std::string Shown(const Row& row) {
    std::string text;
    for (const QVariant& v : row)
        text += (text.empty() ? "" : " | ") + (v.isNull() ? std::string("NULL") : v.toByteArray().toStdString());
    return text;
}

// The same rows in the same order; otherwise how many there are, and the first that differs.
::testing::AssertionResult SameRows(const std::vector<Row>& actual, const std::vector<Row>& expected) {
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure() << actual.size() << " rows instead of " << expected.size() << "; row " << at
                                         << " is " << (at < actual.size() ? Shown(actual[at]) : "missing")
                                         << " instead of " << (at < expected.size() ? Shown(expected[at]) : "none");
}

// The search as its definition has it, written out here: the tables joined, the field compared with
// LIKE, the rows in ascending key of FILE (of CONTENT inside the archives).
std::vector<Row> ByDefinition(RawDb& db, const QString& column, const QString& text) {
    const bool inside = column == QLatin1String("Entry Path");
    QString sql =
        inside
            ? QStringLiteral("SELECT c.\"Entry Path\", c.\"Size\", f.\"Archive Name\", f.\"Archive Storage\", "
                             "t.\"Topic Name\", g.\"Catagory Name\", f.\"Importance\", f.\"File ID\", c.\"Entry ID\" "
                             "FROM \"TOPIC\" t, \"CATAGORY\" g, \"FILE\" f, \"CONTENT\" c WHERE t.\"Topic ID\" = "
                             "g.\"Topic ID\" AND f.\"Catagory ID\" = g.\"Catagory ID\" AND c.\"File ID\" = f.\"File "
                             "ID\" AND c.\"Entry Path\" LIKE ?1 ORDER BY c.\"Entry ID\"")
            : QStringLiteral("SELECT t.\"Topic Name\", g.\"Catagory Name\", f.\"Archive Name\", f.\"Archive "
                             "Storage\", f.\"Size\", f.\"Date\", f.\"Description\", f.\"Importance\" FROM \"TOPIC\" "
                             "t, \"CATAGORY\" g, \"FILE\" f WHERE t.\"Topic ID\" = g.\"Topic ID\" AND f.\"Catagory "
                             "ID\" = g.\"Catagory ID\" AND f.\"%1\" LIKE ?1 ORDER BY f.\"File ID\"")
                  .arg(column);
    SearchStatement definition;
    definition.lines = QStringList{sql.replace(QStringLiteral("?1"), QStringLiteral(":sfor"))};
    definition.pattern = QStringLiteral("%") + text + QStringLiteral("%");
    return RowsOf(db, definition);
}

// ---------- the random catalogue and texts ----------

// Pieces of names: letters in both cases, letters LIKE folds (ASCII) and those it does not (é É, the
// Turkish İ ı, ß), a character of four bytes, wildcards, quotes, and FTS5's own syntax.
const char* const Pieces[] = {"a", "b",   "c",   "A",   "B",  "C",   "o",    "O",  "é",   "É",   "İ",  "i",
                              "ı", "I",   "ß",   "ẞ",   "€",  "😀",   ".",    "-",  "_",   "%",   "'",  "\"",
                              "*", "^",   "(",   ")",   ":",  " ",   "/",    "\\", "0",   "1",   "+",  "{",
                              "}", "zip", "ZIP", "AND", "OR", "NOT", "NEAR", "ab", "abc", "ABC", "ça", "x"};

class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    int Below(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(engine_)); }
    bool Chance(int percent) { return Below(100) < percent; }
    QString Piece() { return QString::fromUtf8(Pieces[Below(int(std::size(Pieces)))]); }
    QString Text(int maxPieces) {
        QString text;
        for (int i = Below(maxPieces + 1); i > 0; --i)
            text += Piece();
        return text;
    }
    // A value for a column: mostly a text, now and then empty or none.
    QVariant Value() {
        if (Chance(4))
            return QVariant();
        if (Chance(3))
            return QString();
        return Text(10);
    }
    // A text a user might type to find one of the values: a piece of it, letters in another case, a
    // character or a run made a wildcard.
    QString TextFrom(const QString& value) {
        const QList<uint> all = value.toUcs4();
        if (all.isEmpty())
            return Text(3);
        const int from = Below(int(all.size()));
        const int length = 1 + Below(std::min<int>(8, int(all.size()) - from));
        QString text;
        for (int i = from; i < from + length; ++i) {
            const char32_t c = char32_t(all[i]);
            QString one = QString::fromUcs4(&c, 1);
            if (Chance(25))
                one = Chance(50) ? one.toUpper() : one.toLower();
            if (Chance(6))
                one = QStringLiteral("_");
            else if (Chance(4))
                one += QStringLiteral("%");
            text += one;
        }
        return text;
    }

private:
    std::mt19937_64 engine_;
};

// Topics, categories (one whose topic is missing), archives (some whose category is missing) and the
// entries of some of them, all in one transaction; the triggers index them as they come.
void FillCatalogue(TempCatalogue& cat, Random& random, std::vector<QString>& values) {
    RawDb db(cat.File());
    db.Exec(QStringLiteral("BEGIN"));
    std::vector<qint64> categories;
    for (int t = 0; t < 4; ++t) {
        const qint64 topic = db.Insert(QStringLiteral("INSERT INTO \"TOPIC\" (\"Topic Name\") VALUES (?)"),
                                       {QStringLiteral("topic %1").arg(t)});
        for (int c = 0; c < 3; ++c)
            categories.push_back(
                db.Insert(QStringLiteral("INSERT INTO \"CATAGORY\" (\"Topic ID\", \"Catagory Name\") VALUES (?, ?)"),
                          {topic, QStringLiteral("category %1.%2").arg(t).arg(c)}));
    }
    categories.push_back(db.Insert(
        QStringLiteral("INSERT INTO \"CATAGORY\" (\"Topic ID\", \"Catagory Name\") VALUES (999, 'no topic')"), {}));
    for (int i = 0; i < 600; ++i) {
        const qint64 category = random.Chance(5) ? 888 : categories[size_t(random.Below(int(categories.size())))];
        const QVariant name = random.Value();
        const QVariant storage = random.Value();
        const qint64 file = db.Insert(QStringLiteral("INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", "
                                                     "\"Archive Storage\", \"Size\", \"Date\", \"Description\", "
                                                     "\"Importance\") VALUES (?, ?, ?, ?, '1999-01-02', ?, ?)"),
                                      {category, name, storage, qint64(i), random.Text(4), qint64(1 + i % 3)});
        values.push_back(name.toString());
        values.push_back(storage.toString());
        for (int e = random.Chance(40) ? random.Below(4) : 0; e > 0; --e) {
            const QVariant path = random.Value();
            db.Insert(QStringLiteral("INSERT INTO \"CONTENT\" (\"File ID\", \"Entry Path\", \"Size\", \"Folder\") "
                                     "VALUES (?, ?, 1, 0)"),
                      {file, path});
            values.push_back(path.toString());
        }
    }
    db.Exec(QStringLiteral("COMMIT"));
}

std::string Shown(const QString& text) {
    QString shown;
    for (const QChar c : text)
        shown += c.unicode() < 32 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')) : QString(c);
    return "\"" + shown.toStdString() + "\"";
}

// Searches of random texts (a few fixed ones first) in each indexed column, with and without the index,
// each compared with the other and with LIKE's own definition. Gives how many went through the index,
// and how many of those found something.
std::pair<int, int> CompareSearches(const TempCatalogue& cat, Random& random, const std::vector<QString>& values,
                                    int count, searchindex::IndexUse use) {
    RawDb db(cat.File());
    const char* const columns[] = {"Archive Name", "Archive Storage", "Entry Path"};
    int throughIndex = 0;
    int found = 0;
    const std::vector<QString> fixed = {QString(),
                                        QStringLiteral("%"),
                                        QStringLiteral("_"),
                                        QStringLiteral("__"),
                                        QStringLiteral("ab"),
                                        QStringLiteral("abc"),
                                        QStringLiteral("ABC"),
                                        QStringLiteral("\"\""),
                                        QStringLiteral("'"),
                                        QStringLiteral("é"),
                                        QStringLiteral("ÉÉÉ"),
                                        QStringLiteral("İii"),
                                        QStringLiteral("a_c"),
                                        QStringLiteral("a%c"),
                                        QString(QChar(0)) + QStringLiteral("abc"),
                                        QStringLiteral("abc") + QChar(0) + QStringLiteral("zzz")};
    for (int i = 0; i < count; ++i) {
        const int column = i % 3;
        const QString text = i < int(fixed.size()) * 3 ? fixed[size_t(i / 3)]
                             : random.Chance(70) ? random.TextFrom(values[size_t(random.Below(int(values.size())))])
                                                 : random.Text(5);
        SCOPED_TRACE(std::string("text #") + std::to_string(i) + " " + Shown(text) + " in " + columns[column]);
        const bool inside = column == 2;
        const SearchStatement without = inside ? InsideSearch(text, searchindex::IndexUse::None)
                                               : ArchiveSearch(column, text, searchindex::IndexUse::None);
        const SearchStatement with = inside ? InsideSearch(text, use) : ArchiveSearch(column, text, use);
        EXPECT_FALSE(without.UsesIndex());
        const std::vector<Row> plain = RowsOf(db, without);
        EXPECT_TRUE(SameRows(RowsOf(db, with), plain)) << "through the index";
        EXPECT_TRUE(SameRows(plain, ByDefinition(db, QString::fromLatin1(columns[column]), text))) << "without it";
        if (::testing::Test::HasFailure())
            break;
        throughIndex += with.UsesIndex() ? 1 : 0;
        found += !plain.empty() && with.UsesIndex() ? 1 : 0;
    }
    return {throughIndex, found};
}

TEST(SearchIndexDifferential, ThousandsOfRandomTextsGiveTheSameRowsInTheSameOrderWithAndWithoutTheIndex) {
    constexpr std::uint64_t Seed = 20261225;
    SCOPED_TRACE("random catalogue and texts of seed " + std::to_string(Seed));
    Random random(Seed);
    TempCatalogue cat;
    std::vector<QString> values;
    FillCatalogue(cat, random, values);
    cat.FoldSearchIndex();
    ASSERT_EQ(cat.SearchIndexCheck(), "ok");
    {
        RawDb db(cat.File());
        ASSERT_EQ(searchindex::IndexUseFor(db.Handle(), searchindex::FileSource), searchindex::IndexUse::Index);
        ASSERT_EQ(searchindex::IndexUseFor(db.Handle(), searchindex::ContentSource), searchindex::IndexUse::Index);
    }
    const auto [throughIndex, found] = CompareSearches(cat, random, values, 4000, searchindex::IndexUse::Index);
    // The texts reached both ways, and many of those the index answered found something.
    EXPECT_GT(throughIndex, 1000);
    EXPECT_GT(found, 300);
}

// Another program's writes, noted and not yet folded into the index: records renamed, added, deleted,
// given other keys, entries renamed and deleted. The searches through the index find each as it is now.
void WriteAsAnotherProgram(const TempCatalogue& cat, Random& random, std::vector<QString>& values) {
    RawDb db(cat.File());
    db.Exec(QStringLiteral("BEGIN"));
    const std::vector<QVariant> files = [&] {
        std::vector<QVariant> keys;
        for (const auto& row : db.Rows(QStringLiteral("SELECT \"File ID\" FROM \"FILE\"")))
            keys.push_back(row[0]);
        return keys;
    }();
    for (int i = 0; i < 150; ++i) {
        const QVariant key = files[size_t(random.Below(int(files.size())))];
        switch (random.Below(5)) {
        case 0: {
            const QVariant name = random.Value();
            db.Rows(QStringLiteral("UPDATE \"FILE\" SET \"Archive Name\" = ? WHERE \"File ID\" = ?"), {name, key});
            values.push_back(name.toString());
            break;
        }
        case 1: {
            const QVariant storage = random.Value();
            db.Rows(QStringLiteral("UPDATE \"FILE\" SET \"Archive Storage\" = ? WHERE \"File ID\" = ?"),
                    {storage, key});
            values.push_back(storage.toString());
            break;
        }
        case 2:
            db.Rows(QStringLiteral("DELETE FROM \"FILE\" WHERE \"File ID\" = ?"), {key});
            break;
        case 3:
            db.Rows(QStringLiteral(
                        "UPDATE OR IGNORE \"FILE\" SET \"File ID\" = \"File ID\" + 100000 WHERE \"File ID\" = ?"),
                    {key});
            break;
        default: {
            const QVariant name = random.Value();
            db.Insert(QStringLiteral("INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", \"Archive Storage\") "
                                     "SELECT \"Catagory ID\", ?, \"Archive Storage\" FROM \"FILE\" LIMIT 1"),
                      {name});
            values.push_back(name.toString());
            break;
        }
        }
    }
    for (int i = 0; i < 40; ++i) {
        const QVariant path = random.Value();
        db.Rows(QStringLiteral("UPDATE \"CONTENT\" SET \"Entry Path\" = ? WHERE \"Entry ID\" = "
                               "(SELECT \"Entry ID\" FROM \"CONTENT\" ORDER BY random() LIMIT 1)"),
                {path});
        values.push_back(path.toString());
    }
    db.Exec(QStringLiteral("DELETE FROM \"CONTENT\" WHERE \"Entry ID\" % 7 = 0"));
    db.Exec(QStringLiteral("COMMIT"));
}

TEST(SearchIndexDifferential, WithChangesOfAnotherProgramNotYetFoldedInTheSearchesThroughTheIndexGiveTheSameRows) {
    constexpr std::uint64_t Seed = 20261226;
    SCOPED_TRACE("random catalogue, writes and texts of seed " + std::to_string(Seed));
    Random random(Seed);
    TempCatalogue cat;
    std::vector<QString> values;
    FillCatalogue(cat, random, values);
    cat.FoldSearchIndex();
    WriteAsAnotherProgram(cat, random, values);
    ASSERT_GT(cat.Scalar(QStringLiteral("SELECT count(*) FROM \"SEARCH_FILE Changes\"")).toLongLong(), 100);
    ASSERT_GT(cat.Scalar(QStringLiteral("SELECT count(*) FROM \"SEARCH_CONTENT Changes\"")).toLongLong(), 10);
    {
        RawDb db(cat.File());
        ASSERT_EQ(searchindex::IndexUseFor(db.Handle(), searchindex::FileSource),
                  searchindex::IndexUse::IndexAndChanges);
        ASSERT_EQ(searchindex::IndexUseFor(db.Handle(), searchindex::ContentSource),
                  searchindex::IndexUse::IndexAndChanges);
    }
    const auto [throughIndex, found] =
        CompareSearches(cat, random, values, 3000, searchindex::IndexUse::IndexAndChanges);
    EXPECT_GT(throughIndex, 700);
    EXPECT_GT(found, 200);
    cat.FoldSearchIndex();
    EXPECT_EQ(cat.SearchIndexCheck(), "ok") << "folded in at last";
}

// ---------- which texts the index answers ----------

struct RunCase {
    const char* name;
    const char* text; // UTF-8
    bool answered;
};
void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

class IndexUse : public ::testing::TestWithParam<RunCase> {};

TEST_P(IndexUse, WhenTheTextHoldsThreeCharactersThatAreNoWildcards) {
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(IndexAnswers(text), GetParam().answered);
    EXPECT_EQ(ArchiveSearch(0, text, searchindex::IndexUse::Index).UsesIndex(), GetParam().answered);
    EXPECT_EQ(ArchiveSearch(1, text, searchindex::IndexUse::Index).UsesIndex(), GetParam().answered);
    EXPECT_EQ(InsideSearch(text, searchindex::IndexUse::Index).UsesIndex(), GetParam().answered);
    EXPECT_FALSE(ArchiveSearch(2, text, searchindex::IndexUse::Index).UsesIndex()) << "descriptions are not indexed";
    EXPECT_FALSE(ArchiveSearch(3, text, searchindex::IndexUse::Index).UsesIndex()) << "levels are not indexed";
    EXPECT_FALSE(ArchiveSearch(0, text, searchindex::IndexUse::None).UsesIndex()) << "a catalogue without the index";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, IndexUse,
    ::testing::Values(RunCase{"Empty", "", false}, RunCase{"TwoLetters", "ab", false},
                      RunCase{"ThreeLetters", "abc", true}, RunCase{"TwoAndTwoAroundAWildcard", "ab%cd", false},
                      RunCase{"TwoAndTwoAroundOneCharacter", "ab_cd", false},
                      RunCase{"ThreeAfterOneCharacter", "a_cde", true}, RunCase{"ThreeBeforeAWildcard", "abc%", true},
                      RunCase{"OnlyWildcards", "%_%__", false}, RunCase{"TwoAccentedLetters", "éé", false},
                      RunCase{"ThreeAccentedLetters", "ééé", true}, RunCase{"ThreeOfFourBytesEach", "😀😀😀", true},
                      RunCase{"TwoOfFourBytesEach", "😀😀", false}, RunCase{"ThreeWithAQuote", "o'b", true},
                      RunCase{"ThreeQuotes", "\"\"\"", true}, RunCase{"Blanks", "   ", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IndexUseOfText, ATextCutAtItsFirstNulAsLikeReadsIt) {
    // LIKE stops reading a pattern at a NUL; what follows it must not be asked of the index.
    EXPECT_FALSE(IndexAnswers(QStringLiteral("ab") + QChar(0) + QStringLiteral("cdef")));
    EXPECT_TRUE(IndexAnswers(QStringLiteral("abc") + QChar(0) + QStringLiteral("d")));
    EXPECT_EQ(searchindex::IndexQueryFor(QByteArray("%abc\0def%", 9)), searchindex::IndexQueryFor("%abc%"));
}

TEST(IndexUseOfText, TheLongestTextAsksForEnoughTrigramsToHoldEveryCharacter) {
    // 254 characters (the pattern is cut at 255): every character lies in one of the trigrams asked.
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QChar(u'a' + i % 26);
    const QByteArray query = searchindex::IndexQueryFor(SearchPattern(text).toUtf8());
    const QString pattern = SearchPattern(text).mid(1);
    QString covered(pattern.size(), QLatin1Char('-'));
    for (qsizetype at = 0; at + 3 <= pattern.size(); ++at)
        if (query.contains("\"" + pattern.mid(at, 3).toUtf8() + "\""))
            covered.replace(at, 3, pattern.mid(at, 3));
    EXPECT_EQ(covered, pattern);
}

// ---------- the query is never read as FTS5 syntax ----------

class IndexQuoting : public ::testing::TestWithParam<const char*> {};

TEST_P(IndexQuoting, FindsWhatLikeFindsWhateverSyntaxTheTextHolds) {
    TempCatalogue cat;
    const qint64 c = cat.AddCategory(cat.AddTopic(QStringLiteral("T")), QStringLiteral("C"));
    const QString text = QString::fromUtf8(GetParam());
    cat.AddArchive(c, QStringLiteral("before ") + text + QStringLiteral(" after"));
    cat.AddArchive(c, QStringLiteral("plain.zip"));
    cat.AddArchive(c, QStringLiteral("AND OR NOT NEAR"));
    cat.FoldSearchIndex();
    RawDb db(cat.File());
    const SearchStatement with = ArchiveSearch(0, text, searchindex::IndexUse::Index);
    ASSERT_TRUE(with.UsesIndex());
    const std::vector<Row> rows = RowsOf(db, with);
    EXPECT_TRUE(SameRows(rows, ByDefinition(db, QStringLiteral("Archive Name"), text)));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2].toByteArray(), (QStringLiteral("before ") + text + QStringLiteral(" after")).toUtf8());
}

INSTANTIATE_TEST_SUITE_P(Syntax, IndexQuoting,
                         ::testing::Values("\"abc\"", "abc\" OR \"plain", "a\"\"b", "NOT plain", "NEAR(a b)", "abc*",
                                           "^abc", "{col}: x", "a AND b", "x - y + z", "(abc)", "'; DROP TABLE"),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name + "_" + std::to_string(info.index);
                         });

} // namespace
