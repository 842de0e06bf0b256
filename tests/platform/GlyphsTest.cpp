// The speed buttons' pictures: each is drawn, fits its 24 x 24 square, and no two are alike. The program's
// icon: the same picture as the desktop's icon for it.
#include "platform/Glyphs.h"

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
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

namespace {

// The window icon the program draws and the desktop's icon (data/coffervale.svg, rendered at build
// time into build/share) show the same picture at every size the desktop is given.
class ApplicationIconSize : public testing::TestWithParam<int> {};

// How far two pixels are apart: the largest difference of their premultiplied channels.
int Distance(QRgb a, QRgb b) {
    const QRgb pa = qPremultiply(a), pb = qPremultiply(b);
    return std::max({std::abs(qAlpha(pa) - qAlpha(pb)), std::abs(qRed(pa) - qRed(pb)),
                     std::abs(qGreen(pa) - qGreen(pb)), std::abs(qBlue(pa) - qBlue(pb))});
}

TEST_P(ApplicationIconSize, AgreesWithTheDesktopIcon) {
    const int size = GetParam();
    const QString path =
        QStringLiteral(COFFERVALE_BUILD_DIR "/share/icons/hicolor/%1x%1/apps/coffervale.png").arg(size);
    QImage desktop;
    ASSERT_TRUE(desktop.load(path)) << path.toStdString();
    desktop = desktop.convertToFormat(QImage::Format_ARGB32);
    const QImage drawn = ApplicationIconPixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(desktop.size(), QSize(size, size));
    ASSERT_EQ(drawn.size(), QSize(size, size));
    // The two renderers smooth edges a little differently, which leaves a few pixels far apart; a part
    // drawn otherwise, or missing, makes many more (the keyhole's round top alone is 0.4% of the
    // picture).
    int far = 0, opaque = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            far += Distance(desktop.pixel(x, y), drawn.pixel(x, y)) > 48;
            opaque += qAlpha(drawn.pixel(x, y)) == 255;
        }
    const double pixels = double(size) * size;
    EXPECT_LE(far, 4 + pixels / 1000) << far << " of " << pixels << " pixels differ at " << size << " x " << size;
    EXPECT_GT(opaque / pixels, 0.4) << "the coffer fills most of the square";
    EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0) << "the background stays transparent";
}

TEST(Glyphs, ApplicationIconHasEveryDesktopSize) {
    const QIcon icon = ApplicationIcon();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
}

INSTANTIATE_TEST_SUITE_P(Glyphs, ApplicationIconSize, testing::Values(16, 22, 24, 32, 48, 64, 128, 256),
                         [](const testing::TestParamInfo<int>& info) { return "Size" + std::to_string(info.param); });

} // namespace
