#pragma once
// What every control of a window shares: its name, place and size in its parent's client area,
// visibility, enabled state, colour, font, hint, popup menu and the key and double-click events. A
// control is the Qt widget that does its job, with these added (TControl<QLineEdit>, ...).
//
// Hints: SetHint("Short|Long"). The short part (before the first '|') is the tooltip, shown while the
// pointer rests on the control when hints are shown for it (ShowHint, inherited from the parent unless
// ParentShowHint is off). The long part goes to Application->Hint while the pointer is over the control.

#include "platform/Application.h"
#include "platform/Classes.h"
#include "platform/Graphics.h"
#include "platform/Hints.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

class TPopupMenu;

// Key codes as the windows' key handlers see them: the virtual-key codes of the old platform. Every key
// has one. Letters and digits are their upper-case character codes ('A' = 65, '0' = 48); the other
// keys of a US keyboard have codes of their own, a key giving the same code shifted or not ('-' and '_'
// are both VK_OEM_MINUS, '%' is '5' with Shift); the keypad's keys differ from the main keys (VK_NUMPAD0,
// VK_DECIMAL, VK_ADD). A character that no key of that keyboard gives (é, ж, what a compose sequence
// makes) comes as VK_PACKET.
enum : int {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_CLEAR = 12,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18, // Alt
    VK_PAUSE = 19,
    VK_CAPITAL = 20,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_PRIOR = 33,
    VK_NEXT = 34,
    VK_END = 35,
    VK_HOME = 36,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_SELECT = 41,
    VK_PRINT = 42,
    VK_EXECUTE = 43,
    VK_SNAPSHOT = 44,
    VK_INSERT = 45,
    VK_DELETE = 46,
    VK_HELP = 47,
    VK_LWIN = 91,
    VK_APPS = 93,
    VK_SLEEP = 95,
    VK_NUMPAD0 = 96,
    VK_NUMPAD1 = 97,
    VK_NUMPAD2 = 98,
    VK_NUMPAD3 = 99,
    VK_NUMPAD4 = 100,
    VK_NUMPAD5 = 101,
    VK_NUMPAD6 = 102,
    VK_NUMPAD7 = 103,
    VK_NUMPAD8 = 104,
    VK_NUMPAD9 = 105,
    VK_MULTIPLY = 106,
    VK_ADD = 107,
    VK_SUBTRACT = 109,
    VK_DECIMAL = 110,
    VK_DIVIDE = 111,
    VK_F1 = 112,
    VK_F2 = 113,
    VK_F3 = 114,
    VK_F4 = 115,
    VK_F5 = 116,
    VK_F6 = 117,
    VK_F7 = 118,
    VK_F8 = 119,
    VK_F9 = 120,
    VK_F10 = 121,
    VK_F11 = 122,
    VK_F12 = 123,
    VK_F13 = 124,
    VK_F14 = 125,
    VK_F15 = 126,
    VK_F16 = 127,
    VK_F17 = 128,
    VK_F18 = 129,
    VK_F19 = 130,
    VK_F20 = 131,
    VK_F21 = 132,
    VK_F22 = 133,
    VK_F23 = 134,
    VK_F24 = 135,
    VK_NUMLOCK = 144,
    VK_SCROLL = 145,
    VK_BROWSER_BACK = 166,
    VK_BROWSER_FORWARD = 167,
    VK_BROWSER_REFRESH = 168,
    VK_BROWSER_STOP = 169,
    VK_BROWSER_SEARCH = 170,
    VK_BROWSER_FAVORITES = 171,
    VK_BROWSER_HOME = 172,
    VK_VOLUME_MUTE = 173,
    VK_VOLUME_DOWN = 174,
    VK_VOLUME_UP = 175,
    VK_MEDIA_NEXT_TRACK = 176,
    VK_MEDIA_PREV_TRACK = 177,
    VK_MEDIA_STOP = 178,
    VK_MEDIA_PLAY_PAUSE = 179,
    VK_LAUNCH_MAIL = 180,
    VK_OEM_1 = 186,      // ; :
    VK_OEM_PLUS = 187,   // = +
    VK_OEM_COMMA = 188,  // , <
    VK_OEM_MINUS = 189,  // - _
    VK_OEM_PERIOD = 190, // . >
    VK_OEM_2 = 191,      // / ?
    VK_OEM_3 = 192,      // ` ~
    VK_OEM_4 = 219,      // [ {
    VK_OEM_5 = 220,      // \ |
    VK_OEM_6 = 221,      // ] }
    VK_OEM_7 = 222,      // ' "
    VK_PACKET = 231,     // a character without a key code of its own
};

enum TShiftStateFlag : int {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64
};
using TShiftState = int; // a set of TShiftStateFlag

// Handler of a key press: it may change Key; setting it to 0 keeps the control from handling the key.
using TKeyEvent = std::function<void(int& Key, TShiftState Shift)>;

// The key code of a Qt key event, and the shift state of a key or mouse event. Every key that types
// something has a code; 0 is left only for a key of no known kind that types nothing.
int VirtualKeyOf(const QKeyEvent* event);
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);
// Runs a key-down handler (if set) before a control's own key handling, with the key as a virtual key
// code that the handler may change. Tells whether the control's own handling goes on: it does for every
// key the handler leaves alone or changes to another code, and not when the handler cleared the key
// (set it to 0) or failed (the event is then accepted). A key without a code goes to the control
// without the handler. Text from an input method never passes here: it reaches the control whole.
bool RunKeyDown(const TKeyEvent& handler, QKeyEvent* event, int& key);

// The parts of a hint: before the first '|', and after it (the whole hint when it has no '|').
QString GetShortHint(const QString& hint);
QString GetLongHint(const QString& hint);
// The hint of a widget, or else of the nearest parent that has one, up to its form (empty when none has).
QString HintOf(const QWidget* control);
// Whether tooltips are shown for a widget: its own ShowHint, or its parent's while ParentShowHint is on.
bool ShowHintOf(const QWidget* control);
// Gives a widget a popup menu, opened by the context-menu request (right button) at the pointer.
void AttachPopupMenu(QWidget* control, TPopupMenu* menu);
// A widget's colour and font as the windows set them.
void ApplyColor(QWidget* control, TColor color);
void ApplyFont(QWidget* control, const TFont& font);

template <class W> class TControl : public W {
public:
    using W::W;

    QString Name() const { return this->objectName(); }
    void SetName(const QString& name) { this->setObjectName(name); }

    void SetBounds(int left, int top, int width, int height) { this->setGeometry(left, top, width, height); }
    int Left() const { return this->x(); }
    int Top() const { return this->y(); }
    int Width() const { return this->width(); }
    int Height() const { return this->height(); }
    void SetLeft(int v) { this->move(v, this->y()); }
    void SetTop(int v) { this->move(this->x(), v); }
    void SetWidth(int v) { this->resize(v, this->height()); }
    void SetHeight(int v) { this->resize(this->width(), v); }

    bool Visible() const { return !this->isHidden(); }
    void SetVisible(bool v) { v ? this->show() : this->hide(); }
    bool Enabled() const { return this->isEnabled(); }
    void SetEnabled(bool v) { this->setEnabled(v); }
    // Draws the control again at once.
    void Repaint() { this->repaint(); }

    // "Short|Long": the short part is the tooltip, the long part goes to the application's hint.
    QString Hint() const { return this->property("hint").toString(); }
    void SetHint(const QString& hint) {
        this->setProperty("hint", hint);
        this->setToolTip(GetShortHint(hint));
        TrackHints();
    }
    bool ShowHint() const { return ShowHintOf(this); }
    void SetShowHint(bool v) {
        this->setProperty("showHint", v);
        this->setProperty("parentShowHint", false);
    }
    bool ParentShowHint() const {
        return this->property("parentShowHint").toBool() || !this->property("parentShowHint").isValid();
    }
    void SetParentShowHint(bool v) { this->setProperty("parentShowHint", v); }

    TColor Color() const { return color_; }
    void SetColor(TColor color) {
        color_ = color;
        ApplyColor(this, color);
    }
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font) {
        font_ = font;
        parentFont_ = false;
        ApplyFont(this, font);
    }
    // With ParentFont the control takes its parent's font (Qt's font propagation does the rest).
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool v) {
        parentFont_ = v;
        if (v) {
            this->setFont(QFont());
            this->setAttribute(Qt::WA_SetFont, false);
        }
    }

    TPopupMenu* PopupMenu() const { return popup_; }
    void SetPopupMenu(TPopupMenu* menu) {
        popup_ = menu;
        AttachPopupMenu(this, menu);
    }

    TKeyEvent OnKeyDown;
    TNotifyEvent OnDblClick;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        int key = VirtualKeyOf(event);
        if (RunKeyDown(OnKeyDown, event, key))
            W::keyPressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        W::mouseDoubleClickEvent(event);
        if (OnDblClick && event->button() == Qt::LeftButton)
            Application->Dispatch(OnDblClick);
    }

private:
    TColor color_ = clWindow;
    TFont font_ = DefaultFont();
    bool parentFont_ = true;
    TPopupMenu* popup_ = nullptr;
};

// Names a control by the window's design and puts it at its place: left, top, width, height.
template <class T> T* Place(T* control, const char* name, int left, int top, int width, int height) {
    control->SetName(QString::fromLatin1(name));
    control->SetBounds(left, top, width, height);
    return control;
}
