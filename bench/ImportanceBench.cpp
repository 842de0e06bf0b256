// The importance tools over every archive: the main window's loop through a table object and a hidden
// bound edit, beside one set-based UPDATE.
#include "BenchSupport.h"

namespace bench {
namespace {

// What the catalogue holds after a run: the number of archives at each level.
std::uint64_t LevelsOf(const QString& file) {
    RawDb db(file);
    RawStatement st(db, "SELECT \"Importance\", COUNT(*) FROM \"FILE\" GROUP BY \"Importance\" ORDER BY 1");
    Checksum sum;
    while (st.Step()) {
        sum.Add(sqlite3_column_int64(st.Handle(), 0));
        sum.Add(sqlite3_column_int64(st.Handle(), 1));
    }
    return sum.Value();
}

std::uint64_t RawUpdate(const QString& file, const char* sql, int level) {
    RawDb db(file);
    RawStatement st(db, sql);
    if (level)
        sqlite3_bind_int(st.Handle(), 1, level);
    st.Step();
    return static_cast<std::uint64_t>(sqlite3_changes64(db.Handle()));
}

Side RawSide(BenchContext& ctx, QString& file, const char* sql, int level) {
    return {[&ctx, &file] { file = ctx.UseFreshCopy(); }, [&file, sql, level] { return RawUpdate(file, sql, level); },
            [&file] { return LevelsOf(file); }};
}

std::vector<Result> Purge(BenchContext& ctx) {
    QString file;
    const Side raw = RawSide(ctx, file, "UPDATE \"FILE\" SET \"Importance\" = ?", 1);
    const Side engine;
    return {Compare(ctx, "purge", 3.0, engine, raw)};
}

std::vector<Result> ShiftUp(BenchContext& ctx) {
    QString file;
    const Side raw = RawSide(
        ctx, file,
        "UPDATE \"FILE\" SET \"Importance\" = CASE WHEN \"Importance\" = 1 THEN 1 ELSE \"Importance\" - 1 END", 0);
    const Side engine;
    return {Compare(ctx, "shiftup", 3.0, engine, raw)};
}

const BenchRegistrar purge("purge", "Purge All to level 1: the main window's loop vs one UPDATE", 10, Purge);
const BenchRegistrar shiftup("shiftup", "Shift UP: the main window's loop vs one UPDATE with CASE", 20, ShiftUp);

} // namespace
} // namespace bench
