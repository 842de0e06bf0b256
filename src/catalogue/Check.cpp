/*
 * Takes the records of the FILE table in key order, applies the category filter, joins storage and
 * name into a path and looks that up on disk. A path not found goes to the listener. The counts go
 * back to the caller, also after a stop.
 */
#include "catalogue/Check.h"

#include "catalogue/ArchiveLookup.h"
#include "catalogue/SqlStatement.h"

namespace catalogue {

namespace {

// Progress is told once in so many archives.
constexpr std::int64_t ProgressEvery = 64;

} // namespace

CheckCounts CheckArchives(sqlite3* db, const std::optional<QSet<qint64>>& categories, CheckListener& listener,
                          std::stop_token stop) {
    CheckCounts counts;
    ArchiveLookup lookup;
    SqlStatement archives(db, "SELECT \"File ID\", \"Catagory ID\", \"Archive Storage\", \"Archive Name\" FROM "
                              "\"FILE\" ORDER BY \"File ID\"");
    while (archives.Step()) {
        if (stop.stop_requested()) {
            counts.stopped = true;
            break;
        }
        const bool inCategory = !archives.IsNull(1);
        const qint64 categoryId = archives.Int(1);
        // A record without a category fails whatever set is given, even one that holds 0.
        if (categories && (!inCategory || !categories->contains(categoryId)))
            continue;
        ++counts.checked;
        int storageSize = 0;
        int nameSize = 0;
        const char* storage = archives.Bytes(2, &storageSize);
        const char* name = archives.Bytes(3, &nameSize);
        const QByteArray path = ArchiveLookup::Join(storage, storageSize, name, nameSize);
        // The count is already raised here, so archives 1, 65, 129 and so on are told.
        if (counts.checked % ProgressEvery == 1)
            listener.Progress(counts.checked, path);
        if (lookup.FileFound(path))
            continue;
        ++counts.missing;
        listener.Missing({archives.Int(0), inCategory ? std::optional<qint64>(categoryId) : std::nullopt, path});
    }
    return counts;
}

} // namespace catalogue
