/*
 * Turns an "Entry ID" into a file on disk that another program can open. The id is looked up in
 * the catalogue, which yields the archive's location and the entry's position in it; a file is
 * created under a derived name, and the entry's bytes are extracted into its descriptor. The
 * folder holding these files is one object shared by the whole process, made on first need under a
 * mutex, so calls from several threads get the same path.
 */
#include "catalogue/EntryOpen.h"

#include "catalogue/ContentsJob.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace contents {

namespace {

// The folder of this run, taken away with what it holds when the program ends.
class PrivateFolder {
public:
    ~PrivateFolder() {
        if (!path_.isEmpty())
            QDir(path_).removeRecursively();
    }
    QString Get() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (path_.isEmpty()) {
            // mkdtemp replaces the X's in this buffer with the name it made, so pattern holds the
            // real path afterwards. path_ is set only on success; after a failure it stays empty,
            // and the next call tries again.
            QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/coffervale-XXXXXX"));
            if (!::mkdtemp(pattern.data())) // mode 0700
                throw EInOutError(QStringLiteral("Cannot make a private folder in %1: %2")
                                      .arg(QDir::tempPath(), QString::fromLocal8Bit(std::strerror(errno))));
            path_ = QFile::decodeName(pattern);
        }
        return path_;
    }

private:
    std::mutex mutex_;
    QString path_;
};

// A function-local static: built on the first call and destroyed at normal program exit, which is
// when the folder is removed.
PrivateFolder& Folder() {
    static PrivateFolder folder;
    return folder;
}

struct EntryRecord {
    QByteArray path;
    bool folder = false;
    std::int64_t fileId = 0;
    // Zero-based position among the archive's entries, counted from the smaller "Entry ID"s of the
    // same archive: with ids 40, 41 and 42, entry 42 has ordinal 2.
    std::int64_t ordinal = 0;
    QByteArray storage;
    QByteArray name;
};

EntryRecord FindEntry(const ContentsDb& db, std::int64_t entryId) {
    Statement entry(db, "SELECT c.\"Entry Path\", c.\"Folder\", c.\"File ID\", f.\"Archive Storage\", "
                        "f.\"Archive Name\", (SELECT count(*) FROM \"CONTENT\" o WHERE o.\"File ID\" = c.\"File ID\" "
                        "AND o.\"Entry ID\" < c.\"Entry ID\") FROM \"CONTENT\" c JOIN \"FILE\" f "
                        "ON f.\"File ID\" = c.\"File ID\" WHERE c.\"Entry ID\" = ?1");
    entry.Bind(1, entryId);
    if (!entry.Step())
        throw Exception(QStringLiteral("The catalogue holds no entry %1 of an archive").arg(entryId));
    EntryRecord r;
    r.path = entry.Bytes(0);
    r.folder = entry.Int(1) != 0;
    r.fileId = entry.Int(2);
    r.storage = entry.Bytes(3);
    r.name = entry.Bytes(4);
    r.ordinal = entry.Int(5);
    return r;
}

} // namespace

QString PrivateEntryFolder() {
    return Folder().Get();
}

QString SafeEntryName(std::int64_t entryId, const QByteArray& entryPath) {
    QByteArray last = entryPath;
    while (last.endsWith('/'))
        last.chop(1);
    // Both searches give -1 when there is no separator, and mid(0) then keeps the whole name.
    const qsizetype slash = std::max(last.lastIndexOf('/'), last.lastIndexOf('\\'));
    last = last.mid(slash + 1);
    QString kept;
    for (const QChar c : QString::fromUtf8(last)) {
        if (kept.size() >= 100)
            break;
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                           c == u'.' || c == u'-' || c == u'_';
        kept += plain ? c : QChar(u'_');
    }
    // Leading dots go after the replacement: for entry 12, "docs/.my file.txt" becomes
    // ".my_file.txt" and then "12-my_file.txt". A path of ".." leaves nothing, and the name is
    // just "12". The id in front keeps entries with equal last parts apart.
    while (kept.startsWith(QLatin1Char('.')))
        kept.remove(0, 1);
    return kept.isEmpty() ? QString::number(entryId) : QStringLiteral("%1-%2").arg(entryId).arg(kept);
}

QString ExtractForOpening(const ContentsDb& db, std::int64_t entryId, const ReadControl& control) {
    const EntryRecord entry = FindEntry(db, entryId);
    if (entry.folder)
        throw Exception(QStringLiteral("%1 is a folder").arg(QString::fromUtf8(entry.path)));
    const QString archive = ArchiveFile(entry.storage, entry.name);
    if (archive.isEmpty())
        throw EInOutError(Join255(
            {QString::fromUtf8(entry.storage), QString::fromUtf8(entry.name), QStringLiteral(" does not exist")}));
    const QString target = PrivateEntryFolder() + QLatin1Char('/') + SafeEntryName(entryId, entry.path);
    const QByteArray targetName = QFile::encodeName(target);
    // A name written before in this run is written again; never through a link.
    ::unlink(targetName.constData());
    // O_EXCL makes the open fail if something has taken the name since the unlink, instead of
    // writing into it.
    const int out = ::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
        throw EInOutError(
            QStringLiteral("Cannot write %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    try {
        ExtractEntry(archive, QString::fromUtf8(entry.name), entry.ordinal, entry.path, out, control);
    } catch (const std::exception&) {
        ::close(out);
        ::unlink(targetName.constData());
        // Rethrown as it came, so a caller can still tell a stop from a failure; no half-written
        // file stays behind.
        throw;
    }
    // Some file systems report a failed write only at close, so the result counts as part of the
    // writing. errno is saved first because unlink may change it.
    if (::close(out) != 0) {
        const int error = errno;
        ::unlink(targetName.constData());
        throw EInOutError(
            QStringLiteral("Cannot write %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(error))));
    }
    return target;
}

} // namespace contents
