// coffervale-cli import: adds every regular file under the given paths to one category, each record
// filled as the Add Archive window's "browse file" fills it.
#include "catalogue/Import.h"

#include "CatalogueSql.h"
#include "Cli.h"
#include "Listing.h"
#include "Progress.h"

#include <QDir>
#include <set>
#include <vector>

namespace cli {

namespace {

const char* const Description =
    "Adds every regular file under the PATHs (files, or folders whose files are added) to the archives of\n"
    "one category, each record filled as the Add Archive window's \"browse file\" fills it: the name and\n"
    "the folder (storage, ending with '/') in lower case, the file's size in bytes, the date of its last\n"
    "change, importance level 3 unless --level says otherwise, and no description. Hidden files are\n"
    "included. A file the catalogue holds already (the same storage and name, ignoring case, in any\n"
    "category) is skipped. Symbolic links to files are added as the files they name; symbolic links to\n"
    "folders are not followed (a PATH that is one is: it was named). Entries that cannot be read, names\n"
    "that are not valid UTF-8, and names Coffervale could not open again (a backslash, which it reads as a\n"
    "folder separator; a letter whose lower case does not match it ignoring case) are reported on stderr and\n"
    "skipped; the run goes on. Nothing is ever deleted or changed: archives are only added, in transactions\n"
    "of at most 1,000 records, so the windows can stay open, and a run that is stopped keeps what it had\n"
    "written before. Each transaction looks up what is catalogued already and makes a missing topic or\n"
    "category while it holds the catalogue's write lock, so imports run at the same time add each file and\n"
    "each name once. The lookup goes through an index on storage and name, which import makes where it is\n"
    "missing.\n"
    "\n"
    "At the end a summary says how many archives were added, how many were skipped as already there and\n"
    "how many entries failed.\n"
    "\n"
    "With --contents, each archive added is then listed as `contents` lists it (its entries read from the\n"
    "archive's headers and kept in the catalogue), and a second summary says how many were listed.\n"
    "\n"
    "Exit status: 0 all added (and listed), 1 some entries failed (or archives were not listed), 2 wrong usage (a "
    "topic or category that does not\n"
    "exist without --create, among others; nothing is written), 3 the catalogue could not be used or\n"
    "written (what was added before that is kept).";

using catalogue::ImportDestination;
using catalogue::ImportRecord;

// The ids of the items (topics, categories), separated by commas.
template <typename Item> QString IdList(const std::vector<Item>& items) {
    // Ids keep the order of the items: items with ids 4 and 9 give "4, 9". An empty vector gives
    // an empty string.
    QStringList texts;
    for (const Item& item : items)
        texts << QString::number(item.id);
    return texts.join(QStringLiteral(", "));
}

// Turns the two names into ids by reading only. On return, an id without a value means that the
// item does not exist and that create allows making it; without create, both ids are set or a
// UsageError has been thrown. The import job gets the result and makes what is missing.
ImportDestination FindDestination(const CatalogueDb& db, const QString& topic, const QString& category, bool create) {
    ImportDestination d;
    d.topicName = topic;
    d.categoryName = category;
    const auto topics = ItemsNamed(db.Topics(), topic);
    // Two topics of one name leave no way to tell which was meant, so the run is refused with
    // their ids instead of taking the first.
    if (topics.size() > 1) {
        throw UsageError(QStringLiteral("%1 topics are named \"%2\" (Topic ID %3); give each its own name in the "
                                        "windows first")
                             .arg(topics.size())
                             .arg(topic, IdList(topics)));
    }
    if (topics.empty()) {
        if (!create)
            throw UsageError(
                QStringLiteral("there is no topic named \"%1\"; add it in the windows, or give --create").arg(topic));
        // A topic that does not exist has no categories to search, so both ids stay unset and both
        // names stay as they were typed.
        return d;
    }
    d.topicId = topics.front().id;
    // From here on the name as the catalogue holds it replaces the typed one, so messages and the
    // summary show the stored spelling.
    d.topicName = topics.front().name;
    std::vector<CatalogueDb::Category> ofTopic;
    // Category names are compared within the chosen topic only. If "Books" and "Music" both have a
    // category "Old", asking for "Old" in "Books" finds one match, not two.
    for (const auto& c : db.Categories())
        if (c.topicId == *d.topicId)
            ofTopic.push_back(c);
    const auto categories = ItemsNamed(ofTopic, category);
    if (categories.size() > 1) {
        throw UsageError(QStringLiteral("the topic \"%1\" has %2 categories named \"%3\" (Catagory ID %4); give each "
                                        "its own name in the windows first")
                             .arg(d.topicName)
                             .arg(categories.size())
                             .arg(category, IdList(categories)));
    }
    if (categories.empty()) {
        if (!create)
            throw UsageError(QStringLiteral("the topic \"%1\" has no category named \"%2\"; add it in the windows, or "
                                            "give --create")
                                 .arg(d.topicName, category));
        // Here topicId is set and categoryId is not: only the category is to be made, under the
        // existing topic.
        return d;
    }
    d.categoryId = categories.front().id;
    d.categoryName = categories.front().name;
    return d;
}

// What the import tells, on stderr (problems) and stdout (a dry run's lines), with the progress line.
class ImportOutput : public catalogue::ImportListener {
public:
    ImportOutput() : progress_("files") {}

    void Progress(std::int64_t files, const QString&) override { progress_.Update(files); }
    void Problem(const QString& path, const QString& why) override {
        Report(QStringLiteral("%1: %2; skipped").arg(path, why));
    }
    void CaseTwin(const QString& path, const QString& added) override {
        Report(QStringLiteral("%1: skipped: its name differs only in letter case from %2, added by this run "
                              "(names are kept in lower case)")
                   .arg(path, added));
    }
    // Takes a batch of records from the job. A real run prints nothing here and at most remembers
    // the File IDs; a dry run prints what would be added. SetDryRun and KeepAdded must therefore
    // be called before the job runs.
    void Stored(const std::vector<ImportRecord>& records, const ImportDestination& destination) override {
        if (!dryRun_) {
            // Without KeepAdded the ids are dropped, so an import that lists nothing afterwards
            // does not hold an id for each archive.
            if (keepAdded_)
                for (const ImportRecord& r : records)
                    added_.insert(r.fileId);
            return;
        }
        // The progress line is taken away first, so that on a terminal the output does not run on
        // from it.
        progress_.Clear();
        QByteArray lines;
        // The missing topic and category are told once, before the first batch of records. The
        // flag is needed because the ids may still be unset when the next batch comes. With an
        // existing topic and a missing category, only the category line appears.
        if (!destination.topicId && !announced_)
            lines += "would create the topic \"" + destination.topicName.toUtf8() + "\"\n";
        if (!destination.categoryId && !announced_)
            lines += "would create the category \"" + destination.categoryName.toUtf8() + "\" in the topic \"" +
                     destination.topicName.toUtf8() + "\"\n";
        announced_ = true;
        // Storage already ends with '/', so it is joined to the name directly: "/data/docs/" and
        // "a.zip" with size 2048 start the line "would add /data/docs/a.zip (2048 bytes, ".
        for (const ImportRecord& r : records)
            lines +=
                "would add " + r.storage + r.name + " (" + QByteArray::number(r.size) + " bytes, " + r.date + ")\n";
        // The lines of a batch are written in one call. A failed write throws out of the listener,
        // which ends the run instead of going on with a list nobody receives.
        if (!WriteStdout(lines))
            throw Failure(QStringLiteral("Cannot write the output: %1").arg(SystemError()));
    }

    void SetDryRun(bool dryRun) { dryRun_ = dryRun; }
    // Keeps the File IDs of the archives added, for a listing after the import.
    void KeepAdded() { keepAdded_ = true; }
    // The set belongs to this object, so the reference is good only while the object lives. It
    // stays empty in a dry run or when KeepAdded was not called.
    const std::set<std::int64_t>& Added() const { return added_; }
    void ClearProgress() { progress_.Clear(); }

private:
    // Problems and case twins both pass through here, so that no warning is written onto the end
    // of the progress line.
    void Report(const QString& text) {
        progress_.Clear();
        Warn(text);
    }

    // The namespace is needed: inside this class plain Progress names the listener method, not the
    // type.
    cli::Progress progress_;
    bool dryRun_ = false;
    // Set by the first batch of a dry run, whether or not there was something to announce.
    bool announced_ = false;
    bool keepAdded_ = false;
    // As a set it holds each File ID once, and it has the type that the listing's selection takes.
    std::set<std::int64_t> added_;
};

} // namespace

// Settles all options and paths, opens the catalogue, finds the destination, runs the job and
// prints the summary, then lists the new archives if asked. Wrong usage is thrown before the job
// starts, so it leaves the catalogue without new records.
int RunImport(const QStringList& args) {
    CommandLine line("import", QStringLiteral("--topic NAME --catagory NAME [options] PATH..."),
                     QString::fromLatin1(Description));
    QCommandLineParser& p = line.Parser();
    p.addOption(
        {QStringLiteral("topic"), QStringLiteral("The topic of the category (required)."), QStringLiteral("NAME")});
    p.addOption({QStringLiteral("catagory"), QStringLiteral("The category the archives go to (required)."),
                 QStringLiteral("NAME")});
    p.addOption({QStringLiteral("level"), QStringLiteral("The importance level of the new archives: 1, 2 or 3 (3)."),
                 QStringLiteral("1|2|3")});
    p.addOption({QStringLiteral("recursive"), QStringLiteral("Add the files of the folders below each folder too.")});
    p.addOption({QStringLiteral("create"), QStringLiteral("Add the topic and the category when they do not exist.")});
    p.addOption({QStringLiteral("dry-run"), QStringLiteral("Write nothing; print what would be added.")});
    p.addOption({QStringLiteral("contents"), QStringLiteral("List the contents of each archive added.")});
    p.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("Files to add, and folders whose files to add."),
                            QStringLiteral("PATH..."));
    if (!line.Parse(args))
        return ExitOk;

    // QCommandLineParser has no notion of a required option, so the two are demanded by hand.
    if (!p.isSet(QStringLiteral("topic")) || !p.isSet(QStringLiteral("catagory")))
        throw UsageError(QStringLiteral("import needs --topic NAME and --catagory NAME"));
    const QString topic = NameOption(p, QStringLiteral("topic"));
    const QString category = NameOption(p, QStringLiteral("catagory"));
    // Choice admits only the three texts given, with "3" when the option is absent, so toInt
    // always has a number to read.
    const int level = line.Choice(QStringLiteral("level"),
                                  {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, QStringLiteral("3"))
                          .toInt();
    const QStringList paths = p.positionalArguments();
    if (paths.isEmpty())
        throw UsageError(QStringLiteral("import needs at least one PATH"));
    const bool recursive = p.isSet(QStringLiteral("recursive"));
    const bool dryRun = p.isSet(QStringLiteral("dry-run"));
    const bool listContents = p.isSet(QStringLiteral("contents"));
    if (dryRun && listContents)
        throw UsageError(QStringLiteral("--contents lists what was added, and a --dry-run adds nothing"));

    catalogue::ImportOptions options;
    for (const QString& path : paths) {
        // An empty path must be caught before it is made absolute: QDir would turn it into the
        // current directory, and a quoted shell variable that is unset would import whatever lies
        // there.
        if (path.isEmpty())
            throw UsageError(QStringLiteral("a PATH is empty"));
        // Paths are made absolute and tidied by their text alone, without resolving symbolic
        // links: "docs/../img/" given in /home/u becomes "/home/u/img".
        options.paths << QDir::cleanPath(QDir::current().absoluteFilePath(path));
    }
    options.recursive = recursive;
    options.level = level;
    options.dryRun = dryRun;

    const QString file = LocateCatalogue(line.CatalogueOption());
    // A catalogue this user may not write is refused before anything is read or walked.
    if (!dryRun)
        CatalogueDb::RefuseReadOnly(file);
    // A dry run opens the catalogue read-only, so it also works for a user who may not write it,
    // and nothing it calls can change the catalogue through this connection.
    CatalogueDb db(file, dryRun ? CatalogueDb::ReadOnly : CatalogueDb::ReadWrite);
    ImportOutput output;
    output.SetDryRun(dryRun);
    if (listContents)
        output.KeepAdded();
    // FindDestination runs before the job is built, so an unknown or ambiguous name stops the
    // import before a path is walked. The database and the output are declared earlier and
    // therefore outlive the job that works with them.
    catalogue::ImportJob job(db.Handle(), FindDestination(db, topic, category, p.isSet(QStringLiteral("create"))),
                             options, output);
    try {
        // Batches are committed as the job goes, so an error here does not undo the earlier ones.
        job.Run();
    } catch (const catalogue::SqlError& e) {
        output.ClearProgress();
        // The job's counts are still readable after the error and tell how far it came: with added
        // 2000 and unwritten 340, the message says that 2000 archives are kept and 340 were not
        // added. The SQL error's own wording is put in front.
        throw Failure(QStringLiteral("%1. %2 archives were added before and are kept; the %3 found since were not "
                                     "added")
                          .arg(db.FailureOf(e, QStringLiteral("Cannot write to %1").arg(file)).Message())
                          .arg(job.Counts().added)
                          .arg(job.Counts().unwritten));
    }
    output.ClearProgress();

    // Read after Run, when the destination also tells what was created and under which ids.
    const ImportDestination& where = job.Destination();
    const catalogue::ImportCounts& counts = job.Counts();
    QByteArray summary;
    // The id is dereferenced without a test, so createdTopic must be true only when topicId has
    // been set; the same holds for the category below.
    if (where.createdTopic)
        summary += "created the topic \"" + where.topicName.toUtf8() + "\" (Topic ID " +
                   QByteArray::number(*where.topicId) + ")\n";
    if (where.createdCategory)
        summary += "created the category \"" + where.categoryName.toUtf8() + "\" (Catagory ID " +
                   QByteArray::number(*where.categoryId) + ") in \"" + where.topicName.toUtf8() + "\"\n";
    // A dry run fills the same counts and differs in the verb alone, for example "would add 12,
    // skipped 3 (already catalogued), failed 1".
    summary += QStringLiteral("%1 %2, skipped %3 (already catalogued), failed %4\n")
                   .arg(dryRun ? QStringLiteral("would add") : QStringLiteral("added"))
                   .arg(counts.added)
                   .arg(counts.skipped)
                   .arg(counts.failed)
                   .toUtf8();
    // Written before the listing starts, so the result of the import is on stdout even if the
    // listing then fails.
    if (!WriteStdout(summary))
        throw Failure(QStringLiteral("Cannot write the output: %1").arg(SystemError()));
    bool listingLeftSomething = false;
    // When no archive was added there is nothing to list, and the second summary is left out too.
    if (listContents && !output.Added().empty()) {
        contents::ListingSelection selection;
        selection.archives = output.Added();
        // The listing is given the file name, not this connection, which is still open while it
        // runs.
        const contents::ListingTotals listed = RunListingWithProgress(file, selection);
        if (!WriteStdout(ListingSummary(listed).toUtf8()))
            throw Failure(QStringLiteral("Cannot write the output: %1").arg(SystemError()));
        listingLeftSomething = ListingLeftSomething(listed);
    }
    // Skipped archives do not count as a failure: 0 added, 5 skipped and 0 failed exits with
    // ExitOk. One failed entry, or a listing that left something, gives ExitFound.
    return counts.failed > 0 || listingLeftSomething ? ExitFound : ExitOk;
}

} // namespace cli
