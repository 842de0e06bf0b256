#pragma once
// Hint tracking: the application's hint text (Application->Hint) follows the pointer. Entering a
// control gives the long part of its hint, or of its nearest parent's; leaving it gives the hint of
// what is around it; while a menu is open only its highlighted item speaks (TMenuItem). Tooltips show
// only where hints are shown (ShowHint).
//
// Tracking starts the first time a control or a menu item is given a hint, so a program (or a test)
// without hints pays nothing for it.

// Starts the tracking for the running Qt application, once.
void TrackHints();
