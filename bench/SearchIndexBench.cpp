// The substring index (store/SearchIndex.h):
//   index-build:           coffervale-cli index build on a copy of the catalogue made without it, beside raw
//                          SQLite making the same tables and triggers and filling each index table with one
//                          INSERT ... SELECT in one transaction; both checked with FTS5's integrity check and
//                          by what the index finds for a few texts;
//   index-build-longest-write-ms (1m): the longest that a write of another program (waiting for the lock
//                          as the windows wait: SQLite's busy handler, up to 5 s) waits while the build runs;
//   index-size:            the catalogue file with the index over the file without it (value=);
//   search-name-indexed:   the Search window's query (as the window sets it) for "sokoban" on "Archive Name",
//                          every row read through its fields, with the index beside the same without it;
//   search-name-indexed-growth: the same with the index at 1,000,000 archives beside 100,000;
//   search-rare-indexed, search-rare-indexed-growth: the same for a rare name ("sokoban-1.41");
//   search-inside-indexed-1m: coffervale-cli search --inside for a rare entry name over 1,000,000 entries,
//                          with the index beside without it (the program's start, some 20 ms, included);
//   search-inside-window-indexed-1m: the same search as the Search Inside Archives window runs it, in this
//                          process, with the index beside without it;
//   index-options-1m:      what each FTS5 option gives on the 1,000,000-archive catalogue: the file's size
//                          over its size without an index, the time raw SQLite takes to build it, and the
//                          time its query for "sokoban" takes (value lines, no targets).
// Run without --with-index only: each of them makes its own catalogues with and without the index.
#include "BenchSupport.h"
#include "store/Catalogue.h"
#include "store/DB.h"
#include "store/SearchIndex.h"
#include "store/SearchQuery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <stdexcept>
#include <thread>

namespace bench {
namespace {

// What an index finds for a few texts, and FTS5's check of each index table (which throws on a
// disagreement): the same for two builds that made the same index.
std::uint64_t IndexFacts(const QString& file) {
    RawDb db(file);
    for (const searchindex::IndexedColumn* c : searchindex::IndexedColumns) {
        const std::string table = std::string("\"") + c->indexTable + "\"";
        db.Exec(("INSERT INTO " + table + " (" + table + ", rank) VALUES ('integrity-check', 1)").c_str());
    }
    Checksum sum;
    for (const char* sql :
         {"SELECT count(*) FROM \"SEARCH_Archive Name\" WHERE \"SEARCH_Archive Name\" MATCH '\"zip\"'",
          "SELECT count(*) FROM \"SEARCH_Archive Name\" WHERE \"SEARCH_Archive Name\" MATCH "
          "'\"sok\" AND \"ban\"'",
          "SELECT count(*) FROM \"SEARCH_Archive Storage\" WHERE \"SEARCH_Archive Storage\" MATCH "
          "'\"cdr\" AND \"om/\"'"})
        sum.Add(db.Int(sql));
    return sum.Value();
}

// The index made by raw SQLite: the same tables and triggers, each index table filled by one INSERT ...
// SELECT, all in one transaction.
void RawBuild(const QString& file) {
    RawDb db(file);
    db.Exec("PRAGMA synchronous=NORMAL");
    db.Exec("BEGIN");
    for (const QString& statement : searchindex::CompleteIndexSchema())
        db.Exec(statement.toUtf8().constData());
    for (const searchindex::IndexedColumn* c : searchindex::IndexedColumns) {
        const std::string sql = std::string("INSERT INTO \"") + c->indexTable + "\" (rowid, \"" + c->column +
                                "\") SELECT \"" + c->key + "\", \"" + c->column + "\" FROM \"" + c->sourceTable + "\"";
        db.Exec(sql.c_str());
    }
    db.Exec("COMMIT");
}

std::vector<Result> Build(BenchContext& ctx) {
    if (WithIndex())
        return {};
    QString file;
    const Side cli{[&] { file = ctx.UseFreshCopy(); },
                   [&] {
                       const Finished f = RunProgram({CliProgram(), QStringLiteral("index"), QStringLiteral("build"),
                                                      QStringLiteral("--catalogue"), QFileInfo(file).path()},
                                                     {}, QStringLiteral("/dev/null"));
                       if (f.exitCode != 0)
                           throw std::runtime_error("coffervale-cli index build failed");
                       return std::uint64_t(0);
                   },
                   [&] { return IndexFacts(file); }};
    const Side raw{[&] { file = ctx.UseFreshCopy(); },
                   [&] {
                       RawBuild(file);
                       return std::uint64_t(0);
                   },
                   [&] { return IndexFacts(file); }};
    std::vector<Result> results{Compare(ctx, "index-build", AtEverySize(1.3), cli, raw)};

    if (!ctx.At100k()) {
        // Another program writes now and then while the build runs; the longest any of its writes waited.
        file = ctx.UseFreshCopy();
        std::atomic<bool> building{true};
        double longest = 0;
        int writes = 0;
        std::thread writer([&] {
            RawDb db(file);
            sqlite3_busy_timeout(db.Handle(), 5000);
            while (building.load()) {
                const double ms =
                    TimeMs([&] { db.Exec("UPDATE \"FILE\" SET \"Importance\" = 2 WHERE \"File ID\" = 7"); });
                longest = std::max(longest, ms);
                ++writes;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        const Finished f = RunProgram({CliProgram(), QStringLiteral("index"), QStringLiteral("build"),
                                       QStringLiteral("--catalogue"), QFileInfo(file).path()},
                                      {}, QStringLiteral("/dev/null"));
        building = false;
        writer.join();
        if (f.exitCode != 0)
            throw std::runtime_error("coffervale-cli index build failed");
        std::fprintf(stderr, "  index-build-longest-write-ms-1m: %d writes beside the build\n", writes);
        results.push_back(ValueResult("index-build-longest-write-ms-1m", longest, 0, 2500.0));
    }
    return results;
}

std::vector<Result> Size(BenchContext& ctx) {
    if (WithIndex())
        return {};
    const CatalogueInfo indexed = EnsureIndexedCatalogue(ctx.DataDir(), ctx.Catalogue());
    const double ratio = double(CatalogueBytes(indexed.file)) / double(CatalogueBytes(ctx.Catalogue().file));
    return {ValueResult(ctx.Name("index-size"), ratio, 3, 2.5)};
}

// ---------- the Search window's query ----------

// The Search window's Query1 given the search as the window gives it (the index used where the catalogue
// holds it), opened, and every row read through its fields.
std::uint64_t WindowQuery(const char* text) {
    TQuery query1;
    query1.SetDatabaseName(QLatin1String(CatalogueDatabaseName));
    SetSearch(query1, 0, QString::fromUtf8(text));
    query1.Open();
    TField& topicName = query1.FieldByName(QStringLiteral("Topic Name"));
    TField& archiveName = query1.FieldByName(QStringLiteral("Archive Name"));
    TField& storage = query1.FieldByName(QStringLiteral("Archive Storage"));
    TField& size = query1.FieldByName(QStringLiteral("Size"));
    TField& date = query1.FieldByName(QStringLiteral("Date"));
    TField& description = query1.FieldByName(QStringLiteral("Description"));
    TField& importance = query1.FieldByName(QStringLiteral("Importance"));
    Checksum sum;
    std::int64_t rows = 0;
    for (query1.First(); !query1.Eof(); query1.Next()) {
        ++rows;
        for (TField* t : {&topicName, &archiveName, &storage, &date, &description})
            sum.Add(t->AsString().size());
        sum.Add(size.AsInteger());
        sum.Add(importance.AsInteger());
    }
    sum.Add(rows);
    query1.Close();
    return sum.Value();
}

std::vector<Result> SearchName(BenchContext& ctx) {
    if (WithIndex())
        return {};
    const CatalogueInfo indexed = EnsureIndexedCatalogue(ctx.DataDir(), ctx.Catalogue());
    const auto on = [](const CatalogueInfo& c, const char* text) {
        return Side{[c] { UseDriveRoot(c.driveRoot); }, [text] { return WindowQuery(text); }, {}};
    };
    std::vector<Result> results;
    if (ctx.At100k())
        return results;
    CatalogueShape smallShape = ctx.Catalogue().shape;
    smallShape.archives = 100000;
    const CatalogueInfo small = EnsureIndexedCatalogue(ctx.DataDir(), EnsureCatalogue(ctx.DataDir(), smallShape));
    for (const auto& [family, text] :
         {std::pair{"search-name-indexed", "sokoban"}, std::pair{"search-rare-indexed", "sokoban-1.41"}}) {
        Result r = Compare(ctx, family, AtEverySize(0.05), on(indexed, text), on(ctx.Catalogue(), text));
        results.push_back(r);
        Result growth =
            Compare(ctx, std::string(family) + "-growth", AtEverySize(2.0), on(indexed, text), on(small, text));
        growth.name = std::string(family) + "-growth";
        growth.problem.clear(); // the two catalogues give different rows, as they hold different archives
        results.push_back(growth);
    }
    UseDriveRoot(ctx.Catalogue().driveRoot);
    return results;
}

// ---------- search --inside ----------

std::vector<Result> SearchInside(BenchContext& ctx) {
    if (WithIndex() || !ctx.At100k())
        return {};
    const QString plain = EnsureEntriesCatalogue(ctx.DataDir(), ctx.Catalogue());
    const QString indexed = QDir(ctx.DataDir()).filePath(QStringLiteral("contents-search-v1-indexed/download"));
    if (!QFileInfo::exists(indexed + QStringLiteral("/.complete"))) {
        QDir(indexed).removeRecursively();
        QDir().mkpath(indexed);
        if (!QFile::copy(CatalogueFileIn(plain), CatalogueFileIn(indexed)))
            throw std::runtime_error("cannot copy the catalogue of entries");
        std::fprintf(stderr, "building the substring index into %s ...\n", qUtf8Printable(indexed));
        BuildSearchIndex(CatalogueFileIn(indexed));
        QFile marker(indexed + QStringLiteral("/.complete"));
        if (!marker.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the marker");
    }
    const QString work = QDir(ctx.DataDir()).filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    const QString out = work + QStringLiteral("/search-inside-indexed.txt");
    const auto in = [&](const QString& dir) {
        return Side{{},
                    [&, dir] {
                        RunSearchInside(dir, out);
                        return std::uint64_t(0);
                    },
                    [&] { return std::uint64_t(DataLines(out)); }};
    };
    Result r = Compare(ctx, "search-inside-indexed", AtEverySize(0.05), in(indexed), in(plain));
    r.name = "search-inside-indexed-1m";
    QFile::remove(out);

    // The same search as the Search Inside Archives window runs it, in this process (no program to start):
    // its query opened and every row read.
    const auto window = [](const QString& dir) {
        return Side{[dir] { UseDriveRoot(QFileInfo(dir).path()); },
                    [] {
                        TQuery query1;
                        query1.SetDatabaseName(QLatin1String(CatalogueDatabaseName));
                        SetSearch(query1, InsideSearch(QString::fromLatin1(EntriesRareName),
                                                       DatabaseIndexUse(QLatin1String(CatalogueDatabaseName), true)));
                        query1.Open();
                        Checksum sum;
                        for (query1.First(); !query1.Eof(); query1.Next())
                            sum.Add(query1.FieldByName(QStringLiteral("Entry ID")).AsInteger());
                        query1.Close();
                        return sum.Value();
                    },
                    {}};
    };
    Result inWindow = Compare(ctx, "search-inside-window-indexed", AtEverySize(0.05), window(indexed), window(plain));
    inWindow.name = "search-inside-window-indexed-1m";
    UseDriveRoot(ctx.Catalogue().driveRoot);
    return {r, inWindow};
}

// ---------- what each option gives ----------

std::vector<Result> Options(BenchContext& ctx) {
    if (WithIndex() || ctx.At100k())
        return {};
    // An external-content table of FILE over some columns, with the options given.
    const auto table = [](const char* name, const char* columns, const char* options) {
        return std::string("CREATE VIRTUAL TABLE ") + name + " USING fts5(" + columns +
               ", content='FILE', content_rowid='File ID', " + options + ")";
    };
    const auto fill = [](const char* name, const char* columns) {
        return std::string("INSERT INTO ") + name + " (rowid, " + columns + ") SELECT \"File ID\", " + columns +
               " FROM \"FILE\"";
    };
    const char* const both = "\"Archive Name\", \"Archive Storage\"";
    const char* const names = "\"Archive Name\"";
    const char* const storages = "\"Archive Storage\"";
    struct Made {
        std::string name;
        std::vector<std::string> statements;
        std::string query; // the candidates for "sokoban" in the names
    };
    const auto oneTable = [&](const char* label, const char* options, const char* query) {
        return Made{label, {table("x", both, options), fill("x", both)}, query};
    };
    const auto twoTables = [&](const char* label, const char* options) {
        return Made{label,
                    {table("n", names, options), table("s", storages, options), fill("n", names), fill("s", storages)},
                    "SELECT count(*) FROM n WHERE n MATCH '\"sok\" \"oba\" \"ban\"'"};
    };
    const std::vector<Made> options = {
        oneTable("full-one-table", "tokenize='trigram'",
                 "SELECT count(*) FROM x WHERE x MATCH '{\"Archive Name\"}: \"sokoban\"'"),
        oneTable("column-one-table", "tokenize='trigram', detail=column",
                 "SELECT count(*) FROM x WHERE x MATCH '{\"Archive Name\"}: (\"sok\" \"oba\" \"ban\")'"),
        oneTable("column-one-table-columnsize0", "tokenize='trigram', detail=column, columnsize=0",
                 "SELECT count(*) FROM x WHERE x MATCH '{\"Archive Name\"}: (\"sok\" \"oba\" \"ban\")'"),
        oneTable("none-one-table-columnsize0", "tokenize='trigram', detail=none, columnsize=0",
                 "SELECT count(*) FROM x WHERE x MATCH '\"sok\" \"oba\" \"ban\"'"),
        twoTables("none-two-tables", "tokenize='trigram', detail=none"),
        twoTables("none-two-tables-columnsize0-chosen",
                  "tokenize='trigram case_sensitive 0', detail=none, columnsize=0"),
        twoTables("none-two-tables-columnsize0-case-sensitive",
                  "tokenize='trigram case_sensitive 1', detail=none, columnsize=0"),
    };
    const double plain = double(CatalogueBytes(ctx.Catalogue().file));
    std::vector<Result> results;
    for (const Made& option : options) {
        const QString file = ctx.UseFreshCopy();
        const double buildMs = TimeMs([&] {
            RawDb db(file);
            db.Exec("BEGIN");
            for (const std::string& statement : option.statements)
                db.Exec(statement.c_str());
            db.Exec("COMMIT");
        });
        const double ratio = double(CatalogueBytes(file)) / plain;
        RawDb db(file);
        std::vector<double> queries;
        for (int i = 0; i < 5; ++i)
            queries.push_back(TimeMs([&] { db.Int(option.query.c_str()); }));
        results.push_back(ValueResult("index-options-" + option.name + "-size-1m", ratio, 3));
        results.push_back(ValueResult("index-options-" + option.name + "-build-ms-1m", buildMs, 0));
        results.push_back(ValueResult("index-options-" + option.name + "-sokoban-ms-1m", Median(queries), 2));
    }
    return results;
}

const BenchRegistrar build("index-build",
                           "coffervale-cli index build vs raw SQLite's INSERT ... SELECT, and a writer's longest wait "
                           "beside it (1m)",
                           95, Build);
const BenchRegistrar size("index-size", "the catalogue file with the substring index over the file without it", 96,
                          Size);
const BenchRegistrar searchName("search-name-indexed",
                                "the Search window's query for a name with the index vs without it, and at 1m vs "
                                "100k (1m only)",
                                97, SearchName);
const BenchRegistrar searchInside("search-inside-indexed",
                                  "coffervale-cli search --inside over 1,000,000 entries with the index vs without it "
                                  "(100k only)",
                                  98, SearchInside);
const BenchRegistrar options("index-options", "what each FTS5 option gives: size, build time, query time (1m only)", 99,
                             Options);

} // namespace
} // namespace bench
