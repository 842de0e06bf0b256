// Coffervale: start-up. Sets the application's title, offers to create an empty catalogue when there
// is none, creates the main window and runs the message loop until the main window has closed.
#include "shell/Main.h"

#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/Glyphs.h"
#include "platform/SysUtils.h"
#include "shell/StartUp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setWindowIcon(ApplicationIcon());
    InitLocaleFormats();
    TApplication app;
    app.SetTitle(QStringLiteral("Coffervale"));
    app.Dispatch(OfferToCreateCatalogue);
    TMainForm* mainForm = nullptr;
    app.Dispatch([&] { mainForm = CreateForm<TMainForm>(); });
    if (!mainForm)
        return 1;
    app.SetMainForm(mainForm);
    return app.Run();
}
