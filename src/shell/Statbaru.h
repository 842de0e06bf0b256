#pragma once
// The status bar: a panel docked to the bottom of its window whose caption is the main section's text,
// with a date section and a time section that a window timer keeps up to date.

#include "platform/Classes.h"
#include "platform/ExtCtrls.h"
#include "platform/Windows.h"

#include <QString>
#include <QtGlobal>
#include <functional>

// A panel that passes a press of the left mouse button on to its parent window.
class TMyCustomPanel : public TCustomPanel {
    Q_OBJECT
public:
    explicit TMyCustomPanel(QWidget* parent = nullptr);

protected:
    // The usual handling of the press, then the same press, with the same key state and the same
    // coordinates (within this panel, not converted), sent at once to the parent window.
    void mousePressEvent(QMouseEvent* event) override;
};

// The bar's timer event: a handler, called at every tick. Assigning one wakes a clock that sleeps, so
// that the handler has every tick from then on.
class TTimerEvent {
public:
    explicit TTimerEvent(std::function<void()> onAssigned) : onAssigned_(std::move(onAssigned)) {}
    TTimerEvent(const TTimerEvent&) = delete;
    TTimerEvent& operator=(const TTimerEvent&) = delete;
    TTimerEvent& operator=(TNotifyEvent handler) {
        handler_ = std::move(handler);
        if (handler_ && onAssigned_)
            onAssigned_();
        return *this;
    }
    explicit operator bool() const { return bool(handler_); }
    void operator()() const { handler_(); }

private:
    TNotifyEvent handler_;
    std::function<void()> onAssigned_;
};

// The outer and inner bevel of a section.
enum TSectionBevels { sbLow, sbLowest, sbHigh, sbHighest, sbIsUpDown, sbIsDownUp, sbNone };

struct TBevelPair {
    TBevelCut Outer;
    TBevelCut Inner;
};
TBevelPair SectionBevels(TSectionBevels style);

class TEStatusBar : public TMyCustomPanel {
    Q_OBJECT
public:
    explicit TEStatusBar(QWidget* owner);

    TSectionBevels SectMainBevel() const { return sectMainBevel_; }
    void SetSectMainBevel(TSectionBevels style);
    TSectionBevels SectDateBevel() const { return sectDateBevel_; }
    void SetSectDateBevel(TSectionBevels style);
    TSectionBevels SectTimeBevel() const { return sectTimeBevel_; }
    void SetSectTimeBevel(TSectionBevels style);

    TAlign AlignTime() const { return alignTime_; }
    void SetAlignTime(TAlign align);
    TAlign AlignDate() const { return alignDate_; }
    void SetAlignDate(TAlign align);

    int WidthTime() const { return widthTime_; }
    void SetWidthTime(int width);
    int WidthDate() const { return widthDate_; }
    void SetWidthDate(int width);

    // Switches the clock; the bar as a control stays enabled.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);

    // Runs at every tick, before the sections are rewritten. While no handler is assigned, nothing but the
    // texts follows the ticks, and the clock sleeps from one change of its texts to the next (the next
    // second, or minute where the time shows no seconds; midnight for the date), waking early when the
    // system's clock is set or the time zone changes: the ticks in between would write the same texts.
    TTimerEvent OnTimer{[this] { WakeTimer(this, Handle()); }};

    // The clock's period in milliseconds. Setting it restarts the clock, whatever Enabled was.
    int UpdateInterval() const { return updateInterval_; }
    void SetUpdateInterval(int interval);

    TMyCustomPanel* DateSection() const { return dateSection_; }
    TMyCustomPanel* TimeSection() const { return timeSection_; }

    // The identifier of the bar's timer: the bar's window handle.
    quintptr Handle() const { return reinterpret_cast<quintptr>(this); }
    // The period the clock ticks at in milliseconds, 0 while no timer runs.
    int ClockPeriod() const;

    // The timer message: every tick refreshes both sections, whatever the timer's identifier.
    void WMTimer();
    // Whether the clock sleeps until its texts change.
    bool ClockSleeping() const;

private:
    TSectionBevels sectDateBevel_ = sbLow;
    TSectionBevels sectTimeBevel_ = sbLow;
    TSectionBevels sectMainBevel_ = sbLow;
    TAlign alignTime_ = alNone;
    TAlign alignDate_ = alNone;
    qint16 widthTime_ = 0;
    qint16 widthDate_ = 0;
    bool enabled_ = false;
    qint16 updateInterval_ = 0;
    TMyCustomPanel* dateSection_ = nullptr;
    TMyCustomPanel* timeSection_ = nullptr;
    // The second and the formats the sections were last written for: the clock may tick a hundred
    // times a second, and a tick within the same second and formats would write the same texts again.
    qint64 shownSecond_ = -1;
    QString shownFormats_;
};
