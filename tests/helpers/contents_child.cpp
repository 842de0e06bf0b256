// contents_child ROOT FILE-ID: runs as the user "nobody" when started as root (so that file permissions
// count), with drive c: at ROOT, opens the Archive Contents window on the archive and prints what it
// shows ("entries N", "outcome TEXT"), then presses List Now ("after list now") and prints what it shows
// again. Every dialog is printed (PrintingServices.h).
#include "PrintingServices.h"
#include "archives/Contents.h"
#include "platform/Application.h"
#include "store/Catalogue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <grp.h>
#include <unistd.h>

namespace {

bool DropToNobody() {
    if (geteuid() != 0)
        return true;
    const gid_t nogroup = 65534;
    const uid_t nobody = 65534;
    return setgroups(0, nullptr) == 0 && setgid(nogroup) == 0 && setuid(nobody) == 0 && geteuid() == nobody;
}

void SayShown(TContentsForm* form) {
    Say(QStringLiteral("entries %1").arg(form->EntryQuery->Active() ? form->EntryQuery->RecordCount() : -1));
    Say(QStringLiteral("outcome %1").arg(form->OutcomeText->Caption()));
}

} // namespace

int main(int argc, char** argv) {
    if (!DropToNobody()) {
        std::fprintf(stderr, "contents_child: cannot run as nobody\n");
        return 3;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    TApplication app;
    SetServices(std::make_unique<TPrintingServices>());
    const QStringList args = qt.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: contents_child ROOT FILE-ID\n");
        return 2;
    }
    SetDriveRoot(args[1]);
    TContentsForm* form = nullptr;
    Application->Dispatch([&] {
        form = CreateForm<TContentsForm>(args[2].toLongLong());
        form->Show();
    });
    if (!form)
        return 1;
    SayShown(form);
    form->ListNowBtn->Click();
    QElapsedTimer waited;
    waited.start();
    while (form->Busy() && waited.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Say(QStringLiteral("after list now"));
    SayShown(form);
    Application->Dispatch([&] { form->Close(); });
    QApplication::processEvents();
    Say(QStringLiteral("end"));
    return 0;
}
