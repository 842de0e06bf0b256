#pragma once
// The system timer on a window. SetTimer starts a timer with an identifier and a period in milliseconds;
// a timer already running on that window under that identifier is replaced, so its period starts anew.
// A period below 10 ms runs at 10 ms, as the old system timer did; a period outside 0..65535 fails with
// ERangeError after the old timer has been stopped. Each tick arrives in the message loop and runs the
// callback through the application's dispatch. The timer ends with its window.
//
// A timer whose next ticks would change nothing may sleep (SleepTimer): it skips them and ticks once the
// sleep is over, or at once when the system's clock is set or the time zone changes (see TClockWatch),
// then runs at its period again unless that tick lets it sleep anew. Its period stays as it was set.

#include <QMouseEvent>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

// Returns the identifier.
uintptr_t SetTimer(QWidget* window, uintptr_t id, int periodMs, std::function<void()> onTick);
// Stops the timer; returns whether one was running under that identifier.
bool KillTimer(QWidget* window, uintptr_t id);
// The period a running timer ticks at (0 when none runs under that identifier); a sleeping one too.
int TimerPeriod(const QWidget* window, uintptr_t id);

// Lets the running timer sleep for delayMs (nothing happens when no timer runs under the identifier, or
// when the delay is no longer than its period).
void SleepTimer(QWidget* window, uintptr_t id, qint64 delayMs);
// Ends the timer's sleep: it ticks at once, then at its period.
void WakeTimer(QWidget* window, uintptr_t id);
// Whether the timer sleeps now.
bool TimerSleeping(const QWidget* window, uintptr_t id);
// Milliseconds until the timer's next tick; -1 when no timer runs under the identifier.
qint64 TimerRemaining(const QWidget* window, uintptr_t id);
// What local time shows may have jumped (the system's clock was set, the time zone changed): every
// sleeping timer ticks at once. The platform's own clock watch calls it.
void ClockChanged();

// Watches what local time is made from, while timers sleep: the wall clock being set (the kernel reports
// every change of it against the monotonic clock, not its running) and the files of the time zone
// (ZoneFiles: replaced, rewritten or removed). onChange runs in the message loop after a change; changes
// that come together run it once.
class TClockWatch {
public:
    TClockWatch(const QStringList& zoneFiles, std::function<void()> onChange);
    ~TClockWatch();
    TClockWatch(const TClockWatch&) = delete;
    TClockWatch& operator=(const TClockWatch&) = delete;
    // The file the time zone comes from: the one TZ names (":/path", "/path", or a zone name under the
    // zone directory; Universal for an empty TZ), else /etc/localtime (TZ unset or ":"); none for a TZ
    // that is a rule ("EST5EDT").
    static QStringList ZoneFiles();

private:
    void ArmClock();
    void ClockSet();
    void WatchZoneFiles();
    void ZoneEvents();

    std::function<void()> onChange_;
    QStringList zoneFiles_;
    int clockFd_ = -1;
    int inotifyFd_ = -1;
    std::unique_ptr<QSocketNotifier> clockNotifier_;
    std::unique_ptr<QSocketNotifier> zoneNotifier_;
    std::map<int, std::set<QByteArray>> directoryWatches_; // a directory's watch: the names watched in it
    std::set<int> fileWatches_;                            // the zone files themselves
};

// Sends a left-button-down message to a window at once, with the key state and the coordinates of the
// given press as they are (relative to the control that was pressed, not converted to the window's).
void SendLeftButtonDown(QWidget* window, const QMouseEvent& press);
