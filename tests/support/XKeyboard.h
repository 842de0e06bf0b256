#pragma once
// Keys pressed by the X server itself (its XTEST extension), for the suites that run on a display: they
// reach the program as a user's keys do, through the window system, the keyboard map, the input focus
// and Qt's shortcut handling, which key events sent to a widget skip.
//
//   testsupport::XKeyboard keys;
//   if (const QString why = keys.Unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
//   keys.Click("e", {"Alt_L"});      // Alt+E
//   keys.Type("Café 5%");           // a key for each character
//
// Key names are X key symbol names ("e", "F", "Return", "Escape", "Alt_L", "Shift_L", "period").

#include <QString>
#include <initializer_list>

namespace testsupport {

class XKeyboard {
public:
    XKeyboard();
    ~XKeyboard();
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    // Why keys cannot be pressed here (no X display, no XTEST), or empty when they can.
    QString Unavailable() const;
    // Presses the keys held, in order, then presses and releases the key, then lets go of the keys held
    // in reverse order; returns once the X server has taken them all.
    void Click(const char* key, std::initializer_list<const char*> held = {});
    // Clicks a key for each character of a text, with Shift where a US keyboard needs it. A character that
    // no key of the keyboard gives (é, ж) is typed on an unused key that carries it for that moment, as
    // a layout with that character on a key of its own types it.
    void Type(const QString& text);

private:
    void Key(const char* name, bool press);
    void* display_; // the Display, kept out of this header: Xlib's macros clash with Qt's names
};

} // namespace testsupport
