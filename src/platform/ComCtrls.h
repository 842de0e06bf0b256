#pragma once
// Common controls: the progress bar. Min, Max and Position say how far some work has come; with Max
// not above Min the bar knows no end and shows that it is busy.

#include "platform/Controls.h"

#include <QProgressBar>

class TProgressBar : public TControl<QProgressBar> {
    Q_OBJECT
public:
    explicit TProgressBar(QWidget* parent = nullptr);
    qint64 Min() const { return min_; }
    qint64 Max() const { return max_; }
    qint64 Position() const { return position_; }
    // The range; a position outside it is brought into it.
    void SetRange(qint64 min, qint64 max);
    void SetPosition(qint64 position);

private:
    void ShowPosition();
    qint64 min_ = 0;
    qint64 max_ = 100;
    qint64 position_ = 0;
};
