#pragma once
// Checking the catalogue against the disk: every archive (or those of some categories) looked up as
// opening it in the Archive View looks it up, in key order, and each one whose file is not there handed
// to a listener. Reads only, on a connection its caller opened; nothing else of the program's is touched,
// so a window may run it on a worker thread with a connection of its own. It ends between two archives
// when its stop token is asked to stop.

#include <QByteArray>
#include <QSet>
#include <cstdint>
#include <optional>
#include <sqlite3.h>
#include <stop_token>

namespace catalogue {

// An archive whose file is not there.
struct MissingArchive {
    qint64 fileId = 0;
    std::optional<qint64> categoryId; // none when the record has no "Catagory ID"
    QByteArray path;                  // storage and name joined as the Archive View joins them, UTF-8
};

class CheckListener {
public:
    virtual ~CheckListener() = default;
    // How many archives were checked so far, and the path of the one in hand (UTF-8); told every so often.
    virtual void Progress(std::int64_t checked, const QByteArray& path) = 0;
    virtual void Missing(const MissingArchive& archive) = 0;
};

struct CheckCounts {
    std::int64_t checked = 0;
    std::int64_t missing = 0;
    bool stopped = false;
};

// Checks the archives of the categories given, or every archive (also those in no category) when none
// are. Throws SqlError when the catalogue cannot be read, and whatever the listener throws.
CheckCounts CheckArchives(sqlite3* db, const std::optional<QSet<qint64>>& categories, CheckListener& listener,
                          std::stop_token stop = {});

} // namespace catalogue
