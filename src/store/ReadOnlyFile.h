#pragma once
// Reading a database file this process may not write: a read-only file, a file in a directory it may
// not write, another user's file, a file on a read-only mount. Shared by the engine's connections and
// coffervale-cli; nothing in the file's directory is ever written, made or removed by a reader.
//
// The ordinary way. A file in the rollback journal, and a file in WAL whose -wal and -shm are both there
// (SQLite 3.22 and later read them where they may not be written), are opened read-only as SQLite opens
// them, with its shared locks: a writer in another program is waited for or read as it commits.
//
// A file in WAL without its -wal or its -shm (closed cleanly, or left by a writer that was killed) can
// be read by SQLite only if it makes them. A reader must not: where it may not write the directory it
// cannot, and where it may, the files would be the reader's and as read-only as the database file, and
// the file's owner could not write it any more. Such a file is read through a layer of our own under
// SQLite (the VFS "coffervale-guarded"):
//  - For as long as it reads, the layer holds a shared lock on the file, as every SQLite reader of it
//    holds one. No program can then take the file's exclusive lock: nobody can write the file in the
//    rollback journal or change its journal, and a writer in WAL cannot remove its -wal and -shm when
//    it closes.
//  - A writer in WAL makes its -wal and -shm before it writes anything, the file itself included (its
//    checkpoints). So the layer notes which of the two were missing when it opened the file, and checks
//    at the start of every read transaction, and after every read of the file, that they still are;
//    otherwise it fails the read, and the message says that another program began writing.
//  - SQLite reads the file as one in the rollback journal (the two bytes of the header that name the
//    journal read as those of the rollback journal), which needs no -wal and no -shm, and takes its
//    shared lock, and so the layer's check, at every read transaction.
//  So every read sees the one state the file held when it was opened, or fails; never a torn state, and
//  never an old one taken for the current. A catalogue opened again reads what the writer wrote.
// Where the -wal holds commits but the -shm is missing, the file and its -wal are copied into a private
// temporary directory, under the same lock and the same checks, the copy's -wal is checkpointed into
// it, and the copy is read as above, the checks watching the catalogue's own files.
//
// SQLite's immutable=1 is not used: it holds no lock and never looks at the file again, so a writer that
// came later would go unseen, its commits hidden and its checkpoints read half done.

#include <QByteArray>
#include <QString>
#include <memory>
#include <sqlite3.h>

namespace dbengine {

// What this process may not write of a database file (the file itself, or its directory), and why;
// empty when it may write both.
struct NotWritable {
    QString what;
    QString why; // the system's reason ("Permission denied", "Read-only file system")
    bool IsSet() const { return !what.isEmpty(); }
    // "WHAT cannot be written (WHY)".
    QString Text() const;
};
NotWritable WhyNotWritable(const QString& file);

// A private copy of a database file and its -wal, checkpointed into one file, in a temporary directory
// removed when it goes. It holds the shared lock on the file it copies for as long as it lives.
class PrivateCopy;

// A database file opened for reading, and how to open more connections on it the same way.
struct ReadingOpen {
    sqlite3* db = nullptr;
    QByteArray name; // a URI, for OpenAndProbe with flags
    int flags = 0;
    std::shared_ptr<PrivateCopy> copy; // the copy that is read, if one is; keep it while connections use it
};

// Opens a database file for reading only, as said above, and probes it as OpenAndProbe does (waiting up
// to busyTimeoutMs for a lock, or not at all). Gives a null db and the message when it cannot.
ReadingOpen OpenForReading(const QString& file, QString& error, int busyTimeoutMs = 0,
                           const char* probe = "SELECT count(*) FROM sqlite_master");

// Opens a catalogue file as the catalogue core and the companion open theirs: one this process may not
// write (notWritable; then write must be false) for reading only, as above; any other directly, for reading or for
// writing (then in WAL mode, synchronous=NORMAL). Either is probed, waiting up to busyTimeoutMs for a lock. Gives a
// null db and the message when it cannot.
ReadingOpen OpenCatalogueFile(const QString& file, bool write, bool notWritable, QString& error, int busyTimeoutMs);

// SQLite's message for the last failure on db; on a file read through the layer, once another program
// began writing it, the message that says so.
QString ErrorText(sqlite3* db);

// The longest the layer waits for another program's exclusive lock on the file (a writer's commit in the
// rollback journal, a checkpoint at a writer's close) before it gives up with SQLITE_BUSY.
inline constexpr int GuardLockWaitMs = 5000;

} // namespace dbengine
