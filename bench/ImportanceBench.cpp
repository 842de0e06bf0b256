// The importance tools over every archive: the main window's loop through a table object and a hidden
// bound edit, beside one set-based UPDATE.
#include "BenchSupport.h"
#include "platform/Application.h"
#include "platform/SysUtils.h"
#include "store/Catalogue.h"
#include "store/DB.h"
#include "store/DBCtrls.h"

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

enum class Mode { Purge, ShiftUp };

// UpdateImportance as the main window runs it, without its two dialogs: Table3 on "FILE.DB" in key
// order, the hidden DBEdit1 on "Importance", every record put in edit mode, its level set as text
// through the edit, and posted. The command boundary at the end is where the engine commits.
std::uint64_t EngineUpdate(Mode mode, int level) {
    TTable table3;
    table3.SetDatabaseName(QLatin1String(CatalogueDatabaseName));
    table3.SetTableName(QStringLiteral("FILE.DB"));
    table3.SetChangesGathered(true);
    TDataSource dataSource3(&table3);
    TDBEdit dbEdit1;
    dbEdit1.SetDataSource(&dataSource3);
    dbEdit1.SetDataField(QStringLiteral("Importance"));
    table3.Open();
    table3.First();
    std::uint64_t counter = 0;
    while (!table3.Eof()) {
        table3.Edit();
        if (mode == Mode::Purge) {
            dbEdit1.SetText(IntToStr(level));
        } else if (dbEdit1.Text() != QLatin1String("1")) {
            dbEdit1.SetText(IntToStr(StrToInt(dbEdit1.Text()) - 1));
        }
        table3.Post();
        ++counter;
        table3.Next();
    }
    table3.Close();
    RunCommandBoundary();
    return counter;
}

Side EngineSide(BenchContext& ctx, QString& file, Mode mode, int level) {
    return {[&ctx, &file] { file = ctx.UseFreshCopy(); }, [mode, level] { return EngineUpdate(mode, level); },
            [&file] { return LevelsOf(file); }};
}

Side RawSide(BenchContext& ctx, QString& file, const char* sql, int level) {
    return {[&ctx, &file] { file = ctx.UseFreshCopy(); }, [&file, sql, level] { return RawUpdate(file, sql, level); },
            [&file] { return LevelsOf(file); }};
}

std::vector<Result> Purge(BenchContext& ctx) {
    QString file;
    const Side raw = RawSide(ctx, file, "UPDATE \"FILE\" SET \"Importance\" = ?", 1);
    const Side engine = EngineSide(ctx, file, Mode::Purge, 1);
    return {Compare(ctx, "purge", AtSizes(1.6, 1.8), engine, raw)};
}

std::vector<Result> ShiftUp(BenchContext& ctx) {
    QString file;
    const Side raw = RawSide(
        ctx, file,
        "UPDATE \"FILE\" SET \"Importance\" = CASE WHEN \"Importance\" = 1 THEN 1 ELSE \"Importance\" - 1 END", 0);
    const Side engine = EngineSide(ctx, file, Mode::ShiftUp, 0);
    return {Compare(ctx, "shiftup", AtSizes(1.6, 1.8), engine, raw)};
}

const BenchRegistrar purge("purge", "Purge All to level 1: the main window's loop vs one UPDATE", 10, Purge);
const BenchRegistrar shiftup("shiftup", "Shift UP: the main window's loop vs one UPDATE with CASE", 20, ShiftUp);

} // namespace
} // namespace bench
