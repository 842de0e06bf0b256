// The runner of the catalogue jobs: the work on a thread of its own with a connection of its own, what it
// tells shown on the main thread through the dispatch, the end once after a last look, a failure's message,
// and StopAndWait leaving nothing to run after it. The progress bar and the check box it shows with.
#include "bulk/BulkJob.h"

#include "platform/ComCtrls.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"
#include "support/CatalogueFixture.h"
#include "support/ScriptedServices.h"
#include "support/Wait.h"

#include <QApplication>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Runs a TBulkJob on a temporary catalogue and checks what comes back from it. RunToEnd sets the
// two callbacks, starts the job and waits while the callbacks fill the fixture's members, which
// the tests read once it returns. The StopAndWait test sets callbacks of its own instead, as it
// expects no end. The job is declared after the catalogue, so it is destroyed before it. The
// progress bar and check box tests at the end need no job and use plain widgets.
class BulkJobTest : public ::testing::Test {
protected:
    // Runs the work to its end; gives every report seen and the end.
    void RunToEnd(TBulkJob::TAccess access, std::function<void(TJobContext&)> work, const QString& file = {}) {
        // The callbacks change the fixture's members without a lock, which holds only because they
        // run on the main thread; the first check in each proves it.
        job.OnReport = [this](const TJobReport& r) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            EXPECT_FALSE(ended) << "no look after the end";
            reports.push_back(r);
        };
        job.OnEnd = [this](const TJobEnd& e) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            ++ends;
            end = e;
            ended = true;
        };
        // An empty file name stands for the fixture's own catalogue; a failure case passes a path
        // of its own.
        job.Start(file.isEmpty() ? cat.File() : file, access, std::move(work));
        // Expected to hold however short the work is: this thread has not gone back to its event
        // loop since Start, so the end cannot have been shown yet.
        EXPECT_TRUE(job.Running());
        ASSERT_TRUE(testsupport::WaitFor([&] { return ended; }, 20000));
        // qWait runs the event loop, so a second end or a late report still in the queue would be
        // delivered now and fail the checks.
        QTest::qWait(50); // nothing more comes
        EXPECT_EQ(ends, 1);
        EXPECT_FALSE(job.Running());
    }

    ScopedScriptedServices services;
    testsupport::TempCatalogue cat;
    TBulkJob job;
    std::vector<TJobReport> reports;
    TJobEnd end;
    int ends = 0;
    bool ended = false;
};

TEST_F(BulkJobTest, TheWorkRunsOnItsOwnThreadAndConnectionAndItsReportsComeToTheMainThread) {
    std::atomic<bool> elsewhere = false;
    // SQLite answers 1 for read-only, 0 for writable and -1 for an unknown database name, so the
    // starting -1 cannot pass for a good answer.
    std::atomic<int> readOnly = -1;
    RunToEnd(TBulkJob::jaRead, [&](TJobContext& context) {
        elsewhere = QThread::currentThread() != qApp->thread();
        readOnly = sqlite3_db_readonly(context.Db(), "main");
        // Each step overwrites Done but adds to Lines only at 25000, 50000, 75000 and 100000.
        // Steps merged into one report may lose values of Done between, but no line.
        for (int i = 1; i <= 100000; ++i)
            context.Update([&](TJobReport& r) {
                r.Done = i;
                if (i % 25000 == 0)
                    r.Lines << QString::number(i);
            });
        // A change made right before the work returns: it must still reach the main thread ahead
        // of the end.
        context.Update([](TJobReport& r) { r.Keys.push_back(7); });
    });
    EXPECT_TRUE(elsewhere);
    EXPECT_EQ(readOnly, 1);
    EXPECT_FALSE(end.Failed);
    EXPECT_FALSE(end.Stopped);
    ASSERT_FALSE(reports.empty());
    EXPECT_LT(reports.size(), 1000u) << "looks are handed over now and then, not for every step";
    EXPECT_EQ(reports.back().Done, 100000) << "the last look shows the end";
    // Joining the reports in the order they came shows a line lost between two reports, or one
    // sent twice.
    QStringList lines;
    std::vector<std::int64_t> keys;
    for (const TJobReport& r : reports) {
        lines << r.Lines;
        keys.insert(keys.end(), r.Keys.begin(), r.Keys.end());
    }
    EXPECT_EQ(lines, (QStringList{"25000", "50000", "75000", "100000"})) << "each line once, in order";
    EXPECT_EQ(keys, std::vector<std::int64_t>{7});
}

TEST_F(BulkJobTest, AWriteJobGetsAConnectionThatWrites) {
    RunToEnd(TBulkJob::jaWrite, [](TJobContext& context) {
        // On a read-only connection SQLite would refuse this with SQLITE_READONLY.
        EXPECT_EQ(sqlite3_exec(context.Db(), "INSERT INTO \"TOPIC\" (\"Topic Name\") VALUES ('From the job')", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
    });
    EXPECT_FALSE(end.Failed) << end.Error.toStdString();
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT \"Topic Name\" FROM \"TOPIC\"")),
              QVariant(QStringLiteral("From the job")));
}

// The message is a part of the error text that must appear, not the whole of it.
struct FailureCase {
    const char* name;
    bool missingFile;
    const char* message;
};

class BulkJobFailure : public BulkJobTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BulkJobFailure, EndsOnceWithTheMessage) {
    const FailureCase& c = GetParam();
    // The work throws in both cases. With the file missing, the message expected is that of the
    // opening, so the failure is told from there and not from the work.
    RunToEnd(
        TBulkJob::jaRead, [](TJobContext&) { throw Exception(QStringLiteral("the work gave up")); },
        c.missingFile ? cat.Directory() + QStringLiteral("/none.db") : QString());
    EXPECT_TRUE(end.Failed);
    EXPECT_FALSE(end.Stopped);
    EXPECT_TRUE(end.Error.contains(QString::fromLatin1(c.message))) << end.Error.toStdString();
    EXPECT_TRUE(services->Dialogs.empty()) << "the window shows the error, the runner does not";
}

const FailureCase Failures[] = {
    {"WorkThrows", false, "the work gave up"},
    {"CatalogueMissing", true, "Cannot open the catalogue"},
};
INSTANTIATE_TEST_SUITE_P(Cases, BulkJobFailure, ::testing::ValuesIn(Failures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BulkJobTest, CancelStopsTheWorkAtItsStopPoint) {
    RunToEnd(TBulkJob::jaRead, [&](TJobContext& context) {
        // Cancel is queued to the main thread, as a button press would be; it runs while RunToEnd
        // waits in the event loop and the work polls below.
        QMetaObject::invokeMethod(
            qApp, [this] { job.Cancel(); }, Qt::QueuedConnection);
        while (!context.Stop().stop_requested())
            QThread::msleep(1);
        // The work itself tells that it broke off, and the end then carries Stopped without
        // Failed.
        context.MarkStopped();
    });
    EXPECT_TRUE(end.Stopped);
    EXPECT_FALSE(end.Failed);
}

TEST_F(BulkJobTest, StopAndWaitEndsTheThreadAndNothingRunsAfter) {
    int looks = 0;
    int endsSeen = 0;
    job.OnReport = [&](const TJobReport&) { ++looks; };
    job.OnEnd = [&](const TJobEnd&) { ++endsSeen; };
    std::atomic<bool> started = false;
    job.Start(cat.File(), TBulkJob::jaRead, [&](TJobContext& context) {
        started = true;
        // Updates without a pause make it likely that a report is under way when the stop comes,
        // which is the case that could run a callback too late.
        while (!context.Stop().stop_requested())
            context.Update([](TJobReport& r) { ++r.Done; });
    });
    // Without this wait the stop could come before the work has begun.
    ASSERT_TRUE(testsupport::WaitFor([&] { return started.load(); }));
    EXPECT_EQ(TBulkJob::RunningJobs(), 1);
    job.StopAndWait();
    EXPECT_FALSE(job.Running());
    EXPECT_EQ(TBulkJob::RunningJobs(), 0);
    // Reports may have come before the stop, so the number itself does not matter, only that it
    // stays the same while the event loop runs.
    const int before = looks;
    QTest::qWait(100);
    EXPECT_EQ(looks, before);
    EXPECT_EQ(endsSeen, 0);
}

// The range is 64-bit while Qt's bar takes int, so a case gives both the values set and those Qt
// should hold.
struct BarCase {
    const char* name;
    qint64 min, max, position;
    int qtMax, qtValue; // what Qt's bar is given
};

class ProgressBarCase : public ::testing::TestWithParam<BarCase> {};

TEST_P(ProgressBarCase, ShowsThePositionInItsRange) {
    const BarCase& c = GetParam();
    TProgressBar bar;
    bar.SetRange(c.min, c.max);
    bar.SetPosition(c.position);
    EXPECT_EQ(bar.maximum(), c.qtMax);
    EXPECT_EQ(bar.value(), c.qtValue);
    // Position gives back what was set, even where Qt's value is clamped or scaled: 12 stays 12 in
    // a range that ends at 10.
    EXPECT_EQ(bar.Position(), c.position);
}

// The range is moved to start at 0: 100 to 200 at 150 becomes 50 of 100. One too large for int is
// scaled to 10000 steps: 2^39 of 2^40 is half, so 5000.
const BarCase Bars[] = {
    {"Small", 0, 16, 4, 16, 4},           {"Busy", 0, 0, 0, 0, 0},
    {"PastItsEnd", 0, 10, 12, 10, 10},    {"BeyondInt", 0, qint64(1) << 40, qint64(1) << 39, 10000, 5000},
    {"FromAMin", 100, 200, 150, 100, 50},
};
INSTANTIATE_TEST_SUITE_P(Cases, ProgressBarCase, ::testing::ValuesIn(Bars),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckBox, AClickTurnsItAndRunsOnClick) {
    TCheckBox box;
    box.SetCaption(QStringLiteral("Include &subfolders"));
    // QTest clicks the middle of the widget, and no layout gives this one a size.
    box.resize(200, 20);
    int clicks = 0;
    box.OnClick = [&] { ++clicks; };
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_TRUE(box.Checked());
    QTest::keyClick(&box, Qt::Key_Space);
    EXPECT_FALSE(box.Checked());
    EXPECT_EQ(clicks, 2);
}

} // namespace
