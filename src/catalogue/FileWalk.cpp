/*
 * Walks a folder tree depth first with an explicit stack instead of recursion, and reports
 * folders, files and problems to a sink. Each folder is read completely and sorted before its
 * entries are reported, and its subfolders are visited after its files. A problem with one entry
 * or folder is reported and the walk goes on. A separate, quicker pass counts entries without a
 * sink.
 */
#include "catalogue/FileWalk.h"

#include "catalogue/Utf8.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace catalogue {

namespace {

struct Entry {
    QByteArray name;
    unsigned char type;
};

struct Pending {
    QString path;
    // True only for the root, which may therefore be a symbolic link.
    bool named; // given by the user rather than found
};

// Closes a directory stream whatever happens.
struct DirCloser {
    DIR* dir;
    ~DirCloser() {
        if (dir)
            ::closedir(dir);
    }
};

QString SystemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

void WalkFolder(const QString& root, bool recursive, WalkSink& sink) {
    std::vector<Pending> stack{{root, true}};
    std::vector<Entry> entries;
    std::vector<QString> subfolders;
    while (!stack.empty() && !sink.Stopped()) {
        const Pending folder = std::move(stack.back());
        stack.pop_back();
        // A folder found below root is opened without following a link: one swapped in since it was
        // listed is not entered.
        const int fd = ::open(QFile::encodeName(folder.path).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder.named ? 0 : O_NOFOLLOW));
        if (fd < 0) {
            sink.Problem(folder.path, QStringLiteral("cannot read the folder: %1").arg(SystemError()));
            continue;
        }
        DirCloser dir{::fdopendir(fd)};
        // fdopendir takes over the descriptor only when it succeeds; after that closedir closes it
        // too. On failure it is still ours to close, after the message has used errno.
        if (!dir.dir) {
            sink.Problem(folder.path, QStringLiteral("cannot read the folder: %1").arg(SystemError()));
            ::close(fd);
            continue;
        }
        entries.clear();
        for (;;) {
            // readdir returns null both at the end and on an error; only errno tells them apart,
            // so it is cleared before each call. After an error the entries read so far are still
            // handled.
            errno = 0;
            const dirent* e = ::readdir(dir.dir);
            if (!e) {
                if (errno != 0)
                    sink.Problem(folder.path, QStringLiteral("cannot read the whole folder: %1").arg(SystemError()));
                break;
            }
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            entries.push_back({QByteArray(e->d_name), e->d_type});
        }
        // Directory order is up to the file system; sorting by bytes makes the walk's order
        // repeatable.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

        const QString prefix = folder.path.endsWith(QLatin1Char('/')) ? folder.path : folder.path + QLatin1Char('/');
        // A refusal skips the folder's files and everything below it, since its subfolders are
        // never put on the stack.
        if (!sink.Folder(folder.path))
            continue;
        subfolders.clear();
        for (const Entry& entry : entries) {
            if (sink.Stopped())
                return;
            const char* name = entry.name.constData();
            unsigned char type = entry.type;
            bool link = type == DT_LNK;
            struct stat st;
            // Some file systems give no type with the name, so it is asked for here without
            // following a link. For a link, type stays DT_UNKNOWN and only the flag is set, which
            // is enough to pass the check further down.
            if (type == DT_UNKNOWN) {
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    sink.Problem(prefix + Printable(entry.name), QStringLiteral("cannot read: %1").arg(SystemError()));
                    continue;
                }
                if (S_ISLNK(st.st_mode))
                    link = true;
                else if (S_ISDIR(st.st_mode))
                    type = DT_DIR;
                else if (S_ISREG(st.st_mode))
                    type = DT_REG;
                else
                    continue;
            }
            const bool valid = IsValidUtf8(name, size_t(entry.name.size()));
            if (type == DT_DIR) {
                if (!recursive)
                    continue;
                // The path is kept as a QString, and bytes that are not UTF-8 would not survive
                // the conversion there and back, so the folder could not be opened again.
                if (!valid) {
                    sink.Problem(prefix + Printable(entry.name),
                                 QStringLiteral("the folder's name is not valid UTF-8; skipped with all it holds"));
                    continue;
                }
                subfolders.push_back(prefix + QString::fromUtf8(entry.name));
                continue;
            }
            if (type != DT_REG && !link)
                continue;
            // Follows links this time: for a link to a file, the sink gets the size and times of
            // the target under the link's own name.
            if (::fstatat(fd, name, &st, 0) != 0) {
                const QString why = link && errno == ENOENT ? QStringLiteral("a symbolic link to nothing")
                                                            : QStringLiteral("cannot read: %1").arg(SystemError());
                sink.Problem(prefix + Printable(entry.name), why);
                continue;
            }
            if (!S_ISREG(st.st_mode))
                continue; // a link to a folder (not followed) or to a device
            if (!valid) {
                sink.Problem(prefix + Printable(entry.name), QStringLiteral("the name is not valid UTF-8"));
                continue;
            }
            sink.File(QString::fromUtf8(entry.name), st);
        }
        // Pushed in reverse because the stack gives back the last one first: with subfolders a and
        // b, b is pushed before a, so a and all below it are done before b.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
            stack.push_back({*it, false});
    }
}

// Counts whatever is not a folder, links and devices included, so the result can exceed the number
// of files WalkFolder hands to its sink. Folders that cannot be opened are passed over silently,
// and a stop, checked between folders, returns the count so far.
std::int64_t CountEntries(const QString& root, bool recursive, std::stop_token stop) {
    std::int64_t count = 0;
    std::vector<QByteArray> folders{QFile::encodeName(root)};
    while (!folders.empty() && !stop.stop_requested()) {
        const QByteArray folder = std::move(folders.back());
        folders.pop_back();
        DirCloser dir{::opendir(folder.constData())};
        if (!dir.dir)
            continue;
        while (const dirent* e = ::readdir(dir.dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            bool isFolder = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN) {
                struct stat st;
                // An entry whose type cannot be found out counts as a non-folder.
                isFolder = ::fstatat(::dirfd(dir.dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (!isFolder)
                ++count;
            else if (recursive)
                folders.push_back(folder + '/' + e->d_name);
        }
    }
    return count;
}

} // namespace catalogue
