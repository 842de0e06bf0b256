#pragma once
// What every subcommand of coffervale-cli shares: exit codes, the two kinds of failure, messages on
// stderr, the command line of a subcommand (with --help and --catalogue) and finding the catalogue.

#include "catalogue/ItemsNamed.h"
#include "platform/SysUtils.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <vector>

namespace cli {

enum ExitCode {
    ExitOk = 0,     // done, nothing to report
    ExitFound = 1,  // done, with something to report: archives missing (check), entries not added (import)
    ExitUsage = 2,  // wrong usage; nothing was done
    ExitFailed = 3, // the catalogue could not be used, or writing failed
};

// Wrong usage: unknown options, bad values, a topic or category that is not there. Exit status 2.
class UsageError : public Exception {
public:
    using Exception::Exception;
};

// The work could not be done: no catalogue, a catalogue that stayed locked, a failed write. Exit status 3.
class Failure : public Exception {
public:
    using Exception::Exception;
};

inline constexpr const char* ProgramName = "coffervale-cli";

// "coffervale-cli: text" on stderr.
void Warn(const QString& text);
// The text of errno.
QString SystemError();
// Writes bytes to standard output and flushes it; false when that failed (errno tells why).
bool WriteStdout(const QByteArray& bytes);

// The command line of one subcommand: --help and --catalogue DIR, plus the subcommand's own options.
class CommandLine {
public:
    // usage: the part after "coffervale-cli COMMAND", like "[options] PATH...".
    CommandLine(const char* command, const QString& usage, const QString& description);

    QCommandLineParser& Parser() { return parser_; }
    // Parses args (the subcommand's own, without the program and command names). Returns false when
    // --help was given: the help has been printed. Throws UsageError on unknown options or missing values.
    bool Parse(const QStringList& args);
    // The --catalogue value, or empty when none was given.
    QString CatalogueOption() const;
    // The value of an option that must be one of the choices (fallback when it is not given).
    QString Choice(const QString& option, const QStringList& choices, const QString& fallback) const;
    // Throws UsageError when arguments other than options were given.
    void RefuseArguments() const;

private:
    QString command_;
    QString usage_;
    QString description_;
    QCommandLineParser parser_;
};

// The catalogue file as the windows find it: the database directory "c:\download" (HOME's download/),
// or DIR when --catalogue DIR is given, then the database file in it, each found with the case-insensitive
// lookup the program uses for every path. Nothing is created. Throws Failure when either is missing.
QString LocateCatalogue(const QString& directoryOption);

// The items (topics, categories) named name: those whose name is exactly that, or when there is none,
// those whose name is that ignoring case.
using catalogue::ItemsNamed;

// The word of words that given is most likely a slip for (a letter or two off, or the beginning of only
// that word), or empty when none is near enough.
QString NearestWord(const QString& given, const QStringList& words);

// A name given on the command line for a topic or category: not empty, at most 255 characters.
QString NameOption(const QCommandLineParser& parser, const QString& option);

// Subcommands. Each takes its own arguments and gives the exit status; failures are thrown.
int RunImport(const QStringList& args);
int RunCheck(const QStringList& args);
int RunExport(const QStringList& args);
int RunSearch(const QStringList& args);
int RunStats(const QStringList& args);
int RunContents(const QStringList& args);
int RunIndex(const QStringList& args);

} // namespace cli
