#pragma once
// The masked edit: an edit box whose text has fixed positions given by an edit mask.
//
// An edit mask has up to three parts separated by ';': the mask itself, whether literals are kept in
// the text ("1", the default; "0" drops them) and the character that shows an empty position while
// the box is being edited ("_" by default). In the mask:
//   0  a digit, required         9  a digit, may be left blank
//   #  a digit or sign, optional  L  a letter, required     l  a letter, optional
//   A  a letter or digit, required   a  a letter or digit, optional
//   C  any character, required   c  any character, optional
//   /  the date separator (DateSeparator)   :  the time separator
//   \x the character x as a literal          !  (anywhere) blanks of optional positions lead: a text
//                                               set into a field is right-aligned in it
// every other character is a literal. "!90/90/00;1;_" is a short date: two digits (the first may be
// blank), the separator, two digits (the first may be blank), the separator and two required digits.
//
// Typing overwrites the position at the cursor; the cursor skips literals, and typing a literal moves
// past its next occurrence; a space blanks an optional position. Typing the literal that ends a field
// after typing part of it moves what was typed in the field to the field's end, the positions before it
// blank: "3/5/24" typed over " 3/14/94", or into a blank box, gives " 3/ 5/24" (the cursor then stands
// in the next field). Backspace and Delete blank positions. Text gives every
// position, a blank one as a space ("  /  /  " when all are blank). Setting Text fits a text into the mask field by
// field ("5/17/98" becomes " 5/17/98"). When the user has changed the text and it leaves a required
// position blank, the box refuses to give up the focus with its own message until the text is complete
// or the change is abandoned with Escape, which restores the text the box had before the change; a
// mouse press that tried to take the focus away is dropped, so a button pressed then does not act.
// Without a mask the box is an ordinary edit.

#include "platform/Classes.h"
#include "platform/Controls.h"

#include <QLineEdit>
#include <QString>
#include <utility>
#include <vector>

class TMaskEdit : public TControl<QLineEdit> {
    Q_OBJECT
public:
    explicit TMaskEdit(QWidget* parent = nullptr);

    const QString& EditMask() const { return mask_; }
    void SetEditMask(const QString& mask);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length);

    // The text: every position of the mask, a blank one as a space; without kept literals, the
    // literals are left out.
    QString Text() const;
    // Fits the text into the mask; the text counts as unchanged by the user.
    void SetText(const QString& text);
    // The text as shown while editing: blank positions as the blank character.
    QString EditText() const;

    // Whether the user changed the text since it was last set, entered or abandoned.
    bool Modified() const { return modified_; }
    // True when no required position is blank.
    bool IsComplete() const;

    // The message of a refused exit.
    static QString InvalidInputMessage();

    // Runs on every change of the text.
    TNotifyEvent OnChange;

public Q_SLOTS:
    // The clipboard commands, mask-aware (they hide QLineEdit's own).
    void cut();
    void paste();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    enum Kind { Literal, Digit, DigitOrSign, Letter, AlphaNum, AnyChar };
    struct Position {
        Kind kind = Literal;
        bool required = false;
        QChar literal;
    };

    bool Masked() const { return !positions_.empty(); }
    bool Accepts(const Position& p, QChar c) const;
    int NextEditable(int pos) const; // the first editable position at or after pos, or size
    int PrevEditable(int pos) const; // the last editable position before pos, or -1
    void Show(int cursor);           // puts the positions into the box, cursor at `cursor`
    void Fit(const QString& text);   // fits a text into the positions
    void TypeChar(QChar c);
    // The field (first position, one past its last) that holds position pos.
    std::pair<int, int> FieldAround(int pos) const;
    // Typing the literal c with the cursor at pos: ends the run typed in the field, if there is one.
    bool EndRunAtSeparator(int pos, QChar c);
    void BlankRange(int from, int to);
    void UserChanged();
    void Changed();

    QString mask_;
    int maxLength_ = 0;
    std::vector<Position> positions_;
    QString chars_; // one character per position; a blank editable position holds a space
    bool keepLiterals_ = true;
    bool leadingBlanks_ = false;
    QChar blank_ = QLatin1Char('_');
    bool modified_ = false;
    QString oldText_;      // what Escape restores
    bool showing_ = false; // the box's text is being set by the mask itself
    QString lastText_;     // for OnChange
    // What the user has typed in one field without moving the cursor otherwise: the field's first
    // position, the characters typed, and where the cursor stands after them.
    int runField_ = -1;
    QString run_;
    int runNext_ = -1;
};
