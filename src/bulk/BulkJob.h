#pragma once
// The runner of a catalogue job that takes long (an import of a folder, finding missing files, an
// export): the job's work runs on a worker thread of its own, with a connection of its own to the
// catalogue file, opened and closed on that thread. Nothing else of the program's runs there.
//
// What the work finds goes into one small report, guarded by a lock: counts, the path in hand, and lines
// and keys found since the window last looked. The window sees the report only on the main thread,
// through the platform's dispatch: a look is handed over when the report changed and the last look was
// at least ReportEvery ago (never more than one waiting), so that a job of a million steps costs the
// main thread a few dozen looks a second and nothing more. The end comes the same way, once, after a
// last look: stopped or not, and the error that ended the work, if one did (its message only; the error
// itself is shown by the window, once).
//
// Cancel asks the work to stop at its next stop point (the catalogue work stops between two batches or
// two archives); a batch waiting for another program's lock still waits (up to LockWaitMs) and is
// written. StopAndWait, and destroying the runner, ask the same, give up such a wait at once, and wait
// for the thread to end; what the work had not yet handed over then is never shown, and no look or end
// runs after.

#include "catalogue/ContentsJob.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <sqlite3.h>
#include <stop_token>
#include <thread>
#include <vector>

// What a job has done so far.
struct TJobReport {
    std::int64_t Done = 0;   // steps done: files seen, archives checked, rows written
    std::int64_t Total = -1; // steps to do, -1 while not known
    std::int64_t Added = 0;  // records the catalogue accepted
    std::int64_t Skipped = 0;
    std::int64_t Failed = 0;
    QString Path;                   // the one in hand
    QStringList Lines;              // lines to show, found since the last look
    std::vector<std::int64_t> Keys; // File IDs found since the last look
    std::chrono::milliseconds Elapsed{0};
    // An import that lists the contents of what it added, once the listing has begun: Done and Total then
    // count the archives to list, Path is the one in hand, and Listed tells what SQLite has accepted so
    // far and which could not be listed (at the end, the listing's totals).
    bool Listing = false;
    contents::ListingTotals Listed;
};

// How a job ended.
struct TJobEnd {
    bool Stopped = false; // asked to stop, and stopped before its end
    bool Failed = false;
    QString Error; // the message of the error that ended the work
};

// What the work gets on the worker thread.
class TJobContext {
public:
    // The job's own connection to the catalogue file, and the file.
    sqlite3* Db() const { return db_; }
    const QString& File() const { return file_; }
    std::stop_token Stop() const { return stop_; }
    // Changes the report under its lock, and hands a look to the main thread when one is due.
    template <class Change> void Update(Change&& change);
    // The work stopped, as asked, before its end (a stop asked after the end changes nothing).
    void MarkStopped() { stopped_ = true; }

private:
    friend class TBulkJob;
    TJobContext(class TBulkJob& job, int generation, sqlite3* db, const QString& file, std::stop_token stop)
        : job_(job), generation_(generation), db_(db), file_(file), stop_(stop) {}
    TBulkJob& job_;
    int generation_;
    sqlite3* db_;
    QString file_;
    std::stop_token stop_;
    bool stopped_ = false;
};

class TBulkJob;

class TBulkJob : public QObject {
    Q_OBJECT
public:
    enum TAccess { jaRead, jaWrite };
    // The longest the window waits between two looks while the work goes on.
    static constexpr auto ReportEvery = std::chrono::milliseconds(40);
    // How long the job's connection waits for another program's lock.
    static constexpr int LockWaitMs = 5000;

    explicit TBulkJob(QObject* parent = nullptr);
    ~TBulkJob() override;
    TBulkJob(const TBulkJob&) = delete;
    TBulkJob& operator=(const TBulkJob&) = delete;

    // Runs on the main thread with what the report holds; its lines and keys are the new ones.
    std::function<void(const TJobReport&)> OnReport;
    // Runs on the main thread once the work has ended (after a last OnReport).
    std::function<void(const TJobEnd&)> OnEnd;

    // Starts the work on a worker thread, on a new connection to the catalogue file: for reading only, or
    // for writing (WAL, synchronous NORMAL). A connection that cannot be opened ends the job with its
    // message. Only one work at a time: Running() must be false.
    void Start(const QString& file, TAccess access, std::function<void(TJobContext&)> work);
    // True from Start until the end has been handed over.
    bool Running() const { return running_; }
    // Asks the work to stop at its next stop point.
    void Cancel();
    // Asks the work to stop and waits until its thread has ended; no OnReport or OnEnd follows.
    void StopAndWait();
    // Looks at the report now when it changed since the last look (a window's timer calls it, so that
    // what the work last told shows even while the work waits).
    void Poll();
    // How long the job has run (or ran, once it ended).
    std::chrono::milliseconds Elapsed() const;

    // How many jobs of the program are running now (on the main thread).
    static int RunningJobs();

private:
    friend class TJobContext;
    void Work(std::stop_token stop, int generation, const QString& file, TAccess access,
              const std::function<void(TJobContext&)>& work);
    void Changed(int generation);                    // on the worker, under the lock
    void Look(int generation);                       // on the main thread
    void Finish(int generation, const TJobEnd& end); // on the main thread

    static int BusyWait(void* job, int tries);

    std::mutex mutex_; // guards report_, changed_, lookWaiting_, lastLook_
    TJobReport report_;
    bool changed_ = false;
    bool lookWaiting_ = false;
    std::atomic<bool> abandon_ = false; // a lock wait gives up: the window goes
    std::chrono::steady_clock::time_point lastLook_;
    // Main thread only.
    std::chrono::steady_clock::time_point started_;
    std::chrono::milliseconds ran_{0};
    bool running_ = false;
    int generation_ = 0; // the work now or last started: looks and ends of an earlier one are let go
    std::jthread thread_;
};

template <class Change> void TJobContext::Update(Change&& change) {
    std::lock_guard lock(job_.mutex_);
    change(job_.report_);
    job_.changed_ = true;
    job_.Changed(generation_);
}
