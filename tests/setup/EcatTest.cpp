// The Edit Catagory window: the empty name, a rename that changes only the selected category's name and
// shows at once, and a rename on a topic without categories, which adds one.
#include "setup/Ecat.h"

#include "setup/SetupFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace setuptest;

// Starts each test with Games holding Arcade and Puzzle, Tools holding Zip, and Music holding
// nothing. Zip lies between the two Games categories in the stored order, so a row in the list is
// not a position in the table.
class EditCatagoryTest : public SetupTest<TEditCatagory> {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        small = AddSmallCatalogue(cat);
    }
    SmallCatalogue small{};
};

TEST_F(EditCatagoryTest, AnEmptyNameIsRefusedAndNothingChanges) {
    const auto before = Catagories(cat);
    // Edit1 is left as it opens, which is the empty name under test.
    Open();
    Press();
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].Text, QStringLiteral("Specify New Catagory Name."));
    EXPECT_EQ(Dialogs()[0].Type, mtInformation);
    EXPECT_EQ(Dialogs()[0].Buttons, mbOK);
    EXPECT_EQ(Catagories(cat), before);
    // The refusal must not leave the name field writable or the table in an edit state.
    EXPECT_TRUE(window->DBEdit1->ReadOnly());
    EXPECT_EQ(window->Table2->State(), dsBrowse);
}

TEST_F(EditCatagoryTest, ARenameChangesOnlyTheSelectedCategorysNameAndShowsAtOnce) {
    const auto topics = Topics(cat);
    const auto archives = Archives(cat);
    Open();
    // Row 1 of the list is Puzzle, but the second stored category is Zip; a rename that went by
    // position in the table would show up as a changed Zip.
    ClickRow(window->RxDBGrid2, 1);
    EXPECT_EQ(window->DBEdit1->Text(), QStringLiteral("Puzzle"));
    window->Edit1->SetText(QStringLiteral("Logic"));
    Press();
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_EQ(Catagories(cat), (std::vector<Catagory>{{small.arcade, small.games, QStringLiteral("Arcade")},
                                                      {small.zip, small.tools, QStringLiteral("Zip")},
                                                      {small.puzzle, small.games, QStringLiteral("Logic")}}));
    EXPECT_EQ(Topics(cat), topics);
    EXPECT_EQ(Archives(cat), archives) << "the archives stay with their categories";
    EXPECT_EQ(ListTexts(window->RxDBGrid2), (std::vector<QString>{QStringLiteral("Arcade"), QStringLiteral("Logic")}));
    EXPECT_EQ(window->RxDBGrid2->CurrentRow(), 1);
    EXPECT_EQ(window->DBEdit1->Text(), QStringLiteral("Logic"));
    // Text() is the component's value and text() the widget's own, so both are checked to show
    // that the screen was updated too.
    EXPECT_EQ(window->DBEdit1->text(), QStringLiteral("Logic"));
    EXPECT_TRUE(window->DBEdit1->ReadOnly());
    EXPECT_EQ(window->Table2->State(), dsBrowse);
}

TEST_F(EditCatagoryTest, OnATopicWithoutCategoriesTheRenameAddsOne) {
    Open();
    ClickRow(window->RxDBGrid1, 2); // Music
    ASSERT_EQ(window->RxDBGrid2->model()->rowCount(), 0);
    EXPECT_TRUE(window->DBEdit1->Text().isEmpty());
    const auto before = Catagories(cat);
    window->Edit1->SetText(QStringLiteral("Jazz"));
    Press();
    EXPECT_TRUE(Dialogs().empty());
    const auto after = Catagories(cat);
    ASSERT_EQ(after.size(), before.size() + 1);
    // The new category is expected last, so dropping the last record must give back the earlier
    // list exactly.
    EXPECT_EQ(std::vector<Catagory>(after.begin(), after.end() - 1), before);
    // The record must be tied to the topic selected in the other list, or it would not appear
    // under Music.
    EXPECT_EQ(after.back().topic, small.music);
    EXPECT_EQ(after.back().name, QStringLiteral("Jazz"));
    for (const Catagory& c : before)
        EXPECT_NE(after.back().id, c.id);
    EXPECT_EQ(ListTexts(window->RxDBGrid2), std::vector<QString>{QStringLiteral("Jazz")});
    EXPECT_EQ(window->DBEdit1->Text(), QStringLiteral("Jazz"));
    EXPECT_TRUE(window->DBEdit1->ReadOnly());
}

TEST_F(EditCatagoryTest, ANameOf300CharactersIsStoredAs255) {
    Open();
    // No row is clicked, so the rename goes to the first category of the first topic, which is
    // record 0 below.
    window->Edit1->SetText(LongText(300));
    Press();
    EXPECT_EQ(Catagories(cat)[0].name, LongText(255));
}

TEST_F(EditCatagoryTest, ARefusedFirstCategoryOfATopicIsDroppedAndNoPickStoresIt) {
    // Used to stay pending in the category list, and the next pick of a topic stored it unasked.
    Open();
    ClickRow(window->RxDBGrid1, 2); // Music, without categories
    // Read before the trigger exists and compared at the very end, after the refusal and both
    // picks.
    const auto before = Catagories(cat);
    cat.Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"CATAGORY\" BEGIN "
                            "SELECT RAISE(ABORT, 'no new categories'); END"));
    window->Edit1->SetText(QStringLiteral("Jazz"));
    services->ExpectError(QStringLiteral("no new categories"));
    Press();
    // A refused insert must be cancelled, not left open: a table still in its insert state could
    // post the record when the selection moves.
    EXPECT_EQ(window->Table2->State(), dsBrowse);
    EXPECT_EQ(window->RxDBGrid2->model()->rowCount(), 0) << "the list shows what is stored";
    EXPECT_TRUE(window->DBEdit1->Text().isEmpty());
    EXPECT_TRUE(window->DBEdit1->ReadOnly());
    // The trigger has to go before the picks. If it stayed, it would refuse a late insert as well,
    // and the test could not tell a dropped record from a pending one.
    cat.Exec(QStringLiteral("DROP TRIGGER refuse"));
    // Leaves Music and comes back, which gives a pending record two chances to be stored.
    ClickRow(window->RxDBGrid1, 0);
    ClickRow(window->RxDBGrid1, 2);
    testsupport::EndCommand();
    EXPECT_EQ(Catagories(cat), before);
    EXPECT_EQ(window->RxDBGrid2->model()->rowCount(), 0);
}

} // namespace
