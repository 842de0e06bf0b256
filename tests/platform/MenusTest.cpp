// Menus: captions with access letters, separators, nested items, hints and clicks.
#include "platform/Menus.h"

#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"
#include "support/ScriptedServices.h"
#include "support/Wait.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

using testsupport::WaitFor;

// The form under test. Items hang off the bar and each other in the order of the Add calls, and
// the tests rely on that order for positions: Archive1 holds Add3, N1, View1 and Importance1 at 0
// to 3, and Level11 sits one level deeper under Importance1.
class MenuForm : public TForm {
public:
    MenuForm() {
        SetFormStyle(fsMDIForm);
        MainMenu1 = new TMainMenu(this);
        File1 = new TMenuItem(this, QStringLiteral("File1"), QStringLiteral("&File"),
                              QStringLiteral("File related commands"));
        MainMenu1->Add(File1);
        FileExitItem = new TMenuItem(this, QStringLiteral("FileExitItem"), QStringLiteral("E&xit"),
                                     QStringLiteral("Exit the application"));
        File1->Add(FileExitItem);
        Archive1 = new TMenuItem(this, QStringLiteral("Archive1"), QStringLiteral("Archive"));
        MainMenu1->Add(Archive1);
        Add3 = new TMenuItem(this, QStringLiteral("Add3"), QStringLiteral("Add"));
        // A caption of a lone dash turns the item into a separator. It still takes a place in the
        // parent's list, so View1 after it is item 2.
        N1 = new TMenuItem(this, QStringLiteral("N1"), QStringLiteral("-"));
        View1 = new TMenuItem(this, QStringLiteral("View1"), QStringLiteral("View"));
        Archive1->Add(Add3);
        Archive1->Add(N1);
        Archive1->Add(View1);
        Importance1 = new TMenuItem(this, QStringLiteral("Importance1"), QStringLiteral("Importance"));
        Archive1->Add(Importance1);
        Level11 = new TMenuItem(this, QStringLiteral("Level11"), QStringLiteral("Level 1"));
        Importance1->Add(Level11);
        // The client size is set once the menu bar has its items. It leaves the bar out: 400 is
        // the height left below it, which MenuBarSitsAboveTheClientArea checks.
        SetClientWidth(640);
        SetClientHeight(400);
    }
    TMainMenu* MainMenu1;
    TMenuItem *File1, *FileExitItem, *Archive1, *Add3, *N1, *View1, *Importance1, *Level11;
};

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = CreateForm<MenuForm>();
        form->Show();
        QApplication::processEvents();
        // The hint lives in the global Application and outlasts a form, so it is emptied once the
        // form is up. Otherwise a hint left from before could satisfy a wait at once.
        Application->SetHint(QString());
    }
    void TearDown() override {
        // A test's hint handler captures its locals by reference, and those are gone by now. It is
        // unhooked before the form is deleted, so a hint change during destruction can't call it.
        Application->OnHint = nullptr;
        delete form.data();
    }
    // A QPointer turns null if the form is deleted elsewhere, which makes the delete in TearDown
    // harmless in that case.
    QPointer<MenuForm> form;
    ScopedScriptedServices services;
};

TEST_F(MenuTest, MenuBarHoldsTheTopItemsWithTheirAccessLetters) {
    QMenuBar* bar = form->MainMenu1->MenuBar();
    // Fatal on a mismatch, because the next lines index into the actions.
    ASSERT_EQ(bar->actions().size(), 2);
    EXPECT_EQ(bar->actions()[0], form->File1->Action());
    EXPECT_EQ(bar->actions()[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(QKeySequence::mnemonic(form->File1->Action()->text()), QKeySequence(Qt::ALT | Qt::Key_F));
    EXPECT_EQ(QKeySequence::mnemonic(form->FileExitItem->Action()->text()), QKeySequence(Qt::ALT | Qt::Key_X));
    EXPECT_TRUE(QKeySequence::mnemonic(form->Archive1->Action()->text()).isEmpty()); // "Archive" has none
    EXPECT_EQ(form->File1->Caption(), QStringLiteral("&File"));
}

TEST_F(MenuTest, MenuBarSitsAboveTheClientArea) {
    QMenuBar* bar = form->MainMenu1->MenuBar();
    EXPECT_EQ(form->ClientWidth(), 640);
    EXPECT_EQ(form->ClientHeight(), 400);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 640, bar->sizeHint().height()));
    // The client rectangle is given in the form's own coordinates, so it starts at the bar's
    // height and not at 0. The MDI area has to fill exactly this rectangle.
    EXPECT_EQ(form->ClientRect(), QRect(0, bar->height(), 640, 400));
    EXPECT_EQ(form->MDIClient()->geometry(), form->ClientRect());
}

TEST_F(MenuTest, ItemsNestAndSeparatorsAreLines) {
    QMenu* archive = form->Archive1->SubMenu();
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(archive->actions().size(), 4);
    EXPECT_FALSE(archive->actions()[0]->isSeparator());
    EXPECT_TRUE(archive->actions()[1]->isSeparator());
    EXPECT_TRUE(form->N1->IsLine());
    EXPECT_EQ(form->Archive1->Count(), 4);
    EXPECT_EQ(form->Archive1->Items(2), form->View1);
    EXPECT_EQ(form->Level11->Parent(), form->Importance1);
    EXPECT_EQ(form->Importance1->Action()->menu(), form->Importance1->SubMenu());
    // An item that never had a child added reports a null submenu, so callers must check before
    // using it.
    EXPECT_EQ(form->View1->SubMenu(), nullptr);
}

TEST_F(MenuTest, ClickRunsOnClickThroughTheDispatch) {
    int clicks = 0;
    form->View1->OnClick = [&] { ++clicks; };
    form->View1->Click();
    EXPECT_EQ(clicks, 1);
    form->View1->Action()->trigger(); // what choosing it in the menu does
    EXPECT_EQ(clicks, 2);
    // Click() on a disabled item does nothing, so the count stays at the 2 reached by one Click()
    // and one trigger().
    form->View1->SetEnabled(false);
    form->View1->Click();
    EXPECT_EQ(clicks, 2);

    // An exception from a handler does not leave Click(): it ends up as an error dialog with the
    // exception's text. The expected error has to be announced before the click that causes it.
    form->Level11->OnClick = [] { throw EConvertError(QStringLiteral("'x' is not a valid integer value")); };
    services->ExpectError(QStringLiteral("'x' is not a valid integer value"));
    form->Level11->Click();
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(services->Dialogs[0].Text, QStringLiteral("'x' is not a valid integer value"));
    EXPECT_EQ(services->Dialogs[0].Type, mtError);
}

// Menu hover, on a real display.
class MenuOnDisplay : public MenuTest {};

TEST_F(MenuOnDisplay, HighlightedItemGivesTheLongPartOfItsHintOrNothing) {
    std::vector<QString> shown;
    // Records the hint at each report, so the final comparison also catches a report too many or
    // in the wrong order.
    Application->OnHint = [&] { shown.push_back(Application->Hint()); };
    // The pointer on a menu bar item, a click opening its menu, the pointer on an item of that menu.
    QMenuBar* bar = form->MainMenu1->MenuBar();
    // actionGeometry gives coordinates inside the bar, which is what the mouse calls on the bar
    // expect.
    const QPoint fileItem = bar->actionGeometry(form->File1->Action()).center();
    QTest::mouseMove(bar, fileItem);
    ASSERT_TRUE(WaitFor([] { return Application->Hint() == QStringLiteral("File related commands"); }));
    QTest::mouseClick(bar, Qt::LeftButton, {}, fileItem);
    QMenu* file = form->File1->SubMenu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    QTest::mouseMove(file, file->actionGeometry(form->FileExitItem->Action()).center());
    ASSERT_TRUE(WaitFor([] { return Application->Hint() == QStringLiteral("Exit the application"); }));
    // From here the signal is emitted directly, so the result does not depend on where the pointer
    // is. View1 has no hint and must clear the text left by the previous item.
    emit form->Archive1->SubMenu()->hovered(form->View1->Action()); // an item without a hint
    EXPECT_EQ(Application->Hint(), QString());
    // Puts a hint back first, since closing the menu with the hint already empty would prove
    // nothing.
    emit file->hovered(form->FileExitItem->Action());
    file->close(); // the menu closing ends the hint
    EXPECT_EQ(Application->Hint(), QString());
    // Five reports: File by pointer, Exit by pointer, empty for View1, Exit again by signal, empty
    // on closing. Opening the File menu by the click adds none.
    EXPECT_EQ(shown,
              (std::vector<QString>{QStringLiteral("File related commands"), QStringLiteral("Exit the application"),
                                    QString(), QStringLiteral("Exit the application"), QString()}));
}

TEST_F(MenuTest, PopupMenuOpensAtThePointAndAsAControlsMenu) {
    auto* popup = new TPopupMenu(form);
    auto* run = new TMenuItem(form, QStringLiteral("RunArch"), QStringLiteral("Run / View Archive"));
    popup->Add(run);
    popup->Add(new TMenuItem(form, QStringLiteral("N1"), QStringLiteral("-")));
    int runs = 0;
    run->OnClick = [&] { ++runs; };
    auto* memo = new TMemo(form);
    memo->SetBounds(10, 40, 200, 100);
    memo->SetPopupMenu(popup);
    EXPECT_EQ(memo->PopupMenu(), popup);
    EXPECT_EQ(memo->contextMenuPolicy(), Qt::CustomContextMenu);
    // Stands in for a right click at (5, 5). The point is relative to the memo's viewport, so the
    // expected screen position is mapped from the viewport and not from the memo's frame.
    emit memo->customContextMenuRequested(QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->Menu()));
    EXPECT_EQ(popup->Menu()->pos(), memo->viewport()->mapToGlobal(QPoint(5, 5)));
    popup->Menu()->close();
    // Popup() takes screen coordinates, unlike the context menu request above. The menu was closed
    // first so that this call opens it anew.
    popup->Popup(100, 120);
    EXPECT_EQ(popup->Menu()->pos(), QPoint(100, 120));
    run->Click();
    EXPECT_EQ(runs, 1);
    popup->Menu()->close();
}

} // namespace
