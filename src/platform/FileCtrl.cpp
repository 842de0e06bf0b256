/*
 * Finds files and folders on a case-sensitive file system for callers whose paths may differ in
 * case or use backslashes. ExpandFileNameCase tries the path as written, then with forward
 * slashes, and only then walks it part by part through Resolve, which lists folders and is the
 * slow way. The existence tests, ChDir, FileOpen and FindFirst pass their path through it before
 * they touch the file system. The functions that take a handle or a stamp accept the -1 of a
 * failed earlier step, so calls can be chained.
 */
#include "platform/FileCtrl.h"

#include "platform/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int LastSeparator(const QString& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path.at(i);
        if (c == u'/' || c == u'\\' || c == u':')
            return int(i);
    }
    return -1;
}

bool Exists(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString Joined(const QString& dir, const QString& part) {
    // An empty dir adds no slash, so a relative path stays relative and does not turn into one
    // from the root.
    if (dir.isEmpty() || dir.endsWith(u'/'))
        return dir + part;
    return dir + u'/' + part;
}

QStringList EntriesOf(const QString& dir) {
    return QDir(dir.isEmpty() ? QStringLiteral(".") : dir)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The entry of dir whose name equals name ignoring case: the exact name when it is there, else the
// first such entry in name order; empty when there is none.
QString MatchEntry(const QString& dir, const QString& name) {
    if (Exists(Joined(dir.isEmpty() ? QStringLiteral(".") : dir, name)))
        return name;
    for (const QString& entry : EntriesOf(dir))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return {};
}

// The path that parts[i...] name below the folder resolved, found part by part ignoring case. A folder
// part tries every folder whose name matches, the exact name first and then the others in name order,
// until one holds the rest; the last part is the exact name, else the first match in name order. Empty
// when nothing is found.
QString Resolve(const QString& resolved, const QStringList& parts, qsizetype i) {
    // i must be a valid index of parts. An empty result tells the calling level to try its next
    // matching folder, which is how the search backs out of a folder that lacks the rest.
    const QString& part = parts.at(i);
    if (i + 1 == parts.size()) {
        const QString found = part == u"." || part == u".." ? part : MatchEntry(resolved, part);
        // The listing can hold a symbolic link whose target is gone; such a name matches but does
        // not exist, so it is tested again.
        return found.isEmpty() || !Exists(Joined(resolved, found)) ? QString() : Joined(resolved, found);
    }
    if (part == u"." || part == u"..")
        return Resolve(Joined(resolved, part), parts, i + 1);
    // The "." serves only for looking at the disk. The recursion gets resolved itself, so "POD/A"
    // comes back as "pod/a" and not as "./pod/a".
    const QString base = resolved.isEmpty() ? QStringLiteral(".") : resolved;
    const bool exact = QFileInfo(Joined(base, part)).isDir();
    if (exact) {
        if (QString found = Resolve(Joined(resolved, part), parts, i + 1); !found.isEmpty())
            return found;
    }
    for (const QString& entry : EntriesOf(resolved)) {
        // The exact folder has already been searched above and is not walked a second time.
        if ((exact && entry == part) || entry.compare(part, Qt::CaseInsensitive) != 0 ||
            !QFileInfo(Joined(base, entry)).isDir())
            continue;
        if (QString found = Resolve(Joined(resolved, entry), parts, i + 1); !found.isEmpty())
            return found;
    }
    return {};
}

} // namespace

QString ExpandFileNameCase(const QString& path) {
    if (path.isEmpty() || Exists(path))
        return path;
    QString normal = path;
    // A backslash is a legal character in a Linux file name, so it becomes a separator only after
    // the path as written was not found.
    normal.replace(u'\\', u'/');
    if (Exists(normal))
        return normal;

    const bool absolute = normal.startsWith(u'/');
    const QStringList parts = normal.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return path;
    QString resolved = Resolve(absolute ? QStringLiteral("/") : QString(), parts, 0);
    if (resolved.isEmpty())
        return path;
    // The split dropped a slash at the end, so it is put back. After the name of a regular file it
    // makes a path that does not exist, hence the last test.
    if (normal.endsWith(u'/') && !resolved.endsWith(u'/'))
        resolved += u'/';
    return Exists(resolved) ? resolved : path;
}

bool FileExists(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(ExpandFileNameCase(path));
    return info.exists() && !info.isDir();
}

bool DirectoryExists(const QString& path) {
    if (path.isEmpty())
        return false;
    return QFileInfo(ExpandFileNameCase(path)).isDir();
}

void ChDir(const QString& dir) {
    if (dir.isEmpty())
        return;
    const QString target = ExpandFileNameCase(dir);
    // The current directory belongs to the whole process: after this, relative paths given to the
    // other functions start from the new folder.
    if (!QFileInfo(target).isDir() || !QDir::setCurrent(target))
        throw EInOutError(QStringLiteral("I/O error 3"));
}

QString ExtractFilePath(const QString& path) {
    // With no separator the index is -1, so this gives an empty text and ExtractFileName the whole
    // path. The two parts always join up to the path again: "C:a.mod" splits into "C:" and
    // "a.mod".
    return path.left(LastSeparator(path) + 1);
}

QString ExtractFileName(const QString& path) {
    return path.mid(LastSeparator(path) + 1);
}

THandle FileOpen(const QString& fileName, int /*mode*/) {
    if (fileName.isEmpty())
        return -1;
    const QByteArray path = QFile::encodeName(ExpandFileNameCase(fileName));
    int fd;
    do
        fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

void FileClose(THandle handle) {
    if (handle >= 0)
        ::close(handle);
}

qint64 FileGetDate(THandle handle) {
    struct stat st {};
    if (handle < 0 || ::fstat(handle, &st) != 0)
        return -1;
    return qint64(st.st_mtime);
}

QDateTime FileDateToDateTime(qint64 fileDate) {
    if (fileDate < 0)
        return {};
    const QDateTime time = QDateTime::fromSecsSinceEpoch(fileDate);
    // A stamp too large for a calendar date must give a plain invalid value, so the date part is
    // checked as well.
    return time.isValid() && time.date().isValid() ? time : QDateTime();
}

int FindFirst(const QString& path, int attr, TSearchRec& rec) {
    constexpr int NoSuchFile = 2;
    if (path.isEmpty())
        return NoSuchFile;
    const QString found = ExpandFileNameCase(path);
    struct stat st {};
    if (::stat(QFile::encodeName(found).constData(), &st) != 0)
        return NoSuchFile;
    QString name = ExtractFileName(found);
    if (name.isEmpty()) // "dir/": the directory's own name
        name = QFileInfo(found).dir().dirName();
    int attributes = 0;
    if (name.startsWith(u'.'))
        attributes |= faHidden;
    if (S_ISDIR(st.st_mode))
        attributes |= faDirectory;
    else if (S_ISREG(st.st_mode))
        attributes |= faArchive;
    else
        attributes |= faSysFile;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        attributes |= faReadOnly;
    // Hidden entries, system files and directories only when asked for.
    if ((attributes & (faHidden | faSysFile | faDirectory)) & ~attr)
        return NoSuchFile;
    rec.Size = qint64(st.st_size);
    rec.Attr = attributes;
    rec.Name = name;
    rec.Time = QDateTime::fromSecsSinceEpoch(qint64(st.st_mtime));
    return 0;
}
