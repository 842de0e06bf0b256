#pragma once
// Whether an archive's file is there, found as opening the archive in the Archive View finds it: its
// storage and name joined (cut at 255 characters), then FileExists with the program's case-insensitive
// lookup. Checking many archives in a row, each folder that cannot be found is remembered, so the
// archives of a folder that is gone cost one stat each, not a lookup each.

#include <QByteArray>
#include <QHash>

namespace cli {

class ArchiveLookup {
public:
    // The path that storage and name give (UTF-8), as the Archive View joins them.
    static QByteArray Join(const char* storage, int storageSize, const char* name, int nameSize);
    // True when a file (not a folder) is at the path.
    bool FileFound(const QByteArray& path);

private:
    // False only when no folder is found at dir (which ends with '/'), however its letters are written.
    bool FolderFound(const QByteArray& dir);

    QHash<QByteArray, bool> folders_;
};

} // namespace cli
