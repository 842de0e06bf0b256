// The status bar: a new bar, the section styles, the layout of its sections, the clock's interval and
// enabled rules, the tick, and a left press passed on to the parent window.
#include "shell/Statbaru.h"

#include "platform/ExtCtrls.h"
#include "platform/SysUtils.h"
#include "platform/Windows.h"
#include "support/ScriptedServices.h"
#include "support/Wait.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks a status bar docked in a window, with the time taken from scripted services so that texts
// and sleep lengths can be compared exactly. All tests but the mouse press one share a fixture,
// and the parameterised suites extend it to run one body over a table of cases. Some tests call
// the tick directly and need no running clock; others start the timer by setting the interval and
// wait in the event loop for a text, a handler call or sleep. The press test builds its own
// window, which logs what reaches it next to handlers on the section and the bar. The time and
// date formats are shared by the whole program, so tests that change them put the old values back.
struct Press {
    QString Who;
    int X;
    int Y;
    TShiftState Shift;
};

// A window that records the left presses that reach it.
class PressRecorder : public QWidget {
public:
    // Must point to a log before the first press arrives, as the press handler writes through it
    // without a check.
    std::vector<Press>* Log = nullptr;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        const QPoint at = e->position().toPoint();
        // Coordinates are stored as they arrive, with no mapping into this window, so the log
        // shows what the sender passed on. The shift state joins the keys with the buttons held:
        // Ctrl and the left button give ssCtrl | ssLeft.
        Log->push_back({QStringLiteral("parent"), at.x(), at.y(), ShiftStateOf(e->modifiers(), e->buttons())});
        e->accept();
    }
};

class StatusBar : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a bevel the window gives its children its full area, so the bar can lie flush at
        // x 0 and span all 600 pixels.
        window.SetBevelOuter(bvNone);
        window.resize(600, 400);
        // The window owns the bar as its Qt parent and deletes it, so no test may keep the pointer
        // beyond the fixture.
        bar = new TEStatusBar(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    TPanel window; // a container that arranges its aligned children when resized
    TEStatusBar* bar = nullptr;
    ScopedScriptedServices services;
};

TEST_F(StatusBar, NewBarHasItsDefaults) {
    EXPECT_EQ(bar->Height(), 25);
    EXPECT_EQ(bar->Align(), alBottom);
    // The bar's top is the window's height less its own: 400 - 25 = 375.
    EXPECT_EQ(bar->geometry(), QRect(0, 375, 600, 25));
    EXPECT_TRUE(bar->Caption().isEmpty());
    EXPECT_TRUE(bar->ParentFont());
    // The main section reads sbLow but keeps the panel's raised frame until the style is set.
    EXPECT_EQ(bar->SectMainBevel(), sbLow);
    EXPECT_EQ(bar->BevelOuter(), bvRaised);
    EXPECT_EQ(bar->BevelInner(), bvNone);
    EXPECT_EQ(bar->SectDateBevel(), sbLow);
    EXPECT_EQ(bar->SectTimeBevel(), sbLow);
    EXPECT_EQ(bar->AlignDate(), alLeft);
    EXPECT_EQ(bar->AlignTime(), alLeft);
    EXPECT_EQ(bar->WidthDate(), 100);
    EXPECT_EQ(bar->WidthTime(), 100);
    EXPECT_FALSE(bar->Enabled());
    // Enabled() and isEnabled() are separate states: the first tells whether the clock is switched
    // on, the second is Qt's own flag for accepting input. A change to one must not leak into the
    // other.
    EXPECT_TRUE(bar->isEnabled()) << "the clock flag leaves the control enabled";
    EXPECT_EQ(bar->UpdateInterval(), 1000);
    EXPECT_EQ(bar->ClockPeriod(), 0);
    for (TMyCustomPanel* section : {bar->DateSection(), bar->TimeSection()}) {
        EXPECT_EQ(section->parentWidget(), bar);
        EXPECT_EQ(section->BevelOuter(), bvLowered);
        EXPECT_EQ(section->BevelInner(), bvNone);
        EXPECT_TRUE(section->ParentFont());
        EXPECT_TRUE(section->Caption().isEmpty());
    }
    // Both sections at the left end, the date first, inside the bar's raised frame.
    EXPECT_EQ(bar->DateSection()->geometry(), QRect(1, 1, 100, 23));
    // The time section starts where the date section ends: 1 pixel of frame plus a width of 100
    // gives x 101. The height is 25 less a pixel of frame at the top and bottom, 23.
    EXPECT_EQ(bar->TimeSection()->geometry(), QRect(101, 1, 100, 23));
}

// One row of the style table: the style to set and the outer and inner bevels it must produce.
struct StyleCase {
    TSectionBevels Style;
    TBevelCut Outer;
    TBevelCut Inner;
    const char* Name;
};

class SectionStyles : public StatusBar, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(SectionStyles, EachStyleGivesItsBevelPair) {
    const StyleCase c = GetParam();
    bar->SetSectMainBevel(c.Style);
    bar->SetSectDateBevel(c.Style);
    bar->SetSectTimeBevel(c.Style);
    EXPECT_EQ(bar->SectMainBevel(), c.Style);
    EXPECT_EQ(bar->SectDateBevel(), c.Style);
    EXPECT_EQ(bar->SectTimeBevel(), c.Style);
    // The bar and its sections are of different classes, so the casts give the list a single
    // element type.
    for (TCustomPanel* panel : {static_cast<TCustomPanel*>(bar), static_cast<TCustomPanel*>(bar->DateSection()),
                                static_cast<TCustomPanel*>(bar->TimeSection())}) {
        EXPECT_EQ(panel->BevelOuter(), c.Outer) << panel->objectName().toStdString();
        EXPECT_EQ(panel->BevelInner(), c.Inner) << panel->objectName().toStdString();
    }
    // The sections fill the height inside the bar's bevels.
    const int inset = (c.Outer != bvNone) + (c.Inner != bvNone);
    // Each bevel in use takes one pixel from every side. sbLowest has two, so the date section
    // lies at (2, 2) with height 21; sbNone has none, so it lies at (0, 0) with the full 25.
    EXPECT_EQ(bar->DateSection()->geometry(), QRect(inset, inset, 100, 25 - 2 * inset));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SectionStyles,
    ::testing::Values(StyleCase{sbLow, bvLowered, bvNone, "Low"}, StyleCase{sbLowest, bvLowered, bvLowered, "Lowest"},
                      StyleCase{sbHigh, bvRaised, bvNone, "High"}, StyleCase{sbHighest, bvRaised, bvRaised, "Highest"},
                      StyleCase{sbIsUpDown, bvRaised, bvLowered, "UpDown"},
                      StyleCase{sbIsDownUp, bvLowered, bvRaised, "DownUp"}, StyleCase{sbNone, bvNone, bvNone, "None"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(StatusBar, SectionsAlignedRightLieDateLastThenTime) {
    bar->SetSectMainBevel(sbLow);
    bar->SetAlignDate(alRight);
    bar->SetAlignTime(alRight);
    // Counted from the right edge: 600 - 1 for the frame - 100 puts the date at 499, and another
    // 100 puts the time at 399.
    EXPECT_EQ(bar->DateSection()->geometry(), QRect(499, 1, 100, 23));
    EXPECT_EQ(bar->TimeSection()->geometry(), QRect(399, 1, 100, 23));
    // New widths arrange the sections anew.
    bar->SetWidthDate(80);
    bar->SetWidthTime(120);
    EXPECT_EQ(bar->DateSection()->geometry(), QRect(519, 1, 80, 23));
    // The time section's left edge stays at 399 by arithmetic, not because it was left alone: the
    // date now starts at 600 - 1 - 80 = 519, and 519 - 120 = 399.
    EXPECT_EQ(bar->TimeSection()->geometry(), QRect(399, 1, 120, 23));
    // The bar follows its window's width.
    window.resize(800, 400);
    EXPECT_EQ(bar->geometry(), QRect(0, 375, 800, 25));
    EXPECT_EQ(bar->DateSection()->geometry(), QRect(719, 1, 80, 23));
    // One left and one right: the date at the left end, the time at the right end.
    bar->SetAlignDate(alLeft);
    EXPECT_EQ(bar->DateSection()->geometry(), QRect(1, 1, 80, 23));
    // With the date gone to the left, the time moves up against the right frame: 800 - 1 - 120 =
    // 679.
    EXPECT_EQ(bar->TimeSection()->geometry(), QRect(679, 1, 120, 23));
}

TEST_F(StatusBar, EnabledStartsAndStopsTheClock) {
    bar->SetEnabled(true);
    EXPECT_TRUE(bar->Enabled());
    EXPECT_EQ(bar->ClockPeriod(), 1000);
    bar->SetEnabled(false);
    EXPECT_FALSE(bar->Enabled());
    EXPECT_EQ(bar->ClockPeriod(), 0);
}

// One row of the interval table: the clock's state beforehand, the interval to set, and the period
// or error that must follow. Intervals of 0 and 5 both expect a period of 10, the shortest the
// clock runs at, while negative ones expect an error and no clock.
struct IntervalCase {
    bool EnabledBefore;
    int Interval;
    int PeriodInEffect; // 0: no clock runs
    bool RangeError;
};

class UpdateIntervals : public StatusBar, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(UpdateIntervals, SettingTheIntervalRestartsTheClock) {
    const IntervalCase c = GetParam();
    bar->SetEnabled(c.EnabledBefore);
    if (c.RangeError)
        EXPECT_THROW(bar->SetUpdateInterval(c.Interval), ERangeError);
    else
        bar->SetUpdateInterval(c.Interval);
    // The interval reads back exactly as given, even when it was raised to 10 for the timer or
    // refused with ERangeError. ClockPeriod() is the one that tells what is really running.
    EXPECT_EQ(bar->UpdateInterval(), c.Interval);
    // Enabled reads True afterwards in every case, also when the clock could not start.
    EXPECT_TRUE(bar->Enabled());
    EXPECT_EQ(bar->ClockPeriod(), c.PeriodInEffect);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateIntervals,
                         ::testing::Values(IntervalCase{false, 1000, 1000, false}, IntervalCase{true, 250, 250, false},
                                           IntervalCase{false, 0, 10, false}, IntervalCase{true, 5, 10, false},
                                           IntervalCase{true, -1, 0, true}, IntervalCase{false, -500, 0, true}),
                         [](const auto& info) {
                             const IntervalCase& c = info.param;
                             // Test names may hold only letters, digits and underscores, so a
                             // minus sign is spelled out: false with -500 becomes
                             // DisabledMinus500ms.
                             return std::string(c.EnabledBefore ? "Enabled" : "Disabled") +
                                    (c.Interval < 0 ? "Minus" : "") + std::to_string(std::abs(c.Interval)) + "ms";
                         });

TEST_F(StatusBar, TickCallsOnTimerFirstThenWritesDateAndTime) {
    services->Clock = QDateTime(QDate(1998, 5, 17), QTime(14, 3, 9));
    std::vector<QString> datesSeenByOnTimer;
    // The handler notes the date text it finds, which shows the order within a tick: an empty text
    // on the first one and the previous date on the second mean that it ran before the sections
    // were written.
    bar->OnTimer = [&] { datesSeenByOnTimer.push_back(bar->DateSection()->Caption()); };
    bar->WMTimer();
    ASSERT_EQ(datesSeenByOnTimer.size(), 1u);
    EXPECT_TRUE(datesSeenByOnTimer[0].isEmpty());
    EXPECT_EQ(bar->DateSection()->Caption(), QStringLiteral("5/17/98"));
    EXPECT_EQ(bar->TimeSection()->Caption(), QStringLiteral("2:03:09 PM"));

    services->Clock = QDateTime(QDate(2001, 12, 31), QTime(9, 0, 0));
    bar->WMTimer();
    EXPECT_EQ(datesSeenByOnTimer.back(), QStringLiteral("5/17/98"));
    EXPECT_EQ(bar->DateSection()->Caption(), QStringLiteral("12/31/01"));
    EXPECT_EQ(bar->TimeSection()->Caption(), QStringLiteral("9:00:00 AM"));
}

// The scripted time stands still between the two ticks and only the formats differ. A tick that
// compared seconds alone to decide whether to write would leave the old texts in place.
TEST_F(StatusBar, ChangedFormatsRewriteTheTextsWithinTheSameSecond) {
    services->Clock = QDateTime(QDate(1998, 5, 17), QTime(14, 3, 9));
    bar->WMTimer();
    ASSERT_EQ(bar->TimeSection()->Caption(), QStringLiteral("2:03:09 PM"));
    const QString savedTime = LongTimeFormat;
    const QString savedDate = ShortDateFormat;
    LongTimeFormat = QStringLiteral("HH:mm:ss");
    ShortDateFormat = QStringLiteral("dd/MM/yy");
    bar->WMTimer();
    // The formats go back before the checks, so the later tests see the usual ones whatever the
    // outcome here.
    LongTimeFormat = savedTime;
    ShortDateFormat = savedDate;
    EXPECT_EQ(bar->TimeSection()->Caption(), QStringLiteral("14:03:09"));
    EXPECT_EQ(bar->DateSection()->Caption(), QStringLiteral("17/05/98"));
}

TEST_F(StatusBar, RunningClockFollowsTheClockAndStopsWhenDisabled) {
    services->Clock = QDateTime(QDate(1999, 1, 2), QTime(23, 59, 58));
    // Setting an interval also switches the clock on, so SetEnabled(true) isn't needed first.
    bar->SetUpdateInterval(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->TimeSection()->Caption() == QStringLiteral("11:59:58 PM"); }, 5000));
    EXPECT_EQ(bar->DateSection()->Caption(), QStringLiteral("1/2/99"));
    services->Clock = services->Clock.addSecs(1);
    // With no handler the clock may be asleep until its next text change, about a second here, so
    // the new text is waited for rather than expected at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->TimeSection()->Caption() == QStringLiteral("11:59:59 PM"); }, 5000));
    // Stopped, the sections keep their last texts.
    bar->SetEnabled(false);
    services->Clock = services->Clock.addSecs(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->TimeSection()->Caption(), QStringLiteral("11:59:59 PM"));
}

TEST_F(StatusBar, TicksWithUnchangedTextsRepaintNothing) {
    bar->WMTimer();
    // Paints the first texts now, so that the counts taken next are a settled baseline and no
    // pending repaint is blamed on the ticks that follow.
    QApplication::processEvents();
    const int barPaints = bar->PaintCount();
    const int datePaints = bar->DateSection()->PaintCount();
    const int timePaints = bar->TimeSection()->PaintCount();
    for (int i = 0; i < 50; ++i)
        bar->WMTimer();
    QApplication::processEvents();
    EXPECT_EQ(bar->PaintCount(), barPaints);
    EXPECT_EQ(bar->DateSection()->PaintCount(), datePaints);
    EXPECT_EQ(bar->TimeSection()->PaintCount(), timePaints);
    services->Clock = services->Clock.addSecs(1);
    bar->WMTimer();
    QApplication::processEvents();
    EXPECT_GT(bar->TimeSection()->PaintCount(), timePaints);
}

using testsupport::WaitFor;

// A time format in force for one test.
class TimeFormatInForce {
public:
    // The old format is saved in the initialiser list, before the body overwrites it.
    explicit TimeFormatInForce(const char* format) : saved_(LongTimeFormat) { LongTimeFormat = format; }
    ~TimeFormatInForce() { LongTimeFormat = saved_; }
    // A copy would restore the old format at the end of its own life, possibly while the test
    // still relies on the new one.
    TimeFormatInForce(const TimeFormatInForce&) = delete;
    TimeFormatInForce& operator=(const TimeFormatInForce&) = delete;

private:
    QString saved_;
};

// One row of the sleep table. From 14:03:09.250 the next second is 750 ms away and the next minute
// 60000 - 9250 = 50750 ms; 2 ms more make the 752 and 50752 of the cases.
struct SleepCase {
    const char* name;
    const char* timeFormat;
    const char* shown;
    qint64 sleepsMs; // until the text changes, and the little the clock wakes after it
};

class ClockSleep : public StatusBar, public ::testing::WithParamInterface<SleepCase> {};

TEST_P(ClockSleep, WithoutAHandlerTheClockSleepsUntilItsTextChanges) {
    // Used to tick a hundred times a second, writing the same texts.
    const SleepCase& c = GetParam();
    TimeFormatInForce format(c.timeFormat);
    services->Clock = QDateTime(QDate(1998, 5, 17), QTime(14, 3, 9, 250));
    bar->SetUpdateInterval(0);
    ASSERT_TRUE(WaitFor([&] { return bar->ClockSleeping(); }));
    EXPECT_EQ(bar->TimeSection()->Caption(), QString::fromLatin1(c.shown));
    EXPECT_EQ(bar->ClockPeriod(), 10) << "the interval handed to the timer stays";
    const qint64 remaining = TimerRemaining(bar, bar->Handle());
    EXPECT_LE(remaining, c.sleepsMs);
    // Some of the sleep has passed by the time it is read, so up to 500 ms less is accepted: for
    // 752, anything from 253 to 752.
    EXPECT_GT(remaining, c.sleepsMs - 500);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockSleep,
                         ::testing::Values(SleepCase{"SecondsShown", "h:mm:ss AP", "2:03:09 PM", 752},
                                           SleepCase{"MinutesShown", "HH:mm", "14:03", 50752}),
                         [](const auto& info) { return std::string(info.param.name); });

// A handler may count on being called every period, so the clock must not sleep while one is set,
// even though its own texts stay the same.
TEST_F(StatusBar, WithAHandlerTheClockTicksAtItsPeriod) {
    int calls = 0;
    bar->OnTimer = [&] { ++calls; };
    bar->SetUpdateInterval(0);
    ASSERT_TRUE(WaitFor([&] { return calls >= 5; }));
    EXPECT_FALSE(bar->ClockSleeping());
    EXPECT_EQ(bar->TimeSection()->Caption(), QStringLiteral("2:03:09 PM"));
}

TEST_F(StatusBar, AHandlerAssignedWhileTheClockSleepsHasTheTicksAtOnce) {
    TimeFormatInForce format("HH:mm");
    bar->SetUpdateInterval(0);
    ASSERT_TRUE(WaitFor([&] { return bar->ClockSleeping(); })); // for most of a minute
    int calls = 0;
    // Assigning the handler has to cut short a sleep already under way; otherwise the first call
    // would come only when the minute changes.
    bar->OnTimer = [&] { ++calls; };
    ASSERT_TRUE(WaitFor([&] { return calls >= 3; }));
    EXPECT_FALSE(bar->ClockSleeping());
    // Without it again, the clock goes back to sleep.
    bar->OnTimer = nullptr;
    ASSERT_TRUE(WaitFor([&] { return bar->ClockSleeping(); }));
}

TEST_F(StatusBar, AChangeOfTheSystemsClockOrZoneWakesTheClockToTheNewTime) {
    TimeFormatInForce format("HH:mm");
    services->Clock = QDateTime(QDate(1998, 5, 17), QTime(14, 3, 9, 250));
    bar->SetUpdateInterval(0);
    ASSERT_TRUE(WaitFor([&] { return bar->ClockSleeping(); }));
    ASSERT_EQ(bar->TimeSection()->Caption(), QStringLiteral("14:03"));
    // The clock is set forward (or the zone changes) while the bar sleeps for most of a minute.
    services->Clock = QDateTime(QDate(1998, 5, 18), QTime(16, 45, 30));
    ClockChanged();
    // Read with no wait in between, so ClockChanged() must have updated the texts by the time it
    // returns.
    EXPECT_EQ(bar->TimeSection()->Caption(), QStringLiteral("16:45"));
    EXPECT_EQ(bar->DateSection()->Caption(), QStringLiteral("5/18/98"));
    EXPECT_TRUE(bar->ClockSleeping()) << "and sleeps until the next minute";
    // The sleep is measured anew from the changed time: 16:45:30 leaves 30000 ms to the next
    // minute, plus the 2 ms margin.
    EXPECT_LE(TimerRemaining(bar, bar->Handle()), 30002);
}

TEST(StatusBarPress, LeftPressOnASectionReachesTheBarThenItsParentWithTheSectionsCoordinates) {
    // Declared before the window so that it outlives it: the recorder and both handlers hold on to
    // this log.
    std::vector<Press> log;
    PressRecorder window;
    window.Log = &log;
    window.resize(500, 300);
    auto* bar = new TEStatusBar(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TMyCustomPanel* time = bar->TimeSection();
    time->OnMouseDown = [&](TMouseButton b, TShiftState shift, int x, int y) {
        if (b == mbLeft)
            log.push_back({QStringLiteral("time"), x, y, shift});
    };
    bar->OnMouseDown = [&](TMouseButton b, TShiftState shift, int x, int y) {
        if (b == mbLeft)
            log.push_back({QStringLiteral("bar"), x, y, shift});
    };
    QTest::mousePress(time, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 7));
    QTest::mouseRelease(time, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 7));
    ASSERT_EQ(log.size(), 3u);
    const char* order[] = {"time", "bar", "parent"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(log[i].Who, QString::fromLatin1(order[i]));
        // The bar and the window get the section's own 5 and 7 untranslated, although the section
        // doesn't start at the bar's left edge.
        EXPECT_EQ(log[i].X, 5);
        EXPECT_EQ(log[i].Y, 7);
        EXPECT_EQ(log[i].Shift, ssCtrl | ssLeft);
    }
    // A right press is handled by the section alone.
    log.clear();
    QTest::mousePress(time, Qt::RightButton, Qt::NoModifier, QPoint(5, 7));
    QTest::mouseRelease(time, Qt::RightButton, Qt::NoModifier, QPoint(5, 7));
    // The two handlers log left presses only, but the window logs whichever button reaches it, so
    // an empty log shows that the right press was not passed on to it.
    EXPECT_TRUE(log.empty());
}

TEST_F(StatusBar, EmptyCaptionClearsTheMainSection) {
    // Bevel lines would count as ink, so the frame is taken off before the pixels are compared
    // with plain yellow.
    bar->SetSectMainBevel(sbNone);
    bar->SetColor(clYellow);
    // Only the main section's own area, left of the sections moved to the right end.
    bar->SetAlignDate(alRight);
    bar->SetAlignTime(alRight);
    // Counts the pixels that aren't the background colour in the left 300 columns. The sections
    // take up 200 pixels at the right end of 600, from x 400 on, so nothing but the caption can
    // add to the count. Grabbing draws the bar afresh, with no need to wait for a paint event.
    auto ink = [&] {
        const QImage image = bar->grab(QRect(0, 0, 300, 25)).toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y).rgb() != QColor(255, 255, 0).rgb();
        return n;
    };
    EXPECT_EQ(ink(), 0);
    bar->SetCaption(QStringLiteral("Exit the application"));
    EXPECT_GT(ink(), 0);
    bar->SetCaption(QString());
    EXPECT_TRUE(bar->Caption().isEmpty());
    EXPECT_EQ(ink(), 0);
}

TEST_F(StatusBar, SectionsFollowTheBarsFont) {
    TFont f = DefaultFont();
    f.Height = 17;
    bar->SetFont(f);
    // A font of its own ends the bar's following of its parent, while the sections go on following
    // the bar.
    EXPECT_FALSE(bar->ParentFont());
    EXPECT_EQ(bar->DateSection()->font().pixelSize(), 17);
    EXPECT_EQ(bar->TimeSection()->font().pixelSize(), 17);
}

} // namespace
