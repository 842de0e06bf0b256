/*
 * Shows a 64-bit position and range on Qt's int-based bar, which is worked out afresh from the
 * stored values after each change.
 */
#include "platform/ComCtrls.h"

#include <algorithm>

namespace {
// Qt's bar counts in int: large ranges are shown in steps of this many parts.
constexpr int BarSteps = 10000;
} // namespace

TProgressBar::TProgressBar(QWidget* parent) : TControl<QProgressBar>(parent) {
    setTextVisible(false);
    ShowPosition();
}

void TProgressBar::SetRange(qint64 min, qint64 max) {
    min_ = min;
    max_ = max;
    ShowPosition();
}

void TProgressBar::SetPosition(qint64 position) {
    position_ = position;
    ShowPosition();
}

void TProgressBar::ShowPosition() {
    if (max_ <= min_) {
        if (maximum() != 0)
            setRange(0, 0); // busy
        return;
    }
    const qint64 span = max_ - min_;
    // Only the shown value is clamped; position_ keeps what was set, so a later range can still
    // reach it.
    const qint64 at = std::clamp(position_, min_, max_) - min_;
    const int steps = int(std::min<qint64>(span, BarSteps));
    if (maximum() != steps || minimum() != 0)
        setRange(0, steps);
    // Range 0 to 40000 at 10000 shows 2500 of 10000 steps; double avoids overflow in the
    // multiplication.
    const int value = int(span <= BarSteps ? at : qint64(double(at) / double(span) * BarSteps));
    if (value != this->value())
        setValue(value);
}
