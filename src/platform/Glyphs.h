#pragma once
// The pictures of the speed buttons, drawn by the program itself.

#include <QIcon>
#include <QPixmap>

enum TGlyph {
    glCut,       // scissors
    glCopy,      // two pages
    glPaste,     // a clipboard with a page
    glAdd,       // a page with a plus
    glView,      // an eye
    glSearch,    // a magnifying glass
    glLevel1,    // a red badge with 1
    glLevel2,    // a yellow badge with 2
    glLevel3,    // a grey badge with 3
    glShiftUp,   // an arrow up over a stack
    glShiftDown, // an arrow down over a stack
    glExit,      // a door with an arrow leaving it
};

// The picture, 24 x 24 pixels on a transparent background.
QPixmap GlyphPixmap(TGlyph glyph);

// The pictures of the windows' buttons (TBitBtn), 32 x 32 pixels: the same ones serve every window.
enum TButtonGlyph {
    bgPencil,    // a pencil writing a line: the action buttons (Add, Edit, Delete)
    bgHandshake, // two hands shaking: Done
    bgFind,      // a magnifying glass over a page: Search
};
QPixmap ButtonGlyphPixmap(TButtonGlyph glyph);

// The program's own icon, shown on its windows instead of the toolkit's: a coffer, the picture of the
// desktop's icon for the program, drawn at sizes from 16 to 256 pixels.
QIcon ApplicationIcon();
// The icon at one size, size x size pixels on a transparent background.
QPixmap ApplicationIconPixmap(int size);
