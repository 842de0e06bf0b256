// The archives of the largest category through a master link (CATAGORY found by key, FILE linked by
// "Catagory ID"), every record walked and every field read, beside one SELECT of those rows.
#include "BenchSupport.h"

namespace bench {
namespace {

std::uint64_t RawWalk(const QString& file, std::int64_t category) {
    RawDb db(file);
    RawStatement st(db, "SELECT \"File ID\", \"Catagory ID\", \"Archive Name\", \"Archive Storage\", \"Size\", "
                        "\"Date\", \"Description\", \"Importance\" FROM \"FILE\" WHERE \"Catagory ID\" = ? "
                        "ORDER BY \"Catagory ID\"");
    sqlite3_bind_int64(st.Handle(), 1, category);
    Checksum sum;
    std::int64_t rows = 0;
    while (st.Step()) {
        sqlite3_stmt* s = st.Handle();
        ++rows;
        for (const int text : {2, 3, 5, 6})
            sqlite3_column_text(s, text);
        sum.Add(sqlite3_column_int64(s, 0));
        sum.Add(sqlite3_column_int64(s, 4));
        sum.Add(sqlite3_column_int64(s, 7));
    }
    sum.Add(rows);
    return sum.Value();
}

std::vector<Result> Walk(BenchContext& ctx) {
    QString file;
    const std::int64_t category = ctx.Catalogue().largestCategory;
    const Side raw{
        [&ctx, &file] { file = ctx.UseCachedCatalogue(); }, [&file, category] { return RawWalk(file, category); }, {}};
    const Side engine;
    return {Compare(ctx, "walk", 2.0, engine, raw)};
}

const BenchRegistrar walk("walk", "the largest category's archives through a master link, every field read", 40, Walk);

} // namespace
} // namespace bench
