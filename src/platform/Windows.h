#pragma once
// The system timer on a window. SetTimer starts a timer with an identifier and a period in milliseconds;
// a timer already running on that window under that identifier is replaced, so its period starts anew.
// A period below 10 ms runs at 10 ms, as the old system timer did; a period outside 0..65535 fails with
// ERangeError after the old timer has been stopped. Each tick arrives in the message loop and runs the
// callback through the application's dispatch. The timer ends with its window.

#include <QMouseEvent>
#include <QWidget>
#include <cstdint>
#include <functional>

// Returns the identifier.
uintptr_t SetTimer(QWidget* window, uintptr_t id, int periodMs, std::function<void()> onTick);
// Stops the timer; returns whether one was running under that identifier.
bool KillTimer(QWidget* window, uintptr_t id);
// The period a running timer ticks at (0 when none runs under that identifier).
int TimerPeriod(const QWidget* window, uintptr_t id);

// Sends a left-button-down message to a window at once, with the key state and the coordinates of the
// given press as they are (relative to the control that was pressed, not converted to the window's).
void SendLeftButtonDown(QWidget* window, const QMouseEvent& press);
