/*
 * Tells whether a path leads to something other than a folder, trying the spelling given before
 * other letter cases. FileFound splits the path at its last slash, FoldersFor turns the folder
 * part into the real folders it may mean, and EntriesOf supplies the names to compare. Both maps
 * only grow, so an object keeps answering from its first look at a folder, even if the disk
 * changes later. They are filled without a lock, so threads must not share an object unguarded.
 */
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

// No separator is added, so storage must bring its own closing slash. Above the limit in bytes the
// text may still fit in characters (150 two-byte letters are 300 bytes), so it is decoded and
// Join255 decides.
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
    // A bare name is looked for in the current folder, and nothing is remembered for it.
    if (slash < 0) {
        if (::stat(path.constData(), &st) == 0)
            return !S_ISDIR(st.st_mode);
        return FileExists(QString::fromUtf8(path));
    }
    // The closing slash stays with the folder: "/data/Zip/a.zip" gives "/data/Zip/" and the name
    // "a.zip".
    const std::string_view dir(path.constData(), size_t(slash + 1));
    const std::vector<QString>& folders = FoldersFor(dir);
    if (folders.empty())
        return false;
    // What is there as written is found first, file or not.
    if (::stat(path.constData(), &st) == 0)
        return !S_ISDIR(st.st_mode);
    const QString name = QString::fromUtf8(path.constData() + slash + 1, path.size() - slash - 1);
    if (name.isEmpty() || name == u"." || name == u"..")
        return FileExists(QString::fromUtf8(path));
    // In each folder in turn: the name as written when that is there, else the first entry that differs
    // from it only in letter case.
    for (const QString& folder : folders) {
        if (::stat(QFile::encodeName(Joined(folder, name)).constData(), &st) == 0)
            return !S_ISDIR(st.st_mode);
        // The first match settles the answer: if it is a folder or a dead link, the result is
        // false and no further entry is tried.
        for (const QString& entry : EntriesOf(folder))
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return ::stat(QFile::encodeName(Joined(folder, entry)).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
    }
    return false;
}

QString ArchiveLookup::Joined(const QString& resolved, const QString& part) {
    // Empty stands for the current folder, so the result stays relative; the root already ends
    // with its slash.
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

const std::vector<QString>& ArchiveLookup::FoldersFor(std::string_view dir) {
    if (const auto it = folders_.find(dir); it != folders_.end())
        return it->second;
    std::vector<QString> result;
    // dir must hold at least its closing slash. "/data/Zip/" asks for "/data/", which asks for
    // "/", where rest is empty and the recursion ends.
    const std::string_view rest = dir.substr(0, dir.size() - 1);
    if (rest.empty()) {
        result.push_back(QStringLiteral("/"));
    } else {
        const size_t slash = rest.rfind('/');
        // A relative path starts from the current folder, spelt as nothing.
        const std::vector<QString> parents =
            slash == std::string_view::npos ? std::vector<QString>{QString()} : FoldersFor(dir.substr(0, slash + 1));
        const std::string_view part = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        const QString name = QString::fromUtf8(part.data(), qsizetype(part.size()));
        for (const QString& parent : parents) {
            // A doubled slash, as in "a//b/", leaves an empty part, which keeps the same parent.
            if (part.empty()) {
                result.push_back(parent);
                continue;
            }
            // Without the dot, an empty parent would make the test below look in the root.
            const QString base = parent.isEmpty() ? QStringLiteral(".") : parent;
            // EntriesOf leaves these two names out, so they are tested directly.
            if (name == u"." || name == u"..") {
                if (QFileInfo(base + u'/' + name).isDir())
                    result.push_back(Joined(parent, name));
                continue;
            }
            // The exact spelling goes in first, and the loop below passes over it so that it is
            // not listed twice.
            const bool exact = QFileInfo(base + u'/' + name).isDir();
            if (exact)
                result.push_back(Joined(parent, name));
            for (const QString& entry : EntriesOf(parent))
                if (!(exact && entry == name) && entry.compare(name, Qt::CaseInsensitive) == 0 &&
                    QFileInfo(base + u'/' + entry).isDir())
                    result.push_back(Joined(parent, entry));
        }
    }
    // The key is copied because dir points into the caller's text. An empty result is stored too,
    // which spares a missing folder further checks.
    return folders_.emplace(std::string(dir), std::move(result)).first->second;
}

} // namespace catalogue
