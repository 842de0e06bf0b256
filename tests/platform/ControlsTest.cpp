// Hints, tooltips, buttons, labels, edits and combo boxes.
#include "platform/Controls.h"

#include "platform/Buttons.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"
#include "support/ScriptedServices.h"
#include "support/Wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

using testsupport::WaitFor;

// The first bar splits a hint, so "a|b|c" gives "a" and "b|c". A hint without a bar serves as both
// parts, while one that ends in its bar has an empty long part.
TEST(Hints, ShortAndLongParts) {
    struct Case {
        const char* hint;
        const char* shortPart;
        const char* longPart;
    } cases[] = {
        {"Cut|", "Cut", ""},
        {"Purge Level 1|", "Purge Level 1", ""},
        {"Exit the application", "Exit the application", "Exit the application"},
        {"Save|Save the record", "Save", "Save the record"},
        {"a|b|c", "a", "b|c"},
        {"|Only long", "", "Only long"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetShortHint(QString::fromUtf8(c.hint)), QString::fromUtf8(c.shortPart)) << c.hint;
        EXPECT_EQ(GetLongHint(QString::fromUtf8(c.hint)), QString::fromUtf8(c.longPart)) << c.hint;
    }
}

class HintForm : public TForm {
public:
    // Inner and Button are children of Panel, while Plain sits directly on the form, which is
    // given no hint. This yields the three cases the tests need: a hint of its own, one taken from
    // a parent, and none at all.
    HintForm() {
        SetWidth(400);
        SetHeight(300);
        Panel = new TControl<QWidget>(this);
        Panel->SetBounds(0, 0, 300, 100);
        Panel->SetHint(QStringLiteral("Panel|The panel"));
        Inner = new TEdit(Panel); // no hint of its own: the panel's applies
        Inner->SetBounds(10, 10, 100, 24);
        Button = new TSpeedButton(Panel);
        Button->SetBounds(150, 10, 40, 40);
        Button->SetHint(QStringLiteral("Cut|"));
        Plain = new TEdit(this);
        Plain->SetBounds(10, 150, 100, 24);
    }
    TControl<QWidget>* Panel;
    TEdit* Inner;
    TSpeedButton* Button;
    TEdit* Plain;
};

class HintTest : public ::testing::Test {
protected:
    // "start" is a hint that none of the controls has, so even the first pointer step has to
    // change the application hint to pass.
    void SetUp() override {
        form = CreateForm<HintForm>();
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.data()));
        Application->SetHint(QStringLiteral("start"));
    }
    // The QPointer turns null if the form is already gone, and deleting null does nothing.
    void TearDown() override { delete form.data(); }
    QPointer<HintForm> form;
};

// The search stops at the first control that has a hint, and the hint comes back whole, bar
// included. For Plain neither the edit nor the form has one, so the result is empty.
TEST_F(HintTest, HintOfTheControlOrItsNearestParent) {
    EXPECT_EQ(HintOf(form->Button), QStringLiteral("Cut|"));
    EXPECT_EQ(HintOf(form->Inner), QStringLiteral("Panel|The panel"));
    EXPECT_EQ(HintOf(form->Plain), QString());
}

// The pointer and tooltips, on a real display.
class HintOnDisplay : public HintTest {};

// Neighbouring steps expect different hints, so each wait can end only after the pointer move has
// really changed the hint. The order of the steps therefore matters: two equal hints in a row
// would let the second step pass without any change.
TEST_F(HintOnDisplay, PointerOverAControlSetsTheApplicationHint) {
    struct Step {
        QWidget* over;
        QString hint;
    } steps[] = {
        {form->Inner, QStringLiteral("The panel")}, // the nearest parent's long part
        {form->Button, QString()},                  // "Cut|" has nothing after its bar
        {form->Panel, QStringLiteral("The panel")},
        {form->Plain, QString()}, // nothing with a hint under the pointer
        {form->Inner, QStringLiteral("The panel")},
    };
    for (const Step& s : steps) {
        // The point (3, 3) is also right for Panel: its children start at (10, 10) and (150, 10),
        // so the pointer is over the bare panel there.
        QTest::mouseMove(s.over, QPoint(3, 3));
        ASSERT_TRUE(WaitFor([&] { return Application->Hint() == s.hint; }))
            << "over " << s.over->metaObject()->className() << ": " << Application->Hint().toStdString();
    }
}

// The tooltip text is set whether or not hints are shown; ShowHint decides only if the tooltip
// event brings it up. The button gets ShowHint from Panel, and Plain, outside the panel, stays
// without it.
TEST_F(HintOnDisplay, SpeedButtonTooltipIsTheShortPartWhereHintsAreShown) {
    EXPECT_EQ(form->Button->toolTip(), QStringLiteral("Cut"));
    form->Panel->SetShowHint(true); // the speed bar shows hints; its buttons follow it
    EXPECT_TRUE(form->Button->ShowHint());
    EXPECT_FALSE(form->Plain->ShowHint());
    // Sending the event directly avoids the delay Qt keeps before it shows a tooltip under a
    // resting pointer.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), form->Button->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(form->Button, &help);
    ASSERT_TRUE(WaitFor([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Cut"));
    QToolTip::hideText();
    // Qt may take a moment to hide a tooltip. The test waits until it is gone, or the last check
    // could see this one still on the screen.
    ASSERT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }));
    form->Panel->SetShowHint(false);
    QApplication::sendEvent(form->Button, &help);
    // Pending events run first, so that a tooltip wrongly shown would have had its chance to
    // appear before the check.
    QApplication::processEvents();
    EXPECT_FALSE(QToolTip::isVisible());
}

// A real mouse click and a call of Click() both end in OnClick, so the count goes to 1 and then to
// 2. NoFocus means a click leaves the focus where it was, for instance in an edit whose text is to
// be cut.
TEST(Buttons, SpeedButtonTakesNoFocusAndClickRunsOnClick) {
    ScopedScriptedServices services;
    TSpeedButton button;
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    button.SetBounds(0, 0, 40, 40);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    button.Click();
    EXPECT_EQ(clicks, 2);
}

// An exception from OnClick must not leave the button: it ends as an error dialog, both for the
// mouse and for Click(). The scripted services stand in for the real dialogs and keep a record of
// them in Dialogs.
TEST(Buttons, BitBtnClickDoesWhatAMouseClickDoesAndShowsErrors) {
    ScopedScriptedServices services;
    TForm form;
    auto* button = new TBitBtn(&form);
    button->SetCaption(QStringLiteral("&Done"));
    TBitmap picture(32, 32);
    picture.Canvas().Rectangle(0, 0, 32, 32);
    button->SetGlyph(picture);
    EXPECT_EQ(button->iconSize(), QSize(32, 32));
    EXPECT_EQ(QKeySequence::mnemonic(button->text()), QKeySequence(Qt::ALT | Qt::Key_D));
    int clicks = 0;
    button->OnClick = [&] {
        // Counting comes before the throw, so clicks also counts the runs that fail.
        ++clicks;
        throw Exception(QStringLiteral("Table is busy"));
    };
    form.show();
    // One expected error for each of the two clicks below; the expectations have to be in place
    // before the clicks raise the dialogs.
    services->ExpectError(QStringLiteral("Table is busy"));
    services->ExpectError(QStringLiteral("Table is busy"));
    QTest::mouseClick(button, Qt::LeftButton);
    button->Click();
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(services->Dialogs.size(), 2u);
    EXPECT_EQ(services->Dialogs[1].Text, QStringLiteral("Table is busy"));
    EXPECT_EQ(services->Dialogs[1].Type, mtError);
    EXPECT_EQ(services->Dialogs[1].Buttons, mbOK);
    // Click() respects the enabled state as the mouse does: the handler does not run again and the
    // count stays at 2.
    button->SetEnabled(false);
    button->Click();
    EXPECT_EQ(clicks, 2);
}

// A single ampersand marks the access letter and a doubled one stands for a plain ampersand.
// "&Name && Place" is thus shown as "Name & Place" with the N underlined through rich text, while
// Caption() still returns the text as it was set.
TEST(Labels, AccessLetterIsUnderlinedAndNotShown) {
    TLabel label(nullptr, QStringLiteral("Label1"), 8, 13, QStringLiteral("&Name && Place"));
    EXPECT_EQ(label.objectName(), QStringLiteral("Label1"));
    EXPECT_EQ(label.pos(), QPoint(8, 13));
    EXPECT_EQ(label.DisplayText(), QStringLiteral("Name & Place"));
    EXPECT_TRUE(label.text().contains(QStringLiteral("<u>N</u>")));
    EXPECT_EQ(label.Caption(), QStringLiteral("&Name && Place"));
    TLabel plain(nullptr, QStringLiteral("Label2"), 0, 0, QStringLiteral("Current Topics"));
    EXPECT_EQ(plain.DisplayText(), QStringLiteral("Current Topics"));
    // A label wider than its first word alone shows that the caption was not broken at the space.
    EXPECT_GT(plain.width(), label.fontMetrics().horizontalAdvance(QStringLiteral("Current")));
}

TEST(Labels, AutoSizeFollowsTheFont) {
    TLabel label(nullptr, QStringLiteral("Label1"), 0, 0, QStringLiteral("Topic Catagories"));
    const QSize small = label.size();
    TFont big;
    big.Height = 26;
    label.SetFont(big);
    EXPECT_GT(label.width(), small.width());
    EXPECT_GT(label.height(), small.height());
    // Automatic sizing has to be off before the bounds are set. With it on, the longer caption
    // would change the 50 by 10 size again.
    label.SetAutoSize(false);
    label.SetBounds(0, 0, 50, 10);
    label.SetCaption(QStringLiteral("A much longer caption than before"));
    EXPECT_EQ(label.size(), QSize(50, 10));
}

// Setting "ReadMe.TXT" must count as one change, not as one for the text and another for its
// lowering. The count is read before clear() and the typing, which change the text again.
TEST(Edits, LowerCaseEditLowersTypedAndSetText) {
    TEdit edit;
    edit.SetCharCase(ecLowerCase);
    int changes = 0;
    edit.OnChange = [&] { ++changes; };
    edit.SetText(QStringLiteral("ReadMe.TXT"));
    EXPECT_EQ(edit.Text(), QStringLiteral("readme.txt"));
    EXPECT_EQ(changes, 1);
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("ZiP"));
    EXPECT_EQ(edit.Text(), QStringLiteral("zip"));
}

// The handler gets the key by reference and can set it to 0, which keeps the edit from handling
// it. Keys arrive as key codes, not characters, so a typed small q compares equal to 'Q', and
// "aqb" leaves "ab".
TEST(Edits, KeyDownHandlerSeesEnterAndMaySwallowTheKey) {
    TEdit edit;
    int enters = 0;
    edit.OnKeyDown = [&](int& key, TShiftState) {
        if (key == VK_RETURN)
            ++enters;
        if (key == 'Q')
            key = 0;
    };
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClicks(&edit, QStringLiteral("aqb"));
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(edit.Text(), QStringLiteral("ab"));
}

// Adding items does not select one, so the index stays at -1 until something is picked. In this
// style SetText chooses the item with the same text: "Archive Name" moves the index from 2 back to
// 0.
TEST(ComboBoxes, DropDownListStartsWithNoChoiceAndPicksByIndex) {
    TComboBox combo;
    combo.SetStyle(csDropDownList);
    for (const char* item : {"Archive Name", "Archive Storage", "Archive Description", "Archive Importance"})
        combo.AddItem(QString::fromUtf8(item));
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_EQ(combo.Text(), QString());
    EXPECT_FALSE(combo.isEditable());
    EXPECT_EQ(combo.Items().size(), 4);
    combo.SetItemIndex(2);
    EXPECT_EQ(combo.Text(), QStringLiteral("Archive Description"));
    combo.SetText(QStringLiteral("Archive Name"));
    EXPECT_EQ(combo.ItemIndex(), 0);
}

TEST(ComboBoxes, ItemHeightIsTheHeightOfEveryItemOfTheList) {
    TComboBox combo;
    combo.SetStyle(csDropDownList);
    combo.SetItems({QStringLiteral("Archive Name"), QStringLiteral("Archive Storage")});
    // The height goes up and then down again, so the last round shows that the rows also shrink
    // and do not just keep the largest height so far.
    for (int height : {16, 30, 16}) {
        combo.SetItemHeight(height);
        EXPECT_EQ(combo.ItemHeight(), height);
        EXPECT_EQ(combo.view()->sizeHintForRow(0), height);
        EXPECT_EQ(combo.view()->sizeHintForRow(1), height);
    }
}

// The cursor is restored by the destructor of the scope object, which also runs while an exception
// unwinds the stack. Both the Screen cursor and Qt's override cursor are checked, since the two
// have to change together.
TEST(ScreenCursor, TheHourglassLastsAsLongAsTheScopeAlsoWhenItFails) {
    {
        const TScreenCursor hourglass(crHourGlass);
        EXPECT_EQ(Screen->Cursor(), crHourGlass);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    const auto failing = [] {
        const TScreenCursor hourglass(crHourGlass);
        throw EConvertError(QStringLiteral("failed"));
    };
    EXPECT_THROW(failing(), EConvertError);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "no override cursor is left behind";
}

// The rectangle from (4, 4) to (28, 28) covers pixels 4 to 27, so (27, 27) is still border and
// (16, 16) is fill. Changing the pen to blue affects only what is drawn later: the line is blue
// and the border stays red.
TEST(Pictures, CanvasKeepsItsPenAndBrushWhileDrawing) {
    TBitmap bitmap(32, 32);
    bitmap.Canvas().BrushColor = clYellow;
    bitmap.Canvas().PenColor = clRed;
    bitmap.Canvas().Rectangle(4, 4, 28, 28); // the right and bottom edges are exclusive
    bitmap.Canvas().PenColor = clBlue;
    bitmap.Canvas().MoveTo(0, 31);
    bitmap.Canvas().LineTo(31, 31);
    const QImage image = bitmap.Pixmap().toImage();
    EXPECT_EQ(image.pixelColor(4, 4), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(27, 27), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(16, 16), QColor(255, 255, 0));
    EXPECT_EQ(image.pixelColor(16, 31), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0); // untouched: transparent
}

TEST(Colours, FixedAndSystemColours) {
    EXPECT_EQ(clRed.ToQColor(), QColor(255, 0, 0));
    EXPECT_EQ(clYellow.ToQColor(), QColor(255, 255, 0));
    EXPECT_EQ(clBlue.ToQColor(), QColor(0, 0, 255));
    EXPECT_EQ(clFuchsia.ToQColor(), QColor(255, 0, 255));
    EXPECT_EQ(clOlive.ToQColor(), QColor(128, 128, 0));
    // System colours are compared with the application palette instead of fixed values, since they
    // depend on the desktop's theme.
    EXPECT_EQ(clBtnFace.ToQColor(), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(clHighlight.ToQColor(), QApplication::palette().color(QPalette::Highlight));
    EXPECT_EQ(clHighlightText.ToQColor(), QApplication::palette().color(QPalette::HighlightedText));
    const QFont system = DefaultFont().ToQFont();
    EXPECT_EQ(system.pixelSize(), 13);
    EXPECT_EQ(system.family(), QApplication::font().family());
    TFont bold;
    bold.Style = fsBold;
    bold.Color = clBlue;
    TEdit edit;
    // The font brings its colour along, which goes into the palette as the text colour. SetColor
    // sets the background instead, and the two do not disturb each other.
    edit.SetFont(bold);
    EXPECT_TRUE(edit.font().bold());
    EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(0, 0, 255));
    edit.SetColor(clRed);
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(255, 0, 0));
}

} // namespace
