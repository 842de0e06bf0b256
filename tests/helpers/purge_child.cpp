// purge_child ROOT LEVEL: the importance purge over every archive of the catalogue whose drive c: is
// ROOT (so "c:\download" is ROOT/download), run the way the main window runs Purge All: one command,
// a table on "FILE.DB" in key order, a hidden bound edit on "Importance", and for each record Edit, set
// the edit's text to the level, Post, Next. Prints "posting N" as it goes (after the first record and
// every 1000th) and "done N" at the end, each line flushed at once, so that a test can kill it part-way.
#include "platform/Application.h"
#include "platform/SysUtils.h"
#include "store/Catalogue.h"
#include "store/DBCtrls.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    TApplication app;
    const QStringList args = qt.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: purge_child ROOT LEVEL\n");
        return 2;
    }
    SetDriveRoot(args[1]);
    const int level = args[2].toInt();

    QWidget form;
    TTable table3;
    TDataSource dataSource3(&table3);
    TDBEdit dbEdit1(&form);
    table3.SetDatabaseName(QString::fromLatin1(CatalogueDatabaseName));
    table3.SetTableName(QStringLiteral("FILE.DB"));
    dbEdit1.SetDataSource(&dataSource3);
    dbEdit1.SetDataField(QStringLiteral("Importance"));
    dbEdit1.SetVisible(false);

    int result = 0;
    Application->Dispatch([&] {
        try {
            table3.Open();
            table3.First();
            int counter = 0;
            while (!table3.Eof()) {
                table3.Edit();
                dbEdit1.SetText(IntToStr(level));
                table3.Post();
                ++counter;
                if (counter == 1 || counter % 1000 == 0) {
                    std::printf("posting %d\n", counter);
                    std::fflush(stdout);
                }
                table3.Next();
            }
            table3.Close();
            std::printf("done %d\n", counter);
            std::fflush(stdout);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "purge_child: %s\n", e.what());
            result = 1;
        }
    });
    return result;
}
