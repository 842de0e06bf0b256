/*
 * Writes just the colours that apply and leaves the rest as the caller passed them, so level 4
 * keeps the caller's background.
 */
#include "archives/Importance.h"

void ColourLevelControl(TSpinEdit& level) {
    switch (level.Value()) {
    case 1:
        level.SetColor(clRed);
        break;
    case 2:
        level.SetColor(clYellow);
        break;
    case 3:
        level.SetColor(clBtnFace);
        break;
    default:
        break; // another number leaves the colour
    }
}

void ColourArchiveCell(qint64 level, TFont& font, TColor& background, bool highlight) {
    if (level == 1)
        background = clRed;
    else if (level == 2)
        background = clYellow;
    // Tested last, so that it replaces a background the level has set.
    if (highlight) {
        font.Color = clHighlightText;
        background = clHighlight;
    }
}
