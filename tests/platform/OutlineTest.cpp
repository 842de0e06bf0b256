// The outline: indexes in tree order, levels, folding, the selection moved by keys and clicks, the key
// handler that runs before the outline's own handling, and the pictures.
#include "platform/Outline.h"

#include "support/ScriptedServices.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Topics and categories the way the Archive View builds them: A (a1, a2), B (no categories), C (c1).
struct Built {
    // Indexes as they were when the sample was built. An item inserted further up the tree shifts
    // those after it, so a test that adds items can't go on using the later ones.
    int a, a1, a2, b, c, c1;
};

// Adds each topic's children before the next topic. New items then go at the end, and no index
// already returned is shifted: the result is 1 to 6 in the order of the fields.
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

// Starts each test with the sample tree folded and shown, nothing clicked yet, and rows 16 pixels
// high. The handler reads the selection while the click is being reported, so clicks shows that
// the selection has already moved by then.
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

    // Levels count from 1 for a topic. HasItems tells whether there are children, whether or not
    // they are unfolded.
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
    // The index passed in only picks the level. D goes after C's child c1, the sixth item, and so
    // becomes 7 instead of landing next to A.
    const int d = outline.Add(built.a, "D");
    EXPECT_EQ(7, d);
    EXPECT_EQ(1, outline.Items(d).Level());
    EXPECT_EQ(QStringLiteral("D"), outline.Items(7).Text());
}

TEST_F(OutlineTest, AddOnChild_AddsLastSiblingAndShiftsLaterItems) {
    outline.SetSelectedItem(built.c); // 5
    // Add on a child makes a sibling at the end of that parent's children: after a2 at 3, so at 4.
    // B moves from 4 to 5 and C from 5 to 6, and the selection has to move along with C.
    const int a3 = outline.Add(built.a1, "a3");
    EXPECT_EQ(4, a3);
    EXPECT_EQ(2, outline.Items(a3).Level());
    EXPECT_EQ(QStringLiteral("B"), outline.Items(5).Text());
    EXPECT_EQ(6, outline.SelectedItem()) << "the selection follows its item";
    EXPECT_EQ(QStringLiteral("C"), outline.Items(outline.SelectedItem()).Text());
}

TEST_F(OutlineTest, AddChildToTopicWithoutCategories_GivesItChildren) {
    // B is item 4, so its first child is 5 and C moves to 6. Items before the insertion keep their
    // indexes, which is why built.a1 can still be used below.
    const int b1 = outline.AddChild(built.b, "b1");
    EXPECT_EQ(5, b1);
    EXPECT_TRUE(outline.Items(built.b).HasItems());
    EXPECT_EQ(QStringLiteral("C"), outline.Items(6).Text());
    // A grandchild goes after its parent's other descendants.
    const int g = outline.AddChild(built.a1, "a1x");
    // a1 is item 2 and had no children, so its first one is 3 at level 3, and a2 moves from 3 to
    // 4.
    EXPECT_EQ(3, g);
    EXPECT_EQ(3, outline.Items(g).Level());
    EXPECT_EQ(QStringLiteral("a2"), outline.Items(4).Text());
}

// Valid indexes run from 1 to ItemCount(), here 6. Zero means the top level when passed to Add,
// but it names no item and can't be looked up.
TEST_F(OutlineTest, InvalidIndex_Throws) {
    EXPECT_THROW(outline.Items(0), EOutlineError);
    EXPECT_THROW(outline.Items(7), EOutlineError);
    EXPECT_THROW(outline.AddChild(9, "x"), EOutlineError);
}

TEST_F(OutlineTest, FoldingChangesTheRowsShown) {
    // Folded, the rows are A, B and C; with A unfolded, a1 and a2 make five. An item hidden by
    // folding has an empty rectangle, which is how the tests tell that it has no row.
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
    // Neither selecting from the program nor the move forced by folding counts as a click. Clicks
    // are reported for the user's own actions.
    EXPECT_TRUE(clicks.empty());
}

TEST_F(OutlineTest, KeysMoveTheSelectionAndReportClicks) {
    outline.Items(built.a).Expand(); // rows: A a1 a2 B C
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    // From 0, with nothing selected, Down takes the first row. Movement goes by rows and not by
    // indexes: End stops at C (5), because c1 (6) is folded away. PageDown covers all five rows,
    // as 5 rows of 16 pixels fit in the height of 281.
    const Case cases[] = {
        {0, Qt::Key_Down, 1},   {1, Qt::Key_Down, 2}, {2, Qt::Key_Down, 3}, {3, Qt::Key_Up, 2},
        {4, Qt::Key_Down, 5},   {1, Qt::Key_End, 5},  {5, Qt::Key_Home, 1}, {1, Qt::Key_PageDown, 5},
        {5, Qt::Key_PageUp, 1}, {5, Qt::Key_Down, 5}, {1, Qt::Key_Up, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " key " << c.key);
        outline.SetSelectedItem(c.from);
        // Drops the clicks of the previous case, so that the checks below see just what this key
        // reported.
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
    // The key is passed by reference so that the handler can change it. The test on sel > 0 is
    // needed because Items(0) throws when nothing is selected.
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
    // Right was handled without a click, so the one recorded belongs to Down.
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
    // Zero in the key tells the outline that the handler has dealt with it. The selection stays
    // and no click is reported.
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
    // The exception must not escape into the event loop. It is shown as an error, and the
    // outline's own handling of Down is skipped just as if the key had been set to zero.
    outline.OnKeyDown = [](int&, TShiftState) { throw Exception("key failed"); };
    outline.SetSelectedItem(built.a);
    services->ExpectError(QStringLiteral("key failed"));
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
    // Mouse events go to the viewport, where the rows are drawn and to which the rectangles refer;
    // keys go to the outline itself.
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, plus.center());
    EXPECT_TRUE(outline.Items(built.a).Expanded());
    EXPECT_EQ(built.a, outline.SelectedItem());
    EXPECT_EQ(std::vector<int>{built.a}, clicks);
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, outline.PlusMinusRect(built.a).center());
    EXPECT_FALSE(outline.Items(built.a).Expanded()) << "the minus picture folds it again";
    // The second click hits an item that is already selected and is still reported. Keys differ
    // here: one that moves nothing reports nothing.
    EXPECT_EQ(2u, clicks.size());
}

TEST_F(OutlineTest, ClickOnText_SelectsWithoutFolding) {
    outline.Items(built.c).Expand();
    const QRect row = outline.ItemRect(built.c1);
    ASSERT_FALSE(row.isEmpty());
    EXPECT_TRUE(outline.PlusMinusRect(built.c1).isEmpty()) << "a leaf has no plus/minus picture";
    EXPECT_TRUE(outline.PlusMinusRect(built.b).isEmpty()) << "a topic without categories has none";
    // At x = 120 the press is well clear of the 32 pixel picture column at the left of a topic's
    // row, so it selects without toggling. The same x is used on C below, which does have a
    // picture and must stay unfolded.
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, QPoint(120, row.center().y()));
    EXPECT_EQ(built.c1, outline.SelectedItem());
    EXPECT_EQ(std::vector<int>{built.c1}, clicks);
    const QRect cRow = outline.ItemRect(built.c);
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, QPoint(120, cRow.center().y()));
    EXPECT_TRUE(outline.Items(built.c).Expanded());
    EXPECT_EQ(built.c, outline.SelectedItem());
}

// An outline that is never shown still has to serve as a store of items: indexes, selection and
// path lookup work without any rows on screen.
TEST(OutlineHidden, HiddenOutlineKeepsItemsAndSelection) {
    TOutline ids;
    ids.SetVisible(false);
    const Built b = BuildSample(ids);
    EXPECT_FALSE(ids.Visible());
    EXPECT_EQ(6, b.c1);
    EXPECT_EQ(QStringLiteral("c1"), ids.Items(b.c1).Text());
    ids.SetSelectedItem(b.a2);
    EXPECT_EQ(b.a2, ids.SelectedItem());
    // A path joins the texts from the top item down with backslashes, and GetTextItem turns it
    // back into an index. The whole path must match: c1 exists under C, so asking for it under B
    // gives 0, which is no valid index.
    EXPECT_EQ(QStringLiteral("A\\a2"), ids.Items(b.a2).FullPath());
    EXPECT_EQ(b.c1, ids.GetTextItem(QStringLiteral("C\\c1")));
    EXPECT_EQ(0, ids.GetTextItem(QStringLiteral("B\\c1")));
}

TEST(OutlineLarge, FiftyTopicsOfAThousandCategories_KeepTheirIndexes) {
    TOutline o;
    o.SetBounds(0, 0, 193, 281);
    for (int t = 0; t < 50; ++t) {
        const int topic = o.Add(0, QStringLiteral("topic %1").arg(t));
        // A topic and its 1000 categories take 1001 indexes, so topic 0 is item 1, topic 1 is 1002
        // and topic 2 is 2003. Fifty of them make 50 * 1001 = 50050 items.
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
    // The selected item 50050 is the last category of topic 49, whose index is 1 + 49 * 1001 =
    // 49050.
    EXPECT_EQ(1 + 49 * 1001, o.SelectedItem()) << "folding everything moves the selection to its topic";
}

// The texts of the rows are drawn as Qt draws a left-aligned, vertically centred single line in the
// row: compared pixel for pixel with QPainter::drawText into the same row, from the text's left edge on.
TEST(OutlineText, RowsDrawTheirTextsAsALeftAlignedCentredLine) {
    TOutline o;
    o.SetBounds(0, 0, 193, 200);
    // The samples cover an ampersand, which must be drawn and not taken as an access letter,
    // letters outside ASCII, and a text too wide for the box.
    const QStringList texts = {QStringLiteral("Utilities"), QStringLiteral("Games & Sound"),
                               QStringLiteral("\u00c4rger gy"), QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWW"),
                               QStringLiteral("\u65e5\u672c")};
    // A child for every text gives all compared rows the same plus/minus picture and spaces the
    // topics two apart: 1, 3, 5, 7, 9.
    for (const QString& t : texts)
        o.AddChild(o.Add(0, t), QStringLiteral("child"));
    // Puts the highlight on a child row, so that no compared row is drawn in selection colours.
    o.SetSelectedItem(2); // unfolds the first item; its child is drawn selected
    o.show();
    QApplication::processEvents();
    const QImage shot = o.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPalette& pal = o.viewport()->palette();
    // Level 1 texts start after the plus/minus picture (32), the folder (14), a gap (4) and a margin (2).
    const int textLeft = 32 + 14 + 4 + 2;
    for (int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        const int index = 1 + 2 * i;
        const QRect row = o.ItemRect(index);
        ASSERT_FALSE(row.isEmpty());
        QImage want(shot.width(), row.height(), QImage::Format_RGB32);
        want.fill(pal.color(QPalette::Base));
        {
            // The inner block ends the painter before the image's pixels are read.
            QPainter p(&want);
            p.setFont(o.font());
            p.setPen(pal.color(QPalette::Active, QPalette::Text));
            // The rectangle is 4000 wide so that the long text is cut off by the image's edge, as
            // in the outline, and not by the rectangle. Without the flag for mnemonics, the
            // ampersand is drawn as it stands.
            p.drawText(QRect(textLeft, 0, 4000, row.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       texts[i]);
        }
        int differing = 0;
        for (int y = 0; y < row.height(); ++y)
            for (int x = textLeft; x < shot.width(); ++x)
                differing += shot.pixel(x, row.top() + y) != want.pixel(x, y);
        EXPECT_EQ(0, differing);
    }
}

// The horizontal range covers the widest shown text and follows folding; a hidden outline gets it
// when it is shown.
TEST(OutlineText, HorizontalRangeCoversTheWidestShownText) {
    // Runs once with the outline hidden while it is filled and once without, since text widths
    // must come out the same either way.
    for (const bool hiddenFirst : {false, true}) {
        SCOPED_TRACE(hiddenFirst);
        TOutline o;
        o.SetBounds(0, 0, 193, 200);
        if (hiddenFirst)
            o.SetVisible(false);
        const QString wide = QStringLiteral("a category whose name is far wider than the tree");
        const int topic = o.Add(0, QStringLiteral("Short"));
        o.AddChild(topic, wide);
        o.Add(0, QStringLiteral("Also short"));
        o.show();
        QApplication::processEvents();
        EXPECT_EQ(0, o.horizontalScrollBar()->maximum()) << "the short texts fit";
        o.Items(topic).Expand();
        QApplication::processEvents();
        // The right edge of the wide row: one level's indent, plus/minus picture, folder, gap, the
        // text, and 4 pixels of margin. The scroll maximum is the part of this that exceeds the
        // viewport.
        const int right = TOutline::LevelIndent + 32 + 14 + 4 + o.fontMetrics().horizontalAdvance(wide) + 4;
        EXPECT_EQ(right - o.viewport()->width(), o.horizontalScrollBar()->maximum());
        o.Items(topic).Collapse();
        QApplication::processEvents();
        EXPECT_EQ(0, o.horizontalScrollBar()->maximum());
        // Made narrow, the short texts no longer fit either.
        o.SetWidth(70);
        QApplication::processEvents();
        // Both remaining rows are at level 1, so there is no indent, and "Also short" is the wider
        // text and sets the range.
        const int shortRight = 32 + 14 + 4 + o.fontMetrics().horizontalAdvance(QStringLiteral("Also short")) + 4;
        EXPECT_EQ(shortRight - o.viewport()->width(), o.horizontalScrollBar()->maximum());
    }
}

// A tree the size of a large catalogue, folded and unfolded item by item: indexes, levels, the shape and
// the selection stay as they were built.
TEST(OutlineLarge, FoldingAndUnfoldingKeepsIndexesSelectionAndShape) {
    TOutline o;
    o.SetBounds(0, 0, 193, 281);
    std::vector<int> topics;
    for (int t = 0; t < 50; ++t) {
        topics.push_back(o.Add(0, QStringLiteral("topic %1").arg(t)));
        // Topic t gets (t % 7) * 5 categories, from 0 to 30; topics 0, 7, 14 and so on get none.
        // Items are added at the end, so the indexes kept in topics stay valid.
        for (int c = 0; c < (t % 7) * 5; ++c) // some topics without categories
            o.AddChild(topics.back(), QStringLiteral("category %1.%2").arg(t).arg(c));
    }
    o.show();
    QApplication::processEvents();
    const int count = o.ItemCount();
    EXPECT_EQ(50, o.VisibleRowCount());
    // 13 % 7 is 6, so topic 13 has 30 categories. Their numbers start at 0, so the seventh is
    // "category 13.6", as checked further down.
    const int inner = topics[13] + 7; // the seventh category of topic 13 (which has 30)
    o.SetSelectedItem(inner);
    EXPECT_TRUE(o.Items(topics[13]).Expanded());
    EXPECT_EQ(50 + 30, o.VisibleRowCount());
    EXPECT_FALSE(o.ItemRect(inner).isEmpty()) << "the selected item is scrolled into view";
    for (int t = 0; t < 50; ++t) {
        o.Items(topics[size_t(t)]).Expand();
        EXPECT_EQ(t % 7 != 0, o.Items(topics[size_t(t)]).Expanded());
    }
    // With all topics unfolded, every item has a row. The topics without categories stayed folded
    // but hide nothing.
    EXPECT_EQ(count, o.VisibleRowCount());
    EXPECT_EQ(inner, o.SelectedItem());
    // Leaves topic 13 open, as it holds the selection: 50 topics and its 30 categories remain as
    // rows.
    for (int t = 49; t >= 0; --t)
        if (t != 13)
            o.Items(topics[size_t(t)]).Collapse();
    EXPECT_EQ(50 + 30, o.VisibleRowCount());
    EXPECT_EQ(inner, o.SelectedItem()) << "folding other items leaves the selection";
    EXPECT_EQ(QStringLiteral("category 13.6"), o.Items(inner).Text());
    o.Items(topics[13]).Collapse();
    EXPECT_EQ(topics[13], o.SelectedItem()) << "folding its parent moves the selection onto it";
    for (int t = 0; t < 50; ++t) {
        const TOutlineNode& topic = o.Items(topics[size_t(t)]);
        EXPECT_EQ(topics[size_t(t)], topic.Index());
        EXPECT_EQ(1, topic.Level());
        // The last topic has no successor, so one past the last item stands in. The gap between
        // two topics, less one, is then the number of categories.
        const int next = t + 1 < 50 ? topics[size_t(t + 1)] : count + 1;
        EXPECT_EQ((t % 7) * 5, next - topics[size_t(t)] - 1);
        for (int i = topics[size_t(t)] + 1; i < next; ++i) {
            EXPECT_EQ(2, o.Items(i).Level());
            // Compares addresses: a child's parent must be the very node that Items() returns for
            // the topic, not an equal copy.
            EXPECT_EQ(&topic, o.Items(i).Parent());
        }
    }
    o.SetSelectedItem(topics[49]);
    EXPECT_FALSE(o.ItemRect(topics[49]).isEmpty());
    // ItemAt must undo ItemRect: the centre of a row's rectangle leads back to the same item.
    EXPECT_EQ(o.ItemAt(o.ItemRect(topics[49]).center()), topics[49]);
}

// Counts clearly red, nearly opaque pixels in columns x0 up to but not including x1, over the full
// height. The limits leave out grey, pale and mostly transparent pixels, so the tests need no
// exact shade.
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
    // The picture is two halves of 16 pixels side by side, which is why the red is counted
    // separately for columns 0 to 15 and 16 to 31.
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
        // A point inside the folder's body in both the open and the closed picture. Ranges are
        // checked instead of one exact yellow.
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
