#pragma once
// The importance colours that the archive windows share: level 1 is red, level 2 yellow.
//  - The level control of the Add Archive and Edit Archive windows takes them on every change of its
//    text, level 3 giving back the button face; another number leaves the colour as it is, and a text
//    that is not a number counts as 1.
//  - The archive grids of the Archive View and the Search window paint every cell of a row with the
//    colour of the row's level (the grid's own colours for any other level); a cell drawn highlighted
//    takes the highlight colours instead, whatever the level.

#include "platform/Graphics.h"
#include "platform/Spin.h"

#include <QtGlobal>

// Colours the level control by the level its text gives.
void ColourLevelControl(TSpinEdit& level);

// Sets a grid cell's font colour and background for the level of the row drawn.
void ColourArchiveCell(qint64 level, TFont& font, TColor& background, bool highlight);
