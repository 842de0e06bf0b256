// Panels: defaults, bevels and the area inside them, the centred caption, colour, font, alignment of
// children, tooltips and the mouse-down event.
#include "platform/ExtCtrls.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// No setter has been called here. The raised outer bevel matters beyond this test: a panel left at
// its defaults keeps one pixel on each side from its aligned children.
TEST(Panel, NewPanelHasItsDefaults) {
    TPanel panel;
    EXPECT_EQ(panel.Width(), 185);
    EXPECT_EQ(panel.Height(), 41);
    EXPECT_EQ(panel.BevelOuter(), bvRaised);
    EXPECT_EQ(panel.BevelInner(), bvNone);
    EXPECT_TRUE(panel.Caption().isEmpty());
    EXPECT_EQ(panel.Color(), clBtnFace);
    EXPECT_TRUE(panel.ParentFont());
    EXPECT_EQ(panel.Align(), alNone);
}

// Inset is the number of pixels lost on each side, one for each bevel that is not bvNone. Raised
// with lowered gives 2, and a single bevel gives 1 whether it is the outer or the inner one.
struct BevelCase {
    TBevelCut Outer;
    TBevelCut Inner;
    int Inset;
};

class PanelBevels : public ::testing::TestWithParam<BevelCase> {};

// The names become part of the test names, where GoogleTest accepts only letters and digits.
std::string BevelName(TBevelCut cut) {
    switch (cut) {
    case bvNone:
        return "None";
    case bvLowered:
        return "Lowered";
    case bvRaised:
        return "Raised";
    }
    return "Unknown";
}

// The bevels are set after the child has been aligned, so each change of a bevel has to arrange
// the child again. With an inset of 2, the 200 by 60 panel leaves the child 196 by 56 at (2, 2),
// and a width of 300 makes that 296 by 56.
TEST_P(PanelBevels, AlignedChildrenFillTheAreaInsideTheBevels) {
    const BevelCase c = GetParam();
    TPanel panel;
    panel.SetBounds(0, 0, 200, 60);
    auto* client = new QWidget(&panel);
    panel.show(); // a hidden widget gets its resizes when it is shown
    SetAlignOf(client, alClient);
    panel.SetBevelOuter(c.Outer);
    panel.SetBevelInner(c.Inner);
    EXPECT_EQ(panel.InnerRect(), QRect(c.Inset, c.Inset, 200 - 2 * c.Inset, 60 - 2 * c.Inset));
    EXPECT_EQ(client->geometry(), panel.InnerRect());
    // A resize arranges them anew.
    panel.SetWidth(300);
    EXPECT_EQ(client->geometry(), QRect(c.Inset, c.Inset, 300 - 2 * c.Inset, 60 - 2 * c.Inset));
}

// The pairs cover no bevel, one bevel in either place and both together. The generated suffix
// reads like "OuterRaisedInnerNone" and has to differ for each case.
INSTANTIATE_TEST_SUITE_P(Pairs, PanelBevels,
                         ::testing::Values(BevelCase{bvNone, bvNone, 0}, BevelCase{bvRaised, bvNone, 1},
                                           BevelCase{bvLowered, bvNone, 1}, BevelCase{bvNone, bvLowered, 1},
                                           BevelCase{bvRaised, bvLowered, 2}, BevelCase{bvLowered, bvRaised, 2}),
                         [](const auto& info) {
                             return "Outer" + BevelName(info.param.Outer) + "Inner" + BevelName(info.param.Inner);
                         });

// The default bevel leaves 298 by 48 pixels starting at (1, 1). The top child takes the full width
// and 12 rows, so the side children start at y = 13 with a height of 36. The right one starts at 1
// + 298 - 30 = 269. Each child keeps its own size only across the edge it is aligned to.
TEST(Panel, AlignedChildrenStackInsideTheBevels) {
    TPanel panel;
    panel.SetBounds(0, 0, 300, 50);
    auto* top = new QWidget(&panel);
    top->resize(10, 12);
    auto* left = new QWidget(&panel);
    left->resize(40, 10);
    auto* right = new QWidget(&panel);
    right->resize(30, 10);
    panel.show();
    SetAlignOf(top, alTop);
    SetAlignOf(left, alLeft);
    SetAlignOf(right, alRight);
    EXPECT_EQ(top->geometry(), QRect(1, 1, 298, 12));
    EXPECT_EQ(left->geometry(), QRect(1, 13, 40, 36));
    EXPECT_EQ(right->geometry(), QRect(269, 13, 30, 36));
    // Hiding an aligned child gives its room to the others.
    top->hide();
    EXPECT_EQ(left->geometry(), QRect(1, 1, 40, 48));
}

// A panel aligned to the top takes the parent's whole width of 400 and keeps its own height of 46.
// The default width is overridden.
TEST(Panel, AlignPlacesThePanelInItsParent) {
    QWidget parent;
    parent.resize(400, 300);
    auto* panel = new TPanel(&parent);
    panel->SetHeight(46);
    panel->SetAlign(alTop);
    EXPECT_EQ(panel->Align(), alTop);
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 400, 46));
}

// Where the text is drawn: the bounding box of the pixels that differ from the background.
QRect InkBox(const QImage& image, QColor background) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() != background.rgb())
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(Panel, CaptionIsDrawnCentredOnOneLine) {
    TPanel panel;
    // With a bevel its lines would differ from the background too, and the ink box would span the
    // whole panel instead of the text.
    panel.SetBevelOuter(bvNone);
    panel.SetColor(clYellow);
    panel.resize(200, 40);
    panel.SetCaption(QStringLiteral("Coffervale status"));
    const QImage image = panel.grab().toImage();
    const QRect ink = InkBox(image, QColor(255, 255, 0));
    ASSERT_FALSE(ink.isNull());
    const QPoint inkCentre(ink.left() + ink.width() / 2, ink.top() + ink.height() / 2);
    // The exact centre would be (100, 20). The tolerance allows for letter shapes, as ascenders
    // and descenders shift the ink a little from the middle of the line.
    EXPECT_NEAR(inkCentre.x(), 100, 3);
    EXPECT_NEAR(inkCentre.y(), 20, 4);
    EXPECT_LT(ink.height(), 20) << "one line";
}

// From the top, row 0 is the outer bevel, row 1 the inner one and row 2 the panel's own colour. At
// the bottom the same bevels are rows 19 and 18, with light and dark swapped.
TEST(Panel, BevelsAreDrawnOnePixelWide) {
    TPanel panel;
    panel.SetColor(clBlue);
    panel.resize(50, 20);
    panel.SetBevelOuter(bvRaised);
    panel.SetBevelInner(bvLowered);
    const QImage image = panel.grab().toImage();
    const QColor light = panel.palette().color(QPalette::Light);
    const QColor dark = panel.palette().color(QPalette::Dark);
    EXPECT_EQ(image.pixelColor(10, 0).rgb(), light.rgb());  // outer raised: light at the top
    EXPECT_EQ(image.pixelColor(10, 19).rgb(), dark.rgb());  // and dark at the bottom
    EXPECT_EQ(image.pixelColor(10, 1).rgb(), dark.rgb());   // inner lowered: dark at the top
    EXPECT_EQ(image.pixelColor(10, 18).rgb(), light.rgb()); // and light at the bottom
    EXPECT_EQ(image.pixelColor(10, 2).rgb(), QColor(0, 0, 255).rgb());
}

TEST(Panel, SameCaptionAgainPaintsNothing) {
    TPanel panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.SetCaption(QStringLiteral("12:00:01 PM"));
    // The paint for the first caption has to be done before the count is read, or it would be
    // counted against the repeats.
    QApplication::processEvents();
    const int painted = panel.PaintCount();
    for (int i = 0; i < 100; ++i)
        panel.SetCaption(QStringLiteral("12:00:01 PM"));
    QApplication::processEvents();
    EXPECT_EQ(panel.PaintCount(), painted);
    panel.SetCaption(QStringLiteral("12:00:02 PM"));
    // A different caption must still paint, which also shows that the unchanged count above was
    // not due to a panel that never repaints.
    QApplication::processEvents();
    EXPECT_GT(panel.PaintCount(), painted);
}

// Setting a font of its own switches ParentFont off, so the parent's change to 30 leaves the panel
// at 9. Switching ParentFont on again takes the font the parent has now, 30, not the 21 from the
// start.
TEST(Panel, ParentFontFollowsTheParentUntilAFontIsSet) {
    QWidget parent;
    QFont big = parent.font();
    big.setPixelSize(21);
    parent.setFont(big);
    auto* panel = new TPanel(&parent);
    EXPECT_TRUE(panel->ParentFont());
    EXPECT_EQ(panel->font().pixelSize(), 21);

    TFont own = DefaultFont();
    own.Height = 9;
    panel->SetFont(own);
    EXPECT_FALSE(panel->ParentFont());
    big.setPixelSize(30);
    parent.setFont(big);
    EXPECT_EQ(panel->font().pixelSize(), 9);

    panel->SetParentFont(true);
    EXPECT_TRUE(panel->ParentFont());
    EXPECT_EQ(panel->font().pixelSize(), 30);
}

// The shift state holds the pressed button along with the keys, so ssRight is set as well as
// ssShift. The release adds no entry, and the point is in the panel's own coordinates.
TEST(Panel, MouseDownReportsButtonKeysAndPoint) {
    TPanel panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    std::vector<std::tuple<TMouseButton, TShiftState, int, int>> seen;
    panel.OnMouseDown = [&](TMouseButton b, TShiftState shift, int x, int y) { seen.emplace_back(b, shift, x, y); };
    QTest::mousePress(&panel, Qt::RightButton, Qt::ShiftModifier, QPoint(30, 7));
    QTest::mouseRelease(&panel, Qt::RightButton, Qt::ShiftModifier, QPoint(30, 7));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<0>(seen[0]), mbRight);
    EXPECT_TRUE(std::get<1>(seen[0]) & ssShift);
    EXPECT_TRUE(std::get<1>(seen[0]) & ssRight);
    EXPECT_EQ(std::get<2>(seen[0]), 30);
    EXPECT_EQ(std::get<3>(seen[0]), 7);
}

} // namespace
