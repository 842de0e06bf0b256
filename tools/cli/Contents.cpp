// coffervale-cli contents: lists what the catalogued archives hold (or, with --show, what one holds).
#include "CatalogueSql.h"
#include "Cli.h"
#include "Listing.h"
#include "Output.h"
#include "Progress.h"
#include "Utf8.h"
#include "catalogue/SqlStatement.h"

#include <atomic>
#include <csignal>
#include <set>

namespace cli {

namespace {

const char* const Description =
    "Reads the headers of every catalogued archive that is not listed yet, or was listed when its file had\n"
    "another size or date (with --again: every one), and keeps what each holds in the catalogue: every\n"
    "entry's path inside the archive, its uncompressed size where the format gives it, its date and\n"
    "whether it is a folder, and the archive's outcome: listed, not an archive, encrypted (headers that\n"
    "cannot be read without the password), damaged (the entries before the damage are kept, with the\n"
    "reader's message) or too large (past 1,000,000 entries or a path of 4,096 bytes: what was read is\n"
    "kept). Nothing is extracted. Formats: zip, 7z, rar, tar (plain, gzip, bzip2, xz, lzip, zstd),\n"
    "iso9660, cab, lha, cpio, ar, and one file in gzip, bzip2 or xz. Each archive's file is found as the\n"
    "Archive View finds it (letters in any case); one that is not there or cannot be read is reported and\n"
    "tried again next time. Archives are written in short transactions beside the open windows, each\n"
    "archive whole or not at all: a run that is stopped (Ctrl+C) or killed keeps what it wrote, and running\n"
    "it again goes on with the rest. A catalogue made before contents were kept gets their tables.\n"
    "\n"
    "--show FILE-ID prints one archive's entries instead (Entry Path, Size, Date, Folder, in the order the\n"
    "archive holds them) as text, csv or json (see search --help); the catalogue is then only read.\n"
    "\n"
    "Exit status: 0 done, 1 done with archives not listed (no file, unreadable, stopped) or, with --show,\n"
    "an archive never listed, 2 wrong usage, 3 the catalogue could not be used or written (what was\n"
    "written before is kept).";

// Row gets its values straight from the statement, so these names must keep the number and order
// of the columns that ArchiveEntriesSql selects.
const char* const EntryColumns[] = {"Entry Path", "Size", "Date", "Folder"};

// Set by the signal handler and handed to RunListing. Nothing in this file sets it back to false,
// so a later listing in the same process would start with the stop already requested.
std::atomic<bool> StopRequested{false};

// A signal can arrive in the middle of any call, so the handler does no more than store a flag;
// printing or touching the database here could break what was interrupted.
extern "C" void RequestStop(int) {
    StopRequested.store(true);
}

// The categories that --topic and --catagory name; unset when neither is given.
std::optional<std::set<std::int64_t>> SelectedCategories(const QCommandLineParser& p, const QString& file) {
    const bool byTopic = p.isSet(QStringLiteral("topic"));
    const bool byCategory = p.isSet(QStringLiteral("catagory"));
    if (!byTopic && !byCategory)
        return std::nullopt;
    // A connection of its own, for reading only. It is closed when this function returns, before
    // RunListingWithProgress opens the file for writing.
    const CatalogueDb db(file, CatalogueDb::ReadOnly);
    std::vector<CatalogueDb::Category> categories = db.Categories();
    if (byTopic) {
        const QString topic = NameOption(p, QStringLiteral("topic"));
        const auto topics = ItemsNamed(db.Topics(), topic);
        if (topics.empty())
            throw UsageError(QStringLiteral("there is no topic \"%1\"").arg(topic));
        std::set<qint64> ids;
        for (const auto& t : topics)
            ids.insert(t.id);
        // hasTopic is tested beside the ID, so a category whose topic row is gone is not taken for
        // one of a named topic.
        std::erase_if(categories, [&](const CatalogueDb::Category& c) { return !c.hasTopic || !ids.count(c.topicId); });
    }
    if (byCategory) {
        const QString category = NameOption(p, QStringLiteral("catagory"));
        // Works on what --topic left, so the name is matched within that topic alone. Several
        // categories may bear it, and the IDs of all of them are returned.
        categories = ItemsNamed(categories, category);
        if (categories.empty())
            throw UsageError(QStringLiteral("there is no category \"%1\"%2")
                                 .arg(category, byTopic ? QStringLiteral(" in that topic") : QString()));
    }
    std::set<std::int64_t> ids;
    for (const auto& c : categories)
        ids.insert(c.id);
    return ids;
}

QString NoContentsYet(const QString& file) {
    return QStringLiteral("the catalogue %1 holds no archive contents yet: list them with coffervale-cli contents")
        .arg(file);
}

// Goes from the archive's record to its listing and then its entries, and each step fails in its
// own way: no such record is wrong usage, a catalogue without contents tables is a Failure, and an
// archive not listed yet is a warning with status 1.
int Show(const CommandLine& line, const QString& idText) {
    bool ok = false;
    const qint64 fileId = idText.toLongLong(&ok);
    // ok is false for text such as "12a" and for numbers beyond 64 bits; zero and negative numbers
    // are refused as well.
    if (!ok || fileId <= 0)
        throw UsageError(QStringLiteral("--show needs a File ID (a whole number), not '%1'").arg(idText));
    const Format format =
        ParseFormat(line.Choice(QStringLiteral("format"), {"text", "csv", "json"}, QStringLiteral("text")));
    const QString file = LocateCatalogue(line.CatalogueOption());
    // This variable does not hide the namespace catalogue used below: before "::" only namespaces
    // and types are looked up.
    const CatalogueDb catalogue(file, CatalogueDb::ReadOnly); // checks the three tables
    // The statements below and their read transaction all use this connection, not the one above,
    // so they see the same state.
    const contents::ContentsDb db(file, contents::ContentsDb::ReadOnly);
    // The archive, its listing and its entries as one state of the catalogue: another program may list
    // the archive again meanwhile.
    const catalogue::ReadTransaction read(db.Handle());
    {
        contents::Statement record(db, "SELECT \"Archive Name\" FROM \"FILE\" WHERE \"File ID\" = ?1");
        record.Bind(1, fileId);
        if (!record.Step())
            throw UsageError(QStringLiteral("the catalogue has no archive with File ID %1").arg(fileId));
    }
    // Tested after the record, so that a wrong File ID is reported first, and before any statement
    // on LISTING, which could not be prepared without that table.
    if (!db.HasTables())
        throw Failure(NoContentsYet(file));
    contents::Statement listing(db, "SELECT \"Outcome\", \"Message\" FROM \"LISTING\" WHERE \"File ID\" = ?1");
    listing.Bind(1, fileId);
    if (!listing.Step()) {
        Warn(QStringLiteral("archive %1 has not been listed yet: coffervale-cli contents lists it").arg(fileId));
        return ExitFound;
    }
    const QString outcome = QString::fromUtf8(listing.Bytes(0));
    // Another outcome brings only a warning. A damaged archive may still have the entries read
    // before the damage, so they are printed and the status stays 0.
    if (outcome != QLatin1String(contents::OutcomeWord(contents::Outcome::Listed))) {
        const QByteArray message = listing.Bytes(1);
        Warn(QStringLiteral("archive %1: %2%3")
                 .arg(fileId)
                 .arg(outcome, message.isEmpty() ? QString() : QStringLiteral(": ") + Printable(message)));
    }
    // Only one row was fetched and the statement was not run to its end, so it is reset here
    // instead of staying active while the entries are read.
    listing.Reset();

    contents::Statement entries(db, contents::ArchiveEntriesSql());
    entries.Bind(1, fileId);
    OutputStream out;
    RowWriter rows(out, format, EntryColumns);
    rows.Header();
    // Each entry goes to the writer as it is read, without a list of them first, since one archive
    // can hold a great many.
    while (entries.Step())
        rows.Row(entries.Handle());
    out.Finish();
    WarnRepaired(rows);
    return ExitOk;
}

} // namespace

int RunContents(const QStringList& args) {
    CommandLine line("contents", QStringLiteral("[options]"), QString::fromLatin1(Description));
    QCommandLineParser& p = line.Parser();
    p.addOption({QStringLiteral("topic"), QStringLiteral("Only the archives of this topic."), QStringLiteral("NAME")});
    p.addOption(
        {QStringLiteral("catagory"), QStringLiteral("Only the archives of this category."), QStringLiteral("NAME")});
    p.addOption({QStringLiteral("again"), QStringLiteral("List every archive, also those listed and unchanged.")});
    p.addOption({QStringLiteral("show"), QStringLiteral("Print the entries of the archive with this File ID."),
                 QStringLiteral("FILE-ID")});
    p.addOption(
        {QStringLiteral("format"), QStringLiteral("With --show: text, csv or json (text)."), QStringLiteral("FORMAT")});
    if (!line.Parse(args))
        return ExitOk;
    line.RefuseArguments();
    if (p.isSet(QStringLiteral("show"))) {
        // These options choose which archives to list and would do nothing beside a single File
        // ID, so they are refused instead of being ignored.
        for (const char* other : {"topic", "catagory", "again"})
            if (p.isSet(QLatin1String(other)))
                throw UsageError(QStringLiteral("--show takes no --%1").arg(QLatin1String(other)));
        return Show(line, p.value(QStringLiteral("show")));
    }
    if (p.isSet(QStringLiteral("format")))
        throw UsageError(QStringLiteral("--format goes with --show"));

    // Located once, so that the names are looked up and the archives listed in the same file.
    const QString file = LocateCatalogue(line.CatalogueOption());
    contents::ListingSelection selection;
    // The names become IDs before the listing starts. A category of the same name that another
    // program adds during the run is not included.
    selection.categories = SelectedCategories(p, file);
    selection.again = p.isSet(QStringLiteral("again"));

    const contents::ListingTotals totals = RunListingWithProgress(file, selection);
    // The listing has already been written to the catalogue at this point; a failure here changes
    // the exit status to 3 but undoes nothing.
    if (!WriteStdout(ListingSummary(totals).toUtf8()))
        throw Failure(QStringLiteral("Cannot write the output: %1").arg(SystemError()));
    return ListingLeftSomething(totals) ? ExitFound : ExitOk;
}

// Lists the selected archives with a progress line and warnings on stderr, and returns the totals,
// leaving the summary and the exit status to the caller. The callbacks hold a reference to the
// local progress line, so the report is of use only during this call.
contents::ListingTotals RunListingWithProgress(const QString& file, const contents::ListingSelection& selection) {
    contents::ContentsDb db(file, contents::ContentsDb::ReadWrite);
    Progress progress("archives");
    contents::ListingReport report;
    report.progress = [&](const contents::ListingProgress& at) { progress.Update(at.considered); };
    report.problem = [&](std::int64_t fileId, const QString& archive, const QString& why) {
        // The progress line is taken away first, so that the warning does not run into it.
        progress.Clear();
        Warn(QStringLiteral("%1 (File ID %2): %3").arg(archive).arg(fileId).arg(why));
    };
    // From here on Ctrl+C no longer ends the program but asks RunListing to stop, which lets the
    // totals so far be returned and printed. The handlers stay in place after this function
    // returns.
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    const contents::ListingTotals totals = contents::RunListing(db, selection, StopRequested, report);
    progress.Clear();
    return totals;
}

QString ListingSummary(const contents::ListingTotals& t) {
    QStringList outcomes;
    // Relies on the Outcome values running from 0 to OutcomeCount - 1 without gaps, as the index
    // is cast to an Outcome and also picks its count.
    for (int i = 0; i < contents::OutcomeCount; ++i)
        outcomes << QStringLiteral("%1 %2")
                        .arg(t.outcomes[i])
                        .arg(QLatin1String(contents::OutcomeWord(contents::Outcome(i))));
    QString text = QStringLiteral("listed %1 archives (%2 entries): %3\n")
                       .arg(t.Written())
                       .arg(t.entries)
                       .arg(outcomes.join(QStringLiteral(", ")));
    text += QStringLiteral("up to date %1, no file %2, unreadable %3").arg(t.upToDate).arg(t.missing).arg(t.unreadable);
    // This count and the next appear only when above zero, so the usual summary stays short; the
    // three counts before them are shown even when zero.
    if (t.changed > 0)
        text += QStringLiteral(", changed while read %1").arg(t.changed);
    if (t.unconverted > 0)
        text += QStringLiteral(", names kept with U+FFFD %1").arg(t.unconverted);
    text += QLatin1Char('\n');
    if (t.stopped)
        text += QStringLiteral("stopped: run it again to go on\n");
    return text;
}

bool ListingLeftSomething(const contents::ListingTotals& t) {
    // Outcomes such as damaged or encrypted do not count, as those archives now have a listing.
    // Two unreadable files give true and so status 1; a run that found everything up to date gives
    // false; a stopped run gives true even with all three counts at zero.
    return t.missing + t.unreadable + t.changed > 0 || t.stopped;
}

} // namespace cli
