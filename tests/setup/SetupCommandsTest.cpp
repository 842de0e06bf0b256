// The six Setup commands of the main window open the setup windows (Add Topic also on an empty
// catalogue, the other five only past the topics guard), and a user's first session: from an empty
// catalogue, topics and categories added, renamed and deleted with mouse and keyboard in the windows,
// and the Archive View showing the result.
#include "archives/Arcview.h"
#include "setup/Acat.h"
#include "setup/Atopic.h"
#include "setup/Dcat.h"
#include "setup/Dtopic.h"
#include "setup/Ecat.h"
#include "setup/Etopic.h"
#include "setup/SetupFixture.h"
#include "shell/Main.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace setuptest;

// The message is compared whole, including the carriage return that parts its two sentences.
const QString NoTopics = QStringLiteral(
    "There are no Topics available.\rTopics are the top level groups that hold Catagories and Archives.");

// One row for each command, so that both command tests can run over the same table. Window is
// compared with the form's Name, and Is checks its class through a function pointer, since the
// classes differ from row to row.
struct CommandCase {
    const char* Item; // the menu item
    const char* Window;
    const char* Caption;
    bool (*Is)(TForm*);
};

// A null form gives false, because qobject_cast passes null through.
template <class W> bool Is(TForm* form) {
    return qobject_cast<W*>(form) != nullptr;
}

// Every row opens a different window, so when the commands are chosen in this order each has to
// replace the window of the row before.
const CommandCase SetupCommands[] = {
    {"Add1", "AddTopic", "Add Topic", Is<TAddTopic>},
    {"Edit2", "EditTopic", "Edit Topic", Is<TEditTopic>},
    {"Delete1", "DeleteTopic", "Delete Topic", Is<TDeleteTopic>},
    {"Add2", "AddCatagory", "Add Catagory", Is<TAddCatagory>},
    {"Edit3", "EditCatagory", "Edit Catagory", Is<TEditCatagory>},
    {"Delete2", "DeleteCatagory", "Delete Catagory", Is<TDeleteCatagory>},
};

class SetupCommandsTest : public ::testing::Test {
protected:
    // The main window goes first, then the windows released but not yet freed. Application lives
    // on after the test, so its hint handler is cleared to keep it from reaching into the next
    // one.
    void TearDown() override {
        delete form.data();
        FreeReleasedWindows();
        if (Application)
            Application->OnHint = nullptr;
    }
    // The first showing already acts: with no topics it brings up the guard's dialog, otherwise it
    // opens the Archive View. A test has to put its topics into the catalogue before calling this.
    void Make() {
        Application->Dispatch([&] { form = CreateForm<TMainForm>(); });
        ASSERT_TRUE(form);
        form->Show();
        QApplication::processEvents();
        FreeReleasedWindows();
    }
    // Events are processed and released windows freed before returning, so a window that the
    // command closed is really gone when the test looks. The name must be that of an existing menu
    // item.
    void Choose(const char* item) {
        form->findChild<TMenuItem*>(QString::fromLatin1(item))->Click();
        QApplication::processEvents();
        FreeReleasedWindows();
    }
    // Null stands for no child as well as for more than one, so a result also proves that exactly
    // one window is open.
    TForm* OnlyChild() const { return form->MDIChildCount() == 1 ? form->MDIChildren(0) : nullptr; }

    ScopedScriptedServices services;
    TempCatalogue cat;
    QPointer<TMainForm> form;
};

TEST_F(SetupCommandsTest, OnAnEmptyCatalogueOnlyAddTopicOpens) {
    Make();
    ASSERT_EQ(services->Dialogs.size(), 1u) << "the start-up guard";
    Choose("Add1");
    ASSERT_NE(OnlyChild(), nullptr);
    EXPECT_TRUE(Is<TAddTopic>(OnlyChild()));
    // The QPointer turns null if the window is freed, so the comparison in the loop would notice a
    // window that was closed and opened again.
    QPointer<TForm> addTopic = OnlyChild();
    for (const CommandCase& c : SetupCommands) {
        if (std::string(c.Item) == "Add1")
            continue;
        SCOPED_TRACE(c.Item);
        // Cleared for each command, so that the count of one below belongs to this command alone.
        services->Dialogs.clear();
        Choose(c.Item);
        ASSERT_EQ(services->Dialogs.size(), 1u);
        EXPECT_EQ(services->Dialogs[0].Text, NoTopics);
        EXPECT_EQ(OnlyChild(), addTopic.data()) << "refused: the Add Topic window stays open";
    }
}

TEST_F(SetupCommandsTest, WithATopicEachCommandOpensItsWindowInPlaceOfTheOpenOne) {
    cat.AddTopic(QStringLiteral("Games"));
    Make();
    ASSERT_TRUE(OnlyChild() && Is<TArchiveView>(OnlyChild())) << "the first showing opens the Archive View";
    for (const CommandCase& c : SetupCommands) {
        SCOPED_TRACE(c.Item);
        // Held as a QPointer so that the check below can see the window being destroyed and not
        // merely hidden.
        QPointer<TForm> before = OnlyChild();
        Choose(c.Item);
        ASSERT_NE(OnlyChild(), nullptr);
        EXPECT_TRUE(c.Is(OnlyChild()));
        EXPECT_EQ(OnlyChild()->Name(), QString::fromLatin1(c.Window));
        EXPECT_TRUE(before.isNull()) << "the window open before was closed and freed";
        EXPECT_EQ(OnlyChild()->Caption(), QString::fromLatin1(c.Caption));
    }
    EXPECT_TRUE(services->Dialogs.empty());
}

// ---------------------------------------------------------------------------------------------------
// A first session, as a user goes through it.

class FirstSession : public SetupCommandsTest {
protected:
    // An ASSERT cannot be used in a function that returns a value, so a wrong window is reported
    // here and null returned; callers assert on the result before using it.
    template <class W> W* Window() const {
        W* w = qobject_cast<W*>(OnlyChild());
        EXPECT_NE(w, nullptr);
        return w;
    }
    // Types a name into an edit, replacing what it held.
    static void Type(TEdit* edit, const QString& text) {
        // Real key events are sent, so the edit's own handlers run as they would for a user.
        // Delete clears the selection first, which also works when the field is empty.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        ASSERT_EQ(edit->Text(), text);
    }
    // The answers are queued before the click and must all be used up after it: one left over
    // means that a question was not asked. Without answers the button is expected to ask nothing.
    void ClickButton(QWidget* button, std::initializer_list<int> answers = {}) {
        services->Answers.assign(answers.begin(), answers.end());
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        FreeReleasedWindows();
        EXPECT_TRUE(services->Answers.empty());
    }
    // Outline items count from 1. An item of level 2, a category, is indented by two blanks, so
    // Arcade under Games reads "  Arcade" and the list shows the nesting. If another window is
    // open the list stays empty.
    std::vector<QString> Tree() const {
        auto* view = Window<TArchiveView>();
        std::vector<QString> items;
        for (int i = 1; view && i <= view->Outline1->ItemCount(); ++i)
            items.push_back(QString(view->Outline1->Items(i).Level() == 2 ? 2 : 0, QLatin1Char(' ')) +
                            view->Outline1->Items(i).Text());
        return items;
    }
};

TEST_F(FirstSession, TopicsAndCategoriesMadeRenamedAndDeletedShowInTheArchiveView) {
    Make();
    // Drops the dialog shown at start-up for the empty catalogue, so that the count at the end
    // covers only the questions of the session.
    services->Dialogs.clear();

    // Two topics and a third to throw away.
    Choose("Add1");
    auto* addTopic = Window<TAddTopic>();
    ASSERT_NE(addTopic, nullptr);
    for (const char* name : {"Games", "Tools", "Temp"}) {
        Type(addTopic->Edit1, QString::fromLatin1(name));
        ClickButton(addTopic->BitBtn2, {mrYes});
    }
    EXPECT_EQ(ListTexts(addTopic->RxDBGrid1),
              (std::vector<QString>{QStringLiteral("Games"), QStringLiteral("Tools"), QStringLiteral("Temp")}));
    ClickButton(addTopic->BitBtn1);
    EXPECT_EQ(form->MDIChildCount(), 0) << "Done closes the window";

    // Categories under Games and Tools.
    Choose("Add2");
    auto* addCatagory = Window<TAddCatagory>();
    ASSERT_NE(addCatagory, nullptr);
    // No topic is clicked, so these three go under Games, the one selected when the window opens.
    for (const char* name : {"Arcade", "Puzzle", "Shooter"}) {
        Type(addCatagory->Edit1, QString::fromLatin1(name));
        ClickButton(addCatagory->BitBtn2, {mrYes});
    }
    ClickRow(addCatagory->RxDBGrid1, 1);
    Type(addCatagory->Edit1, QStringLiteral("Zip"));
    ClickButton(addCatagory->BitBtn2, {mrYes});
    // The category list follows the topic picked, so the three categories of Games are not in it.
    EXPECT_EQ(ListTexts(addCatagory->RxDBGrid2), std::vector<QString>{QStringLiteral("Zip")});

    // Tools becomes Utilities; Puzzle becomes Logic.
    Choose("Edit2");
    auto* editTopic = Window<TEditTopic>();
    ASSERT_NE(editTopic, nullptr);
    ClickRow(editTopic->RxDBGrid1, 1);
    Type(editTopic->Edit1, QStringLiteral("Utilities"));
    // A rename asks no question, so no answers are queued.
    ClickButton(editTopic->BitBtn2);
    EXPECT_EQ(editTopic->DBEdit1->text(), QStringLiteral("Utilities"));

    Choose("Edit3");
    auto* editCatagory = Window<TEditCatagory>();
    ASSERT_NE(editCatagory, nullptr);
    // Row 1 of the categories of Games is Puzzle, again without a click on the topic.
    ClickRow(editCatagory->RxDBGrid2, 1);
    Type(editCatagory->Edit1, QStringLiteral("Logic"));
    ClickButton(editCatagory->BitBtn2);

    // Shooter and the Temp topic go.
    Choose("Delete2");
    auto* deleteCatagory = Window<TDeleteCatagory>();
    ASSERT_NE(deleteCatagory, nullptr);
    ClickRow(deleteCatagory->RxDBGrid2, 2);
    // Checks the record picked before anything is deleted: after the rename the rows are Arcade,
    // Logic and Shooter.
    ASSERT_EQ(deleteCatagory->DBEdit1->Text(), QStringLiteral("Shooter"));
    ClickButton(deleteCatagory->BitBtn2, {mrYes, mrYes});

    Choose("Delete1");
    auto* deleteTopic = Window<TDeleteTopic>();
    ASSERT_NE(deleteTopic, nullptr);
    ClickRow(deleteTopic->RxDBGrid1, 2);
    ASSERT_EQ(deleteTopic->DBEdit1->Text(), QStringLiteral("Temp"));
    ClickButton(deleteTopic->BitBtn2, {mrYes, mrYes});

    // Every question was the one expected, and nothing failed.
    for (const RecordedDialog& d : services->Dialogs)
        EXPECT_EQ(d.Type, mtConfirmation) << d.Text.toStdString();
    // One question for each of the three topics and four categories added, and two for each of the
    // two deletions, 11 in all; the renames add none.
    EXPECT_EQ(services->Dialogs.size(), 3u + 4u + 2u + 2u);

    // The Archive View shows the catalogue as it now is.
    Choose("View1");
    EXPECT_EQ(Tree(),
              (std::vector<QString>{QStringLiteral("Games"), QStringLiteral("  Arcade"), QStringLiteral("  Logic"),
                                    QStringLiteral("Utilities"), QStringLiteral("  Zip")}));
    // The tables are read as well as the tree: three topics less Temp, and four categories less
    // Shooter.
    EXPECT_EQ(Topics(cat).size(), 2u);
    EXPECT_EQ(Catagories(cat).size(), 3u);
}

} // namespace
