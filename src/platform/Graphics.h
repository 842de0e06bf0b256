#pragma once
// Colours, fonts and pictures. A TColor is either a fixed RGB value or one of the system colours, which
// are read from the application's palette when the colour is used. A TFont is a font as the windows
// describe it (name, pixel height, style, colour). A TBitmap is a picture the program draws itself on
// its TCanvas.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <memory>
#include <vector>

class TColor {
public:
    constexpr TColor() = default;
    constexpr TColor(int r, int g, int b) : r_(r), g_(g), b_(b) {}
    // A system colour: the palette's colour for role, looked up at the moment of use.
    static constexpr TColor System(QPalette::ColorRole role) {
        TColor c;
        c.system_ = true;
        c.role_ = role;
        return c;
    }
    // The colour to paint with.
    QColor ToQColor() const;
    constexpr bool operator==(const TColor&) const = default;

private:
    int r_ = 0, g_ = 0, b_ = 0;
    bool system_ = false;
    QPalette::ColorRole role_ = QPalette::Window;
};

inline constexpr TColor clBlack{0, 0, 0};
inline constexpr TColor clMaroon{128, 0, 0};
inline constexpr TColor clGreen{0, 128, 0};
inline constexpr TColor clOlive{128, 128, 0};
inline constexpr TColor clNavy{0, 0, 128};
inline constexpr TColor clPurple{128, 0, 128};
inline constexpr TColor clTeal{0, 128, 128};
inline constexpr TColor clGray{128, 128, 128};
inline constexpr TColor clSilver{192, 192, 192};
inline constexpr TColor clRed{255, 0, 0};
inline constexpr TColor clLime{0, 255, 0};
inline constexpr TColor clYellow{255, 255, 0};
inline constexpr TColor clBlue{0, 0, 255};
inline constexpr TColor clFuchsia{255, 0, 255};
inline constexpr TColor clAqua{0, 255, 255};
inline constexpr TColor clWhite{255, 255, 255};
// System colours, from the palette.
inline constexpr TColor clBtnFace = TColor::System(QPalette::Button);
inline constexpr TColor clBtnText = TColor::System(QPalette::ButtonText);
inline constexpr TColor clBtnShadow = TColor::System(QPalette::Dark);
inline constexpr TColor clBtnHighlight = TColor::System(QPalette::Light);
inline constexpr TColor clWindow = TColor::System(QPalette::Base);
inline constexpr TColor clWindowText = TColor::System(QPalette::Text);
inline constexpr TColor clHighlight = TColor::System(QPalette::Highlight);
inline constexpr TColor clHighlightText = TColor::System(QPalette::HighlightedText);

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = int; // a set of TFontStyle

// A font as a window gives it. The names the windows use map onto the fonts of this system: "System" is
// the default sans-serif font, "Arial" the sans-serif one and "Courier New" the monospace one.
struct TFont {
    QString Name = QStringLiteral("System");
    int Height = 13; // character height in pixels
    TFontStyles Style = 0;
    TColor Color = clWindowText;

    QFont ToQFont() const;
    bool operator==(const TFont&) const = default;
};

// The font a window has unless it says otherwise: "System", 13 pixels.
TFont DefaultFont();

// Drawing on a picture: pen (lines and outlines) and brush (fills), as on the old canvas.
class TCanvas {
public:
    explicit TCanvas(QPixmap* target);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TColor PenColor = clBlack;
    int PenWidth = 1;
    TColor BrushColor = clWhite;
    bool BrushClear = false; // outlines only, no fill

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Rectangle(int x1, int y1, int x2, int y2);
    void Ellipse(int x1, int y1, int x2, int y2);
    void Polygon(const std::vector<QPoint>& points);

private:
    void Apply();
    QPixmap* target_;
    std::unique_ptr<QPainter> painter_;
    QPoint pen_;
};

// A picture of a given size, transparent until drawn on.
class TBitmap {
public:
    TBitmap(int width, int height);
    int Width() const { return pixmap_.width(); }
    int Height() const { return pixmap_.height(); }
    // The canvas to draw with (the same one until drawing ends with Pixmap()).
    TCanvas& Canvas();
    const QPixmap& Pixmap();

private:
    QPixmap pixmap_;
    std::unique_ptr<TCanvas> canvas_;
};
