#pragma once
// Standard controls: labels, bevels, edits, memos, combo boxes and check boxes.

#include "platform/Classes.h"
#include "platform/Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>

// A caption on the window. '&' marks the access letter (underlined; "&&" is a plain '&'); with a
// FocusControl the access key moves the focus there. AutoSize (on) fits the label to its caption.
class TLabel : public TControl<QLabel> {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);
    TLabel(QWidget* parent, const QString& name, int left, int top, const QString& caption);
    TLabel(QWidget* parent, const char* name, int left, int top, const char* caption)
        : TLabel(parent, QString::fromUtf8(name), left, top, QString::fromUtf8(caption)) {}
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    void SetAutoSize(bool v);
    QWidget* FocusControl() const { return buddy(); }
    void SetFocusControl(QWidget* control);
    // The caption without its '&' marks, as shown.
    QString DisplayText() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void Render();
    QString caption_;
    bool autoSize_ = true;
};

// A bevel: a frame or line drawn on the window, lowered or raised; it takes no input.
enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TControl<QWidget> {
    Q_OBJECT
public:
    explicit TBevel(QWidget* parent = nullptr);
    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape shape);
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

// A one-line edit. CharCase turns every letter it shows, typed or set, into lower (or upper) case.
// OnChange runs on every change of the text.
class TEdit : public TControl<QLineEdit> {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);
    QString Text() const { return text(); }
    void SetText(const QString& text);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool v) { setReadOnly(v); }
    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase charCase);

    TNotifyEvent OnChange;

private:
    QString Cased(const QString& text) const;
    TEditCharCase charCase_ = ecNormal;
};

// A multi-line plain text edit. Text joins the lines with line breaks.
class TMemo : public TControl<QPlainTextEdit> {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);
    QString Text() const { return toPlainText(); }
    void SetText(const QString& text) { setPlainText(text); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool v) { setReadOnly(v); }
    void Clear() { clear(); }
    // Adds a line at the end (Lines.Add).
    void AddLine(const QString& line) { appendPlainText(line); }

    TNotifyEvent OnChange;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList };

// A combo box. csDropDownList is a pick-only list; ItemIndex is -1 while no item is chosen (also after
// items are added), and Text is then empty. ItemHeight is the height in pixels of each item of the
// dropped-down list.
class TComboBox : public TControl<QComboBox> {
    Q_OBJECT
public:
    explicit TComboBox(QWidget* parent = nullptr);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle style);
    QStringList Items() const;
    void SetItems(const QStringList& items);
    void AddItem(const QString& item);
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index) { setCurrentIndex(index); }
    QString Text() const { return currentText(); }
    void SetText(const QString& text);
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);

    TNotifyEvent OnChange;

private:
    TComboBoxStyle style_ = csDropDown;
    int itemHeight_ = 16;
};

// A check box with a caption ('&' marks the access letter). OnClick runs when the user (or SetChecked)
// changes its state.
class TCheckBox : public TControl<QCheckBox> {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget* parent = nullptr);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool v) { setChecked(v); }

    TNotifyEvent OnClick;
};
