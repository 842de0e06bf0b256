// The outline: indexes in tree order, levels, folding, the selection moved by keys and clicks, the key
// handler that runs before the outline's own handling, and the pictures.
#include "platform/Outline.h"

#include "support/ScriptedServices.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Topics and categories the way the Archive View builds them: A (a1, a2), B (no categories), C (c1).
struct Built {
    int a, a1, a2, b, c, c1;
};

Built BuildSample(TOutline& o) {
    Built r{};
    r.a = o.Add(0, "A");
    r.a1 = o.AddChild(r.a, "a1");
    r.a2 = o.AddChild(r.a, "a2");
    r.b = o.Add(0, "B");
    r.c = o.Add(0, "C");
    r.c1 = o.AddChild(r.c, "c1");
    return r;
}

class OutlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        outline.SetBounds(8, 8, 193, 281);
        outline.SetItemHeight(16);
        built = BuildSample(outline);
        outline.OnClick = [this] { clicks.push_back(outline.SelectedItem()); };
        outline.show();
        QApplication::processEvents();
    }
    void Key(Qt::Key key) { QTest::keyClick(&outline, key); }

    ScopedScriptedServices services;
    TOutline outline;
    Built built{};
    std::vector<int> clicks; // the selected item at each reported click
};

TEST_F(OutlineTest, AddAndAddChild_ReturnIndexesInTreeOrder) {
    EXPECT_EQ(1, built.a);
    EXPECT_EQ(2, built.a1);
    EXPECT_EQ(3, built.a2);
    EXPECT_EQ(4, built.b);
    EXPECT_EQ(5, built.c);
    EXPECT_EQ(6, built.c1);
    EXPECT_EQ(6, outline.ItemCount());

    struct Case {
        int index;
        const char* text;
        int level;
        bool hasItems;
    };
    const Case cases[] = {{1, "A", 1, true},  {2, "a1", 2, false}, {3, "a2", 2, false},
                          {4, "B", 1, false}, {5, "C", 1, true},   {6, "c1", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const TOutlineNode& node = outline.Items(c.index);
        EXPECT_EQ(QString::fromLatin1(c.text), node.Text());
        EXPECT_EQ(c.level, node.Level());
        EXPECT_EQ(c.hasItems, node.HasItems());
        EXPECT_FALSE(node.Expanded()) << "new items are folded";
        EXPECT_EQ(c.index, node.Index());
    }
}

TEST_F(OutlineTest, AddOnLevelOneItem_AddsAtLevelOneAfterTheLast) {
    const int d = outline.Add(built.a, "D");
    EXPECT_EQ(7, d);
    EXPECT_EQ(1, outline.Items(d).Level());
    EXPECT_EQ(QStringLiteral("D"), outline.Items(7).Text());
}

TEST_F(OutlineTest, AddOnChild_AddsLastSiblingAndShiftsLaterItems) {
    outline.SetSelectedItem(built.c); // 5
    const int a3 = outline.Add(built.a1, "a3");
    EXPECT_EQ(4, a3);
    EXPECT_EQ(2, outline.Items(a3).Level());
    EXPECT_EQ(QStringLiteral("B"), outline.Items(5).Text());
    EXPECT_EQ(6, outline.SelectedItem()) << "the selection follows its item";
    EXPECT_EQ(QStringLiteral("C"), outline.Items(outline.SelectedItem()).Text());
}

TEST_F(OutlineTest, AddChildToTopicWithoutCategories_GivesItChildren) {
    const int b1 = outline.AddChild(built.b, "b1");
    EXPECT_EQ(5, b1);
    EXPECT_TRUE(outline.Items(built.b).HasItems());
    EXPECT_EQ(QStringLiteral("C"), outline.Items(6).Text());
    // A grandchild goes after its parent's other descendants.
    const int g = outline.AddChild(built.a1, "a1x");
    EXPECT_EQ(3, g);
    EXPECT_EQ(3, outline.Items(g).Level());
    EXPECT_EQ(QStringLiteral("a2"), outline.Items(4).Text());
}

TEST_F(OutlineTest, InvalidIndex_Throws) {
    EXPECT_THROW(outline.Items(0), EOutlineError);
    EXPECT_THROW(outline.Items(7), EOutlineError);
    EXPECT_THROW(outline.AddChild(9, "x"), EOutlineError);
}

TEST_F(OutlineTest, FoldingChangesTheRowsShown) {
    EXPECT_EQ(3, outline.VisibleRowCount());
    outline.Items(built.a).Expand();
    EXPECT_TRUE(outline.Items(built.a).Expanded());
    EXPECT_EQ(5, outline.VisibleRowCount());
    EXPECT_FALSE(outline.ItemRect(built.a1).isEmpty());
    outline.Items(built.a).Collapse();
    EXPECT_EQ(3, outline.VisibleRowCount());
    EXPECT_TRUE(outline.ItemRect(built.a1).isEmpty());
    // An item without children stays folded.
    outline.Items(built.b).Expand();
    EXPECT_FALSE(outline.Items(built.b).Expanded());
}

TEST_F(OutlineTest, CollapsingTheParentOfTheSelection_MovesTheSelectionOntoIt) {
    outline.SetSelectedItem(built.a2);
    EXPECT_TRUE(outline.Items(built.a).Expanded()) << "selecting a folded item unfolds its parent";
    outline.Items(built.a).Collapse();
    EXPECT_EQ(built.a, outline.SelectedItem());
    EXPECT_TRUE(clicks.empty());
}

TEST_F(OutlineTest, KeysMoveTheSelectionAndReportClicks) {
    outline.Items(built.a).Expand(); // rows: A a1 a2 B C
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    const Case cases[] = {
        {0, Qt::Key_Down, 1},   {1, Qt::Key_Down, 2}, {2, Qt::Key_Down, 3}, {3, Qt::Key_Up, 2},
        {4, Qt::Key_Down, 5},   {1, Qt::Key_End, 5},  {5, Qt::Key_Home, 1}, {1, Qt::Key_PageDown, 5},
        {5, Qt::Key_PageUp, 1}, {5, Qt::Key_Down, 5}, {1, Qt::Key_Up, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " key " << c.key);
        outline.SetSelectedItem(c.from);
        clicks.clear();
        Key(c.key);
        EXPECT_EQ(c.to, outline.SelectedItem());
        if (c.to != c.from)
            EXPECT_EQ(std::vector<int>{c.to}, clicks) << "a move is reported as a click";
        else
            EXPECT_TRUE(clicks.empty()) << "no move, no click";
    }
}

TEST_F(OutlineTest, KeyHandlerRunsBeforeTheOutlinesOwnHandling) {
    std::vector<std::pair<int, int>> seen; // key, selected item when the handler ran
    outline.OnKeyDown = [this, &seen](int& key, TShiftState) {
        seen.emplace_back(key, outline.SelectedItem());
        const int sel = outline.SelectedItem();
        if (key == VK_RIGHT && sel > 0 && outline.Items(sel).HasItems())
            outline.Items(sel).Expand();
        if (key == VK_LEFT && sel > 0)
            outline.Items(sel).Collapse();
    };
    outline.SetSelectedItem(built.a);
    Key(Qt::Key_Right);
    EXPECT_TRUE(outline.Items(built.a).Expanded());
    EXPECT_EQ(built.a, outline.SelectedItem()) << "Right itself does not move the selection";
    Key(Qt::Key_Down);
    EXPECT_EQ(built.a1, outline.SelectedItem()) << "Down moves onto the first child";
    EXPECT_EQ(std::vector<int>{built.a1}, clicks);
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(std::make_pair(int(VK_DOWN), built.a), seen[1]) << "the handler saw the old selection";

    // A topic without categories does not change on Right.
    outline.SetSelectedItem(built.b);
    Key(Qt::Key_Right);
    EXPECT_FALSE(outline.Items(built.b).Expanded());
    EXPECT_EQ(built.b, outline.SelectedItem());
}

TEST_F(OutlineTest, KeyHandlerSettingKeyToZero_StopsTheOwnHandling) {
    outline.OnKeyDown = [](int& key, TShiftState) {
        if (key == VK_DOWN)
            key = 0;
    };
    outline.SetSelectedItem(built.a);
    Key(Qt::Key_Down);
    EXPECT_EQ(built.a, outline.SelectedItem());
    EXPECT_TRUE(clicks.empty());
}

TEST_F(OutlineTest, KeyHandlerException_GoesToTheDefaultErrorHandler) {
    outline.OnKeyDown = [](int&, TShiftState) { throw Exception("key failed"); };
    outline.SetSelectedItem(built.a);
    Key(Qt::Key_Down);
    ASSERT_EQ(1u, services->Dialogs.size());
    EXPECT_EQ(QStringLiteral("key failed"), services->Dialogs[0].Text);
    EXPECT_EQ(mtError, services->Dialogs[0].Type);
    EXPECT_EQ(built.a, outline.SelectedItem()) << "a failed handler ends the key";
    EXPECT_TRUE(clicks.empty());
}

TEST_F(OutlineTest, ClickOnPlusPicture_TogglesAndReportsClick) {
    const QRect plus = outline.PlusMinusRect(built.a);
    ASSERT_FALSE(plus.isEmpty());
    EXPECT_EQ(QSize(32, 16), plus.size());
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, plus.center());
    EXPECT_TRUE(outline.Items(built.a).Expanded());
    EXPECT_EQ(built.a, outline.SelectedItem());
    EXPECT_EQ(std::vector<int>{built.a}, clicks);
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, outline.PlusMinusRect(built.a).center());
    EXPECT_FALSE(outline.Items(built.a).Expanded()) << "the minus picture folds it again";
    EXPECT_EQ(2u, clicks.size());
}

TEST_F(OutlineTest, ClickOnText_SelectsWithoutFolding) {
    outline.Items(built.c).Expand();
    const QRect row = outline.ItemRect(built.c1);
    ASSERT_FALSE(row.isEmpty());
    EXPECT_TRUE(outline.PlusMinusRect(built.c1).isEmpty()) << "a leaf has no plus/minus picture";
    EXPECT_TRUE(outline.PlusMinusRect(built.b).isEmpty()) << "a topic without categories has none";
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, QPoint(120, row.center().y()));
    EXPECT_EQ(built.c1, outline.SelectedItem());
    EXPECT_EQ(std::vector<int>{built.c1}, clicks);
    const QRect cRow = outline.ItemRect(built.c);
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, QPoint(120, cRow.center().y()));
    EXPECT_TRUE(outline.Items(built.c).Expanded());
    EXPECT_EQ(built.c, outline.SelectedItem());
}

TEST(OutlineHidden, HiddenOutlineKeepsItemsAndSelection) {
    TOutline ids;
    ids.SetVisible(false);
    const Built b = BuildSample(ids);
    EXPECT_FALSE(ids.Visible());
    EXPECT_EQ(6, b.c1);
    EXPECT_EQ(QStringLiteral("c1"), ids.Items(b.c1).Text());
    ids.SetSelectedItem(b.a2);
    EXPECT_EQ(b.a2, ids.SelectedItem());
    EXPECT_EQ(QStringLiteral("A\\a2"), ids.Items(b.a2).FullPath());
    EXPECT_EQ(b.c1, ids.GetTextItem(QStringLiteral("C\\c1")));
    EXPECT_EQ(0, ids.GetTextItem(QStringLiteral("B\\c1")));
}

TEST(OutlineLarge, FiftyTopicsOfAThousandCategories_KeepTheirIndexes) {
    TOutline o;
    o.SetBounds(0, 0, 193, 281);
    for (int t = 0; t < 50; ++t) {
        const int topic = o.Add(0, QStringLiteral("topic %1").arg(t));
        ASSERT_EQ(1 + t * 1001, topic);
        for (int c = 0; c < 1000; ++c)
            ASSERT_EQ(topic + 1 + c, o.AddChild(topic, QStringLiteral("category %1").arg(c)));
    }
    EXPECT_EQ(50050, o.ItemCount());
    EXPECT_EQ(50, o.VisibleRowCount());
    o.FullExpand();
    EXPECT_EQ(50050, o.VisibleRowCount());
    o.SetSelectedItem(50050);
    EXPECT_EQ(QStringLiteral("category 999"), o.Items(o.SelectedItem()).Text());
    o.FullCollapse();
    EXPECT_EQ(1 + 49 * 1001, o.SelectedItem()) << "folding everything moves the selection to its topic";
}

int RedPixels(const QImage& img, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = x0; x < x1; ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() > 200 && c.red() > 200 && c.green() < 80 && c.blue() < 80)
                ++n;
        }
    return n;
}

TEST(OutlinePictures, SizesAndColours) {
    const QImage plus = TOutline::PlusMinusPicture(true).toImage();
    const QImage minus = TOutline::PlusMinusPicture(false).toImage();
    EXPECT_EQ(QSize(32, 16), plus.size());
    EXPECT_EQ(QSize(32, 16), minus.size());
    EXPECT_GT(RedPixels(plus, 0, 16), 0) << "a red sign on the glass";
    EXPECT_EQ(0, RedPixels(plus, 16, 32)) << "the copy beside it is grey";
    EXPECT_GT(RedPixels(plus, 0, 16), RedPixels(minus, 0, 16)) << "a plus has more red than a minus";
    for (bool open : {true, false}) {
        const QImage folder = TOutline::FolderPicture(open).toImage();
        EXPECT_EQ(QSize(14, 14), folder.size());
        const QColor mid = folder.pixelColor(6, 10);
        EXPECT_GT(mid.red(), 200);
        EXPECT_GT(mid.green(), 150);
        EXPECT_LT(mid.blue(), 100) << "the folder is yellow";
    }
    EXPECT_NE(TOutline::FolderPicture(true).toImage(), TOutline::FolderPicture(false).toImage());
    const QImage leaf = TOutline::LeafPicture().toImage();
    EXPECT_EQ(QSize(14, 14), leaf.size());
    EXPECT_EQ(QColor(Qt::white), leaf.pixelColor(3, 2)) << "a white page";
}

} // namespace
