/*
 * Edits a text of fixed positions inside a line edit. SetEditMask turns the mask into positions_,
 * and chars_ holds one character for each of them; editing changes chars_, and Show then copies it
 * into the box with showing_ set, so that the box's signals are not taken for outside changes. Fit
 * spreads a whole text over the positions, while TypeChar places one character and keeps track of
 * the run typed in a field. UserChanged compares the result with oldText_ to set modified_, on
 * which Escape and the refusal to give up the focus depend. Without positions the box works as a
 * plain QLineEdit.
 */
#include "platform/Mask.h"

#include "platform/Application.h"
#include "platform/Services.h"
#include "platform/SysUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// Swallows the mouse press that tried to take the focus from a box that refused to give it up, so the
// control pressed (a button, say) does not act as if it had been clicked; then it goes.
class TRefusedPress : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        // deleteLater acts only when the event loop gets to it, so spent_ lets any press that
        // comes before then through.
        if (spent_ || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick))
            return false;
        Spend();
        return true;
    }
    void Spend() {
        spent_ = true;
        deleteLater();
    }

private:
    bool spent_ = false;
};

} // namespace

TMaskEdit::TMaskEdit(QWidget* parent) : TControl<QLineEdit>(parent) {
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // A drop would put its text straight into the box instead of passing each character through
    // TypeChar.
    setAcceptDrops(false);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!showing_ && Masked()) {
            // The text was changed by some other way than the mask's own editing (an undo, say):
            // fit what the box now holds into the mask.
            run_.clear();
            Fit(text);
            UserChanged();
            return;
        }
        Changed();
    });
    // The cursor moved by the user (a click, an arrow key) ends what was being typed in a field.
    connect(this, &QLineEdit::cursorPositionChanged, this, [this](int, int now) {
        // A cursor at runNext_ is the sign that typing goes on in the same run. Show moves the
        // cursor with showing_ set, so the mask's own moves do not end it.
        if (!showing_ && now != runNext_)
            run_.clear();
    });
}

QString TMaskEdit::InvalidInputMessage() {
    return QStringLiteral("Invalid input value. Use escape key to abandon changes");
}

void TMaskEdit::SetEditMask(const QString& mask) {
    mask_ = mask;
    positions_.clear();
    chars_.clear();
    keepLiterals_ = true;
    leadingBlanks_ = false;
    blank_ = QLatin1Char('_');
    // The options are taken from the end and the rest is joined again, so a mask body may itself
    // hold a ';' when both options are given. "!90/90/00;1;_" gives the blank '_', kept literals
    // and the body "!90/90/00".
    QStringList parts = mask.split(QLatin1Char(';'));
    if (parts.size() >= 3) {
        if (!parts.last().isEmpty())
            blank_ = parts.last()[0];
        parts.removeLast();
    }
    if (parts.size() >= 2) {
        keepLiterals_ = parts.last() != QStringLiteral("0");
        parts.removeLast();
    }
    const QString body = parts.join(QLatin1Char(';'));
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        Position p;
        switch (c.unicode()) {
        case '!':
            leadingBlanks_ = true;
            // This continues the for loop, not just the switch, so the character adds no position.
            continue;
        case '>':
        case '<':
            continue; // case conversion is not kept
        case '\\':
            if (i + 1 < body.size())
                p.literal = body[++i];
            break;
        case '0':
            p = {Digit, true, {}};
            break;
        case '9':
            p = {Digit, false, {}};
            break;
        case '#':
            p = {DigitOrSign, false, {}};
            break;
        case 'L':
            p = {Letter, true, {}};
            break;
        case 'l':
            p = {Letter, false, {}};
            break;
        case 'A':
            p = {AlphaNum, true, {}};
            break;
        case 'a':
            p = {AlphaNum, false, {}};
            break;
        case 'C':
            p = {AnyChar, true, {}};
            break;
        case 'c':
            p = {AnyChar, false, {}};
            break;
        case '/':
            p.literal = DateSeparator;
            break;
        case ':':
            p.literal = QLatin1Char(':');
            break;
        default:
            p.literal = c;
            break;
        }
        positions_.push_back(p);
        // chars_ grows together with positions_, so one index serves both. Literals are in place
        // from the start and editable positions begin blank.
        chars_ += p.kind == Literal ? p.literal : QLatin1Char(' ');
    }
    // With a mask the box holds exactly one character per position. Without one the limit set by
    // SetMaxLength comes back, or 32767, QLineEdit's default.
    setMaxLength(Masked() ? int(positions_.size()) : (maxLength_ > 0 ? maxLength_ : 32767));
    modified_ = false;
    run_.clear();
    Show(0);
}

void TMaskEdit::SetMaxLength(int length) {
    maxLength_ = length;
    if (!Masked())
        setMaxLength(length > 0 ? length : 32767);
}

QString TMaskEdit::Text() const {
    if (!Masked())
        return text();
    if (keepLiterals_)
        return chars_;
    // Only editable positions are gathered here: "12/05/98" gives "120598", and blank ones still
    // count as spaces.
    QString t;
    for (size_t i = 0; i < positions_.size(); ++i)
        if (positions_[i].kind != Literal)
            t += chars_[qsizetype(i)];
    return t;
}

QString TMaskEdit::EditText() const {
    if (!Masked())
        return text();
    QString t = chars_;
    for (size_t i = 0; i < positions_.size(); ++i)
        if (positions_[i].kind != Literal && t[qsizetype(i)] == u' ')
            t[qsizetype(i)] = blank_;
    return t;
}

void TMaskEdit::SetText(const QString& text) {
    run_.clear();
    if (!Masked()) {
        showing_ = true;
        setText(text);
        showing_ = false;
        Changed();
    } else {
        Fit(text);
        Show(0);
    }
    modified_ = false;
    // Read back after the fitting, so that UserChanged later compares two texts of the same form.
    oldText_ = Text();
}

bool TMaskEdit::IsComplete() const {
    // A space stands for blank in any kind of position, so a space typed into a required AnyChar
    // position does not fill it.
    for (size_t i = 0; i < positions_.size(); ++i)
        if (positions_[i].required && chars_[qsizetype(i)] == u' ')
            return false;
    return true;
}

bool TMaskEdit::Accepts(const Position& p, QChar c) const {
    switch (p.kind) {
    case Literal:
        return false;
    case Digit:
        return c >= u'0' && c <= u'9';
    case DigitOrSign:
        return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-';
    case Letter:
        return c.isLetter();
    case AlphaNum:
        return c.isLetterOrNumber();
    case AnyChar:
        return c.isPrint();
    }
    return false;
}

int TMaskEdit::NextEditable(int pos) const {
    const int n = int(positions_.size());
    while (pos < n && positions_[size_t(pos)].kind == Literal)
        ++pos;
    return std::min(pos, n);
}

int TMaskEdit::PrevEditable(int pos) const {
    --pos;
    while (pos >= 0 && positions_[size_t(pos)].kind == Literal)
        --pos;
    return pos;
}

void TMaskEdit::Show(int cursor) {
    showing_ = true;
    setText(hasFocus() ? EditText() : Text());
    // setText moves the cursor to the end, so the cursor is placed afterwards. The clamp is needed
    // because Text without its literals is shorter than the mask that the cursor index refers to.
    setCursorPosition(std::clamp(cursor, 0, int(text().size())));
    showing_ = false;
    // The box signals only when its shown text differs, so Changed is called here as well.
    // lastText_ keeps one change from raising OnChange twice.
    Changed();
}

// Tries three readings in turn: position by position, field by field, then character by character.
// A character that its position does not accept leaves that position blank. Only chars_ is
// changed, so a caller that wants the result in the box must call Show.
void TMaskEdit::Fit(const QString& text) {
    const int n = int(positions_.size());
    QString out;
    for (const Position& p : positions_)
        out += p.kind == Literal ? p.literal : QLatin1Char(' ');
    auto put = [&](int pos, QChar c) {
        if (Accepts(positions_[size_t(pos)], c))
            out[pos] = c;
    };

    // The text as the mask itself gives it: every literal in its place.
    bool positional = text.size() == n;
    for (int i = 0; positional && i < n; ++i)
        if (positions_[size_t(i)].kind == Literal && text[i] != positions_[size_t(i)].literal)
            positional = false;
    if (positional) {
        // Characters keep their places here, so " 5/17/98" retains its leading blank. An
        // underscore in a digit position is refused and so becomes blank.
        for (int i = 0; i < n; ++i)
            if (positions_[size_t(i)].kind != Literal)
                put(i, text[i]);
        chars_ = out;
        return;
    }

    // The fields: runs of editable positions between literals.
    std::vector<std::pair<int, int>> fields; // first position, length
    // For "90/90/00" this gives the fields (0, 2), (3, 2) and (6, 2).
    for (int i = 0; i < n;) {
        if (positions_[size_t(i)].kind == Literal) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < n && positions_[size_t(i)].kind != Literal)
            ++i;
        fields.emplace_back(start, i - start);
    }
    // Split the text at the mask's literals, so that "5/17/98" gives one part per field.
    QStringList parts;
    QString part;
    bool anyLiteral = false;
    for (QChar c : text) {
        bool literal = false;
        for (const Position& p : positions_)
            if (p.kind == Literal && p.literal == c)
                literal = true;
        if (literal) {
            parts.append(part);
            part.clear();
            anyLiteral = true;
        } else {
            part += c;
        }
    }
    parts.append(part);
    // More parts than fields would index past the end of fields, so such a text goes on to the
    // last reading. With fewer parts the later fields stay blank.
    if (anyLiteral && parts.size() <= qsizetype(fields.size())) {
        for (size_t f = 0; f < size_t(parts.size()); ++f) {
            const auto [start, length] = fields[f];
            QString t = parts[qsizetype(f)];
            // "5/17/98" has the parts "5", "17" and "98"; the first is padded to " 5", which gives
            // " 5/17/98". A part that is too long keeps its right end here, so "1998" becomes "98"
            // in a field of two, but its left end, "19", without leading blanks.
            if (leadingBlanks_) {
                t = t.trimmed();
                if (t.size() > length)
                    t = t.right(length);
                t = t.rightJustified(length, QLatin1Char(' '));
            } else {
                if (t.size() > length)
                    t = t.left(length);
            }
            for (int k = 0; k < int(t.size()); ++k)
                put(start + k, t[k]);
        }
        chars_ = out;
        return;
    }
    // Anything else: its characters in order into the editable positions.
    int pos = NextEditable(0);
    // "051798" in "00/00/00" becomes "05/17/98". Literals in the text are skipped without using up
    // a position, but a refused character or the blank character uses one up and leaves it blank.
    for (QChar c : text) {
        if (pos >= n)
            break;
        bool literal = false;
        for (const Position& p : positions_)
            if (p.kind == Literal && p.literal == c)
                literal = true;
        if (literal)
            continue;
        if (c != blank_)
            put(pos, c);
        pos = NextEditable(pos + 1);
    }
    chars_ = out;
}

void TMaskEdit::BlankRange(int from, int to) {
    // The range may reach past either end of the mask, and literals inside it stay as they are.
    for (int i = std::max(0, from); i < to && i < int(positions_.size()); ++i)
        if (positions_[size_t(i)].kind != Literal)
            chars_[i] = QLatin1Char(' ');
}

std::pair<int, int> TMaskEdit::FieldAround(int pos) const {
    // Widens from pos to the nearest literal or mask end on both sides: in "90/90/00" position 4
    // gives 3 and 5.
    int start = pos;
    while (start > 0 && positions_[size_t(start - 1)].kind != Literal)
        --start;
    int end = pos;
    while (end < int(positions_.size()) && positions_[size_t(end)].kind != Literal)
        ++end;
    return {start, end};
}

// Right-aligns a partly typed field. Typing "3" over " 3/14/94" gives "33/14/94" with the cursor
// at 1; the '/' then moves the run to the end of its field, which gives " 3/14/94" with the cursor
// at 3.
bool TMaskEdit::EndRunAtSeparator(int pos, QChar c) {
    if (run_.isEmpty() || pos != runNext_)
        return false;
    const auto [start, end] = FieldAround(runField_);
    const int n = int(positions_.size());
    // A full field has already sent the cursor past its end, so there is nothing to move. A last
    // field with no literal after it cannot be ended this way either.
    if (pos < start || pos >= end || end >= n || positions_[size_t(end)].literal != c)
        return false;
    const int moved = std::min(int(run_.size()), end - start);
    const QString typed = run_.right(moved);
    // Each moved character is checked before chars_ is touched, so a refusal changes nothing. In
    // "L0/" a letter typed first cannot move to the digit position.
    for (int k = 0; k < moved; ++k) {
        const Position& p = positions_[size_t(end - moved + k)];
        if (!Accepts(p, typed[k]) && !(typed[k] == u' ' && !p.required))
            return false; // a mask whose positions differ in kind: the typing stays where it was
    }
    // Positions before the moved run are blanked, even required ones, which leaves IsComplete
    // false until they are filled.
    for (int i = start; i < end; ++i)
        chars_[i] = i < end - moved ? QLatin1Char(' ') : typed[i - (end - moved)];
    run_.clear();
    Show(NextEditable(end + 1));
    UserChanged();
    return true;
}

void TMaskEdit::TypeChar(QChar c) {
    int pos = cursorPosition();
    bool continuesRun = !run_.isEmpty() && pos == runNext_;
    if (hasSelectedText()) {
        // Typing over a selection blanks all of it and starts at its beginning, even if the
        // character is then refused.
        pos = selectionStart();
        BlankRange(pos, selectionEnd());
        continuesRun = false;
    }
    const int n = int(positions_.size());
    const int at = NextEditable(pos);
    // A space blanks an optional position.
    const bool blankOptional = at < n && c == u' ' && !positions_[size_t(at)].required;
    if (at < n && (Accepts(positions_[size_t(at)], c) || blankOptional)) {
        chars_[at] = c;
        const int fieldStart = FieldAround(at).first;
        // Filling a field sets runNext_ to the first position of the next one, so the cursor can
        // match although the field has changed. The run must then start afresh, or characters of
        // two fields would be mixed.
        if (!continuesRun || fieldStart != runField_) {
            run_.clear();
            runField_ = fieldStart;
        }
        run_ += c;
        runNext_ = NextEditable(at + 1);
        Show(runNext_);
        UserChanged();
        return;
    }
    if (!continuesRun)
        run_.clear();
    // The separator typed after part of a field: what was typed in the field moves to its end.
    if (EndRunAtSeparator(pos, c))
        return;
    // Typing a literal moves past its next occurrence; the one the cursor has just skipped counts.
    if (pos > 0 && pos <= n && positions_[size_t(pos - 1)].kind == Literal &&
        positions_[size_t(pos - 1)].literal == c) {
        // After "12" in "90/90/00" the cursor already stands at 3, past the '/' at 2. Without this
        // case a '/' typed next would jump on past the one at 5.
        run_.clear();
        Show(pos);
        return;
    }
    for (int i = pos; i < n; ++i)
        if (positions_[size_t(i)].kind == Literal && positions_[size_t(i)].literal == c) {
            run_.clear();
            Show(NextEditable(i + 1));
            UserChanged();
            return;
        }
    // Anything else is refused (the cursor stays, and so does what was typed in the field); a blanked
    // selection still counts as a change.
    Show(pos);
    UserChanged();
}

void TMaskEdit::UserChanged() {
    // Once set, modified_ stays set even if the user types the old text back; SetText, SetEditMask
    // and Escape clear it.
    modified_ = modified_ || Text() != oldText_;
}

void TMaskEdit::Changed() {
    const QString now = Text();
    if (now == lastText_)
        return;
    // Stored before the event is raised, so a handler that sets the same text again does not raise
    // it once more.
    lastText_ = now;
    RaiseEvent(OnChange);
}

void TMaskEdit::cut() {
    if (!Masked()) {
        QLineEdit::cut();
        return;
    }
    if (!hasSelectedText())
        return;
    copy();
    // Show sets the box's text anew and drops the selection, so its start is read first.
    const int from = selectionStart();
    BlankRange(from, selectionEnd());
    Show(from);
    UserChanged();
}

void TMaskEdit::paste() {
    if (!Masked()) {
        QLineEdit::paste();
        return;
    }
    const QString clip = QApplication::clipboard()->text();
    // Each character is handled as if typed, separators included: "3/5/24" pasted at the start of
    // a blank "!90/90/00" gives " 3/ 5/24".
    for (QChar c : clip)
        TypeChar(c);
}

void TMaskEdit::keyPressEvent(QKeyEvent* event) {
    if (!Masked() || isReadOnly()) {
        TControl<QLineEdit>::keyPressEvent(event); // OnKeyDown, then the edit's own handling
        return;
    }
    // The handler runs first and can stop the key. Since it has run here, the calls below go to
    // QLineEdit directly; going through TControl would run OnKeyDown a second time.
    if (int key = VirtualKeyOf(event); !RunKeyDown(OnKeyDown, event, key))
        return;
    if (event->key() == Qt::Key_Escape) {
        if (modified_) {
            // Abandons the change: back to the text the box had before it.
            Fit(oldText_);
            Show(0);
            modified_ = false;
            selectAll();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        cut();
        event->accept();
        return;
    }
    // The edit's own undo works on the box's text and knows nothing of chars_, so both keys are
    // swallowed.
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
            event->accept(); // word deletions do not apply to fixed positions
            return;
        }
        if (hasSelectedText()) {
            const int from = selectionStart();
            BlankRange(from, selectionEnd());
            Show(from);
        } else if (event->key() == Qt::Key_Backspace) {
            // Deleting blanks a position and shifts nothing. Backspace steps back over literals:
            // from 3 in "90/90/00" it blanks position 1 and leaves the cursor there.
            const int at = PrevEditable(cursorPosition());
            if (at >= 0) {
                chars_[at] = QLatin1Char(' ');
                Show(at);
            }
        } else {
            const int at = NextEditable(cursorPosition());
            if (at < int(positions_.size())) {
                chars_[at] = QLatin1Char(' ');
                // Delete leaves the cursor where it was, even when the position it blanked lies
                // beyond a literal.
                Show(cursorPosition());
            }
        }
        UserChanged();
        event->accept();
        return;
    }
    const QString typed = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Return and Tab carry text that is not printable, so they fall through to the edit, as do
    // shortcuts with Ctrl, Alt or Meta.
    if (!typed.isEmpty() && !command && typed[0].isPrint()) {
        for (QChar c : typed)
            TypeChar(c);
        event->accept();
        return;
    }
    // Cursor movement, selection, copy, Return, Tab and the like.
    QLineEdit::keyPressEvent(event);
}

void TMaskEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!Masked()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Only committed text is used; text still being composed is not shown.
    for (QChar c : event->commitString())
        TypeChar(c);
    event->accept();
}

void TMaskEdit::focusInEvent(QFocusEvent* event) {
    run_.clear();
    if (Masked()) {
        // A refused exit brings the focus back with the change still pending. Taking the text then
        // would make Escape restore the unfinished input instead of the text before the change.
        if (!modified_)
            oldText_ = Text();
        Show(cursorPosition()); // blank positions show the blank character while editing
    }
    QLineEdit::focusInEvent(event);
}

void TMaskEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (!Masked())
        return;
    const Qt::FocusReason reason = event->reason();
    // Switching windows or opening a popup or the menu bar takes the focus only for a time, so an
    // incomplete text is not refused then.
    const bool leaving =
        reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason;
    if (leaving && modified_ && !IsComplete()) {
        // The box keeps the focus until the text is complete or the change is abandoned.
        QPointer<TRefusedPress> eater;
        // Qt has already recorded the new focus widget when this event arrives, so this is the
        // control that was pressed.
        QWidget* taker = QApplication::focusWidget();
        if (reason == Qt::MouseFocusReason && taker && taker != this) {
            eater = new TRefusedPress(taker);
            taker->installEventFilter(eater);
        }
        setFocus(Qt::OtherFocusReason);
        // Looks for the first required blank, to put the cursor there: " 3/ 5/  " in "!90/90/00"
        // gives 6. It is placed after setFocus because focusInEvent sets the cursor too.
        int first = 0;
        while (first < int(positions_.size()) && !(positions_[size_t(first)].required && chars_[first] == u' '))
            ++first;
        setCursorPosition(first);
        RunHandler([] { MessageDlg(InvalidInputMessage(), mtError, mbOK); });
        // The press that moved the focus comes right after this; should none come, the filter goes.
        if (eater)
            QTimer::singleShot(0, eater, [e = eater.data()] { e->Spend(); });
        return;
    }
    // Without the focus Show puts Text into the box, so blank characters turn back into spaces and
    // literals that are not kept disappear.
    Show(cursorPosition());
}
