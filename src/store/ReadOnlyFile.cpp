#include "store/ReadOnlyFile.h"

#include "store/Sql.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dbengine {

namespace {

constexpr const char* GuardedVfsName = "coffervale-guarded";

// SQLite's lock bytes on a database file (the unix VFS): every reader holds a shared lock on this range,
// and a writer's exclusive lock covers it.
constexpr off_t PendingByte = 0x40000000;
constexpr off_t SharedFirst = PendingByte + 2;
constexpr off_t SharedSize = 510;

QString SystemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Takes a shared lock on the shared range for the open file description of fd, waiting up to waitMs while
// another program holds the exclusive lock. An open file description's lock is its own: closing another
// descriptor of the file (SQLite closes its own now and then) does not let it go. Gives 0 or the errno.
int LockShared(int fd, int waitMs) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = SharedFirst;
    lock.l_len = SharedSize;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return 0;
        const int error = errno;
        if ((error != EAGAIN && error != EACCES) || std::chrono::steady_clock::now() >= until)
            return error;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// What is at a path: nothing, or a file with its identity and size.
struct Seen {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    bool operator==(const Seen&) const = default;
};

Seen Look(const char* path) {
    struct stat st {};
    if (::stat(path, &st) == 0)
        return {true, st.st_dev, st.st_ino, st.st_size};
    if (errno == ENOENT)
        return {};
    // Cannot tell: like no file that was ever seen, so that a check against it fails.
    return {true, 0, 0, -1};
}

// ---------------------------------------------------------------------------------------------------
// The guarded layer: a file object of ours in front of the unix VFS's own.

struct GuardedFile {
    sqlite3_file base;
    sqlite3_file* real; // the unix VFS's file object, just after this one
    int lockFd;         // holds the shared lock on the watched file
    bool fired;         // another program began writing the watched file
    char* watched;      // the database file whose -wal and -shm are watched (a copy's original)
    char* walPath;
    char* shmPath;
    Seen wal;
    Seen shm;
};

sqlite3_vfs* Unix() {
    return sqlite3_vfs_find("unix");
}

void Release(GuardedFile* g) {
    if (g->lockFd >= 0)
        ::close(g->lockFd);
    g->lockFd = -1;
    sqlite3_free(g->watched);
    sqlite3_free(g->walPath);
    sqlite3_free(g->shmPath);
    g->watched = g->walPath = g->shmPath = nullptr;
}

// True once a -wal or -shm that was missing (or empty) when the file was opened is not so any more.
bool WriterCame(GuardedFile* g) {
    if (!g->fired && (!(Look(g->walPath) == g->wal) || !(Look(g->shmPath) == g->shm)))
        g->fired = true;
    return g->fired;
}

GuardedFile* Guarded(sqlite3_file* f) {
    return reinterpret_cast<GuardedFile*>(f);
}

int GuardedClose(sqlite3_file* f) {
    GuardedFile* g = Guarded(f);
    const int rc = g->real->pMethods->xClose(g->real);
    Release(g);
    return rc;
}

int GuardedRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    GuardedFile* g = Guarded(f);
    const int rc = g->real->pMethods->xRead(g->real, buffer, amount, offset);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return rc;
    // Bytes 18 and 19 of the header name the journal: 2 WAL, 1 the rollback journal.
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (sqlite3_int64 at = 18; at <= 19; ++at)
        if (offset <= at && at < offset + amount && bytes[at - offset] == 2)
            bytes[at - offset] = 1;
    // Read first, checked after: what was read was read before any writer came, or the read fails.
    if (WriterCame(g))
        return SQLITE_IOERR_READ;
    return rc;
}

int GuardedWrite(sqlite3_file*, const void*, int, sqlite3_int64) {
    return SQLITE_READONLY;
}

int GuardedTruncate(sqlite3_file*, sqlite3_int64) {
    return SQLITE_READONLY;
}

int GuardedSync(sqlite3_file* f, int flags) {
    GuardedFile* g = Guarded(f);
    return g->real->pMethods->xSync(g->real, flags);
}

int GuardedFileSize(sqlite3_file* f, sqlite3_int64* size) {
    GuardedFile* g = Guarded(f);
    return g->real->pMethods->xFileSize(g->real, size);
}

int GuardedLock(sqlite3_file* f, int level) {
    GuardedFile* g = Guarded(f);
    const int rc = g->real->pMethods->xLock(g->real, level);
    // A shared lock starts a read transaction: none starts once a writer came.
    if (rc == SQLITE_OK && level == SQLITE_LOCK_SHARED && WriterCame(g)) {
        g->real->pMethods->xUnlock(g->real, SQLITE_LOCK_NONE);
        return SQLITE_IOERR_LOCK;
    }
    return rc;
}

int GuardedUnlock(sqlite3_file* f, int level) {
    GuardedFile* g = Guarded(f);
    return g->real->pMethods->xUnlock(g->real, level);
}

int GuardedCheckReservedLock(sqlite3_file* f, int* out) {
    GuardedFile* g = Guarded(f);
    return g->real->pMethods->xCheckReservedLock(g->real, out);
}

int GuardedFileControl(sqlite3_file* f, int op, void* arg) {
    GuardedFile* g = Guarded(f);
    return g->real->pMethods->xFileControl(g->real, op, arg);
}

int GuardedSectorSize(sqlite3_file* f) {
    GuardedFile* g = Guarded(f);
    return g->real->pMethods->xSectorSize(g->real);
}

int GuardedDeviceCharacteristics(sqlite3_file* f) {
    GuardedFile* g = Guarded(f);
    return g->real->pMethods->xDeviceCharacteristics(g->real);
}

// Version 1: no shared memory and no memory mapping. SQLite then reads every page through GuardedRead,
// and could not use a WAL if it wanted to.
const sqlite3_io_methods GuardedMethods = {
    1,
    GuardedClose,
    GuardedRead,
    GuardedWrite,
    GuardedTruncate,
    GuardedSync,
    GuardedFileSize,
    GuardedLock,
    GuardedUnlock,
    GuardedCheckReservedLock,
    GuardedFileControl,
    GuardedSectorSize,
    GuardedDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int GuardedOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    sqlite3_vfs* const unix = static_cast<sqlite3_vfs*>(vfs->pAppData);
    // Only the database file is guarded; SQLite opens no other file for a reader here.
    if (!(flags & SQLITE_OPEN_MAIN_DB) || !name)
        return unix->xOpen(unix, name, file, flags, outFlags);
    // The memory is SQLite's, szOsFile bytes: this object, then the unix VFS's.
    GuardedFile* g = ::new (static_cast<void*>(file)) GuardedFile{};
    g->lockFd = -1;
    g->real = reinterpret_cast<sqlite3_file*>(g + 1);
    const char* watch = sqlite3_uri_parameter(name, "watch");
    const bool copy = watch != nullptr;
    if (!watch)
        watch = name;
    g->watched = sqlite3_mprintf("%s", watch);
    g->walPath = sqlite3_mprintf("%s-wal", watch);
    g->shmPath = sqlite3_mprintf("%s-shm", watch);
    if (!g->watched || !g->walPath || !g->shmPath) {
        Release(g);
        return SQLITE_NOMEM;
    }
    g->lockFd = ::open(watch, O_RDONLY | O_CLOEXEC);
    if (g->lockFd < 0) {
        Release(g);
        return SQLITE_CANTOPEN;
    }
    if (const int error = LockShared(g->lockFd, GuardLockWaitMs)) {
        Release(g);
        return error == EAGAIN || error == EACCES ? SQLITE_BUSY : SQLITE_IOERR_LOCK;
    }
    // Under the lock: what is missing now cannot come without a writer.
    g->wal = Look(g->walPath);
    g->shm = Look(g->shmPath);
    const bool watchable = !(g->wal.exists && g->shm.exists) && g->wal.size >= 0 && g->shm.size >= 0 &&
                           (copy ? g->wal.size > 0 : g->wal.size == 0);
    if (!watchable) {
        // The files are not as they were when the caller looked: it decides again.
        Release(g);
        return SQLITE_CANTOPEN;
    }
    const int rc = unix->xOpen(unix, name, g->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        Release(g);
        return rc;
    }
    g->base.pMethods = &GuardedMethods;
    return SQLITE_OK;
}

// The rest of the VFS is the unix VFS's.
sqlite3_vfs* Inner(sqlite3_vfs* vfs) {
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}
int GuardedDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    return Inner(vfs)->xDelete(Inner(vfs), name, syncDir);
}
int GuardedAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return Inner(vfs)->xAccess(Inner(vfs), name, flags, out);
}
int GuardedFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return Inner(vfs)->xFullPathname(Inner(vfs), name, size, out);
}
void* GuardedDlOpen(sqlite3_vfs* vfs, const char* name) {
    return Inner(vfs)->xDlOpen(Inner(vfs), name);
}
void GuardedDlError(sqlite3_vfs* vfs, int size, char* out) {
    Inner(vfs)->xDlError(Inner(vfs), size, out);
}
void (*GuardedDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    return Inner(vfs)->xDlSym(Inner(vfs), handle, symbol);
}
void GuardedDlClose(sqlite3_vfs* vfs, void* handle) {
    Inner(vfs)->xDlClose(Inner(vfs), handle);
}
int GuardedRandomness(sqlite3_vfs* vfs, int size, char* out) {
    return Inner(vfs)->xRandomness(Inner(vfs), size, out);
}
int GuardedSleep(sqlite3_vfs* vfs, int microseconds) {
    return Inner(vfs)->xSleep(Inner(vfs), microseconds);
}
int GuardedCurrentTime(sqlite3_vfs* vfs, double* now) {
    return Inner(vfs)->xCurrentTime(Inner(vfs), now);
}
int GuardedGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    return Inner(vfs)->xGetLastError(Inner(vfs), size, out);
}
int GuardedCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
    return Inner(vfs)->xCurrentTimeInt64(Inner(vfs), now);
}

// Registers the layer (once); false when there is no unix VFS to put it in front of.
bool RegisterGuardedVfs() {
    static sqlite3_vfs vfs{};
    static bool registered = false;
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* const unix = Unix();
        if (!unix || unix->iVersion < 2)
            return;
        vfs.iVersion = 2;
        vfs.szOsFile = int(sizeof(GuardedFile)) + unix->szOsFile;
        vfs.mxPathname = unix->mxPathname;
        vfs.zName = GuardedVfsName;
        vfs.pAppData = unix;
        vfs.xOpen = GuardedOpen;
        vfs.xDelete = GuardedDelete;
        vfs.xAccess = GuardedAccess;
        vfs.xFullPathname = GuardedFullPathname;
        vfs.xDlOpen = GuardedDlOpen;
        vfs.xDlError = GuardedDlError;
        vfs.xDlSym = GuardedDlSym;
        vfs.xDlClose = GuardedDlClose;
        vfs.xRandomness = GuardedRandomness;
        vfs.xSleep = GuardedSleep;
        vfs.xCurrentTime = GuardedCurrentTime;
        vfs.xGetLastError = GuardedGetLastError;
        vfs.xCurrentTimeInt64 = GuardedCurrentTimeInt64;
        registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    });
    return registered;
}

// ---------------------------------------------------------------------------------------------------

QByteArray FileUri(const QString& path, const QByteArray& query) {
    return QUrl::fromLocalFile(path).toEncoded() + '?' + query;
}

// A database file and the files of its journal, as a reader finds them.
struct Layout {
    bool walHeader = false; // the header names WAL
    Seen wal;
    Seen shm;
    bool operator==(const Layout&) const = default;
    // SQLite reads the file through a WAL: its header says so, or a -wal with frames is there.
    bool NeedsWal() const { return walHeader || wal.size > 0; }
};

Layout LookAt(const QString& file) {
    Layout layout;
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        unsigned char header[20] = {};
        layout.walHeader = ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header) && header[19] == 2;
        ::close(fd);
    }
    layout.wal = Look((path + "-wal").constData());
    layout.shm = Look((path + "-shm").constData());
    return layout;
}

// Copies what fd reads, from its start, into a new file; false and the message when that fails.
bool CopyInto(int from, const QString& to, QString& error) {
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        error = QStringLiteral("cannot make %1: %2").arg(to, SystemText(errno));
        return false;
    }
    char buffer[1 << 16];
    off_t at = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::pread(from, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = QStringLiteral("cannot read it: %1").arg(SystemText(errno));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                error = QStringLiteral("cannot write %1: %2").arg(to, SystemText(errno));
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
        at += n;
    }
    if (::close(out) != 0 && ok) {
        error = QStringLiteral("cannot write %1: %2").arg(to, SystemText(errno));
        ok = false;
    }
    return ok;
}

} // namespace

// ---------------------------------------------------------------------------------------------------

class PrivateCopy {
public:
    PrivateCopy() = default;
    ~PrivateCopy() {
        if (lockFd_ >= 0)
            ::close(lockFd_);
    }
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    const QString& File() const { return file_; }

    // Copies file and its -wal and checkpoints the copy. Gives null and the message when it cannot;
    // changed when the files were not as expected (a -shm came: a writer), worth another look.
    static std::shared_ptr<PrivateCopy> Make(const QString& file, QString& error, bool& changed) {
        auto copy = std::make_shared<PrivateCopy>();
        const QByteArray path = QFile::encodeName(file);
        const QByteArray walPath = path + "-wal";
        const QByteArray shmPath = path + "-shm";
        if (!copy->dir_.isValid()) {
            error = QStringLiteral("cannot make a temporary directory to read its journal in: %1")
                        .arg(copy->dir_.errorString());
            return nullptr;
        }
        copy->lockFd_ = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (copy->lockFd_ < 0) {
            error = SystemText(errno);
            return nullptr;
        }
        if (const int e = LockShared(copy->lockFd_, GuardLockWaitMs)) {
            error = e == EAGAIN || e == EACCES ? Utf8(sqlite3_errstr(SQLITE_BUSY)) : SystemText(e);
            return nullptr;
        }
        const Seen wal = Look(walPath.constData());
        if (Look(shmPath.constData()).exists || !wal.exists || wal.size <= 0) {
            changed = true;
            return nullptr;
        }
        copy->file_ = copy->dir_.filePath(QStringLiteral("copy.db"));
        const int walFd = ::open(walPath.constData(), O_RDONLY | O_CLOEXEC);
        if (walFd < 0) {
            error = QStringLiteral("cannot read its journal %1: %2").arg(QFile::decodeName(walPath), SystemText(errno));
            return nullptr;
        }
        const bool copied =
            CopyInto(copy->lockFd_, copy->file_, error) && CopyInto(walFd, copy->file_ + QStringLiteral("-wal"), error);
        ::close(walFd);
        if (!copied)
            return nullptr;
        // Nobody wrote meanwhile: a writer would have made the -shm first, and could not remove it.
        if (Look(shmPath.constData()).exists || !(Look(walPath.constData()) == wal)) {
            changed = true;
            return nullptr;
        }
        sqlite3* db = OpenAndProbe(copy->file_.toUtf8(), SQLITE_OPEN_READWRITE, error, 0, "PRAGMA journal_mode=DELETE");
        if (!db)
            return nullptr;
        sqlite3_close(db);
        return copy;
    }

private:
    QTemporaryDir dir_;
    QString file_;
    int lockFd_ = -1;
};

QString NotWritable::Text() const {
    return QStringLiteral("%1 cannot be written (%2)").arg(what, why);
}

NotWritable WhyNotWritable(const QString& file) {
    const auto refused = [](const QString& path, int mode) {
        return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0 ? 0 : errno;
    };
    if (const int e = refused(file, W_OK))
        return {file, SystemText(e)};
    const QString directory = QFileInfo(file).absolutePath();
    if (const int e = refused(directory, W_OK | X_OK))
        return {directory, SystemText(e)};
    return {};
}

ReadingOpen OpenForReading(const QString& file, QString& error, int busyTimeoutMs, const char* probe) {
    ReadingOpen open;
    Layout before = LookAt(file);
    // A writer may come or go between a look and an open: then the files are looked at again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!before.NeedsWal() || (before.wal.exists && before.shm.exists)) {
            open.name = FileUri(file, "mode=ro");
            open.flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
            open.db = OpenAndProbe(open.name, open.flags, error, busyTimeoutMs, probe);
            return open;
        }
        if (!RegisterGuardedVfs()) {
            error = QStringLiteral("SQLite has no unix VFS here to read the file through");
            return open;
        }
        open.copy.reset();
        QByteArray query = QByteArray("mode=ro&vfs=") + GuardedVfsName;
        QString reading = file;
        if (before.wal.size > 0) {
            bool changed = false;
            open.copy = PrivateCopy::Make(file, error, changed);
            if (!open.copy) {
                if (changed) {
                    before = LookAt(file);
                    continue;
                }
                error = QStringLiteral("cannot read the journal %1-wal: %2").arg(file, error);
                return open;
            }
            reading = open.copy->File();
            query += "&watch=" + QUrl::toPercentEncoding(file);
        }
        open.name = FileUri(reading, query);
        open.flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        open.db = OpenAndProbe(open.name, open.flags, error, busyTimeoutMs, probe);
        if (open.db)
            return open;
        const Layout now = LookAt(file);
        if (now == before)
            return open;
        before = now;
    }
    open.copy.reset();
    error = QStringLiteral("its journal files kept changing while it was opened: %1").arg(error);
    return open;
}

QString ErrorText(sqlite3* db) {
    const QString message = Utf8(sqlite3_errmsg(db));
    sqlite3_file* f = nullptr;
    if (db && sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) == SQLITE_OK && f &&
        f->pMethods == &GuardedMethods && Guarded(f)->fired)
        return QStringLiteral("another program began writing to %1 after it was opened here for reading only; "
                              "open it again to read what it holds now")
            .arg(QFile::decodeName(Guarded(f)->watched));
    return message;
}

ReadingOpen OpenCatalogueFile(const QString& file, bool write, bool notWritable, QString& error, int busyTimeoutMs) {
    const char* probe = "SELECT count(*) FROM sqlite_master";
    if (notWritable)
        return OpenForReading(file, error, busyTimeoutMs, probe);
    const char* setup =
        write ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; SELECT count(*) FROM sqlite_master" : probe;
    ReadingOpen opened;
    opened.db =
        OpenAndProbe(file.toUtf8(), write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, error, busyTimeoutMs, setup);
    return opened;
}

} // namespace dbengine
