// The speed buttons' pictures: each is drawn, fits its 24 x 24 square, and no two are alike.
#include "platform/Glyphs.h"

#include <QImage>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(Glyphs, EveryPictureIsDrawnAndDistinct) {
    const std::vector<TGlyph> all = {glCut,    glCopy,   glPaste,  glAdd,     glView,      glSearch,
                                     glLevel1, glLevel2, glLevel3, glShiftUp, glShiftDown, glExit};
    std::vector<QImage> images;
    for (TGlyph g : all) {
        const QImage image = GlyphPixmap(g).toImage();
        EXPECT_EQ(image.size(), QSize(24, 24)) << g;
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(opaque, 40) << "picture " << g << " is drawn";
        EXPECT_LT(opaque, 24 * 24) << "picture " << g << " keeps a transparent background";
        for (size_t i = 0; i < images.size(); ++i)
            EXPECT_NE(image, images[i]) << "pictures " << i << " and " << g << " are alike";
        images.push_back(image);
    }
}

} // namespace
