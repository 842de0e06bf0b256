#pragma once
// The MDI frame that child windows open in, made and shown as the main window is, and the control of a
// form that holds the focus.

#include "platform/Forms.h"

#include <QApplication>
#include <memory>

namespace testsupport {

// A shown MDI frame of the given outer size; the child windows made while it lives go into it.
inline std::unique_ptr<TForm> MakeMdiFrame(int width = 900, int height = 700) {
    auto frame = std::make_unique<TForm>();
    frame->SetFormStyle(fsMDIForm);
    frame->SetWidth(width);
    frame->SetHeight(height);
    frame->AfterConstruction();
    frame->Show();
    QApplication::processEvents();
    return frame;
}

// The control of `form` that holds the focus: the focused widget, or the control it is part of (a spin
// edit's inner line edit, a grid's viewport); null when the focus is elsewhere.
inline QWidget* FocusedControl(const QWidget* form) {
    QWidget* focused = QApplication::focusWidget();
    while (focused && focused->parentWidget() != form)
        focused = focused->parentWidget();
    return focused;
}

} // namespace testsupport
