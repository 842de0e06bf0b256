#include "platform/Controls.h"

#include <QAbstractScrollArea>
#include <QPalette>

namespace {
// A form ends the walk up the parents: the hint and the hint display of a form's controls stop there.
bool IsFormOrWindow(const QWidget* w) {
    return w->isWindow() || w->property("coffervaleForm").toBool();
}
} // namespace

int VirtualKeyOf(const QKeyEvent* event) {
    const int k = event->key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return '0' + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
        return VK_F1 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Plus:
        return VK_ADD;
    case Qt::Key_Minus:
        return VK_SUBTRACT;
    default:
        return 0;
    }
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
    if (!handler)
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
