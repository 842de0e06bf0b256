/*
 * Shows the date and the time in two child panels and rewrites their captions from a timer tick.
 * The bevel, alignment and width setters store a value and pass it on to the panel concerned. The
 * timer is addressed by the bar and its handle, so starting, stopping, querying and putting it to
 * sleep all reach the same one. A tick writes captions only when the second or the formats differ
 * from those last written, or when the date caption is empty.
 */
#include "shell/Statbaru.h"

#include "platform/Commands.h"
#include "platform/Services.h"
#include "platform/SysUtils.h"
#include "platform/Windows.h"

#include <QMouseEvent>

TMyCustomPanel::TMyCustomPanel(QWidget* parent) : TCustomPanel(parent) {}

void TMyCustomPanel::mousePressEvent(QMouseEvent* event) {
    TCustomPanel::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    if (QWidget* parent = parentWidget())
        SendLeftButtonDown(parent, *event);
}

TBevelPair SectionBevels(TSectionBevels style) {
    switch (style) {
    case sbLow:
        return {bvLowered, bvNone};
    case sbLowest:
        return {bvLowered, bvLowered};
    case sbHigh:
        return {bvRaised, bvNone};
    case sbHighest:
        return {bvRaised, bvRaised};
    case sbIsUpDown:
        return {bvRaised, bvLowered};
    case sbIsDownUp:
        return {bvLowered, bvRaised};
    case sbNone:
        break;
    }
    return {bvNone, bvNone};
}

namespace {
// Added to the sleep so that the clock wakes inside the new second, not on its edge: texts that
// stay 600 ms more give a sleep of 602 ms.
constexpr qint64 WakeAfterChangeMs = 2;

void ApplyBevels(TCustomPanel* panel, TSectionBevels style) {
    const TBevelPair pair = SectionBevels(style);
    panel->SetBevelOuter(pair.Outer);
    panel->SetBevelInner(pair.Inner);
}

TMyCustomPanel* NewSection(TEStatusBar* bar, const QString& name) {
    auto* section = new TMyCustomPanel(bar);
    section->SetName(name);
    section->SetParentFont(true);
    section->SetBevelOuter(bvLowered);
    section->SetBevelInner(bvNone);
    return section;
}
} // namespace

TEStatusBar::TEStatusBar(QWidget* owner) : TMyCustomPanel(owner) {
    SetHeight(25);
    SetAlign(alBottom);
    // Both sections must exist before the setters below, which use these pointers without a check.
    dateSection_ = NewSection(this, QStringLiteral("DateSection"));
    timeSection_ = NewSection(this, QStringLiteral("TimeSection"));
    SetWidthTime(100);
    SetWidthDate(100);
    SetAlignDate(alLeft);
    SetAlignTime(alLeft);
    SetSectDateBevel(sbLow);
    SetSectTimeBevel(sbLow);
    // The clock's period, without starting it: the bar stays stopped until Enabled or UpdateInterval
    // is set.
    updateInterval_ = 1000;
}

void TEStatusBar::SetSectMainBevel(TSectionBevels style) {
    sectMainBevel_ = style;
    ApplyBevels(this, style);
}

void TEStatusBar::SetSectDateBevel(TSectionBevels style) {
    sectDateBevel_ = style;
    ApplyBevels(dateSection_, style);
}

void TEStatusBar::SetSectTimeBevel(TSectionBevels style) {
    sectTimeBevel_ = style;
    ApplyBevels(timeSection_, style);
}

void TEStatusBar::SetAlignTime(TAlign align) {
    alignTime_ = align;
    timeSection_->SetAlign(align);
}

void TEStatusBar::SetAlignDate(TAlign align) {
    alignDate_ = align;
    dateSection_->SetAlign(align);
}

void TEStatusBar::SetWidthTime(int width) {
    // Kept in 16 bits; the panel gets the kept value, so that the getter and the panel agree.
    widthTime_ = static_cast<qint16>(width);
    timeSection_->SetWidth(widthTime_);
    Realign();
}

void TEStatusBar::SetWidthDate(int width) {
    widthDate_ = static_cast<qint16>(width);
    dateSection_->SetWidth(widthDate_);
    Realign();
}

void TEStatusBar::SetEnabled(bool on) {
    enabled_ = on;
    // The timer takes the period as it stands now; a new one reaches it only through another call
    // here.
    if (on)
        SetTimer(this, Handle(), updateInterval_, [this] { WMTimer(); });
    else
        KillTimer(this, Handle());
}

int TEStatusBar::ClockPeriod() const {
    return TimerPeriod(this, Handle());
}

bool TEStatusBar::ClockSleeping() const {
    return TimerSleeping(this, Handle());
}

void TEStatusBar::SetUpdateInterval(int interval) {
    updateInterval_ = static_cast<qint16>(interval);
    // The period is stored first, because the start reads it. Enabled is true afterwards.
    SetEnabled(false);
    SetEnabled(true);
}

void TEStatusBar::WMTimer() {
    if (OnTimer)
        OnTimer();
    // Read after the handler has run, so that the time it took does not leave the sections behind.
    const QDateTime now = Services().Now();
    // One number for day and time, so that midnight or a clock set to another day counts as a
    // change: 00:01:40.700 adds 100 to the day's 86400-fold.
    const qint64 second = now.date().toJulianDay() * 86400 + now.time().msecsSinceStartOfDay() / 1000;
    const QString formats = ShortDateFormat + DateSeparator + LongTimeFormat;
    if (second != shownSecond_ || formats != shownFormats_ || dateSection_->Caption().isEmpty()) {
        shownSecond_ = second;
        shownFormats_ = formats;
        dateSection_->SetCaption(DateToStr(now.date()));
        timeSection_->SetCaption(TimeToStr(now.time()));
    }
    // Nothing else follows the ticks: the clock sleeps until its texts change, and a little after, so
    // that it wakes to the new texts.
    if (!OnTimer)
        SleepTimer(this, Handle(), ClockTextsStayMs(now) + WakeAfterChangeMs);
}
