#include "platform/Spin.h"

#include "platform/Commands.h"
#include "platform/SysUtils.h"

#include <QLineEdit>
#include <algorithm>
#include <limits>

TSpinEdit::TSpinEdit(QWidget* parent) : TControl<QAbstractSpinBox>(parent) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    setAccelerated(false);
    lineEdit()->setText(QStringLiteral("0"));
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { TextChanged(); });
}

void TSpinEdit::SetMinValue(int v) {
    min_ = v;
}

void TSpinEdit::SetMaxValue(int v) {
    max_ = v;
}

int TSpinEdit::CheckValue(int v) const {
    if (min_ == 0 && max_ == 0)
        return v;
    if (max_ < min_)
        return v;
    return std::clamp(v, min_, max_);
}

int TSpinEdit::Value() const {
    qint64 v = 0;
    if (!TryStrToInt(Text(), v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return min_;
    return int(v);
}

void TSpinEdit::SetValue(int v) {
    SetText(QString::number(CheckValue(v)));
}

QString TSpinEdit::Text() const {
    return lineEdit()->text();
}

void TSpinEdit::SetText(const QString& text) {
    lineEdit()->setText(text);
}

void TSpinEdit::TextChanged() {
    RaiseEvent(OnChange);
}

void TSpinEdit::stepBy(int steps) {
    const qint64 next = qint64(Value()) + qint64(steps) * increment_;
    SetValue(int(std::clamp<qint64>(next, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    lineEdit()->selectAll();
}

TSpinEdit::StepEnabled TSpinEdit::stepEnabled() const {
    if (min_ == 0 && max_ == 0)
        return StepUpEnabled | StepDownEnabled;
    StepEnabled e = StepNone;
    if (Value() < max_)
        e |= StepUpEnabled;
    if (Value() > min_)
        e |= StepDownEnabled;
    return e;
}

// Digits and a leading minus sign may be typed; nothing else.
QValidator::State TSpinEdit::validate(QString& input, int&) const {
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input[i];
        if (!(c >= u'0' && c <= u'9') && !(i == 0 && c == u'-'))
            return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

void TSpinEdit::fixup(QString&) const {}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractSpinBox::focusOutEvent(event);
    // A number typed outside the range is brought into it when the box loses the focus; a text that
    // is no number stays as it is (it reads as MinValue, which lies in the range).
    if (CheckValue(Value()) != Value())
        SetValue(Value());
}
