// The Add Topic window: the empty name, the three answers to its question, the one topic a Yes stores
// (read back with SQLite alone), names that repeat or run past 255 characters, and the topic list
// showing a new topic at once with the selection kept.
#include "setup/Atopic.h"

#include "setup/SetupFixture.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using namespace setuptest;

using AddTopicTest = SetupTest<TAddTopic>;

// The name goes in as it is, without quotes or cutting; the test with a long name cuts the result
// itself.
QString Question(const QString& name) {
    return QStringLiteral("Add ") + name + QStringLiteral(" as a New Topic ?");
}

TEST_F(AddTopicTest, AnEmptyNameIsRefusedAndNothingIsStored) {
    cat.AddTopic(QStringLiteral("Games"));
    const auto before = Topics(cat);
    Open();
    Press();
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].Text, QStringLiteral("There is no Topic to Add."));
    EXPECT_EQ(Dialogs()[0].Type, mtInformation);
    EXPECT_EQ(Dialogs()[0].Buttons, mbOK);
    EXPECT_EQ(Topics(cat), before);
    // A refused name must not leave Table3 open. The same is checked after a No and after a Yes.
    EXPECT_FALSE(window->Table3->Active());
}

class AddTopicAnswers : public AddTopicTest, public ::testing::WithParamInterface<int> {};

TEST_P(AddTopicAnswers, AnyAnswerButYesStoresNothing) {
    cat.AddTopic(QStringLiteral("Games"));
    const auto before = Topics(cat);
    Open();
    window->Edit1->SetText(QStringLiteral("Music"));
    // Unlike the other two answers, mrNone belongs to none of the question's three buttons, and it
    // must store nothing either.
    Press({GetParam()});
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].Text, Question(QStringLiteral("Music")));
    EXPECT_EQ(Dialogs()[0].Type, mtConfirmation);
    EXPECT_EQ(Dialogs()[0].Buttons, mbYesNoCancel);
    EXPECT_EQ(Topics(cat), before);
    EXPECT_FALSE(window->Table3->Active());
    EXPECT_EQ(window->Table3->State(), dsInactive) << "the new record was dropped";
    EXPECT_EQ(ListTexts(window->RxDBGrid1), std::vector<QString>{QStringLiteral("Games")});
    EXPECT_EQ(window->Edit1->Text(), QStringLiteral("Music"));
}

INSTANTIATE_TEST_SUITE_P(Answers, AddTopicAnswers, ::testing::Values(int(mrNo), int(mrCancel), int(mrNone)),
                         AnswerName);

TEST_F(AddTopicTest, YesStoresExactlyOneTopicUnderANewID) {
    cat.AddTopic(QStringLiteral("Games"));
    // This topic gets the last ID given before it is deleted, so a rule of highest ID left plus
    // one would hand the same ID out again. The snapshot is taken after the deletion and does not
    // contain it.
    const qint64 dropped = cat.AddTopic(QStringLiteral("Dropped"));
    cat.Exec(QStringLiteral("DELETE FROM \"TOPIC\" WHERE \"Topic ID\" = %1").arg(dropped));
    const auto before = Topics(cat);
    Open();
    window->Edit1->SetText(QStringLiteral("Music"));
    Press({mrYes});
    ASSERT_EQ(Dialogs().size(), 1u);
    const auto after = Topics(cat);
    ASSERT_EQ(after.size(), before.size() + 1);
    const Topic added = after.back();
    EXPECT_EQ(added.name, QStringLiteral("Music"));
    for (const Topic& t : before)
        EXPECT_NE(added.id, t.id);
    EXPECT_NE(added.id, dropped) << "the ID of a deleted topic is not given again";
    // Relies on Topics listing the new topic last: without it the records must equal the snapshot,
    // so no old topic was renamed or renumbered.
    EXPECT_EQ(std::vector<Topic>(after.begin(), after.end() - 1), before);
    EXPECT_TRUE(Catagories(cat).empty()) << "a topic comes without categories";
    EXPECT_FALSE(window->Table3->Active());
    EXPECT_EQ(window->Edit1->Text(), QStringLiteral("Music")) << "the name stays in the edit";
}

TEST_F(AddTopicTest, NamesAreNotCheckedAgainstOthersNorTrimmed) {
    Open();
    // One window takes the four names in turn. Three spaces are not an empty name and get stored,
    // so the check for emptiness must not trim; " Games " keeps its spaces for the same reason.
    for (const char* name : {"Games", "Games", "   ", " Games "}) {
        window->Edit1->SetText(QString::fromLatin1(name));
        Press({mrYes});
    }
    std::vector<QString> names;
    // A set drops repeats, so a size of 4 after four additions proves that the IDs differ.
    std::set<qint64> ids;
    for (const Topic& t : Topics(cat)) {
        names.push_back(t.name);
        ids.insert(t.id);
    }
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Games"), QStringLiteral("Games"), QStringLiteral("   "),
                                           QStringLiteral(" Games ")}));
    EXPECT_EQ(ids.size(), 4u) << "each has an ID of its own";
    EXPECT_EQ(ListTexts(window->RxDBGrid1), names) << "the list shows both topics of one name";
}

TEST_F(AddTopicTest, ANameOf300CharactersIsStoredAs255AndTheQuestionIsCutAsAWhole) {
    const QString typed = LongText(300);
    Open();
    window->Edit1->SetText(typed);
    Press({mrYes});
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].Text.size(), 255);
    // Four characters come before the name and 17 after it, which makes 276 with a name of 255.
    // The cut to 255 leaves 251 of the name and nothing of the words behind it.
    EXPECT_EQ(Dialogs()[0].Text, Question(typed.left(255)).left(255));
    const auto topics = Topics(cat);
    ASSERT_EQ(topics.size(), 1u);
    EXPECT_EQ(topics[0].name, typed.left(255));
    // At 255 characters nothing is cut from the name.
    window->Edit1->SetText(typed.left(255));
    Press({mrYes});
    // The stored name is the same as the first one, so two records also show that the cut name was
    // not taken for a repeat.
    ASSERT_EQ(Topics(cat).size(), 2u);
    EXPECT_EQ(Topics(cat)[1].name, typed.left(255));
}

TEST_F(AddTopicTest, TheFirstTopicOfAnEmptyCatalogueShowsAndIsSelected) {
    Open();
    EXPECT_EQ(window->RxDBGrid1->model()->rowCount(), 0);
    window->Edit1->SetText(QStringLiteral("Games"));
    Press({mrYes});
    EXPECT_EQ(ListTexts(window->RxDBGrid1), std::vector<QString>{QStringLiteral("Games")});
    // With an empty list there was no selection to keep. The first topic must become current in
    // the grid and in Table1, as the category list and the next question depend on the selected
    // topic.
    EXPECT_EQ(window->RxDBGrid1->CurrentRow(), 0);
    EXPECT_EQ(window->Table1->Fields(0).AsString(), QStringLiteral("Games"));
    EXPECT_EQ(window->RxDBGrid2->model()->rowCount(), 0);
    EXPECT_EQ(Topics(cat).size(), 1u);
}

TEST_F(AddTopicTest, ANewTopicShowsAtOnceAndTheSelectionStays) {
    const qint64 games = cat.AddTopic(QStringLiteral("Games"));
    const qint64 tools = cat.AddTopic(QStringLiteral("Tools"));
    // Zip is added before Arj, so the lists expected below follow the order of adding and not the
    // alphabet.
    cat.AddCategory(tools, QStringLiteral("Zip"));
    cat.AddCategory(tools, QStringLiteral("Arj"));
    cat.AddCategory(games, QStringLiteral("Arcade"));
    Open();
    // The second row is picked in both lists because a refresh that fell back to the first row
    // would go unnoticed if row 0 were selected.
    ClickRow(window->RxDBGrid1, 1);
    ClickRow(window->RxDBGrid2, 1);
    window->Edit1->SetText(QStringLiteral("Music"));
    Press({mrYes});
    EXPECT_EQ(ListTexts(window->RxDBGrid1),
              (std::vector<QString>{QStringLiteral("Games"), QStringLiteral("Tools"), QStringLiteral("Music")}));
    EXPECT_EQ(window->RxDBGrid1->CurrentRow(), 1);
    EXPECT_EQ(window->Table1->Fields(0).AsString(), QStringLiteral("Tools"));
    // The category list hangs on the selected topic, so refreshing the topics could reload it or
    // move its selection. Its rows, its current row and the record of Table2 must come through
    // unchanged.
    EXPECT_EQ(ListTexts(window->RxDBGrid2), (std::vector<QString>{QStringLiteral("Zip"), QStringLiteral("Arj")}));
    EXPECT_EQ(window->RxDBGrid2->CurrentRow(), 1);
    EXPECT_EQ(window->Table2->Fields(0).AsString(), QStringLiteral("Arj"));
    // The new topic can be picked at once, and shows no categories.
    ClickRow(window->RxDBGrid1, 2);
    EXPECT_EQ(window->RxDBGrid2->model()->rowCount(), 0);
}

} // namespace
