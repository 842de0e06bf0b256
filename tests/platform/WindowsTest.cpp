// The window timer.
#include "platform/Windows.h"

#include "platform/SysUtils.h"
#include "support/ScriptedServices.h"
#include "support/Wait.h"

#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using testsupport::WaitFor;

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
    EXPECT_TRUE(KillTimer(&window, 1));
    EXPECT_FALSE(KillTimer(&window, 1));
    EXPECT_EQ(TimerPeriod(&window, 1), 0);
    EXPECT_EQ(TimersOn(window), 1);
}

TEST(WindowTimer, PeriodOutOfRangeFailsAfterStoppingTheOldTimer) {
    QWidget window;
    for (int bad : {-1, -1000, 65536}) {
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
    SetTimer(&window, 4, 0, [&] {
        ++ticks;
        if (ticks == 2)
            throw Exception(QStringLiteral("tick failed"));
    });
    EXPECT_EQ(ticks, 0); // nothing before the loop runs
    ASSERT_TRUE(WaitFor([&] { return ticks >= 3; }));
    KillTimer(&window, 4);
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(services->Dialogs[0].Text, QStringLiteral("tick failed"));
}

TEST(WindowTimer, TickMayReplaceItsOwnTimer) {
    QWidget window;
    int ticks = 0;
    std::function<void()> tick = [&] {
        ++ticks;
        SetTimer(&window, 5, 20, tick); // what setting the update interval from the tick does
    };
    SetTimer(&window, 5, 10, tick);
    ASSERT_TRUE(WaitFor([&] { return ticks >= 2; }));
    EXPECT_EQ(TimerPeriod(&window, 5), 20);
    KillTimer(&window, 5);
}

} // namespace
