#include "support/XKeyboard.h"

#include <QByteArray>
#include <QGuiApplication>
#include <gtest/gtest.h>

// Xlib last: its macros (None, KeyPress, Bool, ...) would clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace testsupport {

namespace {
Display* DisplayOf(void* d) {
    return static_cast<Display*>(d);
}

// The key symbol name of an ASCII character, and whether a US keyboard gives it shifted.
struct CharKey {
    QByteArray name;
    bool shift;
};
CharKey KeyOfChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return {QByteArray(1, c), false};
    if (c >= 'A' && c <= 'Z')
        return {QByteArray(1, char(c - 'A' + 'a')), true};
    static const struct {
        char c;
        const char* name;
        bool shift;
    } punctuation[] = {
        {' ', "space", false}, {'.', "period", false}, {',', "comma", false},       {'-', "minus", false},
        {'_', "minus", true},  {'/', "slash", false},  {'\'', "apostrophe", false}, {';', "semicolon", false},
        {'=', "equal", false}, {'%', "5", true},       {'+', "equal", true},        {'\\', "backslash", false},
    };
    for (const auto& p : punctuation)
        if (p.c == c)
            return {QByteArray(p.name), p.shift};
    ADD_FAILURE() << "no key for '" << c << "'";
    return {QByteArray("space"), false};
}
} // namespace

XKeyboard::XKeyboard() : display_(nullptr) {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        display_ = XOpenDisplay(nullptr);
}

XKeyboard::~XKeyboard() {
    if (display_)
        XCloseDisplay(DisplayOf(display_));
}

QString XKeyboard::Unavailable() const {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QStringLiteral("keys through the window system need the xcb platform, not %1")
            .arg(QGuiApplication::platformName());
    if (!display_)
        return QStringLiteral("the X display could not be opened");
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(DisplayOf(display_), &event, &error, &major, &minor))
        return QStringLiteral("the X server has no XTEST extension");
    return {};
}

void XKeyboard::Key(const char* name, bool press) {
    Display* d = DisplayOf(display_);
    const KeySym sym = XStringToKeysym(name);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (code == 0) {
        ADD_FAILURE() << "the X keyboard has no key " << name;
        return;
    }
    XTestFakeKeyEvent(d, code, press ? True : False, CurrentTime);
}

void XKeyboard::Click(const char* key, std::initializer_list<const char*> held) {
    if (!display_) {
        ADD_FAILURE() << Unavailable().toStdString();
        return;
    }
    for (const char* h : held)
        Key(h, true);
    Key(key, true);
    Key(key, false);
    for (auto it = std::rbegin(held); it != std::rend(held); ++it)
        Key(*it, false);
    XSync(DisplayOf(display_), False);
}

void XKeyboard::Type(const QString& text) {
    for (const QChar c : text) {
        const CharKey k = KeyOfChar(char(c.toLatin1()));
        if (k.shift)
            Click(k.name.constData(), {"Shift_L"});
        else
            Click(k.name.constData());
    }
}

} // namespace testsupport
