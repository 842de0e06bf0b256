// Access keys in the main window and its child windows, pressed through the window system: Alt and a
// letter press the active child window's own control with that access letter, and open the main menu's
// item with it only when the child has none.
#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/Menus.h"
#include "shell/Main.h"
#include "support/CatalogueFixture.h"
#include "support/ScriptedServices.h"
#include "support/Wait.h"
#include "support/XKeyboard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::TempCatalogue;
using testsupport::WaitFor;

void FreeReleasedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What pressing the key is to do.
enum Outcome {
    AsksFirst, // the window's button ran: its first dialog shows the text (answered No)
    ClosesIt,  // the window's Done button ran: the window is gone
    OpensFile, // the main menu's File menu opened
    OpensEdit, // the main menu's Edit menu opened
};

struct AccessCase {
    const char* label;
    void (TMainForm::*open)();
    const char* window; // the child window's name
    const char* letter;
    Outcome outcome;
    const char* dialog = ""; // for AsksFirst: the start of the dialog's text
};
void PrintTo(const AccessCase& c, std::ostream* os) {
    *os << c.label;
}

class AccessKeysOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = keys.Unavailable(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        games = cat.AddTopic(QStringLiteral("Games"));
        arcade = cat.AddCategory(games, QStringLiteral("Arcade"));
        cat.AddArchive(arcade, QStringLiteral("doom.zip"));
        Application->Dispatch([&] { form = CreateForm<TMainForm>(); });
        ASSERT_TRUE(form);
        form->Show(); // opens the Archive View
        FreeReleasedWindows();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.data()));
    }
    void TearDown() override {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        delete form.data();
        FreeReleasedWindows();
    }

    // Runs a menu command that opens a child window, and waits until the window is active with the
    // keyboard focus inside it.
    TForm* Open(void (TMainForm::*command)(), const char* name) {
        Application->Dispatch([&] { (form->*command)(); });
        FreeReleasedWindows();
        TForm* child = form->ActiveMDIChild();
        EXPECT_TRUE(child && child->Name() == QString::fromLatin1(name)) << "the window did not open: " << name;
        if (!child)
            return nullptr;
        EXPECT_TRUE(WaitFor([&] {
            const QWidget* focused = QApplication::focusWidget();
            return form->isActiveWindow() && focused && child->isAncestorOf(focused);
        })) << "the window does not have the focus";
        return child;
    }

    // Every topic with its categories and their archives, read with SQLite alone.
    std::vector<testsupport::Row> Catalogue() const {
        return cat.Rows(QStringLiteral(
            "SELECT t.\"Topic ID\", t.\"Topic Name\", c.\"Catagory ID\", c.\"Catagory Name\", f.\"File ID\" "
            "FROM \"TOPIC\" t LEFT JOIN \"CATAGORY\" c ON c.\"Topic ID\" = t.\"Topic ID\" "
            "LEFT JOIN \"FILE\" f ON f.\"Catagory ID\" = c.\"Catagory ID\" ORDER BY 1, 3, 5"));
    }
    bool MenuOpen(const TMenuItem* item) const { return item->SubMenu() && item->SubMenu()->isVisible(); }

    testsupport::XKeyboard keys;
    TempCatalogue cat;
    ScopedScriptedServices services;
    QPointer<TMainForm> form;
    qint64 games = 0;
    qint64 arcade = 0;
};

class AccessKeyCasesOnDisplay : public AccessKeysOnDisplay, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(AccessKeyCasesOnDisplay, AltAndALetterPressTheWindowsOwnControlBeforeTheMainMenu) {
    const AccessCase& c = GetParam();
    QPointer<TForm> child = Open(c.open, c.window);
    ASSERT_TRUE(child);
    const std::vector<testsupport::Row> before = Catalogue();
    // The window's button asks first (its question answered No); the other keys ask nothing.
    if (c.outcome == AsksFirst)
        services->Answers = {mrNo};
    keys.Click(c.letter, {"Alt_L"});
    switch (c.outcome) {
    case AsksFirst:
        ASSERT_TRUE(WaitFor([&] { return !services->Dialogs.empty(); })) << "the window's button did not run";
        EXPECT_TRUE(services->Dialogs[0].Text.startsWith(QString::fromUtf8(c.dialog)))
            << services->Dialogs[0].Text.toStdString();
        EXPECT_TRUE(child) << "the window stays open";
        break;
    case ClosesIt:
        ASSERT_TRUE(WaitFor([&] {
            FreeReleasedWindows();
            return child.isNull();
        })) << "Done did not close the window";
        EXPECT_TRUE(services->Dialogs.empty());
        break;
    case OpensFile:
    case OpensEdit:
        ASSERT_TRUE(WaitFor([&] { return MenuOpen(c.outcome == OpensFile ? form->File1 : form->Edit1); }))
            << "the main menu's item did not open";
        EXPECT_TRUE(child) << "the window stays open";
        EXPECT_TRUE(services->Dialogs.empty());
        break;
    }
    if (c.outcome != OpensFile) {
        EXPECT_FALSE(MenuOpen(form->File1)) << "the main menu's File opened";
    }
    if (c.outcome != OpensEdit) {
        EXPECT_FALSE(MenuOpen(form->Edit1)) << "the main menu's Edit opened";
    }
    EXPECT_EQ(before, Catalogue()) << "the catalogue changed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccessKeyCasesOnDisplay,
    ::testing::Values(AccessCase{"EditTopic_AltE_PressesEdit", &TMainForm::Edit2Click, "EditTopic", "e", AsksFirst,
                                 "Specify New Topic Name."},
                      AccessCase{"EditCatagory_AltE_PressesEdit", &TMainForm::Edit3Click, "EditCatagory", "e",
                                 AsksFirst, "Specify New Catagory Name."},
                      AccessCase{"DeleteTopic_AltE_PressesDelete", &TMainForm::Delete1Click, "DeleteTopic", "e",
                                 AsksFirst, "!!WARNING!!\rDeleting Topic Games,"},
                      AccessCase{"DeleteCatagory_AltE_PressesDelete", &TMainForm::Delete2Click, "DeleteCatagory", "e",
                                 AsksFirst, "!!WARNING!!\rDeleting Catagory Arcade,"},
                      AccessCase{"DeleteTopic_AltD_PressesDone", &TMainForm::Delete1Click, "DeleteTopic", "d",
                                 ClosesIt},
                      AccessCase{"AddArchive_AltF_OpensFile", &TMainForm::Add3Click, "AddArchive", "f", OpensFile},
                      AccessCase{"AddArchive_AltE_OpensEdit", &TMainForm::Add3Click, "AddArchive", "e", OpensEdit},
                      AccessCase{"AddArchive_AltD_PressesDone", &TMainForm::Add3Click, "AddArchive", "d", ClosesIt}),
    [](const ::testing::TestParamInfo<AccessCase>& info) { return std::string(info.param.label); });

// A new name typed in Edit Topic and Alt+E: the topic is renamed, as pressing "&Edit" renames it.
TEST_F(AccessKeysOnDisplay, EditTopic_TypedNameAndAltE_RenameTheTopic) {
    ASSERT_TRUE(Open(&TMainForm::Edit2Click, "EditTopic"));
    keys.Type(QStringLiteral("Sports"));
    keys.Click("e", {"Alt_L"});
    ASSERT_TRUE(WaitFor([&] {
        return cat.Rows(QStringLiteral("SELECT \"Topic Name\" FROM \"TOPIC\" WHERE \"Topic ID\" = ?"), {games}) ==
               std::vector<testsupport::Row>{{QStringLiteral("Sports")}};
    })) << "the topic was not renamed";
    EXPECT_TRUE(services->Dialogs.empty());
    EXPECT_FALSE(MenuOpen(form->Edit1));
}

} // namespace
