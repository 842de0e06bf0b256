#include "catalogue/ArchiveLookup.h"

#include "catalogue/Utf8.h"
#include "platform/FileCtrl.h"
#include "platform/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstring>
#include <sys/stat.h>

namespace catalogue {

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
    const std::string_view dir(path.constData(), size_t(slash + 1));
    const Folder folder = FolderAt(dir);
    if (!folder.found)
        return false;
    if (folder.asWritten && ::stat(path.constData(), &st) == 0)
        return !S_ISDIR(st.st_mode);
    const QString name = QString::fromUtf8(path.constData() + slash + 1, path.size() - slash - 1);
    if (name.isEmpty() || name == u"." || name == u"..")
        return FileExists(QString::fromUtf8(path));
    // The name as written when that is there, else the first entry of the folder that differs from it
    // only in letter case.
    const std::optional<QString>& resolved = ResolvedFolder(dir);
    if (!resolved)
        return false;
    if (::stat(QFile::encodeName(*resolved + u'/' + name).constData(), &st) == 0)
        return !S_ISDIR(st.st_mode);
    for (const QString& entry : EntriesOf(*resolved))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return ::stat(QFile::encodeName(Joined(*resolved, entry)).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
    return false;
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
        // Found in other letters: the folder the case-insensitive lookup comes to must be a folder.
        const std::optional<QString>& resolved = ResolvedFolder(dir);
        folder.found = resolved && QFileInfo(resolved->endsWith(u'/') ? *resolved : *resolved + u'/').isDir();
    }
    folders_.emplace(written, folder);
    return folder;
}

QString ArchiveLookup::Joined(const QString& resolved, const QString& part) {
    if (resolved.isEmpty() || resolved.endsWith(u'/'))
        return resolved + part;
    return resolved + u'/' + part;
}

const QStringList& ArchiveLookup::EntriesOf(const QString& resolved) {
    const QString dir = resolved.isEmpty() ? QStringLiteral(".") : resolved;
    auto it = entries_.find(dir);
    if (it == entries_.end())
        it = entries_
                 .emplace(dir, QDir(dir).entryList(
                                   QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
                 .first;
    return it->second;
}

const std::optional<QString>& ArchiveLookup::ResolvedFolder(std::string_view dir) {
    if (const auto it = resolved_.find(dir); it != resolved_.end())
        return it->second;
    std::optional<QString> result;
    const std::string_view rest = dir.substr(0, dir.size() - 1);
    if (rest.empty()) {
        result = QStringLiteral("/");
    } else {
        const size_t slash = rest.rfind('/');
        // A relative path starts from the current folder, spelt as nothing.
        const std::optional<QString> parent = slash == std::string_view::npos
                                                  ? std::optional<QString>(QString())
                                                  : ResolvedFolder(dir.substr(0, slash + 1));
        const std::string_view part = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        if (parent && part.empty()) {
            result = parent;
        } else if (parent) {
            const QString name = QString::fromUtf8(part.data(), qsizetype(part.size()));
            if (name == u"." || name == u"..") {
                result = Joined(*parent, name);
            } else if (QFileInfo::exists((parent->isEmpty() ? QStringLiteral(".") : *parent) + u'/' + name)) {
                result = Joined(*parent, name);
            } else {
                for (const QString& entry : EntriesOf(*parent))
                    if (entry.compare(name, Qt::CaseInsensitive) == 0) {
                        result = Joined(*parent, entry);
                        break;
                    }
            }
        }
    }
    return resolved_.emplace(std::string(dir), std::move(result)).first->second;
}

} // namespace catalogue
