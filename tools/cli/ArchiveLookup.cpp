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
    // Paths that are not plain UTF-8 (written by another program) or that are written with backslashes
    // go the platform's way as they are.
    if (!IsValidUtf8(path.constData(), size_t(path.size())) || std::memchr(path.constData(), 0, size_t(path.size())) ||
        path.contains('\\'))
        return FileExists(QString::fromUtf8(path));
    struct stat st;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        if (::stat(path.constData(), &st) == 0)
            return !S_ISDIR(st.st_mode);
        return FileExists(QString::fromUtf8(path));
    }
    // A file can be there as written only when its folder is, and found at all only when its folder
    // can be found.
    const Folder folder = FolderAt(std::string_view(path.constData(), size_t(slash + 1)));
    if (!folder.found)
        return false;
    if (folder.asWritten && ::stat(path.constData(), &st) == 0)
        return !S_ISDIR(st.st_mode);
    return FileExists(QString::fromUtf8(path));
}

ArchiveLookup::Folder ArchiveLookup::FolderAt(std::string_view dir) {
    if (const auto it = folders_.find(dir); it != folders_.end())
        return it->second;
    Folder folder;
    const std::string written(dir);
    struct stat st;
    if (::stat(written.c_str(), &st) == 0) {
        // Something that is not a folder stands there: the lookup takes what is spelt exactly as written
        // first, so nothing below it is found.
        folder.asWritten = folder.found = S_ISDIR(st.st_mode);
    } else {
        // A folder whose parent cannot be found cannot be found either.
        size_t end = dir.size();
        while (end > 0 && dir[end - 1] == '/')
            --end;
        const size_t slash = end > 0 ? dir.rfind('/', end - 1) : std::string_view::npos;
        if (slash != std::string_view::npos && !FolderAt(dir.substr(0, slash + 1)).found)
            folder.found = false;
        else
            folder.found = DirectoryExists(QString::fromUtf8(written.data(), qsizetype(written.size())));
    }
    folders_.emplace(written, folder);
    return folder;
}

} // namespace cli
