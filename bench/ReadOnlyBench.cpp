// Reading a catalogue the user may not write, closed cleanly (no -wal, no -shm): the export's join over
// every archive, every column read, on a connection of OpenForReading (the guarded layer: every page
// read from the file, a look at the -wal and -shm after each read and at each read transaction) beside
// the same statement on an ordinary connection of raw SQLite.
#include "BenchSupport.h"
#include "catalogue/Export.h"
#include "store/ReadOnlyFile.h"

#include <QFileInfo>
#include <stdexcept>

namespace bench {
namespace {

std::uint64_t Scan(sqlite3* db) {
    catalogue::SqlStatement s(db, catalogue::ExportSql);
    Checksum sum;
    while (s.Step()) {
        sum.Add(s.Int(0));
        for (const int text : {1, 2, 3, 4, 6, 8}) {
            sqlite3_column_text(s.Handle(), text);
            sum.Add(sqlite3_column_bytes(s.Handle(), text));
        }
        sum.Add(s.Int(5));
        sum.Add(s.Int(7));
    }
    return sum.Value();
}

std::vector<Result> ReadOnlyScan(BenchContext& ctx) {
    QString file;
    const auto clean = [&ctx, &file] {
        file = ctx.UseCachedCatalogue();
        if (QFileInfo::exists(file + QStringLiteral("-wal")) || QFileInfo::exists(file + QStringLiteral("-shm")))
            throw std::runtime_error("the cached catalogue was not closed cleanly");
    };
    const Side guarded{clean,
                       [&file] {
                           QString error;
                           const dbengine::ReadingOpen open = dbengine::OpenForReading(file, error);
                           if (!open.db)
                               throw std::runtime_error(error.toStdString());
                           const std::uint64_t sum = Scan(open.db);
                           sqlite3_close(open.db);
                           return sum;
                       },
                       {}};
    const Side raw{clean,
                   [&file] {
                       RawDb db(file);
                       return Scan(db.Handle());
                   },
                   {}};
    return {Compare(ctx, "readonly-scan", AtEverySize(1.5), guarded, raw)};
}

const BenchRegistrar readOnlyScan("readonly-scan",
                                  "The export's join read through the guarded layer for a catalogue that may not be "
                                  "written, beside an ordinary connection",
                                  75, ReadOnlyScan);

} // namespace
} // namespace bench
