// coffervale-mkcat: creates the catalogue.
#include "platform/SysUtils.h"
#include "store/Catalogue.h"

#include <QCoreApplication>
#include <cstdio>

// Creates the catalogue in the directory the last argument names, or in the default one without
// arguments. An Exception is told on stderr and gives status 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString dir = args.isEmpty() ? ResolveDatabaseDirectory(QLatin1String(CatalogueDatabaseName)) : args.last();
    try {
        CreateCatalogue(dir);
    } catch (const Exception& e) {
        std::fprintf(stderr, "coffervale-mkcat: %s\n", e.what());
        return 1;
    }
    return 0;
}
