/*
 * Makes the work that a catalogue job runs on its worker thread: importing, finding missing
 * archives and exporting. Each factory returns a closure that keeps its inputs by value and takes
 * the connection and the stop token from the context when it runs. Progress goes through listeners
 * or callbacks into TJobContext::Update, which changes the shared report under its lock. The work
 * sets a total before the main steps and exact figures after them, and marks the context when it
 * was stopped. Failures leave the closure as exceptions, whose message the runner hands to the
 * window.
 */
#include "bulk/CatalogueJobs.h"

#include "catalogue/Check.h"
#include "catalogue/Export.h"
#include "catalogue/FileWalk.h"
#include "catalogue/SqlStatement.h"

#include <QFileInfo>
#include <atomic>
#include <set>
#include <stop_token>

namespace {

using catalogue::ImportCounts;

// Copies running totals instead of adding to them, so taking the same counts twice does no harm.
void TakeCounts(TJobReport& r, const ImportCounts& counts) {
    r.Added = counts.added;
    r.Skipped = counts.skipped;
    r.Failed = counts.failed;
}

// What the import tells, put into the report.
class ReportingListener : public catalogue::ImportListener {
public:
    explicit ReportingListener(TJobContext& context) : context_(context) {}
    // The job needs the listener when it is constructed and the listener needs the job for its
    // counts, so the pointer is set afterwards. It has to be set before Run, because the callbacks
    // use job_ without testing it.
    void SetJob(const catalogue::ImportJob& job) { job_ = &job; }

    void Progress(std::int64_t files, const QString& path) override {
        // The change runs while Update holds the report's lock, which is not recursive, so nothing
        // inside it may call Update again.
        context_.Update([&](TJobReport& r) {
            r.Done = files;
            r.Path = path;
            TakeCounts(r, job_->Counts());
        });
    }
    void Problem(const QString& path, const QString& why) override {
        context_.Update([&](TJobReport& r) {
            r.Lines << QStringLiteral("%1: %2").arg(path, why);
            // Taken in the same update as the line, so that a look never shows the problem with
            // older counts.
            TakeCounts(r, job_->Counts());
        });
    }
    void CaseTwin(const QString& path, const QString& added) override {
        context_.Update([&](TJobReport& r) {
            r.Lines << QStringLiteral("%1: skipped: its name differs only in letter case from %2, added by this "
                                      "import (names are kept in lower case)")
                           .arg(path, added);
            TakeCounts(r, job_->Counts());
        });
    }
    void Stored(const std::vector<catalogue::ImportRecord>& records, const catalogue::ImportDestination&) override {
        // The set stays outside the report and its lock because only the work itself uses it. It
        // grows with the import, so it is filled only when a listing is to follow.
        if (keepAdded_)
            for (const catalogue::ImportRecord& record : records)
                added_.insert(record.fileId);
        context_.Update([&](TJobReport& r) { TakeCounts(r, job_->Counts()); });
    }

    // Keeps the File IDs of the archives stored, for a listing after the import.
    void KeepAdded() { keepAdded_ = true; }
    const std::set<std::int64_t>& Added() const { return added_; }

private:
    TJobContext& context_;
    const catalogue::ImportJob* job_ = nullptr;
    bool keepAdded_ = false;
    std::set<std::int64_t> added_;
};

// Never returns, which lets ListAdded call it in its handlers and use its totals after them. The
// listed archives include those found up to date: with 10 added, Written() at 3 and upToDate at 1,
// the message says that 10 are kept and 4 were listed.
[[noreturn]] void ListingFailed(const QString& error, std::int64_t added, const contents::ListingTotals& sofar) {
    throw Exception(QStringLiteral("Listing the contents of the archives added failed: %1. The %2 archives the import "
                                   "added are kept; %3 of them were listed, and coffervale-cli contents lists the "
                                   "others")
                        .arg(error)
                        .arg(added)
                        .arg(sofar.Written() + sofar.upToDate));
}

// The second part of an import: the contents of the archives it added, listed on the job's connection.
void ListAdded(TJobContext& context, const std::set<std::int64_t>& added) {
    const auto count = std::int64_t(added.size());
    // Starts the bar again, now counting archives instead of the import's files; Added, Skipped
    // and Failed keep the import's figures.
    context.Update([&](TJobReport& r) {
        r.Listing = true;
        r.Done = 0;
        r.Total = count;
        r.Path.clear();
    });
    std::atomic<bool> stop = false;
    // Turns the context's stop token into the flag that RunListing takes. If a stop was asked for
    // already, the callback runs right here and the flag is set before the listing begins.
    // Declared after the flag, it is also destroyed first, so it cannot write to a flag that is
    // gone.
    const std::stop_callback onStop(context.Stop(), [&stop] { stop = true; });
    contents::ListingTotals sofar; // what SQLite has accepted, for a failure's message
    contents::ListingReport report;
    report.progress = [&](const contents::ListingProgress& at) {
        // Kept apart from totals, which gets its value only when RunListing returns and so would
        // tell nothing after an exception.
        sofar = at.totals;
        context.Update([&](TJobReport& r) {
            r.Done = at.considered;
            r.Path = at.place;
            r.Listed = at.totals;
        });
    };
    report.problem = [&](std::int64_t, const QString& file, const QString& why) {
        context.Update([&](TJobReport& r) { r.Lines << QStringLiteral("%1: not listed: %2").arg(file, why); });
    };
    contents::ListingTotals totals;
    try {
        contents::ContentsDb db(context.Db(), context.File());
        // The windows never make tables: the catalogue had them when the window opened.
        if (!db.HasTables())
            throw Exception(QStringLiteral("the catalogue %1 no longer has the tables that keep archive contents")
                                .arg(context.File()));
        contents::ListingSelection selection;
        selection.archives = added;
        totals = contents::RunListing(db, selection, stop, report);
    } catch (const Exception& e) {
        ListingFailed(e.Message(), count, sofar);
    } catch (const std::exception& e) {
        ListingFailed(QString::fromLocal8Bit(e.what()), count, sofar);
    }
    context.Update([&](TJobReport& r) {
        // A listing that ran to its end fills the bar even if it considered fewer archives than
        // were added: with 10 added and 9 considered, Done is 10. One stopped after 4 stays at 4.
        r.Done = totals.stopped ? totals.considered : count;
        r.Listed = totals;
    });
    if (totals.stopped)
        context.MarkStopped();
}

// The number of archives, for the bar's end.
std::int64_t ArchiveCount(sqlite3* db) {
    catalogue::SqlStatement count(db, "SELECT count(*) FROM \"FILE\"");
    return count.Step() ? count.Int(0) : 0;
}

} // namespace

std::function<void(TJobContext&)> ImportWork(catalogue::ImportDestination destination, catalogue::ImportOptions options,
                                             bool listContents) {
    // The closure is mutable because the import moves destination and options out of it, so it can
    // do its work only once; another import needs a new call of ImportWork.
    return [destination = std::move(destination), options = std::move(options),
            listContents](TJobContext& context) mutable {
        std::int64_t total = 0;
        // A path that is not a folder counts as one step and a folder as its entries, so two files
        // and a folder of 40 entries give 42.
        for (const QString& path : std::as_const(options.paths))
            total += QFileInfo(path).isDir() ? catalogue::CountEntries(path, options.recursive, context.Stop()) : 1;
        // A stop during the counting leaves a partial sum, so this comes before the total reaches
        // the report, and nothing has been imported yet.
        if (context.Stop().stop_requested()) {
            context.MarkStopped();
            return;
        }
        context.Update([&](TJobReport& r) { r.Total = total; });
        // Has to come before options is moved into the job below.
        options.stop = context.Stop();
        ReportingListener listener(context);
        if (listContents)
            listener.KeepAdded();
        catalogue::ImportJob job(context.Db(), std::move(destination), std::move(options), listener);
        listener.SetJob(job);
        try {
            job.Run();
        } catch (const catalogue::SqlError& e) {
            // The counts go into the report before the throw, so the last look, which comes before
            // the end, shows what was kept. Other kinds of exception pass through with their own
            // message.
            context.Update([&](TJobReport& r) { TakeCounts(r, job.Counts()); });
            throw Exception(QStringLiteral("%1. %2 archives were added before and are kept; the %3 found since were "
                                           "not added")
                                .arg(e.Message())
                                .arg(job.Counts().added)
                                .arg(job.Counts().unwritten));
        }
        // Progress may have last been told before the final files, so the exact figures are set
        // once more.
        context.Update([&](TJobReport& r) {
            r.Done = job.Counts().seen;
            TakeCounts(r, job.Counts());
        });
        // A stopped import skips the listing too: the archives it had added stay in the catalogue
        // without their contents being listed by this job.
        if (job.Counts().stopped) {
            context.MarkStopped();
            return;
        }
        if (listContents && !listener.Added().empty())
            ListAdded(context, listener.Added());
    };
}

std::function<void(TJobContext&)> FindMissingWork() {
    return [](TJobContext& context) {
        class Listener : public catalogue::CheckListener {
        public:
            explicit Listener(TJobContext& c) : context_(c) {}
            void Progress(std::int64_t checked, const QByteArray& path) override {
                context_.Update([&](TJobReport& r) {
                    r.Done = checked;
                    r.Path = QString::fromUtf8(path);
                });
            }
            void Missing(const catalogue::MissingArchive& archive) override {
                context_.Update([&](TJobReport& r) {
                    // A look empties Keys but leaves the counts, so Failed goes on holding the
                    // number of all missing archives found while Keys holds just the new ones.
                    r.Keys.push_back(archive.fileId);
                    ++r.Failed;
                });
            }

        private:
            TJobContext& context_;
        } listener(context);
        catalogue::ReadTransaction read(context.Db()); // the count and the archives checked of one state
        const std::int64_t total = ArchiveCount(context.Db());
        context.Update([&](TJobReport& r) { r.Total = total; });
        const catalogue::CheckCounts counts =
            catalogue::CheckArchives(context.Db(), std::nullopt, listener, context.Stop());
        context.Update([&](TJobReport& r) { r.Done = counts.checked; });
        if (counts.stopped)
            context.MarkStopped();
    };
}

std::function<void(TJobContext&)> ExportWork(const QString& file, catalogue::Format format) {
    // Copies the file name, since the parameter is a reference and the closure runs later, on
    // another thread.
    return [file, format](TJobContext& context) {
        catalogue::ReadTransaction read(context.Db()); // the count and the rows of one state
        const std::int64_t total = ArchiveCount(context.Db());
        context.Update([&](TJobReport& r) { r.Total = total; });
        catalogue::OutputStream out(file);
        catalogue::RowWriter rows(out, format, catalogue::ExportColumns);
        rows.Header();
        const catalogue::ExportCounts counts = catalogue::ExportArchives(
            context.Db(), [&rows](sqlite3_stmt* row) { rows.Row(row); },
            [&context](std::int64_t written, const QByteArray& path) {
                context.Update([&](TJobReport& r) {
                    // Only Done moves while rows are written; Added stays at zero until the file
                    // is finished.
                    r.Done = written;
                    r.Path = QString::fromUtf8(path);
                });
            },
            context.Stop());
        if (counts.stopped) {
            context.MarkStopped();
            return; // the file goes with the stream, never named
        }
        // Reached only when every row was written: an exception from the export passes it by, just
        // as a stop does.
        out.Finish();
        // Set after Finish, so that a failure there does not leave the rows reported as added.
        context.Update([&](TJobReport& r) {
            r.Done = counts.rows;
            r.Added = counts.rows;
            if (rows.Repaired() > 0)
                r.Lines << QStringLiteral("%1 texts held bytes that are not UTF-8; they were written with U+FFFD in "
                                          "their place")
                               .arg(rows.Repaired());
        });
    };
}
