// entry_open_child CATALOGUE-FILE ENTRY-ID: writes the entry into the private folder as a double click
// in the Archive Contents window does, prints "written PATH" and "exists 1", and ends the program the
// ordinary way, after which the private folder is gone.
#include "catalogue/EntryOpen.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: entry_open_child CATALOGUE-FILE ENTRY-ID\n");
        return 2;
    }
    try {
        const contents::ContentsDb db(args[1], contents::ContentsDb::ReadOnly);
        const QString written = contents::ExtractForOpening(db, args[2].toLongLong());
        std::printf("written %s\nexists %d\n", qUtf8Printable(written), QFileInfo::exists(written) ? 1 : 0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "entry_open_child: %s\n", e.what());
        return 1;
    }
    return 0;
}
