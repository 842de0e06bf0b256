// The archives of the largest category through a master link (CATAGORY found by key, FILE linked by
// "Catagory ID"), every record walked and every field read, beside one SELECT of those rows.
#include "BenchSupport.h"
#include "store/Catalogue.h"
#include "store/DB.h"

#include <stdexcept>

namespace bench {
namespace {

// What a walk read, in any order of rows.
struct Totals {
    std::int64_t rows = 0;
    std::int64_t texts = 0; // text values that are not empty
    std::int64_t ids = 0;
    std::int64_t categories = 0;
    std::int64_t sizes = 0;
    std::int64_t levels = 0;
    std::int64_t others = 0; // a number field the walk does not know (none in FILE)
    std::uint64_t Value() const {
        Checksum sum;
        for (const std::int64_t v : {rows, texts, ids, categories, sizes, levels, others})
            sum.Add(v);
        return sum.Value();
    }
};

std::uint64_t RawWalk(const QString& file, std::int64_t category) {
    RawDb db(file);
    RawStatement st(db, "SELECT \"File ID\", \"Catagory ID\", \"Archive Name\", \"Archive Storage\", \"Size\", "
                        "\"Date\", \"Description\", \"Importance\" FROM \"FILE\" WHERE \"Catagory ID\" = ? "
                        "ORDER BY \"Catagory ID\"");
    sqlite3_bind_int64(st.Handle(), 1, category);
    Totals totals;
    while (st.Step()) {
        sqlite3_stmt* s = st.Handle();
        ++totals.rows;
        for (const int text : {2, 3, 5, 6}) {
            sqlite3_column_text(s, text);
            totals.texts += sqlite3_column_bytes(s, text) > 0 ? 1 : 0;
        }
        totals.ids += sqlite3_column_int64(s, 0);
        totals.categories += sqlite3_column_int64(s, 1);
        totals.sizes += sqlite3_column_int64(s, 4);
        totals.levels += sqlite3_column_int64(s, 7);
    }
    return totals.Value();
}

// CATAGORY under the index "Catagory ID" found by key on the largest category, FILE under the index
// "Catagory ID" linked to it through a data source, every record walked and every field read.
std::uint64_t EngineWalk(std::int64_t category) {
    TTable table2;
    table2.SetDatabaseName(QLatin1String(CatalogueDatabaseName));
    table2.SetTableName(QStringLiteral("CATAGORY.DB"));
    table2.SetIndexFieldNames(QStringLiteral("Catagory ID"));
    TDataSource dataSource2(&table2);
    TTable table3;
    table3.SetDatabaseName(QLatin1String(CatalogueDatabaseName));
    table3.SetTableName(QStringLiteral("FILE.DB"));
    table3.SetIndexFieldNames(QStringLiteral("Catagory ID"));
    table3.SetMasterSource(&dataSource2);
    table3.SetMasterFields(QStringLiteral("Catagory ID"));
    table2.Open();
    if (!table2.FindKey(QVariant::fromValue(category)))
        throw std::runtime_error("the largest category was not found");
    table3.Open();
    // Every field of the record is read once: texts as text, numbers as numbers.
    std::vector<TField*> texts;
    std::vector<std::pair<TField*, std::int64_t Totals::*>> numbers;
    for (int i = 0; i < table3.FieldCount(); ++i) {
        TField& f = table3.Fields(i);
        if (f.DataType() != ftInteger && f.DataType() != ftSmallint && f.DataType() != ftLargeint) {
            texts.push_back(&f);
            continue;
        }
        std::int64_t Totals::*total = &Totals::others;
        if (f.FieldName() == QLatin1String("File ID"))
            total = &Totals::ids;
        else if (f.FieldName() == QLatin1String("Catagory ID"))
            total = &Totals::categories;
        else if (f.FieldName() == QLatin1String("Size"))
            total = &Totals::sizes;
        else if (f.FieldName() == QLatin1String("Importance"))
            total = &Totals::levels;
        numbers.emplace_back(&f, total);
    }
    Totals totals;
    table3.First();
    while (!table3.Eof()) {
        ++totals.rows;
        for (TField* f : texts)
            totals.texts += f->AsString().isEmpty() ? 0 : 1;
        for (const auto& [f, total] : numbers)
            totals.*total += f->AsInteger();
        table3.Next();
    }
    table3.Close();
    table2.Close();
    return totals.Value();
}

std::vector<Result> Walk(BenchContext& ctx) {
    QString file;
    const std::int64_t category = ctx.Catalogue().largestCategory;
    const Side raw{
        [&ctx, &file] { file = ctx.UseCachedCatalogue(); }, [&file, category] { return RawWalk(file, category); }, {}};
    const Side engine{[&ctx] { ctx.UseCachedCatalogue(); }, [category] { return EngineWalk(category); }, {}};
    return {Compare(ctx, "walk", 2.0, engine, raw)};
}

const BenchRegistrar walk("walk", "The largest category's archives through a master link, every field read", 40, Walk);

} // namespace
} // namespace bench
