#pragma once
// Typing into a control as a user types: one key press and release for every character, carrying the
// character's text, so that whatever the control does with typed text (lower case, a mask, a validator,
// a length limit) applies. Any character is typed, not only ASCII: a letter outside Latin-1 goes as a
// key without a key code of its own, as a keyboard layout sends it.
//
//   testsupport::TypeOver(form->EName, QStringLiteral("Bücher.ZIP"));  // replaces what the edit holds
//   testsupport::TypeText(form->EDescription, QString(300, QChar(0xE9)));

#include <QChar>
#include <QString>
#include <QTest>
#include <QWidget>

namespace testsupport {

// The key a character is typed with: its own for Latin-1 letters, digits and signs, none beyond.
inline Qt::Key KeyOf(char32_t c) {
    if (c >= U'a' && c <= U'z')
        return Qt::Key(Qt::Key_A + int(c - U'a'));
    if (c < 0x100)
        return Qt::Key(QChar(c).toUpper().unicode());
    return Qt::Key_unknown;
}

// Types the text at the control's cursor.
inline void TypeText(QWidget* widget, const QString& text) {
    for (const char32_t c : text.toUcs4())
        QTest::sendKeyEvent(QTest::Click, widget, KeyOf(c), QString::fromUcs4(&c, 1), Qt::NoModifier);
}

// Selects everything the control holds (Ctrl+A), then types the text over it.
inline void TypeOver(QWidget* widget, const QString& text) {
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    TypeText(widget, text);
}

} // namespace testsupport
