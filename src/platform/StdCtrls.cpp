/*
 * Fits Qt's widgets to the program's own control interface. The label and bevel setters store a
 * property and then rebuild the text or ask for a repaint from it. The input controls connect a Qt
 * signal in their constructors and pass it on to a public handler, if one is set, through
 * Application->Dispatch. Which signal is used decides what counts: edits, memos and check boxes
 * also report changes made by code, while the combo box reports only the user's choices.
 */
#include "platform/StdCtrls.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QStyledItemDelegate>

// TLabel

TLabel::TLabel(QWidget* parent) : TControl<QLabel>(parent) {
    setMargin(0);
    setIndent(0);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::RichText);
    Render();
}

TLabel::TLabel(QWidget* parent, const QString& name, int left, int top, const QString& caption) : TLabel(parent) {
    setObjectName(name);
    move(left, top);
    SetCaption(caption);
}

void TLabel::SetCaption(const QString& caption) {
    caption_ = caption;
    Render();
}

void TLabel::SetAutoSize(bool v) {
    autoSize_ = v;
    Render();
}

void TLabel::SetFocusControl(QWidget* control) {
    setBuddy(control);
    Render();
}

// An "&" is dropped and the character after it kept, so "&Save && Close" reads "Save & Close"; a
// final "&" has nothing to mark and stays.
QString TLabel::DisplayText() const {
    QString shown;
    for (qsizetype i = 0; i < caption_.size(); ++i) {
        if (caption_[i] == QLatin1Char('&') && i + 1 < caption_.size())
            ++i;
        shown += caption_[i];
    }
    return shown;
}

void TLabel::Render() {
    // The buddy decides the form, so SetFocusControl must render again. QLabel handles "&" only in
    // plain text with a buddy; without one the underline is built as HTML below.
    if (buddy()) {
        // Qt's own mnemonic handling: underlines the letter and moves the focus to the buddy.
        setTextFormat(Qt::PlainText);
        setText(caption_);
    } else {
        QString html;
        for (qsizetype i = 0; i < caption_.size(); ++i) {
            QChar c = caption_[i];
            bool underline = false;
            if (c == QLatin1Char('&') && i + 1 < caption_.size()) {
                c = caption_[++i];
                // "&&" stands for one ampersand and is not underlined.
                underline = c != QLatin1Char('&');
            }
            // Escaping keeps "<" and "&" literal. Spaces become non-breaking because rich text
            // would otherwise fold several into one and could wrap the line.
            const QString esc = QString(c).toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
            html += underline ? QStringLiteral("<u>%1</u>").arg(esc) : esc;
        }
        setTextFormat(Qt::RichText);
        setText(html);
    }
    if (autoSize_)
        resize(sizeHint());
}

// A new font changes the size the text needs but not the text, so only the size is renewed.
void TLabel::changeEvent(QEvent* event) {
    TControl<QLabel>::changeEvent(event);
    if (event->type() == QEvent::FontChange && autoSize_)
        resize(sizeHint());
}

// TBevel

TBevel::TBevel(QWidget* parent) : TControl<QWidget>(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    resize(50, 50);
    // Puts the bevel beneath the siblings that already exist, so it does not cover them; later
    // ones are stacked above it anyway.
    lower();
}

void TBevel::SetShape(TBevelShape shape) {
    shape_ = shape;
    update();
}

void TBevel::SetStyle(TBevelStyle style) {
    style_ = style;
    update();
}

void TBevel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const QColor first = style_ == bsLowered ? shadow : light;  // top and left edges
    const QColor second = style_ == bsLowered ? light : shadow; // bottom and right edges
    const int w = width(), h = height();
    // The right and bottom lines are drawn last, so the top right and bottom left corner pixels
    // take the second colour.
    auto frame3d = [&](QRect r, const QColor& topLeft, const QColor& bottomRight) {
        p.setPen(topLeft);
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        p.setPen(bottomRight);
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    };
    switch (shape_) {
    case bsBox:
        frame3d(rect(), first, second);
        break;
    case bsFrame:
        // Two one-colour rectangles, offset by a pixel, make a groove: at 50 by 50 the first spans
        // 0 to 48 and the second 1 to 49, drawn over the first where they cross.
        frame3d(QRect(0, 0, w - 1, h - 1), first, first);
        frame3d(QRect(1, 1, w - 1, h - 1), second, second);
        break;
    case bsTopLine:
        p.setPen(first);
        p.drawLine(0, 0, w - 1, 0);
        p.setPen(second);
        p.drawLine(0, 1, w - 1, 1);
        break;
    case bsBottomLine:
        p.setPen(first);
        p.drawLine(0, h - 2, w - 1, h - 2);
        p.setPen(second);
        p.drawLine(0, h - 1, w - 1, h - 1);
        break;
    case bsLeftLine:
        p.setPen(first);
        p.drawLine(0, 0, 0, h - 1);
        p.setPen(second);
        p.drawLine(1, 0, 1, h - 1);
        break;
    case bsRightLine:
        p.setPen(first);
        p.drawLine(w - 2, 0, w - 2, h - 1);
        p.setPen(second);
        p.drawLine(w - 1, 0, w - 1, h - 1);
        break;
    case bsSpacer:
        break;
    }
}

// TEdit

TEdit::TEdit(QWidget* parent) : TControl<QLineEdit>(parent) {
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString cased = Cased(text);
        if (cased != text) {
            const int pos = cursorPosition();
            // The nested signal finds the text already cased and raises OnChange, so the outer
            // call must return without raising it again. setText() moves the cursor to the end,
            // hence the position saved before it.
            setText(cased); // comes back here with the cased text
            setCursorPosition(pos);
            return;
        }
        if (OnChange)
            Application->Dispatch(OnChange);
    });
}

QString TEdit::Cased(const QString& text) const {
    switch (charCase_) {
    case ecLowerCase:
        return text.toLower();
    case ecUpperCase:
        return text.toUpper();
    case ecNormal:
        break;
    }
    return text;
}

void TEdit::SetText(const QString& text) {
    // Casing the text beforehand spares the signal handler its correction and the second
    // setText().
    setText(Cased(text));
}

void TEdit::SetCharCase(TEditCharCase charCase) {
    charCase_ = charCase;
    SetText(text());
}

// TMemo

TMemo::TMemo(QWidget* parent) : TControl<QPlainTextEdit>(parent) {
    setTabChangesFocus(true); // Tab moves on to the next control, as in every edit of the program
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (OnChange)
            Application->Dispatch(OnChange);
    });
}

// TComboBox

namespace {
// Draws the items of a combo box's list at the box's ItemHeight.
class TItemHeightDelegate : public QStyledItemDelegate {
public:
    // The combo box is also the delegate's parent and deletes it, so the reference stays valid for
    // the delegate's life.
    explicit TItemHeightDelegate(TComboBox& combo) : QStyledItemDelegate(&combo), combo_(combo) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(combo_.ItemHeight());
        return size;
    }

private:
    const TComboBox& combo_;
};
} // namespace

TComboBox::TComboBox(QWidget* parent) : TControl<QComboBox>(parent) {
    setItemDelegate(new TItemHeightDelegate(*this));
    SetStyle(csDropDown);
    // activated also comes when the user picks the item already chosen, but not when code sets the
    // index.
    connect(this, &QComboBox::activated, this, [this] {
        if (OnChange)
            Application->Dispatch(OnChange);
    });
}

void TComboBox::SetItemHeight(int height) {
    itemHeight_ = height;
    // The delegate reads ItemHeight() whenever it is asked for a size, so a new layout is enough
    // to apply it.
    view()->doItemsLayout();
}

void TComboBox::SetStyle(TComboBoxStyle style) {
    style_ = style;
    const int index = currentIndex();
    setEditable(style != csDropDownList);
    // The index is set again so that the switch of style keeps the chosen item.
    setCurrentIndex(index);
}

QStringList TComboBox::Items() const {
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void TComboBox::SetItems(const QStringList& items) {
    const int index = currentIndex();
    clear();
    for (const QString& item : items)
        addItem(item);
    // The position is kept, not the item's text: index 2 stays 2 in a new list of five, but
    // becomes -1, no choice, in a list of two.
    setCurrentIndex(index < count() ? index : -1);
}

void TComboBox::AddItem(const QString& item) {
    // Qt chooses the first item added; the old combo box leaves the choice as it was.
    const int index = currentIndex();
    addItem(item);
    setCurrentIndex(index);
}

void TComboBox::SetText(const QString& text) {
    // Without an edit field the text must match an item exactly, case included; if none does,
    // findText() gives -1 and the choice is cleared.
    if (isEditable())
        setEditText(text);
    else
        setCurrentIndex(findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

// TCheckBox

TCheckBox::TCheckBox(QWidget* parent) : TControl<QCheckBox>(parent) {
    // toggled comes only when the state changes, so setting the state the box already has does not
    // run OnClick.
    connect(this, &QCheckBox::toggled, this, [this] {
        if (OnClick)
            Application->Dispatch(OnClick);
    });
}
