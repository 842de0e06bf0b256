#pragma once
// Typing text into a widget as the keyboard does it: one key press and release per character, each
// with the key code the window system gives it and the character as its text, so that whatever the
// control does with typed text (lower case, a mask, a validator, a length limit) applies. QTest's own
// keyClicks knows ASCII only; here a character beyond it comes with its upper-case code as its key, the
// way Qt reports a letter of any alphabet (é is Qt::Key_Eacute, ж is 0x416), and a character beyond the
// basic plane with no key code at all.
//
//   testsupport::TypeText(edit, QStringLiteral("café"));
//   testsupport::TypeText(edit, QStringLiteral("1.2"), Qt::KeypadModifier);
//   testsupport::TypeOver(form->EName, QStringLiteral("Bücher.ZIP"));  // replaces what the edit holds

#include <QChar>
#include <QString>
#include <QTest>
#include <QWidget>

namespace testsupport {

// The key code Qt gives a key that types `c`.
inline Qt::Key KeyOfCharacter(char32_t c) {
    if (c < 0x80)
        return QTest::asciiToKey(char(c));
    if (c < 0x10000)
        return Qt::Key(QChar(char16_t(c)).toUpper().unicode());
    return Qt::Key_unknown;
}

// Types the text at the control's cursor.
inline void TypeText(QWidget* widget, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    for (const char32_t c : text.toUcs4()) {
        const QString typed = QString::fromUcs4(&c, 1);
        QTest::sendKeyEvent(QTest::Press, widget, KeyOfCharacter(c), typed, modifiers);
        QTest::sendKeyEvent(QTest::Release, widget, KeyOfCharacter(c), typed, modifiers);
    }
}

// Selects everything the control holds (Ctrl+A), then types the text over it.
inline void TypeOver(QWidget* widget, const QString& text) {
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    TypeText(widget, text);
}

} // namespace testsupport
