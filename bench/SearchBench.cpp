// The Search window's query over the three tables, LIKE on "Archive Name" with '%zip%', stepped to its
// last row reading every column, through TQuery beside the same statement on the SQLite C API.
#include "BenchSupport.h"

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

std::uint64_t RawSearch(const QString& file) {
    std::string sql;
    for (const char* line : SearchLines)
        sql += std::string(line) + "\n";
    RawDb db(file);
    RawStatement st(db, sql.c_str());
    sqlite3_bind_text(st.Handle(), sqlite3_bind_parameter_index(st.Handle(), ":sfor"), Pattern, -1, SQLITE_STATIC);
    Checksum sum;
    std::int64_t rows = 0;
    while (st.Step()) {
        sqlite3_stmt* s = st.Handle();
        ++rows;
        for (const int text : {0, 1, 2, 3, 5, 6}) {
            sqlite3_column_text(s, text);
            sum.Add(sqlite3_column_bytes(s, text) > 0 ? 1 : 0);
        }
        sum.Add(sqlite3_column_int64(s, 4));
        sum.Add(sqlite3_column_int64(s, 7));
    }
    sum.Add(rows);
    return sum.Value();
}

std::vector<Result> Query(BenchContext& ctx) {
    QString file;
    const Side raw{[&ctx, &file] { file = ctx.UseCachedCatalogue(); }, [&file] { return RawSearch(file); }, {}};
    const Side engine;
    return {Compare(ctx, "query", 1.2, engine, raw)};
}

const BenchRegistrar query("query", "the Search window's query on \"Archive Name\" LIKE '%zip%', every row read", 30,
                           Query);

} // namespace
} // namespace bench
