#pragma once
// Alignment of child controls inside their parent: controls aligned to the top stack downward from the
// top edge, to the bottom upward from the bottom edge, then left and right ones fill the sides of what
// is left, and a client-aligned control takes the rest. Within one alignment the order is the order in
// which the children were created.

#include <QRect>
#include <QWidget>

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The alignment of a control (kept on the widget, so any widget can be aligned).
TAlign AlignOf(const QWidget* control);
// Sets a control's alignment and arranges its parent's aligned children anew.
void SetAlignOf(QWidget* control, TAlign align);
// Arranges the aligned children of parent inside area (in the parent's coordinates). Containers call it
// whenever their size, their area or a child's alignment changes. A container that has an area smaller
// than its rectangle (bevels, say) stores it with SetAlignArea; otherwise its whole rectangle is used.
void AlignControls(QWidget* parent);
void SetAlignArea(QWidget* parent, const QRect& area);
