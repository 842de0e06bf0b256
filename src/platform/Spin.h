#pragma once
// The spin edit: a number in an edit box with up and down arrows.
//
// Unlike Qt's own spin box it lets the user type anything numeric, also a number outside the range
// or nothing at all, and reports every change of its text; the range is enforced when the box loses
// the focus, when Value is set and when the arrows step.

#include "platform/Classes.h"
#include "platform/Controls.h"

#include <QAbstractSpinBox>

class TSpinEdit : public TControl<QAbstractSpinBox> {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    int MinValue() const { return min_; }
    void SetMinValue(int v);
    int MaxValue() const { return max_; }
    void SetMaxValue(int v);

    // The text as a whole number, as it stands (a typed number outside the range reads as typed until
    // the box loses the focus). A text that is not a whole number, the empty text included, reads as
    // MinValue.
    int Value() const;
    // Shows the value brought into MinValue..MaxValue (the nearer end when it lies outside).
    void SetValue(int v);
    // The value brought into the range. With MinValue and MaxValue both 0 there is no range.
    int CheckValue(int v) const;

    QString Text() const;
    void SetText(const QString& text);

    // Color (of every control) is the background of the box.

    // Runs on every change of the text: typed, stepped, set, and when the text is emptied.
    TNotifyEvent OnChange;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void TextChanged();

    int min_ = 0;
    int max_ = 0;
    static constexpr int increment_ = 1; // what one step of the arrows adds
};
