#include "support/XKeyboard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <ios>

namespace {
// Sees the program receive the release of a key.
class ReleaseWatch : public QObject {
public:
    explicit ReleaseWatch(int key) : key_(key) { QCoreApplication::instance()->installEventFilter(this); }
    bool Seen() const { return seen_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == key_)
            seen_ = true;
        return false;
    }

private:
    int key_;
    bool seen_ = false;
};

// Runs `click` (a press and release of Shift) and the event loop until the program has seen the
// release: everything the X server sent it before then has been handled, a new keyboard map included.
bool ShiftSeen(const std::function<void()>& click) {
    const ReleaseWatch watch(Qt::Key_Shift);
    click();
    return QTest::qWaitFor([&] { return watch.Seen(); }, 2000);
}
} // namespace

// Xlib after Qt: its macros (None, KeyPress, KeyRelease, Bool, ...) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace testsupport {

namespace {
Display* DisplayOf(void* d) {
    return static_cast<Display*>(d);
}

// The key symbol of a character, and whether a US keyboard gives it shifted. A character beyond ASCII
// has the symbol of its code point (Latin-1 as it is, the rest in the symbols' Unicode range), which no
// key of that keyboard carries until Type lends it one.
struct CharKey {
    KeySym sym;
    bool shift;
};
CharKey KeyOfChar(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return {KeySym(c), false};
    if (c >= 'A' && c <= 'Z')
        return {KeySym(c - 'A' + 'a'), true};
    static const struct {
        char c;
        const char* name;
        bool shift;
    } punctuation[] = {
        {' ', "space", false},     {'.', "period", false}, {',', "comma", false},      {'-', "minus", false},
        {'_', "minus", true},      {'/', "slash", false},  {'\\', "backslash", false}, {'\'', "apostrophe", false},
        {';', "semicolon", false}, {'=', "equal", false},  {'+', "equal", true},       {'%', "5", true},
    };
    for (const auto& p : punctuation)
        if (char32_t(p.c) == c)
            return {XStringToKeysym(p.name), p.shift};
    if (c < 0x80) {
        ADD_FAILURE() << "no key for '" << char(c) << "'";
        return {XStringToKeysym("space"), false};
    }
    return {c <= 0xff ? KeySym(c) : KeySym(0x1000000 + c), false};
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
    const KeySym sym = XStringToKeysym(name);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(DisplayOf(display_), sym);
    if (code == 0) {
        ADD_FAILURE() << "the X keyboard has no key " << name;
        return;
    }
    XTestFakeKeyEvent(DisplayOf(display_), code, press ? True : False, CurrentTime);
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
    if (!display_) {
        ADD_FAILURE() << Unavailable().toStdString();
        return;
    }
    Display* d = DisplayOf(display_);
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(d, &minCode, &maxCode);
    const KeyCode shiftCode = XKeysymToKeycode(d, XStringToKeysym("Shift_L"));
    for (const char32_t c : text.toUcs4()) {
        const CharKey k = KeyOfChar(c);
        KeyCode code = XKeysymToKeycode(d, k.sym);
        KeyCode lent = 0;
        if (code == 0) {
            // No key gives the character: an unused key carries it while it is typed, as a keyboard
            // layout with that character on a key of its own gives it.
            for (int spare = maxCode; spare >= minCode && !lent; --spare) {
                int perCode = 0;
                KeySym* syms = XGetKeyboardMapping(d, KeyCode(spare), 1, &perCode);
                bool unused = true;
                for (int i = 0; i < perCode; ++i)
                    unused = unused && syms[i] == NoSymbol;
                XFree(syms);
                if (unused)
                    lent = KeyCode(spare);
            }
            if (!lent) {
                ADD_FAILURE() << "no unused key to type U+" << std::hex << unsigned(c);
                continue;
            }
            KeySym sym[2] = {k.sym, k.sym};
            XChangeKeyboardMapping(d, lent, 2, sym, 1);
            XSync(d, False);
            code = lent;
            // The program reads the new map when it learns of the change, and must have it before the
            // key comes.
            const bool seen = ShiftSeen([&] {
                XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
                XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
                XSync(d, False);
            });
            if (!seen)
                ADD_FAILURE() << "the program did not take the keyboard map that types U+" << std::hex << unsigned(c);
        }
        if (k.shift)
            XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        if (k.shift)
            XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
        XSync(d, False);
        if (lent) {
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(d, lent, 2, none, 1);
            XSync(d, False);
        }
    }
}

} // namespace testsupport
