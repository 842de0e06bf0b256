#pragma once
// What every control of a window shares: its place and size in its parent's client area, visibility,
// enabled state and hint. A control is the Qt widget that does its job, with these added.

#include <QString>
#include <QWidget>

template <class W> class TControl : public W {
public:
    using W::W;

    void SetBounds(int left, int top, int width, int height) { this->setGeometry(left, top, width, height); }
    int Left() const { return this->x(); }
    int Top() const { return this->y(); }
    int Width() const { return this->width(); }
    int Height() const { return this->height(); }
    void SetLeft(int v) { this->move(v, this->y()); }
    void SetTop(int v) { this->move(this->x(), v); }
    void SetWidth(int v) { this->resize(v, this->height()); }
    void SetHeight(int v) { this->resize(this->width(), v); }

    bool Visible() const { return !this->isHidden(); }
    void SetVisible(bool v) { v ? this->show() : this->hide(); }
    bool Enabled() const { return this->isEnabled(); }
    void SetEnabled(bool v) { this->setEnabled(v); }

    // "Short|Long": the short part is the tooltip, the long part goes to the application's hint.
    QString Hint() const { return this->property("hint").toString(); }
    void SetHint(const QString& hint) {
        this->setProperty("hint", hint);
        this->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    }
};
