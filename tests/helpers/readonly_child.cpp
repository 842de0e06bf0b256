// readonly_child ROOT MODE: runs as the user "nobody" when started as root (so that file permissions
// count), with drive c: at ROOT, and tries the catalogue the way the program does:
//   browse  reads TOPIC and FILE ("topics N", "archives N first NAME"), then tries each kind of write
//           (Edit and Post, Append and Post, Delete), each as a command of its own ("after edit", ...);
//   purge   the main window's Purge All > Level 1;
//   gathered FILE through a table object that gathers its changes: each record edited, set to level 1
//           and posted in turn ("posted N", or "refused N at Edit|Post: message" and the record left
//           as it is), then the table closed ("closed", or "close failed: message");
//   search  the Search window's query for every archive ("found N first NAME", "end of result");
//   indexed the Search window's query for the names holding "zip": whether it reads the substring index
//           ("index yes" or "index no"), then the names in the order of the rows ("names A,B,...");
//   reread  reads FILE ("archives N first NAME"), says "ready" and waits for a line on stdin (a writer
//           of the test's own comes meanwhile), reads FILE again ("again N first NAME"), then closes it,
//           opens it anew and reads it ("reopened N first NAME").
// Every dialog is printed (PrintingServices.h); errors come from the default error handler.
#include "PrintingServices.h"
#include "platform/Application.h"
#include "shell/Main.h"
#include "store/Catalogue.h"
#include "store/DB.h"
#include "store/SearchQuery.h"

#include <QApplication>
#include <cstdio>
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

void Browse() {
    TTable topics, file;
    for (TTable* t : {&topics, &file})
        t->SetDatabaseName(QString::fromLatin1(CatalogueDatabaseName));
    topics.SetTableName(QStringLiteral("TOPIC"));
    file.SetTableName(QStringLiteral("FILE.DB"));
    Application->Dispatch([&] {
        topics.Open();
        file.Open();
        Say(QStringLiteral("topics %1").arg(topics.RecordCount()));
        Say(QStringLiteral("archives %1 first %2")
                .arg(file.RecordCount())
                .arg(file.FieldByName(QStringLiteral("Archive Name")).AsString()));
    });
    Application->Dispatch([&] {
        file.Edit();
        file.FieldByName(QStringLiteral("Importance")).SetAsString(QStringLiteral("1"));
        file.Post();
        Say(QStringLiteral("posted"));
    });
    Say(QStringLiteral("after edit"));
    Application->Dispatch([&] {
        file.Append();
        file.FieldByName(QStringLiteral("Archive Name")).SetAsString(QStringLiteral("new.zip"));
        file.Post();
        Say(QStringLiteral("appended"));
    });
    Say(QStringLiteral("after append"));
    Application->Dispatch([&] {
        file.Delete();
        Say(QStringLiteral("deleted"));
    });
    Say(QStringLiteral("after delete"));
    Application->Dispatch([&] {
        file.Close();
        topics.Close();
    });
}

void Purge() {
    TMainForm* form = nullptr;
    Application->Dispatch([&] { form = CreateForm<TMainForm>(); });
    if (!form)
        return;
    Application->Dispatch([&] { form->UpdateImportance(QStringLiteral("purge"), 1); });
    Say(QStringLiteral("after purge"));
    delete form;
}

void Gathered() {
    TTable file;
    file.SetDatabaseName(QString::fromLatin1(CatalogueDatabaseName));
    file.SetTableName(QStringLiteral("FILE.DB"));
    file.SetChangesGathered(true);
    Application->Dispatch([&] {
        file.Open();
        int n = 0;
        for (file.First(); !file.Eof(); file.Next()) {
            ++n;
            const char* step = "Edit";
            try {
                file.Edit();
                file.FieldByName(QStringLiteral("Importance")).SetAsString(QStringLiteral("1"));
                step = "Post";
                file.Post();
                Say(QStringLiteral("posted %1").arg(n));
            } catch (const EDatabaseError& e) {
                Say(QStringLiteral("refused %1 at %2: %3").arg(n).arg(QLatin1String(step), e.Message()));
                file.Cancel();
            }
        }
        try {
            file.Close();
            Say(QStringLiteral("closed"));
        } catch (const EDatabaseError& e) {
            Say(QStringLiteral("close failed: ") + e.Message());
        }
    });
}

void Search() {
    TQuery query;
    query.SetDatabaseName(CatalogueDatabase());
    Application->Dispatch([&] {
        SetSearch(query, 0, QString());
        query.Open();
        Say(QStringLiteral("found %1 first %2")
                .arg(query.RecordCount())
                .arg(query.FieldByName(QStringLiteral("Archive Name")).AsString()));
        int rows = 0;
        for (; !query.Eof(); query.Next())
            ++rows;
        Say(QStringLiteral("end of result after %1").arg(rows));
        query.Close();
    });
}

void Indexed() {
    TQuery query;
    query.SetDatabaseName(CatalogueDatabase());
    Application->Dispatch([&] {
        SetSearch(query, 0, QStringLiteral("zip"));
        Say(query.SQL().Text().contains(QStringLiteral("match :sindex")) ? QStringLiteral("index yes")
                                                                         : QStringLiteral("index no"));
        query.Open();
        QStringList names;
        for (; !query.Eof(); query.Next())
            names << query.FieldByName(QStringLiteral("Archive Name")).AsString();
        Say(QStringLiteral("names ") + names.join(QLatin1Char(',')));
        query.Close();
    });
}

QString FirstOf(TTable& file) {
    return QStringLiteral("%1 first %2")
        .arg(file.RecordCount())
        .arg(file.FieldByName(QStringLiteral("Archive Name")).AsString());
}

void Reread() {
    TTable file;
    file.SetDatabaseName(QString::fromLatin1(CatalogueDatabaseName));
    file.SetTableName(QStringLiteral("FILE"));
    Application->Dispatch([&] {
        file.Open();
        Say(QStringLiteral("archives ") + FirstOf(file));
    });
    Say(QStringLiteral("ready"));
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return;
    Application->Dispatch([&] {
        file.Refresh();
        Say(QStringLiteral("again ") + FirstOf(file));
    });
    Application->Dispatch([&] { file.Close(); });
    Application->Dispatch([&] {
        file.Open();
        Say(QStringLiteral("reopened ") + FirstOf(file));
    });
    Application->Dispatch([&] { file.Close(); });
}

} // namespace

int main(int argc, char** argv) {
    if (!DropToNobody()) {
        std::fprintf(stderr, "readonly_child: cannot run as nobody\n");
        return 3;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    TApplication app;
    SetServices(std::make_unique<TPrintingServices>());
    const QStringList args = qt.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: readonly_child ROOT browse|purge|gathered|search|indexed|reread\n");
        return 2;
    }
    SetDriveRoot(args[1]);
    if (args[2] == QLatin1String("browse"))
        Browse();
    else if (args[2] == QLatin1String("purge"))
        Purge();
    else if (args[2] == QLatin1String("gathered"))
        Gathered();
    else if (args[2] == QLatin1String("search"))
        Search();
    else if (args[2] == QLatin1String("indexed"))
        Indexed();
    else if (args[2] == QLatin1String("reread"))
        Reread();
    else
        return 2;
    Say(QStringLiteral("end"));
    return 0;
}
