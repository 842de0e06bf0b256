// Deleting the largest category with its archives as the Delete Catagory window does (a BeforeDelete
// on the category table that deletes the archives one by one through the linked FILE table), beside
// one DELETE of those archives and one of the category.
#include "BenchSupport.h"

namespace bench {
namespace {

// What is left: archives, categories, and archives still naming the category.
std::uint64_t Remaining(const QString& file, std::int64_t category) {
    RawDb db(file);
    Checksum sum;
    sum.Add(db.Int("SELECT COUNT(*) FROM \"FILE\""));
    sum.Add(db.Int("SELECT COUNT(*) FROM \"CATAGORY\""));
    RawStatement left(db, "SELECT COUNT(*) FROM \"FILE\" WHERE \"Catagory ID\" = ?");
    sqlite3_bind_int64(left.Handle(), 1, category);
    left.Step();
    sum.Add(sqlite3_column_int64(left.Handle(), 0));
    return sum.Value();
}

std::uint64_t RawCascade(const QString& file, std::int64_t category) {
    RawDb db(file);
    db.Exec("BEGIN");
    RawStatement archives(db, "DELETE FROM \"FILE\" WHERE \"Catagory ID\" = ?");
    sqlite3_bind_int64(archives.Handle(), 1, category);
    archives.Step();
    const auto deleted = sqlite3_changes64(db.Handle());
    RawStatement cat(db, "DELETE FROM \"CATAGORY\" WHERE \"Catagory ID\" = ?");
    sqlite3_bind_int64(cat.Handle(), 1, category);
    cat.Step();
    db.Exec("COMMIT");
    return static_cast<std::uint64_t>(deleted);
}

std::vector<Result> Cascade(BenchContext& ctx) {
    QString file;
    const std::int64_t category = ctx.Catalogue().largestCategory;
    const Side raw{[&ctx, &file] { file = ctx.UseFreshCopy(); },
                   [&file, category] { return RawCascade(file, category); },
                   [&file, category] { return Remaining(file, category); }};
    const Side engine;
    return {Compare(ctx, "cascade", 2.0, engine, raw)};
}

const BenchRegistrar cascade("cascade", "deleting the largest category: BeforeDelete cascade vs one DELETE", 50,
                             Cascade);

} // namespace
} // namespace bench
