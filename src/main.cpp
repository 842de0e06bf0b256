// Coffervale: start-up.
#include "platform/Application.h"
#include "platform/SysUtils.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    InitLocaleFormats();
    TApplication app;
    app.SetTitle(QStringLiteral("Coffervale"));
    std::fprintf(stderr, "Coffervale: the main window is not built yet.\n");
    return 0;
}
