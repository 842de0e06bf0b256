// cascade_child ROOT TOPIC [--wait]: deletes topic TOPIC of the catalogue whose drive c: is ROOT (so
// "c:\download" is ROOT/download) through the real Delete Topic window, as a user does: the window opens
// in an MDI frame, the topic is selected, "D&elete" is pressed and both questions are answered Yes. It
// prints "category ID" as Table2BeforeDelete starts on each category and "done" when the command has
// returned, each line flushed at once, so that a test can kill it part-way. With --wait it then waits
// to be killed. Any other dialog (an error) is printed to stderr and makes the exit status 1.
#include "PrintingServices.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/Services.h"
#include "setup/Dtopic.h"
#include "store/Catalogue.h"
#include "support/Frame.h"

#include <QApplication>
#include <QThread>
#include <cstdio>

namespace {

class YesServices : public TServices {
public:
    int failures = 0;
    int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons) override {
        if (type == mtConfirmation && buttons == mbYesNo)
            return mrYes;
        std::fprintf(stderr, "cascade_child: %s\n", qUtf8Printable(message));
        ++failures;
        return mrCancel;
    }
    QString OpenFile(const TOpenFileRequest&) override { return {}; }
    QString SaveFile(const TSaveFileRequest&) override { return {}; }
    QString SelectDirectory(const TSelectDirRequest&) override { return {}; }
    void ShellOpen(const QString&, TShellOpenDone) override {}
    QDateTime Now() override { return QDateTime::currentDateTime(); }
    void ShowAbout(const TAboutInfo&) override {}
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    TApplication app;
    const QStringList args = qt.arguments();
    if (args.size() < 3 || args.size() > 4 || (args.size() == 4 && args[3] != QLatin1String("--wait"))) {
        std::fprintf(stderr, "usage: cascade_child ROOT TOPIC [--wait]\n");
        return 2;
    }
    SetDriveRoot(args[1]);
    const qint64 topic = args[2].toLongLong();
    auto owned = std::make_unique<YesServices>();
    YesServices* services = owned.get();
    SetServices(std::move(owned));

    const std::unique_ptr<TForm> frame = testsupport::MakeMdiFrame();

    TDeleteTopic* window = nullptr;
    app.Dispatch([&] { window = CreateForm<TDeleteTopic>(); });
    if (!window)
        return 1;
    // The user picks the topic in the list; the window's own handlers do the rest.
    if (!window->Table1->FindKey(topic)) {
        std::fprintf(stderr, "cascade_child: no topic %lld\n", static_cast<long long>(topic));
        return 1;
    }
    const auto handler = window->Table2->BeforeDelete;
    window->Table2->BeforeDelete = [&](TDataSet& dataSet) {
        Say(QStringLiteral("category %1").arg(window->Table2->Fields(2).AsString()));
        handler(dataSet);
    };
    window->BitBtn2->Click();
    Say(QStringLiteral("done"));
    if (args.size() == 4)
        for (;;)
            QThread::sleep(1);
    return services->failures ? 1 : 0;
}
