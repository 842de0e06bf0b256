// coffervale-cli index: builds, takes away and tells the state of the catalogue's substring index.
#include "CatalogueSql.h"
#include "Cli.h"
#include "Progress.h"
#include "catalogue/SearchIndexJob.h"
#include "catalogue/SqlStatement.h"

#include <atomic>
#include <csignal>

namespace cli {

namespace {

const char* const Description =
    "The substring index makes search (names and storage) and search --inside, and the windows' searches,\n"
    "answer at once: SQLite's FTS5 with its trigram tokenizer over every archive's name and storage and\n"
    "every entry's path, kept right by triggers whoever writes the catalogue (the windows, this program,\n"
    "the sqlite3 shell, other tools). A search with it gives exactly the rows, in the same order, that it\n"
    "gives without it. coffervale-mkcat makes it with every new catalogue; the windows never make it.\n"
    "\n"
    "build   adds it to a catalogue made without it, in short transactions beside the open windows,\n"
    "        with a progress line on a terminal. Stopped (Ctrl+C) or killed, it keeps what it had done,\n"
    "        and running it again goes on from there. The index is used once it is complete. On a\n"
    "        complete index it folds in what other programs changed (Coffervale's own writes do so as\n"
    "        they commit; until then the searches read those records beside the index).\n"
    "drop    takes it away (the catalogue works as before, its searches reading every record).\n"
    "status  tells whether there is one, how far it is built, its size, and whether it agrees with the\n"
    "        tables (FTS5's integrity check, run on a copy of the catalogue in the temporary directory, so\n"
    "        that the windows' writes never wait for it: it needs as much free space there as the\n"
    "        catalogue takes). The catalogue is only read.\n"
    "\n"
    "Exit status: 0 done (status: no index, or a complete one that agrees), 1 build stopped before it was\n"
    "complete, or status found the index being built, incomplete or disagreeing, 2 wrong usage, 3 the\n"
    "catalogue could not be used or written.";

// The only thing the signal handler and the build share. It is atomic because a handler may
// interrupt the program at any instruction, and it is never set back, so one request holds for the
// rest of the process.
std::atomic<bool> BuildStopRequested{false};

// Does no more than set the flag, since printing, allocating or locking is not allowed in a signal
// handler. The build reads the flag and ends in its own time.
extern "C" void RequestBuildStop(int) {
    BuildStopRequested.store(true);
}

// A negative count is the mark for a size that could not be read, not a number to print. Otherwise
// 1572864 gives "1572864 bytes (1.5 MiB)".
QString Size(std::int64_t bytes) {
    if (bytes < 0)
        return QStringLiteral("unknown (this SQLite has no dbstat)");
    return QStringLiteral("%1 bytes (%2 MiB)").arg(bytes).arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

// Turns a failed write into a Failure, so an action whose report did not reach stdout does not end
// as if it had succeeded.
void Print(const QString& text) {
    if (!WriteStdout(text.toUtf8()))
        throw Failure(QStringLiteral("Cannot write the output: %1").arg(SystemError()));
}

int Build(const QString& file) {
    // Comes before the read-write opening, so a user without write access is refused before the
    // build touches the catalogue or the signals.
    CatalogueDb::RefuseReadOnly(file);
    contents::ContentsDb db(file, contents::ContentsDb::ReadWrite);
    Progress progress("records indexed");
    // Installed before the build begins: with the default action, Ctrl+C would end the process at
    // once, without the closing report and its exit status.
    std::signal(SIGINT, RequestBuildStop);
    std::signal(SIGTERM, RequestBuildStop);
    // The total is set anew with each report, ahead of the count, so the progress line follows the
    // figures the build has at that moment.
    const searchindex::BuildTotals totals = searchindex::BuildIndex(db, BuildStopRequested, [&](const auto& at) {
        progress.SetTotal(at.total);
        progress.Update(at.indexed);
    });
    progress.Clear();
    // An index that was complete at the start takes this way out, and the figures for indexed
    // records and transactions are not shown. Changes folded in are told, but the exit status is
    // ExitOk with or without them.
    if (totals.wasComplete) {
        Print(totals.folded > 0 ? QStringLiteral("the index is there and complete: folded in %1 changes other programs "
                                                 "made\n")
                                      .arg(totals.folded)
                                : QStringLiteral("the index is there and complete: nothing to do\n"));
        return ExitOk;
    }
    QString text;
    if (totals.restarted)
        text += QStringLiteral("an index missing some of its tables or triggers was taken away and built afresh\n");
    // Indexed counts the work reported for this run, while the last figure is the whole catalogue.
    // After an earlier stop the two can differ: 4000 indexed of 10000 records, with the rest done
    // before.
    text += QStringLiteral("indexed %1 records in %2 transactions (%3 records in the catalogue)\n")
                .arg(totals.indexed)
                .arg(totals.transactions)
                .arg(totals.total);
    text +=
        totals.stopped ? QStringLiteral("stopped: run it again to go on\n") : QStringLiteral("the index is complete\n");
    Print(text);
    // A stop is not an error, but the index is not usable yet, so scripts get ExitFound and can
    // run the build again.
    return totals.stopped ? ExitFound : ExitOk;
}

int Drop(const QString& file) {
    CatalogueDb::RefuseReadOnly(file);
    contents::ContentsDb db(file, contents::ContentsDb::ReadWrite);
    // DropIndex tells whether there was an index to take away. Both answers end with ExitOk, so
    // dropping twice is harmless to a script.
    Print(searchindex::DropIndex(db) ? QStringLiteral("the index was taken away\n")
                                     : QStringLiteral("the catalogue has no index: nothing to do\n"));
    return ExitOk;
}

// Collects the whole report in one text and the exit status beside it, and prints only at the end;
// an error while reading therefore leaves no half report on stdout.
int Status(const QString& file) {
    const contents::ContentsDb db(file, contents::ContentsDb::ReadOnly);
    // The state, the counts and the copy checked all of one state of the catalogue.
    const catalogue::ReadTransaction read(db.Handle());
    const searchindex::IndexStatus status = searchindex::ReadIndexStatus(db, true);
    QString text = QStringLiteral("catalogue: %1\n").arg(db.File());
    // Stays ExitOk unless a case below finds something wrong. Having no index is a normal state
    // and does not change it.
    int exit = ExitOk;
    switch (status.state) {
    case searchindex::IndexState::None:
        text += QStringLiteral("index: none (coffervale-cli index build makes it)\n");
        break;
    // No size or record count is given here, because the index has to be made afresh anyway.
    case searchindex::IndexState::Damaged:
        text += QStringLiteral("index: some of its tables or triggers are missing, so it is not used "
                               "(coffervale-cli index build makes it afresh)\n");
        exit = ExitFound;
        break;
    // Indexed against records shows how far the build came, for example "3000 of 12000 records
    // indexed". This cannot tell a build that is running now from one that was stopped, and both
    // give ExitFound.
    case searchindex::IndexState::Building:
        text += QStringLiteral("index: being built, %1 of %2 records indexed, not used until it is complete "
                               "(coffervale-cli index build goes on)\n")
                    .arg(status.indexed)
                    .arg(status.records);
        text += QStringLiteral("size: %1\n").arg(Size(status.bytes));
        exit = ExitFound;
        break;
    case searchindex::IndexState::Complete:
        text += QStringLiteral("index: complete, over %1 records\n").arg(status.records);
        text += QStringLiteral("size: %1\n").arg(Size(status.bytes));
        // Pending changes are told but leave the exit status alone, since searches still take
        // those records into account.
        if (status.pending > 0)
            text += QStringLiteral("changes other programs made, not yet in it: %1 (searches read those records "
                                   "beside the index until Coffervale next writes the catalogue, or index build)\n")
                        .arg(status.pending);
        // An empty text means that the check found no difference; otherwise the text is the
        // reason, shown in brackets.
        if (status.disagreement.isEmpty()) {
            text += QStringLiteral("agrees with the tables: yes\n");
        } else {
            text += QStringLiteral("agrees with the tables: no (%1); coffervale-cli index drop, then build, makes "
                                   "it again\n")
                        .arg(status.disagreement);
            exit = ExitFound;
        }
        break;
    }
    Print(text);
    return exit;
}

} // namespace

// Checks the action word and the catalogue once for all three actions, then hands the file name
// on; each action opens its own connection in the mode it needs.
int RunIndex(const QStringList& args) {
    CommandLine line("index", QStringLiteral("[options] build|drop|status"), QString::fromLatin1(Description));
    line.Parser().addPositionalArgument(QStringLiteral("ACTION"), QStringLiteral("build, drop or status."));
    if (!line.Parse(args))
        return ExitOk;
    const QStringList actions = {"build", "drop", "status"};
    const QStringList given = line.Parser().positionalArguments();
    // Exactly one word is accepted, so "build status" is refused as a whole instead of running the
    // first.
    if (given.size() != 1 || !actions.contains(given.front())) {
        QString problem = QStringLiteral("index needs one of build, drop or status");
        // A suggestion is made only for a single unknown word. With no word or several there is no
        // one word to correct, and an empty answer from NearestWord adds nothing.
        if (given.size() == 1)
            if (const QString nearest = NearestWord(given.front(), actions); !nearest.isEmpty())
                problem += QStringLiteral(" (did you mean %1?)").arg(nearest);
        throw UsageError(problem);
    }
    const QString file = LocateCatalogue(line.CatalogueOption());
    {
        // Made only for the checks of its constructor, which throw if the file will not do. The
        // block closes it again before the action opens the file.
        const CatalogueDb tables(file, CatalogueDb::ReadOnly); // the three tables are there
    }
    if (given.front() == QLatin1String("build"))
        return Build(file);
    if (given.front() == QLatin1String("drop"))
        return Drop(file);
    // The word was checked against the list above, so only "status" can be left. An action added
    // to that list needs its own test before this line.
    return Status(file);
}

} // namespace cli
