// Window timers: identifiers, periods and their range, replacing and stopping, and the tick message.
#include "platform/Timers.h"

#include "platform/SysUtils.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Keeps the identifiers of timer messages in the order they arrive and reports them as handled.
// Other events go on to QWidget, so the window behaves normally otherwise.
class TickRecorder : public QWidget {
public:
    std::vector<quintptr> Ticks;

protected:
    bool event(QEvent* e) override {
        if (e->type() == TTimerMessage::Type()) {
            Ticks.push_back(static_cast<TTimerMessage*>(e)->TimerID);
            return true;
        }
        return QWidget::event(e);
    }
};

struct PeriodCase {
    int Asked;
    int InEffect;
};

class TimerPeriods : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(TimerPeriods, PeriodBelowTenRunsAtTen) {
    QWidget window;
    SetTimer(&window, 7, GetParam().Asked);
    EXPECT_TRUE(HasTimer(&window, 7));
    EXPECT_EQ(TimerPeriod(&window, 7), GetParam().InEffect);
}

INSTANTIATE_TEST_SUITE_P(Periods, TimerPeriods,
                         ::testing::Values(PeriodCase{0, 10}, PeriodCase{1, 10}, PeriodCase{9, 10}, PeriodCase{10, 10},
                                           PeriodCase{1000, 1000}, PeriodCase{65535, 65535}));

TEST(Timers, PeriodOutsideTheRangeIsARangeErrorAndKeepsTheRunningTimer) {
    QWidget window;
    SetTimer(&window, 1, 500);
    // The values lie on both sides of the range 0 to 65535, with -1 and 65536 just outside it. The
    // timer started at 500 must outlive the failed calls, so the period has to be checked before
    // the old timer is touched.
    for (int bad : {-1, -32768, 65536, 100000})
        EXPECT_THROW(SetTimer(&window, 1, bad), ERangeError) << bad;
    EXPECT_EQ(TimerPeriod(&window, 1), 500);
    EXPECT_THROW(SetTimer(&window, 2, -1), ERangeError);
    EXPECT_FALSE(HasTimer(&window, 2));
}

TEST(Timers, StartingUnderTheSameIdentifierReplacesTheTimer) {
    QWidget window;
    SetTimer(&window, 42, 1000);
    SetTimer(&window, 42, 250);
    SetTimer(&window, 43, 2000);
    // Timers are QTimer children of the window. Three starts under two identifiers must leave two
    // children, so the replaced one has to be deleted at once: if it waited for the event loop,
    // the count here would be 3.
    EXPECT_EQ(window.findChildren<QTimer*>().size(), 2);
    EXPECT_EQ(TimerPeriod(&window, 42), 250);
    EXPECT_EQ(TimerPeriod(&window, 43), 2000);
    KillTimer(&window, 42);
    EXPECT_FALSE(HasTimer(&window, 42));
    EXPECT_TRUE(HasTimer(&window, 43));
    KillTimer(&window, 42); // no timer: nothing happens
    SetTimer(&window, 42, 100);
    EXPECT_EQ(TimerPeriod(&window, 42), 100);
}

TEST(Timers, EachTickArrivesAtTheWindowWithItsIdentifier) {
    TickRecorder window;
    SetTimer(&window, 9, 0);
    // Period 0 runs at 10 ms, so two ticks take about 20 ms; the 5000 is just the limit for a slow
    // machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Ticks.size() >= 2; }, 5000));
    EXPECT_EQ(window.Ticks.front(), quintptr(9));
    KillTimer(&window, 9);
    // Counted after the stop, so a tick that was already queued and still got delivered by
    // processEvents would raise the number.
    const size_t seen = window.Ticks.size();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Ticks.size(), seen);
}

} // namespace
