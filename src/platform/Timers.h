#pragma once
// Timers on a window, as the old system gave them: each has an identifier and a period in
// milliseconds, and each tick arrives at the window as a timer message in the message loop.

#include <QEvent>
#include <QWidget>

// The timer message a window receives at every tick of one of its timers.
class TTimerMessage : public QEvent {
public:
    explicit TTimerMessage(quintptr timerId) : QEvent(Type()), TimerID(timerId) {}
    static QEvent::Type Type();
    const quintptr TimerID;
};

// Starts a timer on the window under the identifier; a timer that already runs under it is replaced,
// so its period starts anew. A period below 10 ms runs at 10 ms; a period outside 0..65535 throws
// ERangeError and leaves a running timer as it was. The timer ends with the window.
void SetTimer(QWidget* window, quintptr id, int period);
// Stops the window's timer with that identifier; nothing happens when there is none.
void KillTimer(QWidget* window, quintptr id);
// Whether the window has a timer under the identifier, and its period in effect (0 when none).
bool HasTimer(const QWidget* window, quintptr id);
int TimerPeriod(const QWidget* window, quintptr id);
