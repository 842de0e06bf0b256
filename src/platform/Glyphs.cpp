/*
 * Draws the program's pictures in code, so no image file is read here. GlyphPixmap and
 * ApplicationIconPixmap paint with a QPainter on a transparent pixmap, while ButtonGlyphPixmap
 * paints through the canvas of a TBitmap. The helpers change the pen and brush they are given and
 * don't put them back, so each shape sets what it needs first. Later shapes cover earlier ones,
 * which makes the drawing order part of each picture. Nothing is cached: every call draws again.
 */
#include "platform/Glyphs.h"

#include "platform/Graphics.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// The coordinates in GlyphPixmap and its helpers are written for this 24-pixel grid and aren't
// scaled, so a larger Size would only add empty space at the right and bottom.
constexpr int Size = 24;

// DrawFind repeats the values of Paper, Steel and Brown as TColor, so a change here doesn't reach
// it.
const QColor Ink(40, 40, 40);
const QColor Paper(250, 250, 245);
const QColor Steel(120, 130, 145);
const QColor Green(20, 140, 40);
const QColor Navy(20, 40, 140);
const QColor Brown(150, 100, 50);

// Traces the outline with its top right corner cut off, then draws the fold's two inner edges.
// Leaves a Steel pen and a Paper brush behind.
void Page(QPainter& p, const QRectF& r) {
    QPainterPath path;
    const qreal fold = 4;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(Ink, 1));
    p.setBrush(Paper);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
    p.setPen(QPen(Steel, 1));
    // Text lines start 7 below the top, clear of the 4-high fold, and stop short of the bottom
    // edge. A page from 2.5 to 17.5 gets lines at 9.5 and 12.5; 15.5 is no longer below the limit.
    for (qreal y = r.top() + 7; y < r.bottom() - 2; y += 3)
        p.drawLine(QPointF(r.left() + 2.5, y), QPointF(r.right() - 2.5, y));
}

void Badge(QPainter& p, const QColor& fill, const QString& digit) {
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(2.5, 2.5, 19, 19), 4, 4);
    QFont f = p.font();
    // A size in pixels keeps the digit fitting the 19-unit square whatever the screen's
    // resolution; a size in points would vary with it.
    f.setPixelSize(15);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Ink);
    p.drawText(QRectF(2.5, 2.5, 19, 19), Qt::AlignCenter, digit);
}

void Stack(QPainter& p, qreal top) {
    p.setPen(QPen(Ink, 1));
    // The same red, yellow and grey as the badges of levels 1 to 3, so keep the two sets in step.
    const QColor fills[] = {QColor(255, 0, 0), QColor(255, 255, 0), QColor(200, 200, 200)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(fills[i]);
        // Bars 4 high at a step of 5 leave a gap of 1: with top 5.5 they start at 5.5, 10.5 and
        // 15.5. Starting at x 13.5 keeps them clear of the arrow head, which ends at 12.5.
        p.drawRect(QRectF(13.5, top + i * 5, 8, 4));
    }
}

// The two directions mirror each other about y = 12: the tip at 3 becomes 21, and the shaft from
// 10 to 20 becomes 4 to 14.
void Arrow(QPainter& p, bool up) {
    p.setPen(Qt::NoPen);
    p.setBrush(Navy);
    QPolygonF head;
    if (up)
        head << QPointF(1.5, 10) << QPointF(7, 3) << QPointF(12.5, 10);
    else
        head << QPointF(1.5, 14) << QPointF(7, 21) << QPointF(12.5, 14);
    p.drawPolygon(head);
    p.drawRect(up ? QRectF(5, 10, 4, 10) : QRectF(5, 4, 4, 10));
}
} // namespace

QPixmap GlyphPixmap(TGlyph glyph) {
    QPixmap pixmap(Size, Size);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // With antialiasing, a 1-pixel line centred on a half coordinate fills exactly one pixel row
    // or column, hence the many .5 values.
    p.setRenderHint(QPainter::Antialiasing);
    switch (glyph) {
    case glCut:
        p.setPen(QPen(Steel, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 14), QPointF(17, 2));
        p.drawLine(QPointF(16, 14), QPointF(7, 2));
        p.setPen(QPen(Ink, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(6.5, 18), 3.5, 3.5);
        p.drawEllipse(QPointF(17.5, 18), 3.5, 3.5);
        break;
    case glCopy:
        Page(p, QRectF(2.5, 2.5, 12, 15));
        Page(p, QRectF(9.5, 6.5, 12, 15));
        break;
    case glPaste:
        p.setPen(QPen(Ink, 1));
        p.setBrush(Brown);
        p.drawRoundedRect(QRectF(2.5, 3.5, 14, 18), 2, 2);
        p.setBrush(Steel);
        p.drawRect(QRectF(6.5, 1.5, 6, 4));
        Page(p, QRectF(9.5, 8.5, 12, 14));
        break;
    case glAdd:
        Page(p, QRectF(2.5, 1.5, 14, 19));
        p.setPen(Qt::NoPen);
        p.setBrush(Green);
        // Both bars centre on (18, 16.5) and have no outline, so they merge into one plus over the
        // page's corner.
        p.drawRect(QRectF(13, 15, 10, 3));
        p.drawRect(QRectF(16.5, 11.5, 3, 10));
        break;
    case glView: {
        QPainterPath eye;
        eye.moveTo(1.5, 12);
        // A quadratic curve goes only halfway to its control point: the lids reach y 6.5 and 17.5,
        // not 1 and 23, which just leaves room for the iris from 7.5 to 16.5.
        eye.quadTo(12, 1, 22.5, 12);
        eye.quadTo(12, 23, 1.5, 12);
        p.setPen(QPen(Ink, 1.2));
        p.setBrush(Paper);
        p.drawPath(eye);
        p.setBrush(Navy);
        p.drawEllipse(QPointF(12, 12), 4.5, 4.5);
        p.setBrush(Ink);
        p.drawEllipse(QPointF(12, 12), 1.8, 1.8);
        break;
    }
    case glSearch:
        // The handle comes first so that the filled lens covers its rounded inner end.
        p.setPen(QPen(Brown, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14.5, 14.5), QPointF(21, 21));
        p.setPen(QPen(Ink, 2));
        p.setBrush(QColor(190, 220, 255));
        p.drawEllipse(QPointF(9.5, 9.5), 6.5, 6.5);
        break;
    case glLevel1:
        Badge(p, QColor(255, 0, 0), QStringLiteral("1"));
        break;
    case glLevel2:
        Badge(p, QColor(255, 255, 0), QStringLiteral("2"));
        break;
    case glLevel3:
        Badge(p, QColor(200, 200, 200), QStringLiteral("3"));
        break;
    case glShiftUp:
        Arrow(p, true);
        Stack(p, 5.5);
        break;
    case glShiftDown:
        Arrow(p, false);
        Stack(p, 5.5);
        break;
    case glExit:
        p.setPen(QPen(Ink, 1));
        p.setBrush(Brown);
        p.drawRect(QRectF(3.5, 2.5, 11, 19));
        p.setBrush(QColor(240, 200, 60));
        p.drawEllipse(QPointF(12, 12), 1.2, 1.2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 0, 0));
        p.drawPolygon(QPolygonF() << QPointF(15, 8) << QPointF(22.5, 12) << QPointF(15, 16));
        p.drawRect(QRectF(10, 10.5, 6, 3));
        break;
    }
    return pixmap;
}

namespace {

// A coffer: a wooden chest with a domed lid, two brass bands and a brass lock.
void DrawCoffer(QPainter& p, int size) {
    // The shapes of the desktop's icon (data/coffervale.svg), on the same 48 x 48 grid.
    p.scale(size / 48.0, size / 48.0);
    const QColor brass(218, 165, 32);
    // Pen widths scale with the grid too: this outline is half a pixel wide at size 16 and 8
    // pixels at 256.
    QPen outline(Ink, 1.5);
    outline.setJoinStyle(Qt::RoundJoin);
    p.setPen(outline);
    p.setBrush(Brown);
    p.drawRoundedRect(QRectF(4.75, 21.75, 38.5, 21.5), 2, 2);
    p.setPen(QPen(QColor(110, 70, 35), 1));
    p.drawLine(QPointF(6, 32.5), QPointF(42, 32.5));
    QPainterPath lid;
    lid.moveTo(4.75, 21.75);
    lid.lineTo(4.75, 14.75);
    lid.quadTo(4.75, 7.75, 11.75, 7.75);
    lid.lineTo(36.25, 7.75);
    lid.quadTo(43.25, 7.75, 43.25, 14.75);
    lid.lineTo(43.25, 21.75);
    lid.closeSubpath();
    p.setPen(outline);
    p.setBrush(QColor(180, 120, 60));
    p.drawPath(lid);
    p.setBrush(brass);
    // Drawn after chest and lid, the bands run over both, from the lid's top at 7.75 to the
    // chest's bottom at 43.25.
    p.drawRect(QRectF(10.75, 7.75, 4, 35.5));
    p.drawRect(QRectF(33.25, 7.75, 4, 35.5));
    p.drawRoundedRect(QRectF(19.75, 17.75, 8.5, 10.5), 1.5, 1.5);
    // The keyhole.
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    p.drawEllipse(QPointF(24, 21.75), 1.75, 1.75);
    p.drawRect(QRectF(23.25, 22, 1.5, 4));
}
} // namespace

// The size must be positive, since a pixmap without area is null and can't be painted on.
QPixmap ApplicationIconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    DrawCoffer(p, size);
    return pixmap;
}

QIcon ApplicationIcon() {
    QIcon icon;
    // Each size is drawn from the shapes rather than scaled from one bitmap, so small icons keep
    // clean edges.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(ApplicationIconPixmap(size));
    return icon;
}

namespace {

// A pencil writing a line.
void DrawPencil(TCanvas& c) {
    // The line it has written.
    c.PenColor = TColor(0, 0, 128);
    c.PenWidth = 2;
    c.MoveTo(2, 29);
    c.LineTo(17, 29);
    c.PenWidth = 1;
    // The body, from the eraser at the top right down to the point at the bottom left.
    c.PenColor = clBlack;
    c.BrushColor = TColor(255, 200, 0);
    c.Polygon({{24, 2}, {30, 8}, {12, 26}, {6, 20}});
    c.BrushColor = TColor(255, 128, 160); // the eraser
    // Painted over the body's top end; its lower corners lie on the body's long edges.
    c.Polygon({{24, 2}, {30, 8}, {27, 11}, {21, 5}});
    c.BrushColor = TColor(240, 210, 160); // the sharpened wood
    c.Polygon({{6, 20}, {12, 26}, {4, 28}});
    c.BrushColor = TColor(64, 64, 64); // the lead
    c.Polygon({{4, 25}, {7, 27}, {4, 28}});
}

// Two hands shaking, their sleeves coming in from either side.
void DrawHandshake(TCanvas& c) {
    c.PenColor = clBlack;
    c.BrushColor = TColor(0, 0, 160); // the left sleeve
    c.Polygon({{0, 19}, {7, 12}, {12, 17}, {5, 25}});
    c.BrushColor = TColor(160, 0, 0); // the right sleeve
    c.Polygon({{31, 19}, {25, 12}, {20, 17}, {26, 25}});
    // One skin colour serves both hands. Each hand shares its cuff edge with its sleeve, such as
    // (7, 12) to (12, 17) on the left, so move those points together.
    c.BrushColor = TColor(255, 210, 170);
    // The left hand, reaching in with its thumb on top.
    c.Polygon({{7, 12}, {13, 8}, {20, 9}, {23, 12}, {19, 14}, {14, 13}, {12, 17}});
    // The right hand, its fingers closed over the left one.
    c.Polygon({{25, 12}, {20, 17}, {16, 21}, {11, 21}, {10, 18}, {14, 15}, {19, 13}});
    c.MoveTo(12, 19);
    c.LineTo(16, 16);
    c.MoveTo(14, 21);
    c.LineTo(18, 17);
    c.MoveTo(13, 11);
    c.LineTo(19, 11);
}

// A magnifying glass over a page of text.
void DrawFind(TCanvas& c) {
    c.PenColor = clBlack;
    c.BrushColor = TColor(250, 250, 245);
    c.Polygon({{3, 2}, {19, 2}, {23, 6}, {23, 28}, {3, 28}});
    c.PenColor = TColor(120, 130, 145);
    for (int y = 8; y <= 24; y += 4) {
        c.MoveTo(6, y);
        c.LineTo(20, y);
    }
    c.PenColor = clBlack;
    c.PenWidth = 2;
    c.BrushColor = TColor(200, 230, 255);
    // The filled lens hides the text lines beneath it, so it has to follow the loop.
    c.Ellipse(12, 10, 26, 24);
    c.PenWidth = 4;
    c.PenColor = TColor(150, 100, 50);
    c.MoveTo(24, 22);
    c.LineTo(30, 29);
    c.PenWidth = 1;
}

} // namespace

QPixmap ButtonGlyphPixmap(TButtonGlyph glyph) {
    // The Draw functions use fixed coordinates for 32 x 32 pixels. The canvas belongs to this
    // local bitmap, so the reference mustn't outlive the call.
    TBitmap bitmap(32, 32);
    TCanvas& c = bitmap.Canvas();
    switch (glyph) {
    case bgPencil:
        DrawPencil(c);
        break;
    case bgHandshake:
        DrawHandshake(c);
        break;
    case bgFind:
        DrawFind(c);
        break;
    }
    return bitmap.Pixmap();
}
