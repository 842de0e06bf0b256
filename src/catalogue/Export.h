#pragma once
// The export's rows: every archive with the names of its topic and category, in key order, read one at a
// time so that memory does not grow with the catalogue. Reads only, on a connection its caller opened, so
// a window may run it on a worker thread with a connection of its own.

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <sqlite3.h>
#include <stop_token>

namespace catalogue {

// The rows: every archive with its topic and category names (empty when the archive's category, or the
// category's topic, is not in the catalogue), in key order. The sqlite3 shell runs the same text in the
// benchmark.
inline constexpr const char* ExportSql =
    "SELECT f.\"File ID\", t.\"Topic Name\", c.\"Catagory Name\", f.\"Archive Storage\", f.\"Archive Name\", "
    "f.\"Size\", f.\"Date\", f.\"Importance\", f.\"Description\" "
    "FROM \"FILE\" f LEFT JOIN \"CATAGORY\" c ON c.\"Catagory ID\" = f.\"Catagory ID\" "
    "LEFT JOIN \"TOPIC\" t ON t.\"Topic ID\" = c.\"Topic ID\" ORDER BY f.\"File ID\"";
// The names of its columns, in order.
inline constexpr const char* ExportColumns[] = {"File ID",      "Topic Name", "Catagory Name", "Archive Storage",
                                                "Archive Name", "Size",       "Date",          "Importance",
                                                "Description"};

struct ExportCounts {
    std::int64_t rows = 0;
    bool stopped = false;
};

// Hands each row (a statement stepped onto it, its columns as ExportColumns) to row, and tells progress
// (rows so far and the row's storage and name) every so often; ends between two rows when stop is asked
// to stop. Throws SqlError when the catalogue cannot be read, and whatever the callbacks throw.
ExportCounts ExportArchives(sqlite3* db, const std::function<void(sqlite3_stmt* row)>& row,
                            const std::function<void(std::int64_t rows, const QByteArray& path)>& progress,
                            std::stop_token stop = {});

} // namespace catalogue
