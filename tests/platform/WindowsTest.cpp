// The window timer.
#include "platform/Windows.h"

#include "platform/SysUtils.h"
#include "support/ScriptedServices.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using testsupport::WaitFor;

// Counts running timers, so a stopped QTimer that is still a child of the window adds nothing.
int TimersOn(const QWidget& w) {
    int n = 0;
    for (const QTimer* t : w.findChildren<QTimer*>())
        n += t->isActive() ? 1 : 0;
    return n;
}

TEST(WindowTimer, PeriodBelowTenRunsAtTen) {
    QWidget window;
    struct Case {
        int asked, runs;
    } cases[] = {{0, 10}, {1, 10}, {9, 10}, {10, 10}, {11, 11}, {1000, 1000}, {65535, 65535}};
    // The passes share identifier 7 and nothing stops the timer between them. Seven starts must
    // therefore end with one running timer, which the count after the loop checks.
    for (const Case& c : cases) {
        SetTimer(&window, 7, c.asked, [] {});
        EXPECT_EQ(TimerPeriod(&window, 7), c.runs) << c.asked;
    }
    EXPECT_EQ(TimersOn(window), 1);
}

TEST(WindowTimer, SameIdentifierReplacesTheTimerOthersRunBeside) {
    QWidget window;
    SetTimer(&window, 1, 1000, [] {});
    SetTimer(&window, 2, 500, [] {});
    SetTimer(&window, 1, 2000, [] {});
    EXPECT_EQ(TimersOn(window), 2);
    EXPECT_EQ(TimerPeriod(&window, 1), 2000);
    EXPECT_EQ(TimerPeriod(&window, 2), 500);
    // The result tells whether there was a timer to stop: true the first time, false the second.
    // Afterwards a period of 0 means that no timer has this identifier, which cannot be mistaken
    // for a real period, as those start at 10.
    EXPECT_TRUE(KillTimer(&window, 1));
    EXPECT_FALSE(KillTimer(&window, 1));
    EXPECT_EQ(TimerPeriod(&window, 1), 0);
    EXPECT_EQ(TimersOn(window), 1);
}

TEST(WindowTimer, PeriodOutOfRangeFailsAfterStoppingTheOldTimer) {
    QWidget window;
    for (int bad : {-1, -1000, 65536}) {
        // Started afresh in each pass because the failing call stops it. This is the opposite of
        // the SetTimer in platform/Timers.h, where the running timer survives a bad period.
        SetTimer(&window, 3, 1000, [] {});
        EXPECT_THROW(SetTimer(&window, 3, bad, [] {}), ERangeError) << bad;
        EXPECT_EQ(TimerPeriod(&window, 3), 0) << bad;
        EXPECT_EQ(TimersOn(window), 0) << bad;
    }
}

TEST(WindowTimer, TicksArriveInTheMessageLoopThroughTheDispatch) {
    ScopedScriptedServices services;
    services->ExpectError(QStringLiteral("tick failed"));
    QWidget window;
    int ticks = 0;
    // The second tick throws. The exception must be caught before it reaches the event loop and be
    // shown as a dialog, and the timer must go on: waiting for a third tick proves that it does.
    SetTimer(&window, 4, 0, [&] {
        ++ticks;
        if (ticks == 2)
            throw Exception(QStringLiteral("tick failed"));
    });
    EXPECT_EQ(ticks, 0); // nothing before the loop runs
    ASSERT_TRUE(WaitFor([&] { return ticks >= 3; }));
    KillTimer(&window, 4);
    // One dialog for three or more ticks, so the ticks that did not throw showed nothing.
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(services->Dialogs[0].Text, QStringLiteral("tick failed"));
}

TEST(WindowTimer, TickMayReplaceItsOwnTimer) {
    QWidget window;
    int ticks = 0;
    // A named std::function rather than a plain lambda, since the callback has to pass itself to
    // SetTimer. It replaces the timer while that timer's own callback is still running, so
    // SetTimer must cope with that.
    std::function<void()> tick = [&] {
        ++ticks;
        SetTimer(&window, 5, 20, tick); // what setting the update interval from the tick does
    };
    SetTimer(&window, 5, 10, tick);
    // The first tick comes from the 10 ms timer and the second from its 20 ms replacement, so
    // reaching two shows that the replacement runs.
    ASSERT_TRUE(WaitFor([&] { return ticks >= 2; }));
    EXPECT_EQ(TimerPeriod(&window, 5), 20);
    KillTimer(&window, 5);
}

TEST(WindowTimer, ASleepingTimerSkipsItsTicksKeepsItsPeriodAndWakesToTickAtOnce) {
    QWidget window;
    int ticks = 0;
    SetTimer(&window, 6, 0, [&] { ++ticks; });
    // A minute is far longer than the test takes, so a tick seen below cannot come from the sleep
    // running out.
    SleepTimer(&window, 6, 60000);
    EXPECT_TRUE(TimerSleeping(&window, 6));
    EXPECT_EQ(TimerPeriod(&window, 6), 10);
    // What remains is the rest of the sleep, not of the 10 ms period that TimerPeriod still gives.
    // The margin of 1000 ms allows for a slow machine.
    EXPECT_GT(TimerRemaining(&window, 6), 59000);
    QTest::qWait(100); // ten periods
    EXPECT_EQ(ticks, 0);
    WakeTimer(&window, 6);
    // No event loop runs between the wake-up and this check, so WakeTimer must call the callback
    // itself before it returns.
    EXPECT_EQ(ticks, 1) << "the wake-up ticks";
    EXPECT_FALSE(TimerSleeping(&window, 6));
    ASSERT_TRUE(WaitFor([&] { return ticks >= 3; })) << "then at the period again";
    // A sleep no longer than the period changes nothing.
    SleepTimer(&window, 6, 10);
    EXPECT_FALSE(TimerSleeping(&window, 6));
    // A sleeping timer is stopped and replaced as any other.
    SleepTimer(&window, 6, 60000);
    EXPECT_TRUE(KillTimer(&window, 6));
    EXPECT_EQ(TimerPeriod(&window, 6), 0);
    // Without a timer the remaining time is -1 while the period is 0: here 0 could also mean a
    // timer that is just due.
    EXPECT_EQ(TimerRemaining(&window, 6), -1);
    SleepTimer(&window, 6, 60000); // no timer: nothing
    EXPECT_FALSE(TimerSleeping(&window, 6));
}

TEST(WindowTimer, AChangeOfTheClockWakesEverySleepingTimer) {
    QWidget first;
    QWidget second;
    int firstTicks = 0;
    int secondTicks = 0;
    int awakeTicks = 0;
    SetTimer(&first, 1, 1000, [&] { ++firstTicks; });
    // The callback puts its own timer back to sleep while ClockChanged is still waking the others.
    // ClockChanged must wake it once and not look for sleepers again until none are left, or it
    // would not end; the count of 1 below checks this.
    SetTimer(&second, 1, 1000, [&] {
        ++secondTicks;
        SleepTimer(&second, 1, 60000); // what the clock does: back to sleep at once
    });
    // Shares its window with a sleeping timer, so waking has to go by timer and not by window.
    SetTimer(&second, 2, 1000, [&] { ++awakeTicks; });
    SleepTimer(&first, 1, 60000);
    SleepTimer(&second, 1, 60000);
    ClockChanged();
    // The loop has not run and the periods are 1000 ms, so these ticks can only come straight from
    // ClockChanged.
    EXPECT_EQ(firstTicks, 1);
    EXPECT_EQ(secondTicks, 1);
    EXPECT_EQ(awakeTicks, 0) << "a timer that does not sleep keeps its period";
    EXPECT_FALSE(TimerSleeping(&first, 1));
    EXPECT_TRUE(TimerSleeping(&second, 1));
}

// The time zone's file, as the system keeps it: a link to a zone's file, put in place by renaming a new
// link over it.
class ClockWatchFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        WriteZone("zoneA", "A");
        WriteZone("zoneB", "B");
        ASSERT_TRUE(QFile::link(dir.filePath("zoneA"), Localtime()));
    }
    QString Localtime() const { return dir.filePath("localtime"); }
    // Opening with WriteOnly empties an existing file and writes into it where it is, so links to
    // it stay good. The data is on disk on return because QFile closes itself. A failed ASSERT
    // leaves this helper, not the test that called it.
    void WriteZone(const char* name, const char* contents) const {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
    // The link is made under a temporary name because QFile::link does not overwrite. std::rename
    // then replaces the old link in one step, acting on the link itself and not on the zone's
    // file, so Localtime() is at no moment absent.
    void LinkInstead(const char* zone) const {
        const QString temporary = dir.filePath("localtime.new");
        ASSERT_TRUE(QFile::link(dir.filePath(zone), temporary));
        ASSERT_EQ(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(Localtime()).constData()), 0);
    }
    QTemporaryDir dir;
    int changes = 0;
};

TEST_F(ClockWatchFiles, AZoneLinkedInPlaceOrRewrittenIsAChange_OtherFilesBesideItAreNot) {
    TClockWatch watch({Localtime()}, [&] { ++changes; });
    // Another file in the same directory changes nothing.
    WriteZone("unrelated", "x");
    // Making and removing a neighbour both change the directory, so a watch that reported
    // directory changes as they come would count here.
    QFile::remove(dir.filePath("unrelated"));
    QTest::qWait(200);
    EXPECT_EQ(changes, 0);
    // The zone is set: a new link renamed over the old one.
    LinkInstead("zoneB");
    // The rename is one step, so one change is expected. The rewrite below empties the file and
    // then writes it, which may be seen as two, hence the looser condition there.
    ASSERT_TRUE(WaitFor([&] { return changes == 1; }));
    // The new zone's file rewritten where it is (the zone's data brought up to date).
    WriteZone("zoneB", "B2");
    ASSERT_TRUE(WaitFor([&] { return changes >= 2; }));
    const int afterRewrite = changes;
    // The old zone's file is no longer the one watched.
    WriteZone("zoneA", "A2");
    QTest::qWait(200);
    EXPECT_EQ(changes, afterRewrite);
    // Removed, and made again.
    ASSERT_TRUE(QFile::remove(Localtime()));
    // The removal counts as a change by itself. The watch must then keep looking at the directory,
    // or it would miss the link made again below.
    ASSERT_TRUE(WaitFor([&] { return changes > afterRewrite; }));
    const int afterRemoval = changes;
    ASSERT_TRUE(QFile::link(dir.filePath("zoneA"), Localtime()));
    ASSERT_TRUE(WaitFor([&] { return changes > afterRemoval; }));
}

struct ZoneCase {
    const char* name;
    const char* tz;   // null: unset
    const char* file; // under the zone directory given as TZDIR; "/etc/localtime" as it is; "" none
};

class ZoneFiles : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(ZoneFiles, AreTheFileTheTimeZoneIsReadFrom) {
    const ZoneCase& c = GetParam();
    QTemporaryDir zones;
    ASSERT_TRUE(zones.isValid());
    ASSERT_TRUE(QDir(zones.path()).mkpath("Europe"));
    for (const char* zone : {"Europe/Paris", "Universal"}) {
        QFile file(zones.filePath(zone));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The value is copied before setenv, which may invalidate the pointer from getenv. Whether TZ
    // was set is kept apart from its value, since an empty TZ and an unset one mean different
    // things, as the first two cases show.
    const char* const tzSet = std::getenv("TZ");
    const bool hadTz = tzSet != nullptr;
    const QByteArray savedTz = hadTz ? QByteArray(tzSet) : QByteArray();
    const QByteArray savedDir = qgetenv("TZDIR");
    const bool hadDir = qEnvironmentVariableIsSet("TZDIR");
    // DIR in a case stands for the temporary directory, whose path is not known until the test
    // runs: ":DIR/Europe/Paris" becomes a colon followed by the full path of that file.
    if (c.tz)
        setenv("TZ", QByteArray(c.tz).replace("DIR", QFile::encodeName(zones.path())).constData(), 1);
    else
        unsetenv("TZ");
    qputenv("TZDIR", QFile::encodeName(zones.path()));
    // The environment is put back right after this call and before the expectations, so a failing
    // case does not pass its settings on to the next.
    const QStringList files = TClockWatch::ZoneFiles();
    hadTz ? setenv("TZ", savedTz.constData(), 1) : unsetenv("TZ");
    hadDir ? qputenv("TZDIR", savedDir) : qunsetenv("TZDIR");
    // "Universal" is looked up under the temporary directory, "/etc/localtime" is taken as it
    // stands because of its slash, and an empty string expects an empty list.
    const QString expected = QString::fromLatin1(c.file);
    if (expected.isEmpty())
        EXPECT_TRUE(files.isEmpty()) << files.join(',').toStdString();
    else
        EXPECT_EQ(files, QStringList{expected.startsWith('/') ? expected : zones.filePath(expected)});
}

// An empty TZ reads "Universal", while a colon alone counts as unset. A rule such as "EST5EDT" has
// no file here, so there is nothing to watch. The names become test names and must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ZoneFiles,
                         ::testing::Values(ZoneCase{"Unset", nullptr, "/etc/localtime"},
                                           ZoneCase{"Empty", "", "Universal"},
                                           ZoneCase{"ColonAlone", ":", "/etc/localtime"},
                                           ZoneCase{"ColonAndPath", ":DIR/Europe/Paris", "Europe/Paris"},
                                           ZoneCase{"Path", "DIR/Europe/Paris", "Europe/Paris"},
                                           ZoneCase{"ZoneName", "Europe/Paris", "Europe/Paris"},
                                           ZoneCase{"ColonAndZoneName", ":Europe/Paris", "Europe/Paris"},
                                           ZoneCase{"Rule", "EST5EDT", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
