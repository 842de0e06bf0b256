#include "ArchiveLookup.h"

#include "Utf8.h"
#include "platform/FileCtrl.h"
#include "platform/SysUtils.h"

#include <QString>
#include <cstring>
#include <sys/stat.h>

namespace cli {

QByteArray ArchiveLookup::Join(const char* storage, int storageSize, const char* name, int nameSize) {
    // At most 255 bytes are at most 255 characters: nothing to cut.
    if (storageSize + nameSize <= MaxTextLength) {
        QByteArray path(storage, storageSize);
        path.append(name, nameSize);
        return path;
    }
    return Join255({QString::fromUtf8(storage, storageSize), QString::fromUtf8(name, nameSize)}).toUtf8();
}

bool ArchiveLookup::FileFound(const QByteArray& path) {
    if (path.isEmpty())
        return false;
    // Texts that are not plain UTF-8 (written by another program) go the platform's way as they are.
    if (!IsValidUtf8(path.constData(), size_t(path.size())) || std::memchr(path.constData(), 0, size_t(path.size())))
        return FileExists(QString::fromUtf8(path));
    struct stat st;
    if (::stat(path.constData(), &st) == 0)
        return !S_ISDIR(st.st_mode);
    QByteArray normal = path;
    if (normal.contains('\\')) {
        normal.replace('\\', '/');
        if (::stat(normal.constData(), &st) == 0)
            return !S_ISDIR(st.st_mode);
    }
    const qsizetype slash = normal.lastIndexOf('/');
    if (slash >= 0 && !FolderFound(normal.left(slash + 1)))
        return false;
    return FileExists(QString::fromUtf8(path));
}

bool ArchiveLookup::FolderFound(const QByteArray& dir) {
    if (const auto it = folders_.constFind(dir); it != folders_.constEnd())
        return it.value();
    bool found = false;
    struct stat st;
    if (::stat(dir.constData(), &st) == 0) {
        found = S_ISDIR(st.st_mode);
    } else {
        // A folder whose parent cannot be found cannot be found either.
        qsizetype end = dir.size();
        while (end > 0 && dir[end - 1] == '/')
            --end;
        const qsizetype slash = end > 0 ? dir.lastIndexOf('/', end - 1) : -1;
        if (slash >= 0 && !FolderFound(dir.left(slash + 1)))
            found = false;
        else
            found = DirectoryExists(QString::fromUtf8(dir));
    }
    folders_.insert(dir, found);
    return found;
}

} // namespace cli
