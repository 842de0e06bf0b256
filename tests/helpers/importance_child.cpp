// importance_child ROOT PAUSE_MS COMMAND...: the main window's importance tools, run for real on the
// catalogue whose drive c: is ROOT, one command after another with PAUSE_MS of idle message loop after
// each (and after the last, until killed). A COMMAND is "purge:N", "shiftup" or "shiftdown"; every
// confirmation is answered Yes. Prints, each line flushed at once, so that a test can kill it at a
// chosen moment and know what it had reached:
//   ready          the main window is made
//   start I        command I (from 0) begins
//   commit I       SQLite begins to commit command I's transaction (its commit hook)
//   committed I    the transaction is in the WAL journal (its WAL hook), then it may checkpoint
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
#include <sqlite3.h>

namespace {

int current = -1;

int OnCommit(void*) {
    Say(QStringLiteral("commit %1").arg(current));
    return 0;
}

// Also what SQLite's own automatic checkpoint would do, which a WAL hook of one's own replaces.
int OnWal(void*, sqlite3* db, const char* name, int frames) {
    Say(QStringLiteral("committed %1").arg(current));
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
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: importance_child ROOT PAUSE_MS COMMAND...\n");
        return 2;
    }
    SetDriveRoot(args[1]);
    const int pause = args[2].toInt();
    TMainForm* form = nullptr;
    app.Dispatch([&] { form = CreateForm<TMainForm>(); });
    if (!form)
        return 1;
    // Held for the whole run, so that the hooks stay on the one connection every command uses.
    dbengine::ConnectionRef connection = dbengine::Connection::Acquire(QString::fromLatin1(CatalogueDatabaseName));
    sqlite3_commit_hook(connection->Handle(), OnCommit, nullptr);
    sqlite3_wal_hook(connection->Handle(), OnWal, nullptr);
    Say(QStringLiteral("ready"));
    for (int i = 3; i < args.size(); ++i) {
        current = i - 3;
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
