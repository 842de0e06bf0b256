// importance_child ROOT PAUSE_MS DIE_COMMAND DIE_WRITE COMMAND...: the main window's importance tools,
// run for real on the catalogue whose drive c: is ROOT, one command after another with PAUSE_MS of idle
// message loop after each (and after the last, until killed). A COMMAND is "purge:N", "shiftup" or
// "shiftdown"; every confirmation is answered Yes. With DIE_COMMAND 0 or more the process kills itself
// (SIGKILL) in the middle of that command's commit, just before the DIE_WRITE-th write SQLite makes to
// the WAL journal while committing it (a file layer of its own between SQLite and the disk counts them).
// Prints, each line flushed at once, so that a test can kill it at a chosen moment and know what it had
// reached:
//   ready          the main window is made
//   start I        command I (from 0) begins
//   commit I       SQLite begins to commit command I's transaction (its commit hook)
//   committed I    the transaction is in the WAL journal (its WAL hook), then it may checkpoint
//   journal writes N  the writes made to the WAL journal since the commit began
//   dialog ...     every dialog (the count: "dialog information N archives updated")
//   done I         command I has returned
#include "PrintingServices.h"
#include "platform/Application.h"
#include "shell/Main.h"
#include "store/Catalogue.h"
#include "store/Connection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <csignal>
#include <sqlite3.h>

namespace {

int current = -1;
int dieCommand = -1;
int dieWrite = 0;
bool committingToDie = false; // the command that is to die is committing
int walWrites = 0;

int OnCommit(void*) {
    Say(QStringLiteral("commit %1").arg(current));
    committingToDie = current == dieCommand;
    walWrites = 0;
    return 0;
}

// The file layer: the system's own, with every write to a WAL journal counted while the command that is
// to die commits.
sqlite3_vfs* systemVfs = nullptr;
sqlite3_vfs dyingVfs;
sqlite3_io_methods dyingMethods;

struct DyingFile {
    sqlite3_file base;
    sqlite3_file* real; // the system's file, right after this one in the same allocation
    bool wal;
};

sqlite3_file* Real(sqlite3_file* f) {
    return reinterpret_cast<DyingFile*>(f)->real;
}
int Close(sqlite3_file* f) {
    return Real(f)->pMethods->xClose(Real(f));
}
int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    return Real(f)->pMethods->xRead(Real(f), b, n, o);
}
int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    if (reinterpret_cast<DyingFile*>(f)->wal && ++walWrites == dieWrite && committingToDie)
        std::raise(SIGKILL);
    return Real(f)->pMethods->xWrite(Real(f), b, n, o);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int l) {
    return Real(f)->pMethods->xLock(Real(f), l);
}
int Unlock(sqlite3_file* f, int l) {
    return Real(f)->pMethods->xUnlock(Real(f), l);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
    return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, p);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
    Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
    return Real(f)->pMethods->xFetch(Real(f), o, n, p);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
    return Real(f)->pMethods->xUnfetch(Real(f), o, p);
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<DyingFile*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->wal = (flags & SQLITE_OPEN_WAL) != 0;
    const int rc = systemVfs->xOpen(systemVfs, name, file->real, flags, outFlags);
    file->base.pMethods = rc == SQLITE_OK && file->real->pMethods ? &dyingMethods : nullptr;
    return rc;
}

// Makes the dying file layer the default, so that the engine's connection uses it.
void InstallDyingVfs() {
    systemVfs = sqlite3_vfs_find(nullptr);
    dyingVfs = *systemVfs;
    dyingVfs.zName = "dying";
    dyingVfs.szOsFile = int(sizeof(DyingFile)) + systemVfs->szOsFile;
    dyingVfs.xOpen = Open;
    dyingMethods = sqlite3_io_methods{3,
                                      Close,
                                      Read,
                                      Write,
                                      Truncate,
                                      Sync,
                                      FileSize,
                                      Lock,
                                      Unlock,
                                      CheckReservedLock,
                                      FileControl,
                                      SectorSize,
                                      DeviceCharacteristics,
                                      ShmMap,
                                      ShmLock,
                                      ShmBarrier,
                                      ShmUnmap,
                                      Fetch,
                                      Unfetch};
    sqlite3_vfs_register(&dyingVfs, 1);
}

// Also what SQLite's own automatic checkpoint would do, which a WAL hook of one's own replaces.
int OnWal(void*, sqlite3* db, const char* name, int frames) {
    Say(QStringLiteral("committed %1").arg(current));
    Say(QStringLiteral("journal writes %1").arg(walWrites));
    walWrites = 0;
    if (frames >= 1000)
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

void Idle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    TApplication app;
    SetServices(std::make_unique<TPrintingServices>());
    const QStringList args = qt.arguments();
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: importance_child ROOT PAUSE_MS DIE_COMMAND DIE_WRITE COMMAND...\n");
        return 2;
    }
    SetDriveRoot(args[1]);
    const int pause = args[2].toInt();
    dieCommand = args[3].toInt();
    dieWrite = args[4].toInt();
    InstallDyingVfs();
    TMainForm* form = nullptr;
    app.Dispatch([&] { form = CreateForm<TMainForm>(); });
    if (!form)
        return 1;
    // Held for the whole run, so that the hooks stay on the one connection every command uses.
    dbengine::ConnectionRef connection = dbengine::Connection::Acquire(QString::fromLatin1(CatalogueDatabaseName));
    sqlite3_commit_hook(connection->Handle(), OnCommit, nullptr);
    sqlite3_wal_hook(connection->Handle(), OnWal, nullptr);
    Say(QStringLiteral("ready"));
    for (int i = 5; i < args.size(); ++i) {
        current = i - 5;
        const QString mode = args[i].section(QLatin1Char(':'), 0, 0);
        const int level = args[i].section(QLatin1Char(':'), 1, 1).toInt();
        Say(QStringLiteral("start %1").arg(current));
        app.Dispatch([&] { form->UpdateImportance(mode, level); });
        Say(QStringLiteral("done %1").arg(current));
        Idle(pause);
    }
    for (;;)
        Idle(1000);
}
