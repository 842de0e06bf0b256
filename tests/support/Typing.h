#pragma once
// Typing text into a widget as the keyboard does it: one key press and release per character, each
// with the key code the window system gives it and the character as its text. QTest's own keyClicks
// knows ASCII only; here a character beyond it comes with its upper-case code as its key, the way Qt
// reports a letter of any alphabet (é is Qt::Key_Eacute, ж is 0x416).
//
//   testsupport::TypeText(edit, QStringLiteral("café"));
//   testsupport::TypeText(edit, QStringLiteral("1.2"), Qt::KeypadModifier);

#include <QString>
#include <QTest>
#include <QWidget>

namespace testsupport {

// The key code Qt gives a key that types `c`.
inline Qt::Key KeyOfCharacter(QChar c) {
    if (c.unicode() < 0x80)
        return QTest::asciiToKey(char(c.unicode()));
    return Qt::Key(c.toUpper().unicode());
}

inline void TypeText(QWidget* widget, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, KeyOfCharacter(c), QString(c), modifiers);
        QTest::sendKeyEvent(QTest::Release, widget, KeyOfCharacter(c), QString(c), modifiers);
    }
}

} // namespace testsupport
