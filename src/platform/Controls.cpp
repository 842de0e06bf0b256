#include "platform/Controls.h"

#include <QAbstractScrollArea>
#include <QPalette>
#include <utility>

namespace {
// A form ends the walk up the parents: the hint and the hint display of a form's controls stop there.
bool IsFormOrWindow(const QWidget* w) {
    return w->isWindow() || w->property("coffervaleForm").toBool();
}
} // namespace

namespace {
// The code of a key of the keypad: its digits and operators have codes of their own; its other keys
// (Enter, and without Num Lock the arrows, Home, Insert, ...) are those of the main keys. 0: none of
// its own.
int KeypadKeyOf(int k) {
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return VK_NUMPAD0 + (k - Qt::Key_0);
    switch (k) {
    case Qt::Key_Asterisk:
        return VK_MULTIPLY;
    case Qt::Key_Plus:
        return VK_ADD;
    case Qt::Key_Minus:
        return VK_SUBTRACT;
    case Qt::Key_Period:
    case Qt::Key_Comma: // the keypad's decimal key where the decimal separator is a comma
        return VK_DECIMAL;
    case Qt::Key_Slash:
        return VK_DIVIDE;
    default:
        return 0;
    }
}

// The key of a US keyboard that gives a character of the main block (shifted or not), as its code.
int PrintableKeyOf(int k) {
    switch (k) {
    case Qt::Key_Exclam:
        return '1';
    case Qt::Key_At:
        return '2';
    case Qt::Key_NumberSign:
        return '3';
    case Qt::Key_Dollar:
        return '4';
    case Qt::Key_Percent:
        return '5';
    case Qt::Key_AsciiCircum:
        return '6';
    case Qt::Key_Ampersand:
        return '7';
    case Qt::Key_Asterisk:
        return '8';
    case Qt::Key_ParenLeft:
        return '9';
    case Qt::Key_ParenRight:
        return '0';
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return VK_OEM_1;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return VK_OEM_COMMA;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return VK_OEM_MINUS;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return VK_OEM_PERIOD;
    case Qt::Key_Slash:
    case Qt::Key_Question:
        return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return VK_OEM_7;
    default:
        return 0;
    }
}

// The keys that type nothing: editing, movement, locks, modifiers, function and media keys.
int CommandKeyOf(int k) {
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return VK_F1 + (k - Qt::Key_F1);
    static const std::pair<int, int> keys[] = {
        {Qt::Key_Backspace, VK_BACK},
        {Qt::Key_Tab, VK_TAB},
        {Qt::Key_Backtab, VK_TAB},
        {Qt::Key_Clear, VK_CLEAR},
        {Qt::Key_Return, VK_RETURN},
        {Qt::Key_Enter, VK_RETURN},
        {Qt::Key_Shift, VK_SHIFT},
        {Qt::Key_Control, VK_CONTROL},
        {Qt::Key_Alt, VK_MENU},
        {Qt::Key_AltGr, VK_MENU},
        {Qt::Key_Pause, VK_PAUSE},
        {Qt::Key_CapsLock, VK_CAPITAL},
        {Qt::Key_Escape, VK_ESCAPE},
        {Qt::Key_Space, VK_SPACE},
        {Qt::Key_PageUp, VK_PRIOR},
        {Qt::Key_PageDown, VK_NEXT},
        {Qt::Key_End, VK_END},
        {Qt::Key_Home, VK_HOME},
        {Qt::Key_Left, VK_LEFT},
        {Qt::Key_Up, VK_UP},
        {Qt::Key_Right, VK_RIGHT},
        {Qt::Key_Down, VK_DOWN},
        {Qt::Key_Select, VK_SELECT},
        {Qt::Key_Printer, VK_PRINT},
        {Qt::Key_Execute, VK_EXECUTE},
        {Qt::Key_Print, VK_SNAPSHOT},
        {Qt::Key_Insert, VK_INSERT},
        {Qt::Key_Delete, VK_DELETE},
        {Qt::Key_Help, VK_HELP},
        {Qt::Key_Meta, VK_LWIN},
        {Qt::Key_Super_L, VK_LWIN},
        {Qt::Key_Super_R, VK_LWIN},
        {Qt::Key_Menu, VK_APPS},
        {Qt::Key_Sleep, VK_SLEEP},
        {Qt::Key_NumLock, VK_NUMLOCK},
        {Qt::Key_ScrollLock, VK_SCROLL},
        {Qt::Key_Back, VK_BROWSER_BACK},
        {Qt::Key_Forward, VK_BROWSER_FORWARD},
        {Qt::Key_Refresh, VK_BROWSER_REFRESH},
        {Qt::Key_Stop, VK_BROWSER_STOP},
        {Qt::Key_Search, VK_BROWSER_SEARCH},
        {Qt::Key_Favorites, VK_BROWSER_FAVORITES},
        {Qt::Key_HomePage, VK_BROWSER_HOME},
        {Qt::Key_VolumeMute, VK_VOLUME_MUTE},
        {Qt::Key_VolumeDown, VK_VOLUME_DOWN},
        {Qt::Key_VolumeUp, VK_VOLUME_UP},
        {Qt::Key_MediaNext, VK_MEDIA_NEXT_TRACK},
        {Qt::Key_MediaPrevious, VK_MEDIA_PREV_TRACK},
        {Qt::Key_MediaStop, VK_MEDIA_STOP},
        {Qt::Key_MediaTogglePlayPause, VK_MEDIA_PLAY_PAUSE},
        {Qt::Key_MediaPlay, VK_MEDIA_PLAY_PAUSE},
        {Qt::Key_LaunchMail, VK_LAUNCH_MAIL},
    };
    for (const auto& [qt, vk] : keys)
        if (qt == k)
            return vk;
    return 0;
}
} // namespace

int VirtualKeyOf(const QKeyEvent* event) {
    const int k = event->key();
    if (event->modifiers() & Qt::KeypadModifier)
        if (const int keypad = KeypadKeyOf(k))
            return keypad;
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return '0' + (k - Qt::Key_0);
    if (const int printable = PrintableKeyOf(k))
        return printable;
    if (const int command = CommandKeyOf(k))
        return command;
    // Any other key that types something: a letter of another alphabet or layout, a character that an
    // input method or a compose sequence gives through a key.
    if (!event->text().isEmpty())
        return VK_PACKET;
    return 0;
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

QString GetShortHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString GetLongHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

QString HintOf(const QWidget* control) {
    for (const QWidget* w = control; w; w = IsFormOrWindow(w) ? nullptr : w->parentWidget()) {
        const QString hint = w->property("hint").toString();
        if (!hint.isEmpty())
            return hint;
    }
    return {};
}

bool ShowHintOf(const QWidget* control) {
    for (const QWidget* w = control; w; w = w->parentWidget()) {
        const QVariant parentShowHint = w->property("parentShowHint");
        const bool ownSetting = (parentShowHint.isValid() && !parentShowHint.toBool()) || IsFormOrWindow(w);
        if (ownSetting)
            return w->property("showHint").toBool();
    }
    return false;
}

void ApplyColor(QWidget* control, TColor color) {
    QPalette p = control->palette();
    const QColor c = color.ToQColor();
    p.setColor(control->backgroundRole(), c);
    p.setColor(QPalette::Base, c);
    control->setPalette(p);
    control->setAutoFillBackground(true);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
        area->viewport()->setAutoFillBackground(true);
}

void ApplyFont(QWidget* control, const TFont& font) {
    control->setFont(font.ToQFont());
    if (font.Color == clWindowText)
        return;
    QPalette p = control->palette();
    const QColor c = font.Color.ToQColor();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    control->setPalette(p);
}

bool RunKeyDown(const TKeyEvent& handler, QKeyEvent* event, int& key) {
    // A key without any code (a key of no known kind that types nothing) is not the handler's.
    if (!handler || key == 0)
        return true;
    const TKeyEvent run = handler; // a copy: the handler may replace the event while it runs
    const TShiftState shift = ShiftStateOf(event->modifiers());
    const bool completed = Application->DispatchCompleted([&] { run(key, shift); });
    if (key == 0 || !completed) { // a failed handler ends the key's handling too
        event->accept();
        return false;
    }
    return true;
}
