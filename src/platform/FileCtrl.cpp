#include "platform/FileCtrl.h"

#include "platform/SysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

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

// The entry of dir whose name equals name ignoring case: the exact name when it is there, else the
// first such entry in name order; empty when there is none.
QString MatchEntry(const QString& dir, const QString& name) {
    const QString base = dir.isEmpty() ? QStringLiteral(".") : dir;
    if (Exists(base + u'/' + name))
        return name;
    const QStringList entries =
        QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return {};
}

} // namespace

QString ExpandFileNameCase(const QString& path) {
    if (path.isEmpty() || Exists(path))
        return path;
    QString normal = path;
    normal.replace(u'\\', u'/');
    if (Exists(normal))
        return normal;

    const bool absolute = normal.startsWith(u'/');
    const QStringList parts = normal.split(u'/', Qt::SkipEmptyParts);
    QString resolved = absolute ? QStringLiteral("/") : QString();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        QString found;
        if (part == u"." || part == u"..")
            found = part;
        else
            found = MatchEntry(resolved.isEmpty() ? QString() : resolved, part);
        if (found.isEmpty())
            return path;
        if (!resolved.isEmpty() && !resolved.endsWith(u'/'))
            resolved += u'/';
        resolved += found;
    }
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
    if (!QFileInfo(target).isDir() || !QDir::setCurrent(target))
        throw EInOutError(QStringLiteral("I/O error 3"));
}

QString ExtractFilePath(const QString& path) {
    return path.left(LastSeparator(path) + 1);
}

QString ExtractFileName(const QString& path) {
    return path.mid(LastSeparator(path) + 1);
}
