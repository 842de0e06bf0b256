/*
 * Sets up the push, picture and tool buttons: each passes its click to OnClick through the
 * application's dispatch if one is set, and picture buttons fit the icon size to the glyph.
 */
#include "platform/Buttons.h"

#include <QIcon>

TButton::TButton(QWidget* parent) : TControl<QPushButton>(parent) {
    resize(75, 25);
    // In a dialog, Enter would otherwise click an auto-default button that has the focus.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick)
            Application->Dispatch(OnClick);
    });
}

TBitBtn::TBitBtn(QWidget* parent) : TButton(parent) {
    setIconSize(QSize(32, 32));
}

void TBitBtn::SetGlyph(const QPixmap& glyph) {
    glyph_ = glyph;
    setIcon(QIcon(glyph));
    setIconSize(glyph.isNull() ? QSize(32, 32) : glyph.size());
}

TSpeedButton::TSpeedButton(QWidget* parent) : TControl<QToolButton>(parent) {
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    resize(25, 25);
    connect(this, &QToolButton::clicked, this, [this] {
        if (OnClick)
            Application->Dispatch(OnClick);
    });
}

void TSpeedButton::SetGlyph(const QPixmap& glyph) {
    glyph_ = glyph;
    setIcon(QIcon(glyph));
    setIconSize(glyph.size());
}

void TSpeedButton::resizeEvent(QResizeEvent* event) {
    TControl<QToolButton>::resizeEvent(event);
    // Without a glyph the icon area follows the button: 25 x 25 leaves 17 x 17.
    if (glyph_.isNull())
        setIconSize(size() - QSize(8, 8));
}
