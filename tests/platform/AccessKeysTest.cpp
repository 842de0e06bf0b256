// Access keys in an MDI frame, pressed through the window system: the active child window's shown and
// enabled controls with the letter come before the frame's menu, a label hands the focus to its
// control, an inactive child's controls do not count, and the menu's letters work where the child has
// none.
#include "platform/Buttons.h"
#include "platform/Forms.h"
#include "platform/Menus.h"
#include "platform/StdCtrls.h"
#include "support/ScriptedServices.h"
#include "support/Wait.h"
#include "support/XKeyboard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace {

using testsupport::WaitFor;

// A frame with the menu items "&File", "&Edit", "&Help" and "&List", each with one item of its own.
class MenuFrame : public TForm {
public:
    MenuFrame() {
        SetFormStyle(fsMDIForm);
        SetWidth(900);
        SetHeight(700);
        Menu1 = new TMainMenu(this);
        for (const char* caption : {"&File", "&Edit", "&Help", "&List"}) {
            auto* item = new TMenuItem(this, QString::fromLatin1(caption + 1), QString::fromLatin1(caption));
            Menu1->Add(item);
            item->Add(new TMenuItem(this, QStringLiteral("Item"), QStringLiteral("Item")));
        }
    }
    TMainMenu* Menu1;
};

// A child window with the buttons "&Edit" (shown, enabled), "&File" (hidden) and "&Help" (disabled), a
// label "&List" for its second edit, and two edits.
class KeysChild : public TForm {
public:
    explicit KeysChild(const QString& name) {
        SetName(name);
        SetFormStyle(fsMDIChild);
        SetWidth(423);
        SetHeight(322);
        Edit1 = Place(new TEdit(this), "Edit1", 8, 8, 150, 24);
        Label1 = new TLabel(this, "Label1", 8, 48, "&List");
        Edit2 = Place(new TEdit(this), "Edit2", 60, 44, 150, 24);
        Label1->SetFocusControl(Edit2);
        EditBtn = Button("EditBtn", "&Edit", 8);
        FileBtn = Button("FileBtn", "&File", 110);
        FileBtn->SetVisible(false);
        HelpBtn = Button("HelpBtn", "&Help", 212);
        HelpBtn->SetEnabled(false);
        SetActiveControl(Edit1);
        OnClose = [](TCloseAction& action) { action = caFree; };
    }
    TBitBtn* Button(const char* name, const char* caption, int left) {
        auto* button = Place(new TBitBtn(this), name, left, 200, 89, 41);
        button->SetCaption(QString::fromLatin1(caption));
        button->OnClick = [this, button] { ++Clicks[button->Name()]; };
        return button;
    }
    TEdit* Edit1;
    TLabel* Label1;
    TEdit* Edit2;
    TBitBtn* EditBtn;
    TBitBtn* FileBtn;
    TBitBtn* HelpBtn;
    std::map<QString, int> Clicks;
};

class ChildAccessKeysOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = keys.Unavailable(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        frame = CreateForm<MenuFrame>();
        frame->Show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.data()));
    }
    void TearDown() override {
        CloseMenus();
        delete frame.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    KeysChild* OpenChild(const QString& name) {
        auto* child = CreateForm<KeysChild>(name);
        EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == child->Edit1; }));
        return child;
    }
    void Alt(const char* letter) { keys.Click(letter, {"Alt_L"}); }
    // Leaves an open menu with Escape as the user does: the first closes the menu, the second leaves the
    // menu bar, and the focus is back in the window.
    void LeaveMenu(const QWidget* focus) {
        keys.Click("Escape");
        ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
        if (QApplication::focusWidget() != focus)
            keys.Click("Escape");
        ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == focus; }));
    }
    QMenu* Menu(int index) const { return frame->Menu1->Items()->Items(index)->SubMenu(); }
    static void CloseMenus() {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

    testsupport::XKeyboard keys;
    ScopedScriptedServices services;
    QPointer<MenuFrame> frame;
};

TEST_F(ChildAccessKeysOnDisplay, ShownEnabledButtonWinsAndHiddenOrDisabledOnesLeaveTheLetterToTheMenu) {
    KeysChild* child = OpenChild(QStringLiteral("A"));
    ASSERT_TRUE(child);
    Alt("e");
    ASSERT_TRUE(WaitFor([&] { return child->Clicks[QStringLiteral("EditBtn")] == 1; }));
    EXPECT_FALSE(Menu(1)->isVisible()) << "the menu's Edit opened as well";
    EXPECT_EQ(child->Edit1, QApplication::focusWidget()) << "the press leaves the focus where it was";

    Alt("f");
    ASSERT_TRUE(WaitFor([&] { return Menu(0)->isVisible(); })) << "a hidden button with the letter does not count";
    EXPECT_EQ(0, child->Clicks[QStringLiteral("FileBtn")]);
    LeaveMenu(child->Edit1);

    Alt("h");
    ASSERT_TRUE(WaitFor([&] { return Menu(2)->isVisible(); })) << "a disabled button with the letter does not count";
    EXPECT_EQ(0, child->Clicks[QStringLiteral("HelpBtn")]);
    LeaveMenu(child->Edit1);

    // The same button enabled again takes the letter back.
    child->HelpBtn->SetEnabled(true);
    Alt("h");
    ASSERT_TRUE(WaitFor([&] { return child->Clicks[QStringLiteral("HelpBtn")] == 1; }));
    EXPECT_FALSE(Menu(2)->isVisible());
}

TEST_F(ChildAccessKeysOnDisplay, LabelHandsTheFocusToItsControl) {
    KeysChild* child = OpenChild(QStringLiteral("A"));
    ASSERT_TRUE(child);
    Alt("l");
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == child->Edit2; }));
    EXPECT_FALSE(Menu(3)->isVisible()) << "the menu's List opened as well";
    EXPECT_TRUE(child->Clicks.empty());
    keys.Type(QStringLiteral("x"));
    ASSERT_TRUE(WaitFor([&] { return child->Edit2->Text() == QStringLiteral("x"); }))
        << "the letter was typed nowhere else";
    EXPECT_TRUE(child->Edit1->Text().isEmpty());
}

TEST_F(ChildAccessKeysOnDisplay, OnlyTheActiveChildsControlsCount) {
    QPointer<KeysChild> first = OpenChild(QStringLiteral("First"));
    QPointer<KeysChild> second = OpenChild(QStringLiteral("Second"));
    ASSERT_TRUE(first && second);
    ASSERT_EQ(second.data(), frame->ActiveMDIChild());
    Alt("e");
    ASSERT_TRUE(WaitFor([&] { return second->Clicks[QStringLiteral("EditBtn")] == 1; }));
    EXPECT_EQ(0, first->Clicks[QStringLiteral("EditBtn")]);

    // Without a control of its own with the letter, the active child leaves it to the menu, whatever
    // the other child has.
    second->EditBtn->SetVisible(false);
    Alt("e");
    ASSERT_TRUE(WaitFor([&] { return Menu(1)->isVisible(); }));
    EXPECT_EQ(0, first->Clicks[QStringLiteral("EditBtn")]);
    EXPECT_EQ(1, second->Clicks[QStringLiteral("EditBtn")]);
}

TEST_F(ChildAccessKeysOnDisplay, WithoutAChildTheMenuTakesTheLetter) {
    Alt("e");
    ASSERT_TRUE(WaitFor([&] { return Menu(1)->isVisible(); }));
}

} // namespace
