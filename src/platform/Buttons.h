#pragma once
// Buttons. A TButton is a plain push button with a caption ('&' marks the access key). A TBitBtn is a push button with
// a caption ('&' marks the access key, Alt+letter) and a picture (32 x 32 in this program) left of it. A TSpeedButton
// is a tool-bar button with a picture and no caption; it takes no focus, so a command it starts acts on the control
// that has the focus. Its hint "Short|" gives the tooltip (the short part) where hints are shown (ShowHint on its bar).
// Click() does exactly what a mouse click does: OnClick runs through the application's dispatch
// (nothing happens while the button is disabled).

#include "platform/Classes.h"
#include "platform/Controls.h"
#include "platform/Graphics.h"

#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

class TButton : public TControl<QPushButton> {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    void Click() { click(); }

    TNotifyEvent OnClick;
};

class TBitBtn : public TButton {
    Q_OBJECT
public:
    explicit TBitBtn(QWidget* parent = nullptr);
    const QPixmap& Glyph() const { return glyph_; }
    void SetGlyph(const QPixmap& glyph);
    void SetGlyph(TBitmap& glyph) { SetGlyph(glyph.Pixmap()); }

private:
    QPixmap glyph_;
};

class TSpeedButton : public TControl<QToolButton> {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    const QPixmap& Glyph() const { return glyph_; }
    void SetGlyph(const QPixmap& glyph);
    void SetGlyph(TBitmap& glyph) { SetGlyph(glyph.Pixmap()); }
    void Click() { click(); }

    TNotifyEvent OnClick;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap glyph_;
};
