// The Search window's query over the three tables, LIKE on "Archive Name" with '%zip%', stepped to its
// last row reading every column, through TQuery beside the same statement on the SQLite C API.
#include "BenchSupport.h"
#include "store/Catalogue.h"
#include "store/DB.h"

namespace bench {
namespace {

// The query text as the Search window gives it, line by line, for the compared field "Archive Name".
const char* const SearchLines[] = {
    "SELECT topic.\"Topic Name\", catagory.\"Catagory Name\", \"file\".\"Archive Name\", "
    "\"file\".\"Archive Storage\", \"file\".\"Size\", \"file\".\"Date\", \"file\".\"Description\", "
    "\"file\".\"Importance\"",
    "FROM topic, catagory, \"file\"",
    "WHERE (topic.\"Topic ID\" = catagory.\"Topic ID\")",
    "AND (\"file\".\"Catagory ID\" = catagory.\"Catagory ID\")",
    "AND (\"file\".\"Archive Name\" LIKE :sfor)",
};
const char* const Pattern = "%zip%";

// What a run read, in any order of rows.
struct Totals {
    std::int64_t rows = 0;
    std::int64_t texts = 0; // text values that are not empty
    std::int64_t sizes = 0;
    std::int64_t levels = 0;
    std::uint64_t Value() const {
        Checksum sum;
        for (const std::int64_t v : {rows, texts, sizes, levels})
            sum.Add(v);
        return sum.Value();
    }
};

std::uint64_t RawSearch(const QString& file) {
    std::string sql;
    for (const char* line : SearchLines)
        sql += std::string(line) + "\n";
    RawDb db(file);
    RawStatement st(db, sql.c_str());
    sqlite3_bind_text(st.Handle(), sqlite3_bind_parameter_index(st.Handle(), ":sfor"), Pattern, -1, SQLITE_STATIC);
    Totals totals;
    while (st.Step()) {
        sqlite3_stmt* s = st.Handle();
        ++totals.rows;
        for (const int text : {0, 1, 2, 3, 5, 6}) {
            sqlite3_column_text(s, text);
            totals.texts += sqlite3_column_bytes(s, text) > 0 ? 1 : 0;
        }
        totals.sizes += sqlite3_column_int64(s, 4);
        totals.levels += sqlite3_column_int64(s, 7);
    }
    return totals.Value();
}

// The Search window's Query1 run with the same text and parameter, every row read through its fields.
std::uint64_t EngineSearch() {
    TQuery query1;
    query1.SetDatabaseName(QLatin1String(CatalogueDatabaseName));
    query1.SQL().Clear();
    for (const char* line : SearchLines)
        query1.SQL().Add(QString::fromUtf8(line));
    query1.ParamByName(QStringLiteral("sfor")).SetAsString(QString::fromUtf8(Pattern));
    query1.Open();
    TField& topicName = query1.FieldByName(QStringLiteral("Topic Name"));
    TField& catagoryName = query1.FieldByName(QStringLiteral("Catagory Name"));
    TField& archiveName = query1.FieldByName(QStringLiteral("Archive Name"));
    TField& archiveStorage = query1.FieldByName(QStringLiteral("Archive Storage"));
    TField& size = query1.FieldByName(QStringLiteral("Size"));
    TField& date = query1.FieldByName(QStringLiteral("Date"));
    TField& description = query1.FieldByName(QStringLiteral("Description"));
    TField& importance = query1.FieldByName(QStringLiteral("Importance"));
    Totals totals;
    query1.First();
    while (!query1.Eof()) {
        ++totals.rows;
        for (TField* text : {&topicName, &catagoryName, &archiveName, &archiveStorage, &date, &description})
            totals.texts += text->AsString().isEmpty() ? 0 : 1;
        totals.sizes += size.AsInteger();
        totals.levels += importance.AsInteger();
        query1.Next();
    }
    query1.Close();
    return totals.Value();
}

std::vector<Result> Query(BenchContext& ctx) {
    QString file;
    const Side raw{[&ctx, &file] { file = ctx.UseCachedCatalogue(); }, [&file] { return RawSearch(file); }, {}};
    const Side engine{[&ctx] { ctx.UseCachedCatalogue(); }, [] { return EngineSearch(); }, {}};
    return {Compare(ctx, "search", 1.2, engine, raw)};
}

const BenchRegistrar search("search", "The Search window's query on \"Archive Name\" LIKE '%zip%', every row read", 30,
                            Query);

} // namespace
} // namespace bench
