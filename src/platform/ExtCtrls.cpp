/*
 * Paints a bevelled panel with a centred caption and keeps its aligned children inside the bevels.
 * InnerRect, worked out from the two bevels, serves both as the caption's area and as the align
 * area, so a change of a bevel or of the size has to run Realign. An event filter put on child
 * widgets as they arrive does the same when an aligned one appears or disappears. A mouse press
 * becomes a call of OnMouseDown made through RunHandler.
 */
#include "platform/ExtCtrls.h"

#include "platform/Commands.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
int BevelCount(TBevelCut outer, TBevelCut inner) {
    return (outer != bvNone ? 1 : 0) + (inner != bvNone ? 1 : 0);
}

// One pixel frame just inside r: raised is light at the top and left and dark at the bottom and
// right, lowered the other way round.
void DrawBevel(QPainter& p, const QRect& r, TBevelCut bevel, const QPalette& palette) {
    if (bevel == bvNone || r.width() <= 0 || r.height() <= 0)
        return;
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor& topLeft = bevel == bvRaised ? light : dark;
    const QColor& bottomRight = bevel == bvRaised ? dark : light;
    // The right and bottom lines are drawn last and so own the two shared corners: a raised frame
    // is dark at its top right and bottom left pixels.
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
}
} // namespace

TCustomPanel::TCustomPanel(QWidget* parent) : TControl<QWidget>(parent) {
    // This promises Qt that paintEvent covers the whole widget. Qt no longer clears the
    // background, so the fill in paintEvent must stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetColor(clBtnFace);
    resize(185, 41);
    // Qt holds back the resize event of a hidden widget until it is shown, so the align area is
    // set here for children added before that.
    Realign();
}

TCustomPanel::~TCustomPanel() = default;

void TCustomPanel::SetBevelOuter(TBevelCut bevel) {
    if (bevel == bevelOuter_)
        return;
    bevelOuter_ = bevel;
    Realign();
    update();
}

void TCustomPanel::SetBevelInner(TBevelCut bevel) {
    if (bevel == bevelInner_)
        return;
    bevelInner_ = bevel;
    Realign();
    update();
}

void TCustomPanel::SetCaption(const QString& caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    // The caption is clipped to this area when painted, so the bevels need no repaint.
    update(InnerRect());
}

QRect TCustomPanel::InnerRect() const {
    // With the raised outer bevel alone the inset is 1, so a panel of 185 x 41 gives an area of
    // 183 x 39 at (1, 1); with both bevels it is 181 x 37 at (2, 2).
    const int inset = BevelCount(bevelOuter_, bevelInner_) * BevelWidth;
    return rect().adjusted(inset, inset, -inset, -inset);
}

void TCustomPanel::Realign() {
    SetAlignArea(this, InnerRect());
}

void TCustomPanel::paintEvent(QPaintEvent*) {
    ++paintCount_;
    QPainter p(this);
    p.fillRect(rect(), Color().ToQColor());
    const QRect outer = rect();
    DrawBevel(p, outer, bevelOuter_, palette());
    // Without an outer bevel the inner one moves out to the panel's edge, which agrees with the
    // count InnerRect uses.
    const QRect inner = bevelOuter_ != bvNone ? outer.adjusted(1, 1, -1, -1) : outer;
    DrawBevel(p, inner, bevelInner_, palette());
    if (!caption_.isEmpty()) {
        const QRect area = InnerRect();
        p.setClipRect(area);
        p.setFont(font());
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        p.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, caption_);
    }
}

void TCustomPanel::resizeEvent(QResizeEvent* event) {
    TControl<QWidget>::resizeEvent(event);
    Realign();
}

void TCustomPanel::MouseDown(QMouseEvent* event) {
    if (!OnMouseDown)
        return;
    // A button other than right or middle is reported as mbLeft, the extra side buttons included.
    TMouseButton button = mbLeft;
    if (event->button() == Qt::RightButton)
        button = mbRight;
    else if (event->button() == Qt::MiddleButton)
        button = mbMiddle;
    const TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons());
    const QPoint at = event->position().toPoint();
    RunHandler([this, button, shift, at] { OnMouseDown(button, shift, at.x(), at.y()); });
}

void TCustomPanel::mousePressEvent(QMouseEvent* event) {
    MouseDown(event);
    // Accepting the press keeps Qt from passing it on to the parent widget, even when no handler
    // is set.
    event->accept();
}

bool TCustomPanel::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The child may still be under construction here, so it only gets the filter; its
        // alignment is read later, when it is shown or hidden.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            child->installEventFilter(this);
        break;
    case QEvent::ChildRemoved:
        Realign();
        break;
    case QEvent::FontChange:
    case QEvent::PaletteChange:
        update();
        break;
    default:
        break;
    }
    return TControl<QWidget>::event(event);
}

bool TCustomPanel::eventFilter(QObject* watched, QEvent* event) {
    // A child moved to another parent keeps this filter, so the parent is compared before the
    // event counts.
    if (watched->isWidgetType() && watched->parent() == this) {
        auto* child = static_cast<QWidget*>(watched);
        // An aligned child that appears or disappears changes what the others get.
        if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
            AlignOf(child) != alNone)
            Realign();
    }
    return TControl<QWidget>::eventFilter(watched, event);
}

TPanel::TPanel(QWidget* parent) : TCustomPanel(parent) {}
