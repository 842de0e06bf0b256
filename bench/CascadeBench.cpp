// Deleting the largest category with its archives as the Delete Catagory window does (a BeforeDelete
// on the category table that deletes the archives one by one through the linked FILE table), beside
// one DELETE of those archives and one of the category.
#include "BenchSupport.h"
#include "platform/Application.h"
#include "store/Catalogue.h"
#include "store/DB.h"

#include <memory>
#include <stdexcept>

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

// The two DELETEs in one transaction, on a connection that is open before and stays open after, as the
// engine's connection stays open with the window's other tables (closing the last connection of a file
// checkpoints its journal, which neither side's timing should hold).
std::uint64_t RawCascade(RawDb& db, std::int64_t category) {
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

// The Delete Catagory window's tables as they stand when the user has picked the largest category:
// Table1 on TOPIC found by key on its topic, Table2 on CATAGORY under that topic moved to it, Table3 on
// FILE linked to Table2 by "Catagory ID", and Table2BeforeDelete bound.
class DeleteCatagoryTables {
public:
    DeleteCatagoryTables(std::int64_t topic, std::int64_t category) {
        for (TTable* t : {&table1_, &table2_, &table3_})
            t->SetDatabaseName(QLatin1String(CatalogueDatabaseName));
        table1_.SetTableName(QStringLiteral("TOPIC"));
        table1_.SetIndexFieldNames(QStringLiteral("Topic ID"));
        table1_.AddField<TStringField>(QStringLiteral("Topic Name"));
        table1_.AddField<TIntegerField>(QStringLiteral("Topic ID"));
        table2_.SetTableName(QStringLiteral("CATAGORY"));
        table2_.SetIndexFieldNames(QStringLiteral("Topic ID"));
        table2_.SetMasterSource(&dataSource1_);
        table2_.SetMasterFields(QStringLiteral("Topic ID"));
        table2_.AddField<TStringField>(QStringLiteral("Catagory Name"));
        table2_.AddField<TIntegerField>(QStringLiteral("Topic ID"));
        table2_.AddField<TIntegerField>(QStringLiteral("Catagory ID"));
        table2_.BeforeDelete = [this](TDataSet&) { Table2BeforeDelete(); };
        table3_.SetTableName(QStringLiteral("FILE"));
        table3_.SetIndexFieldNames(QStringLiteral("Catagory ID"));
        table3_.SetMasterSource(&dataSource2_);
        table3_.SetMasterFields(QStringLiteral("Catagory ID"));
        table3_.AddField<TIntegerField>(QStringLiteral("Catagory ID"));
        table3_.AddField<TIntegerField>(QStringLiteral("File ID"));

        table1_.Open();
        table2_.Open();
        if (!table1_.FindKey(QVariant::fromValue(topic)))
            throw std::runtime_error("the topic of the largest category was not found");
        while (!table2_.Eof() && table2_.Fields(2).AsInteger() != category)
            table2_.Next();
        if (table2_.Eof())
            throw std::runtime_error("the largest category was not found under its topic");
    }

    // BitBtn2Click after its two confirmations.
    std::uint64_t Delete() {
        table3_.Open();
        table2_.Delete();
        table3_.Close();
        RunCommandBoundary();
        return deleted_;
    }

private:
    void Table2BeforeDelete() {
        table3_.DisableControls();
        table3_.FindKey(table2_.Fields(2).AsString());
        while (table3_.Fields(0).AsString() == table2_.Fields(2).AsString() && !table3_.Eof()) {
            table3_.Delete();
            ++deleted_;
        }
        table3_.EnableControls();
    }

    TTable table1_;
    TDataSource dataSource1_{&table1_};
    TTable table2_;
    TDataSource dataSource2_{&table2_};
    TTable table3_;
    std::uint64_t deleted_ = 0;
};

std::vector<Result> Cascade(BenchContext& ctx) {
    QString file;
    const std::int64_t category = ctx.Catalogue().largestCategory;
    std::unique_ptr<RawDb> rawDb;
    const Side raw{[&ctx, &file, &rawDb] {
                       file = ctx.UseFreshCopy();
                       rawDb = std::make_unique<RawDb>(file);
                   },
                   [&rawDb, category] { return RawCascade(*rawDb, category); },
                   [&file, &rawDb, category] {
                       rawDb.reset();
                       return Remaining(file, category);
                   }};
    std::int64_t topic = 0;
    {
        RawDb db(ctx.UseCachedCatalogue());
        RawStatement st(db, "SELECT \"Topic ID\" FROM \"CATAGORY\" WHERE \"Catagory ID\" = ?");
        sqlite3_bind_int64(st.Handle(), 1, category);
        if (st.Step())
            topic = sqlite3_column_int64(st.Handle(), 0);
    }
    std::unique_ptr<DeleteCatagoryTables> window;
    const Side engine{[&ctx, &file, &window, topic, category] {
                          file = ctx.UseFreshCopy();
                          window = std::make_unique<DeleteCatagoryTables>(topic, category);
                      },
                      [&window] { return window->Delete(); },
                      [&file, &window, category] {
                          window.reset(); // the window closes its tables before the copy is read
                          return Remaining(file, category);
                      }};
    return {Compare(ctx, "cascade", 2.0, engine, raw)};
}

const BenchRegistrar cascade("cascade", "Deleting the largest category: BeforeDelete cascade vs one DELETE", 50,
                             Cascade);

} // namespace
} // namespace bench
