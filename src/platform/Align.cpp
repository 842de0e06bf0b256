/*
 * Lays out child widgets by alignment, keeping both the alignment and an optional layout area as
 * dynamic properties on the widgets themselves. Setting either one runs AlignControls, which
 * starts from the whole area and cuts a strip off it for each control placed at an edge.
 */
#include "platform/Align.h"

#include <QVariant>

namespace {
constexpr const char* AlignProperty = "coffervaleAlign";
constexpr const char* AreaProperty = "coffervaleAlignArea";
} // namespace

TAlign AlignOf(const QWidget* control) {
    const QVariant v = control->property(AlignProperty);
    return v.isValid() ? static_cast<TAlign>(v.toInt()) : alNone;
}

void SetAlignOf(QWidget* control, TAlign align) {
    control->setProperty(AlignProperty, int(align));
    if (auto* parent = control->parentWidget())
        AlignControls(parent);
}

void SetAlignArea(QWidget* parent, const QRect& area) {
    parent->setProperty(AreaProperty, area);
    AlignControls(parent);
}

void AlignControls(QWidget* parent) {
    const QVariant a = parent->property(AreaProperty);
    QRect r = a.isValid() ? a.toRect() : parent->rect();
    const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (QWidget* c : children) {
            // Hidden children take no space. isHidden, unlike !isVisible, still lets children be
            // placed before their parent is first shown.
            if (c->isWindow() || AlignOf(c) != pass || c->isHidden())
                continue;
            switch (pass) {
            case alTop:
                c->setGeometry(r.left(), r.top(), r.width(), c->height());
                r.setTop(r.top() + c->height());
                break;
            case alBottom:
                // QRect's bottom() is top + height - 1, hence the + 1: in an area 80 high from 0,
                // a control 20 high goes to y = 60 and the remaining bottom becomes 59.
                c->setGeometry(r.left(), r.bottom() + 1 - c->height(), r.width(), c->height());
                r.setBottom(r.bottom() - c->height());
                break;
            case alLeft:
                c->setGeometry(r.left(), r.top(), c->width(), r.height());
                r.setLeft(r.left() + c->width());
                break;
            case alRight:
                c->setGeometry(r.right() + 1 - c->width(), r.top(), c->width(), r.height());
                r.setRight(r.right() - c->width());
                break;
            case alClient:
                // The rectangle is not reduced here, so several client-aligned children all get
                // the same one and overlap.
                c->setGeometry(r);
                break;
            case alNone:
                break;
            }
        }
    }
}
