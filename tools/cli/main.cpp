// coffervale-cli: the command-line companion of Coffervale, on the same catalogue. It adds the files of
// whole folders, checks the catalogue against the disk, exports it, searches it, counts what it holds,
// lists what the archives hold and keeps the substring index that makes searches fast.
#include "Cli.h"
#include "platform/SysUtils.h"

#include <QStringList>
#include <clocale>
#include <cstdio>
#include <exception>

namespace {

struct Command {
    const char* name;
    const char* summary;
    int (*run)(const QStringList& args);
};

const Command Commands[] = {
    {"import", "add the files of folders to a category", cli::RunImport},
    {"check", "list the archives whose file is gone", cli::RunCheck},
    {"export", "write every archive as CSV or JSON lines", cli::RunExport},
    {"search", "search the archives as the Search window does", cli::RunSearch},
    {"stats", "count topics, categories, archives and their size", cli::RunStats},
    {"contents", "list what the archives hold (or one archive's entries)", cli::RunContents},
    {"index", "build, drop or check the substring index that makes searches fast", cli::RunIndex},
};

const char* const Usage = "usage: coffervale-cli COMMAND [options] [arguments]\n"
                          "       coffervale-cli COMMAND --help\n";

void PrintHelp() {
    std::printf("%s\n", Usage);
    std::printf("Works on the Coffervale catalogue the windows use (~/download/coffervale.db), or on the one in\n"
                "the directory that --catalogue DIR names, while the windows may be open on it.\n\nCommands:\n");
    for (const Command& c : Commands)
        std::printf("  %-8s %s\n", c.name, c.summary);
    std::printf("\nExit status: 0 done, 1 done with something to report (missing files, entries not added),\n"
                "2 wrong usage, 3 the catalogue could not be used or written.\n");
}

int UsageError(const QString& problem, const char* command) {
    cli::Warn(problem);
    if (command)
        std::fprintf(stderr, "see: coffervale-cli %s --help\n", command);
    else
        std::fprintf(stderr, "%s", Usage);
    return cli::ExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    // No application object: the companion runs no event loop, and making one (its event dispatcher, its
    // logging rules) would take about as long as the sqlite3 shell takes to run a query. The locale comes
    // from the environment and the arguments are taken as Qt takes them.
    std::setlocale(LC_ALL, "");
    InitTimeZone();
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() < 2)
        return UsageError(QStringLiteral("give a command: import, check, export, search, stats, contents or index"),
                          nullptr);
    const QString name = args.at(1);
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
        PrintHelp();
        return cli::ExitOk;
    }
    for (const Command& c : Commands) {
        if (name != QLatin1String(c.name))
            continue;
        try {
            return c.run(args.mid(2));
        } catch (const cli::UsageError& e) {
            return UsageError(e.Message(), c.name);
        } catch (const Exception& e) {
            cli::Warn(e.Message());
            return cli::ExitFailed;
        } catch (const std::exception& e) {
            cli::Warn(QString::fromLocal8Bit(e.what()));
            return cli::ExitFailed;
        }
    }
    QStringList names;
    for (const Command& c : Commands)
        names << QString::fromLatin1(c.name);
    QString problem = QStringLiteral("unknown command '%1'").arg(name);
    if (const QString nearest = cli::NearestWord(name, names); !nearest.isEmpty())
        problem += QStringLiteral(" (did you mean %1?)").arg(nearest);
    return UsageError(problem, nullptr);
}
