/*
 * Turns the program's own colours, fonts and drawing calls into Qt objects. TCanvas keeps its pen
 * and brush as plain fields, and each shape hands them to the painter through Apply first, so a
 * changed field takes effect at the next shape. TBitmap makes its canvas on demand and destroys it
 * when the pixmap is asked for, so a reference from Canvas() must not be used after Pixmap().
 */
#include "platform/Graphics.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPolygon>

QColor TColor::ToQColor() const {
    if (system_)
        return QApplication::palette().color(QPalette::Active, role_);
    return QColor(r_, g_, b_);
}

QFont TFont::ToQFont() const {
    QFont f;
    if (Name.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0 ||
        Name.compare(QLatin1String("Courier"), Qt::CaseInsensitive) == 0) {
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setStyleHint(QFont::Monospace);
    } else if (Name.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0) {
        f = QApplication::font();
        f.setStyleHint(QFont::SansSerif);
    } else {
        f = QApplication::font(); // "System" and any other name: the default sans-serif font
    }
    // Qt takes pixel sizes above zero only, so a zero or negative Height falls back to 13.
    f.setPixelSize(Height > 0 ? Height : 13);
    f.setBold(Style & fsBold);
    f.setItalic(Style & fsItalic);
    f.setUnderline(Style & fsUnderline);
    f.setStrikeOut(Style & fsStrikeOut);
    return f;
}

TFont DefaultFont() {
    return TFont{};
}

TCanvas::TCanvas(QPixmap* target) : target_(target), painter_(std::make_unique<QPainter>(target)) {
    painter_->setRenderHint(QPainter::Antialiasing, false);
    Apply();
}

TCanvas::~TCanvas() = default;

void TCanvas::Apply() {
    QPen pen(PenColor.ToQColor());
    pen.setWidth(PenWidth);
    // Qt draws a pen of width 0 one pixel wide, so leaving out the outline takes NoPen.
    painter_->setPen(PenWidth > 0 ? pen : QPen(Qt::NoPen));
    painter_->setBrush(BrushClear ? QBrush(Qt::NoBrush) : QBrush(BrushColor.ToQColor()));
}

void TCanvas::MoveTo(int x, int y) {
    pen_ = QPoint(x, y);
}

void TCanvas::LineTo(int x, int y) {
    Apply();
    painter_->drawLine(pen_, QPoint(x, y));
    pen_ = QPoint(x, y);
}

// The old canvas takes the right and bottom edges as exclusive.
void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    Apply();
    // Qt's one-pixel outline reaches one pixel past the given width: for 0, 0, 10, 10 the width
    // passed is 9, and pixels 0 to 9 are touched.
    painter_->drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    Apply();
    painter_->drawEllipse(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

void TCanvas::Polygon(const std::vector<QPoint>& points) {
    Apply();
    painter_->drawPolygon(QPolygon(QList<QPoint>(points.begin(), points.end())));
}

TBitmap::TBitmap(int width, int height) : pixmap_(width, height) {
    pixmap_.fill(Qt::transparent);
}

TCanvas& TBitmap::Canvas() {
    if (!canvas_)
        canvas_ = std::make_unique<TCanvas>(&pixmap_);
    return *canvas_;
}

const QPixmap& TBitmap::Pixmap() {
    // Destroying the canvas ends its painter before the pixmap is handed out. The next Canvas()
    // starts again with the default pen, brush and position.
    canvas_.reset();
    return pixmap_;
}
