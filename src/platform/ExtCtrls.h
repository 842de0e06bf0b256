#pragma once
// Panels: a rectangle with an outer and an inner bevel, a caption centred inside them, a colour and a
// font, which arranges its aligned child controls inside its bevels.

#include "platform/Align.h"
#include "platform/Controls.h"

#include <QString>
#include <QWidget>
#include <functional>

class QMouseEvent;

enum TBevelCut { bvNone, bvLowered, bvRaised };

enum TMouseButton { mbLeft, mbRight, mbMiddle };

class TCustomPanel : public TControl<QWidget> {
    Q_OBJECT
public:
    // A new panel is 185 x 41 pixels with a raised outer bevel, no inner bevel and an empty caption.
    explicit TCustomPanel(QWidget* parent = nullptr);
    ~TCustomPanel() override;

    // Each bevel is one pixel wide.
    static constexpr int BevelWidth = 1;
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut bevel);
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut bevel);

    // The text drawn centred on one line inside the bevels. Setting the same text again draws nothing.
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    // Color (clBtnFace for a new panel), Font, ParentFont, ShowHint and ParentShowHint are the
    // control's own (TControl).

    // The panel's alignment in its parent.
    TAlign Align() const { return AlignOf(this); }
    void SetAlign(TAlign align) { SetAlignOf(this, align); }

    // The area inside the bevels, in the panel's coordinates: where the caption is centred and where
    // aligned children are arranged.
    QRect InnerRect() const;
    // Arranges the aligned children inside the bevels. Runs by itself when the panel is resized (a
    // hidden panel gets its resize when it is shown) or its bevels change.
    void Realign();

    // The mouse-down event: the button, the keys and buttons held down, and the point of the press in the
    // panel's coordinates.
    std::function<void(TMouseButton Button, TShiftState Shift, int X, int Y)> OnMouseDown;

    // How many times the panel has been painted (the clock costs nothing while its text is unchanged).
    int PaintCount() const { return paintCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The usual handling of a button press: runs OnMouseDown.
    void MouseDown(QMouseEvent* event);

private:
    TBevelCut bevelOuter_ = bvRaised;
    TBevelCut bevelInner_ = bvNone;
    QString caption_;
    int paintCount_ = 0;
};

class TPanel : public TCustomPanel {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
};
