// The Add Catagory window: the empty name, the answers to its question, the one category a Yes stores
// under the selected topic whatever category is selected (read back with SQLite alone), a topic's
// first category, names that repeat or run past 255 characters, and the category list showing a new
// category at once with the selection kept.
#include "setup/Acat.h"

#include "setup/SetupFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace setuptest;

// Gives the whole question, uncut. Tests with long names apply left(255) to the result themselves.
QString Question(const QString& name, const QString& topic) {
    return QStringLiteral("Add new Catagory \"") + name + QStringLiteral("\"\rto \rTopic \"") + topic +
           QStringLiteral("\" ?");
}

// Games with Arcade, Puzzle and Racing; Tools with Zip; Music without categories.
class AddCatagoryTest : public SetupTest<TAddCatagory> {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        // The order matters: the tests click the topics by row, Games at 0, Tools at 1 and Music
        // at 2. Zip is added between the categories of Games, so those do not lie side by side in
        // the table.
        games = cat.AddTopic(QStringLiteral("Games"));
        tools = cat.AddTopic(QStringLiteral("Tools"));
        music = cat.AddTopic(QStringLiteral("Music"));
        cat.AddCategory(games, QStringLiteral("Arcade"));
        cat.AddCategory(tools, QStringLiteral("Zip"));
        cat.AddCategory(games, QStringLiteral("Puzzle"));
        cat.AddCategory(games, QStringLiteral("Racing"));
    }
    // The categories of one topic, read back.
    std::vector<Catagory> Of(qint64 topic) const {
        // Filters the whole table and keeps its order; the tests below count on a new category
        // coming last.
        return Where(Catagories(cat), [topic](const Catagory& c) { return c.topic == topic; });
    }
    qint64 games = 0, tools = 0, music = 0;
};

TEST_F(AddCatagoryTest, AnEmptyNameIsRefusedAndNothingIsStored) {
    const auto before = Catagories(cat);
    Open();
    Press();
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].Text, QStringLiteral("There is no Catagory to Add."));
    EXPECT_EQ(Dialogs()[0].Type, mtInformation);
    EXPECT_EQ(Dialogs()[0].Buttons, mbOK);
    EXPECT_EQ(Catagories(cat), before);
    EXPECT_FALSE(window->Table3->Active());
}

// AddCatagoryTest is already a test fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class AddCatagoryAnswers : public AddCatagoryTest, public ::testing::WithParamInterface<int> {};

TEST_P(AddCatagoryAnswers, AnyAnswerButYesStoresNothing) {
    const auto before = Catagories(cat);
    Open();
    window->Edit1->SetText(QStringLiteral("Shooter"));
    // The question has Yes and No buttons, yet mrCancel and mrNone are tried too. The window must
    // therefore store on mrYes, not on everything but mrNo.
    Press({GetParam()});
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].Text, Question(QStringLiteral("Shooter"), QStringLiteral("Games")));
    EXPECT_EQ(Dialogs()[0].Type, mtConfirmation);
    EXPECT_EQ(Dialogs()[0].Buttons, mbYesNo) << "no Cancel button, unlike Add Topic";
    EXPECT_EQ(Catagories(cat), before);
    EXPECT_FALSE(window->Table3->Active());
    EXPECT_EQ(window->RxDBGrid2->model()->rowCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Answers, AddCatagoryAnswers, ::testing::Values(int(mrNo), int(mrCancel), int(mrNone)),
                         AnswerName);

// The category goes under the topic selected in the topic list, whichever of its categories is selected.
class AddCatagoryUnderTopic : public AddCatagoryTest, public ::testing::WithParamInterface<int> {};

TEST_P(AddCatagoryUnderTopic, YesStoresOneCategoryUnderTheSelectedTopic) {
    const int picked = GetParam();
    const auto before = Catagories(cat);
    Open();
    ClickRow(window->RxDBGrid1, 1); // Tools, which moves the category list
    ClickRow(window->RxDBGrid1, 0); // Games
    ClickRow(window->RxDBGrid2, picked);
    // Read before the button is pressed, to compare with the table's current record once the list
    // has been refreshed.
    const QString pickedName = ListTexts(window->RxDBGrid2)[size_t(picked)];
    window->Edit1->SetText(QStringLiteral("Shooter"));
    Press({mrYes});
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].Text, Question(QStringLiteral("Shooter"), QStringLiteral("Games")));

    const auto after = Catagories(cat);
    ASSERT_EQ(after.size(), before.size() + 1);
    // Whole records are compared with the last one left out, so a changed name or topic in an old
    // category would show, not just a wrong count.
    EXPECT_EQ(std::vector<Catagory>(after.begin(), after.end() - 1), before) << "no other category changes";
    const Catagory added = after.back();
    EXPECT_EQ(added.name, QStringLiteral("Shooter"));
    EXPECT_EQ(added.topic, games);
    for (const Catagory& c : before)
        EXPECT_NE(added.id, c.id);
    // The list shows it at once; the category picked stays selected.
    EXPECT_EQ(ListTexts(window->RxDBGrid2),
              (std::vector<QString>{QStringLiteral("Arcade"), QStringLiteral("Puzzle"), QStringLiteral("Racing"),
                                    QStringLiteral("Shooter")}));
    // The row is the grid's and the field below is the table's. Both are checked because a refresh
    // could restore one and leave the other elsewhere.
    EXPECT_EQ(window->RxDBGrid2->CurrentRow(), picked);
    EXPECT_EQ(window->Table2->Fields(0).AsString(), pickedName);
    EXPECT_EQ(window->RxDBGrid1->CurrentRow(), 0);
    EXPECT_FALSE(window->Table3->Active());
    EXPECT_EQ(window->Edit1->Text(), QStringLiteral("Shooter"));
}

// The row counts from 0 and the test name from 1: row 0 gives "Catagory1Selected".
INSTANTIATE_TEST_SUITE_P(Picked, AddCatagoryUnderTopic, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Catagory" + std::to_string(info.param + 1) + "Selected";
                         });

TEST_F(AddCatagoryTest, ATopicWithoutCategoriesGetsItsFirst) {
    Open();
    ClickRow(window->RxDBGrid1, 2); // Music
    // Guards the case itself: with a category already listed, the checks below would not be about
    // a first one.
    ASSERT_EQ(window->RxDBGrid2->model()->rowCount(), 0);
    window->Edit1->SetText(QStringLiteral("Jazz"));
    Press({mrYes});
    EXPECT_EQ(Dialogs()[0].Text, Question(QStringLiteral("Jazz"), QStringLiteral("Music")));
    const auto jazz = Of(music);
    ASSERT_EQ(jazz.size(), 1u);
    EXPECT_EQ(jazz[0].name, QStringLiteral("Jazz"));
    EXPECT_EQ(ListTexts(window->RxDBGrid2), std::vector<QString>{QStringLiteral("Jazz")});
    // There was no row to keep selected, so the new category becomes the current one.
    EXPECT_EQ(window->RxDBGrid2->CurrentRow(), 0);
    EXPECT_EQ(Of(games).size(), 3u);
    EXPECT_EQ(Of(tools).size(), 1u);
}

TEST_F(AddCatagoryTest, ANameThatTheTopicHasAlreadyGivesASecondCategory) {
    Open();
    ClickRow(window->RxDBGrid1, 1); // Tools
    window->Edit1->SetText(QStringLiteral("Zip"));
    Press({mrYes});
    // The name is still in the edit after the first Yes, so the second press adds it again. With
    // the Zip from SetUp that makes three.
    Press({mrYes});
    const auto zips = Of(tools);
    ASSERT_EQ(zips.size(), 3u);
    for (const Catagory& c : zips)
        EXPECT_EQ(c.name, QStringLiteral("Zip"));
    // The first of the three comes from SetUp; these two were added by the window and must not
    // share an ID.
    EXPECT_NE(zips[1].id, zips[2].id);
    EXPECT_EQ(ListTexts(window->RxDBGrid2).size(), 3u);
}

TEST_F(AddCatagoryTest, ANameOf300CharactersIsStoredAs255AndTheQuestionIsCutAsAWhole) {
    const QString typed = LongText(300);
    Open();
    window->Edit1->SetText(typed);
    Press({mrYes});
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].Text.size(), 255);
    // The name is cut to 255 first and the finished question is then cut again. The text before
    // the name takes 18 characters, so 237 of the name remain, and the closing quote, the topic
    // and the question mark are lost.
    EXPECT_EQ(Dialogs()[0].Text, Question(typed.left(255), QStringLiteral("Games")).left(255));
    const auto added = Of(games);
    ASSERT_EQ(added.size(), 4u);
    EXPECT_EQ(added.back().name, typed.left(255));
}

TEST_F(AddCatagoryTest, ALongTopicNameWrittenByAnotherToolIsCutInTheQuestion) {
    const QString longTopic = LongText(240);
    // Added before the window opens, as the fourth topic, hence row 3 below.
    const qint64 big = cat.AddTopic(longTopic);
    Open();
    ClickRow(window->RxDBGrid1, 3);
    window->Edit1->SetText(QStringLiteral("Tail"));
    Press({mrYes});
    ASSERT_EQ(Dialogs().size(), 1u);
    // The text up to the topic takes 35 characters with "Tail" in it, so 220 of the topic's 240
    // are shown. The cut concerns the question alone: the category is still stored in full under
    // the right topic.
    EXPECT_EQ(Dialogs()[0].Text, Question(QStringLiteral("Tail"), longTopic).left(255));
    const auto added = Of(big);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].name, QStringLiteral("Tail"));
}

} // namespace
