// coffervale-cli export: every archive with its topic and category, as CSV or JSON lines.
#include "catalogue/Export.h"

#include "CatalogueSql.h"
#include "Cli.h"
#include "Output.h"
#include "Progress.h"

#include <memory>

namespace cli {

namespace {

const char* const Description =
    "Writes every archive of the catalogue with the names of its topic and category: File ID, Topic Name,\n"
    "Catagory Name, Archive Storage, Archive Name, Size (bytes), Date (YYYY-MM-DD), Importance and\n"
    "Description, in File ID order. An archive whose category (or whose category's topic) is not in the\n"
    "catalogue is written too, with those names empty.\n"
    "\n"
    "Formats: csv (RFC 4180: a header row, values in double quotes where they hold a comma, a quote or a\n"
    "line break, quotes doubled, UTF-8, lines ended by CRLF) or json (one object per line, the field names\n"
    "as keys, no value as null). The rows are written as they are read, so memory does not grow with the\n"
    "catalogue. --output never writes over a file that exists, and the file gets its name only when it is\n"
    "complete. The catalogue is only read.\n"
    "\n"
    "Exit status: 0 written, 2 wrong usage, 3 the catalogue could not be used or the output not written.";

} // namespace

// Checks the options before opening the catalogue, and opens the catalogue before making the
// output, so a usage error or a catalogue that cannot be opened ends the run before any output
// stream exists.
int RunExport(const QStringList& args) {
    CommandLine line("export", QStringLiteral("[options]"), QString::fromLatin1(Description));
    QCommandLineParser& p = line.Parser();
    p.addOption({QStringLiteral("format"), QStringLiteral("csv or json (csv)."), QStringLiteral("FORMAT")});
    p.addOption({QStringLiteral("output"), QStringLiteral("Write to this new file instead of standard output."),
                 QStringLiteral("FILE")});
    if (!line.Parse(args))
        return ExitOk;
    line.RefuseArguments();
    const Format format = ParseFormat(line.Choice(QStringLiteral("format"), {"csv", "json"}, QStringLiteral("csv")));
    const bool toFile = p.isSet(QStringLiteral("output"));
    // `--output=` counts as set although its value is empty, so the value has to be tested as well
    // as the option.
    if (toFile && p.value(QStringLiteral("output")).isEmpty())
        throw UsageError(QStringLiteral("--output needs a file name"));

    CatalogueDb db(LocateCatalogue(line.CatalogueOption()), CatalogueDb::ReadOnly);
    std::unique_ptr<OutputStream> out =
        toFile ? std::make_unique<OutputStream>(p.value(QStringLiteral("output"))) : std::make_unique<OutputStream>();
    RowWriter rows(*out, format, catalogue::ExportColumns);
    // Comes before the query, so a CSV export of an empty catalogue still has its column names.
    rows.Header();
    Progress progress("archives");
    try {
        // Each row goes from the statement straight to the writer and is not kept. The second
        // callback gets a running count, which drives the progress line.
        catalogue::ExportArchives(
            db.Handle(), [&rows](sqlite3_stmt* row) { rows.Row(row); },
            [&progress](std::int64_t written, const QByteArray&) { progress.Update(written); });
    } catch (const catalogue::SqlError& e) {
        // Only SQL errors are reworded here; a failure to write the output passes through as it
        // is. Either way Finish is not reached, so an incomplete --output file does not get its
        // name.
        throw db.FailureOf(e, QStringLiteral("Cannot use %1").arg(db.File()));
    }
    progress.Clear();
    // Completes the output, so it must follow the last row.
    out->Finish();
    WarnRepaired(rows);
    return ExitOk;
}

} // namespace cli
