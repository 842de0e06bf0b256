/*
 * Steps through the export query and passes each row to a callback while the statement still
 * stands on it, so one row is held at a time. The statement lives only for the call.
 */
#include "catalogue/Export.h"

#include "catalogue/SqlStatement.h"

namespace catalogue {

namespace {

// Progress is told once in so many rows.
constexpr std::int64_t ProgressEvery = 64;

// Storage and name of a row, joined.
QByteArray RowPath(sqlite3_stmt* row) {
    QByteArray path(reinterpret_cast<const char*>(sqlite3_column_text(row, 3)), sqlite3_column_bytes(row, 3));
    path.append(reinterpret_cast<const char*>(sqlite3_column_text(row, 4)), sqlite3_column_bytes(row, 4));
    return path;
}

} // namespace

ExportCounts ExportArchives(sqlite3* db, const std::function<void(sqlite3_stmt* row)>& row,
                            const std::function<void(std::int64_t rows, const QByteArray& path)>& progress,
                            std::stop_token stop) {
    ExportCounts counts;
    SqlStatement rows(db, ExportSql);
    while (rows.Step()) {
        // Checked after the step, so the row just read is neither handed over nor counted.
        if (stop.stop_requested()) {
            counts.stopped = true;
            break;
        }
        row(rows.Handle());
        // Tells progress at rows 1, 65, 129 and so on: the first row reports at once.
        if (++counts.rows % ProgressEvery == 1 && progress)
            progress(counts.rows, RowPath(rows.Handle()));
    }
    return counts;
}

} // namespace catalogue
