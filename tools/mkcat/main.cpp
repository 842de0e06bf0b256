// coffervale-mkcat: creates the catalogue (the database file, its three tables, the contents tables and
// the substring index), optionally with a small sample, and tells whether one exists. It never touches a
// catalogue that exists.
#include "SampleCatalogue.h"
#include "catalogue/ContentsJob.h"
#include "platform/SysUtils.h"
#include "store/Catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <atomic>
#include <cstdio>
#include <optional>

namespace {

// ExitFailed is also the plain answer of --exists when there is no catalogue, not only the sign of
// an error.
enum ExitCode { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

const char* const Usage = "usage: coffervale-mkcat [--sample] [DIRECTORY]\n"
                          "       coffervale-mkcat --exists [DIRECTORY]\n"
                          "       coffervale-mkcat --help\n";

void PrintHelp(const QString& defaultDirectory) {
    std::printf("%s", Usage);
    std::printf("\n"
                "Creates a Coffervale catalogue: the directory DIRECTORY (with its parents), the database file\n"
                "%s in it, and the tables TOPIC, CATAGORY and FILE with their keys and indexes, the tables\n"
                "that keep what the archives hold, and the substring index through which searches answer at\n"
                "once (see coffervale-cli index --help).\n"
                "Without DIRECTORY the catalogue is created where Coffervale looks for it (\"%s\",\n"
                "that is %s).\n"
                "\n"
                "A catalogue that exists is never touched: the tool refuses, says so on stderr, changes\n"
                "nothing and exits with 1.\n"
                "\n"
                "Options:\n"
                "  --sample   fill the new catalogue with a small sample: four topics (one without categories),\n"
                "             six categories (two of one topic share a name) and archives at importance levels\n"
                "             1, 2 and 3, whose files are written under DIRECTORY/samples/<category>/ so that\n"
                "             opening an archive works, and what the sample's archives hold listed.\n"
                "  --exists   create nothing; exit with 0 when a catalogue exists at the location, 1 when not.\n"
                "  --help     show this text.\n"
                "\n"
                "Exit status: 0 done, 1 refused or failed, 2 wrong usage.\n",
                CatalogueFileName, CatalogueDatabaseName, qUtf8Printable(defaultDirectory));
}

// Gives back the status, so that main can report a problem and leave in one return statement.
int UsageError(const QString& problem) {
    std::fprintf(stderr, "coffervale-mkcat: %s\n%s", qUtf8Printable(problem), Usage);
    return ExitUsage;
}

} // namespace

// Reads all arguments before it creates anything, and a wrong one ends with status 2. Then, in
// this order, it answers --help, answers --exists, refuses when a catalogue is there, creates the
// new one and fills it when --sample was given.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString defaultDirectory = ResolveDatabaseDirectory(QLatin1String(CatalogueDatabaseName));

    bool sample = false;
    bool exists = false;
    bool help = false;
    bool optionsEnded = false;
    // Empty until a DIRECTORY is seen, which lets a second one be noticed and the default apply
    // only when none was given.
    std::optional<QString> directory;
    for (const QString& arg : app.arguments().mid(1)) {
        // After a double dash each argument is a directory, so one whose name starts with a dash
        // can be given: -- -old creates the catalogue in -old.
        if (!optionsEnded && arg == QLatin1String("--"))
            optionsEnded = true;
        else if (!optionsEnded && arg == QLatin1String("--sample"))
            sample = true;
        else if (!optionsEnded && arg == QLatin1String("--exists"))
            exists = true;
        else if (!optionsEnded && (arg == QLatin1String("--help") || arg == QLatin1String("-h")))
            help = true;
        else if (!optionsEnded && arg.startsWith(QLatin1Char('-')))
            return UsageError(QStringLiteral("unknown option %1").arg(arg));
        else if (directory)
            return UsageError(QStringLiteral("only one DIRECTORY may be given"));
        else if (arg.isEmpty())
            return UsageError(QStringLiteral("DIRECTORY is empty"));
        else
            directory = arg;
    }
    // Answered once the whole line is read, so an unknown option beside --help is still an error,
    // while --help wins over the clash of --exists with --sample.
    if (help) {
        PrintHelp(defaultDirectory);
        return ExitOk;
    }
    if (exists && sample)
        return UsageError(QStringLiteral("--exists creates nothing, so it does not go with --sample"));

    // A relative DIRECTORY counts from the current one and is cleaned: ../cat given in /home/work
    // becomes /home/cat. An empty argument was refused above, as it would have meant the current
    // directory.
    const QString dir = QDir::cleanPath(QDir::current().absoluteFilePath(directory.value_or(defaultDirectory)));
    // Answers by exit status alone and prints nothing, which suits a test in a script.
    if (exists)
        return CatalogueExists(dir) ? ExitOk : ExitFailed;

    // Leaving here gives the refusal its own message, and it keeps a catalogue found at this point
    // away from the removal further down, which is meant for one made by this run.
    if (CatalogueExists(dir)) {
        std::fprintf(stderr, "coffervale-mkcat: a catalogue exists already at %s; it was left unchanged.\n",
                     qUtf8Printable(CatalogueFileIn(dir)));
        return ExitFailed;
    }
    // Stands outside the try because the clean-up after a failed sample needs to know which file
    // was created.
    CreatedDatabase created;
    try {
        created = CreateCatalogue(dir);
    } catch (const Exception& e) {
        std::fprintf(stderr, "coffervale-mkcat: %s\n", e.what());
        return ExitFailed;
    }
    if (sample) {
        try {
            mkcat::WriteSampleCatalogue(dir);
            // What the sample archives hold is listed as coffervale-cli contents lists it.
            contents::ContentsDb db(CatalogueFileIn(dir), contents::ContentsDb::ReadWrite);
            // Nothing sets this flag, so it stays false for as long as the listing runs.
            const std::atomic<bool> never{false};
            contents::RunListing(db, {}, never);
        } catch (const Exception& e) {
            // The catalogue was made by this run: take it away again (while it is still the file this run
            // made) so that a later run can start afresh.
            RemoveCreatedDatabase(created);
            std::fprintf(stderr, "coffervale-mkcat: %s\n", e.what());
            return ExitFailed;
        }
    }
    // Reached only when all the steps asked for have succeeded, so this line goes together with
    // status 0.
    std::printf("Created the catalogue %s%s.\n", qUtf8Printable(CatalogueFileIn(dir)), sample ? " with a sample" : "");
    return ExitOk;
}
