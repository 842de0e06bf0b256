#include "bulk/BulkJob.h"

#include "platform/Commands.h"
#include "platform/SysUtils.h"
#include "store/ReadOnlyFile.h"
#include "store/Sql.h"

#include <memory>
#include <utility>

namespace {

int& RunningCount() {
    static int running = 0;
    return running;
}

// The job's own connection, closed when it goes.
struct JobConnection {
    sqlite3* db = nullptr;
    std::shared_ptr<dbengine::PrivateCopy> copy; // the private copy read instead of the file, if one is

    JobConnection(const QString& file, TBulkJob::TAccess access, int (*busy)(void*, int), void* job) {
        QString error;
        const dbengine::NotWritable notWritable = dbengine::WhyNotWritable(file);
        if (access == TBulkJob::jaWrite) {
            if (notWritable.IsSet())
                throw Exception(QStringLiteral("The catalogue %1 is read-only: %2").arg(file, notWritable.Text()));
            db = dbengine::OpenAndProbe(file.toUtf8(), SQLITE_OPEN_READWRITE, error, TBulkJob::LockWaitMs,
                                        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                                        "SELECT count(*) FROM sqlite_master");
        } else if (notWritable.IsSet()) {
            dbengine::ReadingOpen reading = dbengine::OpenForReading(file, error, TBulkJob::LockWaitMs);
            db = reading.db;
            copy = std::move(reading.copy);
        } else {
            db = dbengine::OpenAndProbe(file.toUtf8(), SQLITE_OPEN_READONLY, error, TBulkJob::LockWaitMs);
        }
        if (!db)
            throw Exception(QStringLiteral("Cannot open the catalogue %1: %2").arg(file, error));
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_handler(db, busy, job);
    }
    ~JobConnection() { sqlite3_close(db); }
    JobConnection(const JobConnection&) = delete;
    JobConnection& operator=(const JobConnection&) = delete;
};

} // namespace

TBulkJob::TBulkJob(QObject* parent) : QObject(parent) {}

TBulkJob::~TBulkJob() {
    StopAndWait();
}

int TBulkJob::RunningJobs() {
    return RunningCount();
}

void TBulkJob::Start(const QString& file, TAccess access, std::function<void(TJobContext&)> work) {
    if (running_)
        throw Exception(QStringLiteral("A job is running already"));
    if (thread_.joinable())
        thread_.join(); // the thread of the last job, which has handed over its end
    {
        std::lock_guard lock(mutex_);
        report_ = TJobReport();
        changed_ = false;
        lookWaiting_ = false;
        lastLook_ = std::chrono::steady_clock::now();
    }
    started_ = std::chrono::steady_clock::now();
    ran_ = std::chrono::milliseconds(0);
    running_ = true;
    abandon_ = false;
    ++RunningCount();
    const int generation = ++generation_;
    thread_ = std::jthread([this, generation, file, access, work = std::move(work)](std::stop_token stop) {
        Work(stop, generation, file, access, work);
    });
}

void TBulkJob::Cancel() {
    if (running_)
        thread_.request_stop();
}

void TBulkJob::StopAndWait() {
    if (thread_.joinable()) {
        abandon_ = true;
        thread_.request_stop();
        thread_.join();
    }
    if (running_) {
        running_ = false;
        --RunningCount();
        ran_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    }
    ++generation_; // what the work handed over and was not yet looked at is let go
}

void TBulkJob::Poll() {
    if (!running_)
        return;
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        changed = changed_;
    }
    if (changed)
        Look(generation_);
}

// SQLite's busy handler on the job's connection: another program's lock is waited for up to LockWaitMs,
// in steps of 10 ms, unless the window goes meanwhile.
int TBulkJob::BusyWait(void* job, int tries) {
    constexpr int StepMs = 10;
    if (static_cast<TBulkJob*>(job)->abandon_ || tries * StepMs >= LockWaitMs)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(StepMs));
    return 1;
}

std::chrono::milliseconds TBulkJob::Elapsed() const {
    if (!running_)
        return ran_;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
}

// On the worker thread: the connection, the work, and the end handed over. Whatever the work throws ends
// it; its message goes to the window with the end, to be shown there once.
void TBulkJob::Work(std::stop_token stop, int generation, const QString& file, TAccess access,
                    const std::function<void(TJobContext&)>& work) {
    TJobEnd end;
    try {
        JobConnection connection(file, access, &TBulkJob::BusyWait, this);
        TJobContext context(*this, generation, connection.db, file, stop);
        work(context);
        end.Stopped = context.stopped_;
    } catch (const Exception& e) {
        end.Failed = true;
        end.Error = e.Message();
    } catch (const std::exception& e) {
        end.Failed = true;
        end.Error = QString::fromLocal8Bit(e.what());
    }
    RunOnMainThread(this, [this, generation, end] { Finish(generation, end); });
}

void TBulkJob::Changed(int generation) {
    if (lookWaiting_ || std::chrono::steady_clock::now() - lastLook_ < ReportEvery)
        return;
    lookWaiting_ = true;
    RunOnMainThread(this, [this, generation] { Look(generation); });
}

void TBulkJob::Look(int generation) {
    if (generation != generation_)
        return;
    TJobReport report;
    {
        std::lock_guard lock(mutex_);
        report = report_;
        report_.Lines.clear();
        report_.Keys.clear();
        changed_ = false;
        lookWaiting_ = false;
        lastLook_ = std::chrono::steady_clock::now();
    }
    report.Elapsed = Elapsed();
    if (OnReport)
        OnReport(report);
}

void TBulkJob::Finish(int generation, const TJobEnd& end) {
    if (generation != generation_)
        return;
    thread_.join(); // it has nothing left to do but return
    running_ = false;
    --RunningCount();
    ran_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    Look(generation);
    if (OnEnd)
        OnEnd(end);
}
