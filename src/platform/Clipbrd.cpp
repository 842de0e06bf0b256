#include "platform/Clipbrd.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMetaObject>
#include <QWidget>

QString TClipboard::AsText() const {
    return QApplication::clipboard()->text();
}
void TClipboard::SetAsText(const QString& text) {
    QApplication::clipboard()->setText(text);
}

TClipboard* Clipboard() {
    static TClipboard clipboard;
    return &clipboard;
}

namespace {
// Sends the command to the focused widget, or to the line edit inside it (a spin box, a combo box).
void SendToFocus(const char* command, const char* signature) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return;
    QObject* target = focused;
    if (focused->metaObject()->indexOfMethod(signature) < 0)
        target = focused->findChild<QLineEdit*>();
    if (target)
        QMetaObject::invokeMethod(target, command);
}
} // namespace

void SendCut() {
    SendToFocus("cut", "cut()");
}
void SendCopy() {
    SendToFocus("copy", "copy()");
}
void SendPaste() {
    SendToFocus("paste", "paste()");
}
