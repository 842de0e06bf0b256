// The Delete Topic window: its two questions, the cascade through Table1BeforeDelete and
// Table2BeforeDelete (checked with SQLite alone against neighbouring categories and archives of
// another topic), the topic selected afterwards, deleting from an empty list, and a cascade that the
// engine stops part-way.
#include "setup/Dtopic.h"

#include "setup/SetupFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace setuptest;

// The expected warning before any cut. The name stands in the middle, so a long one pushes the
// closing question out of the first 255 characters.
QString Warning(const QString& name) {
    return QStringLiteral("!!WARNING!!\rDeleting Topic ") + name +
           QStringLiteral(
               ", will also delete associated catagories and Archive Records.\r\rDo you wish to Continue ??");
}
QString Reconfirm(const QString& name) {
    return QStringLiteral("please reconfirm Topic Deletion.\r\rDelete ") + name + QStringLiteral(" ?");
}

// Starts each test with Games (3 categories, 9 archives), Tools (4 categories, 12 archives) and
// Music, which has no categories. The IDs kept in n stay usable after their records are gone,
// which is how the tests look for leftovers.
class DeleteTopicTest : public SetupTest<TDeleteTopic> {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        n = AddNeighbourCatalogue(cat);
    }
    // The records that belong to the Tools topic.
    std::vector<Catagory> ToolsCategories() const {
        // Reads the catalogue anew at each call, so a result stored before a deletion can be
        // compared with a call made after it.
        return Where(Catagories(cat), [this](const Catagory& c) { return c.topic == n.tools; });
    }
    // Takes category IDs from the caller instead of looking them up in the catalogue. Archives
    // left behind by a deleted category are still found this way, although nothing in the category
    // table points to them any more.
    std::vector<Archive> ArchivesOf(const std::vector<qint64>& categories) const {
        return Where(Archives(cat), [&](const Archive& a) {
            return std::find(categories.begin(), categories.end(), a.catagory) != categories.end();
        });
    }
    // Checks a lower bound only, because an error box may follow the questions; a test that needs
    // the exact number checks Dialogs().size() itself. At least one question must be asked for,
    // since the first dialog is read unconditionally.
    void ExpectTheQuestions(const QString& name, size_t asked) {
        ASSERT_GE(Dialogs().size(), asked);
        EXPECT_EQ(Dialogs()[0].Text, Warning(name));
        for (size_t i = 0; i < asked; ++i) {
            EXPECT_EQ(Dialogs()[i].Type, mtConfirmation);
            EXPECT_EQ(Dialogs()[i].Buttons, mbYesNo);
        }
        // After a refusal at the warning there is no second dialog to index.
        if (asked > 1) {
            EXPECT_EQ(Dialogs()[1].Text, Reconfirm(name));
        }
    }
    NeighbourCatalogue n{};
};

// Name becomes the suffix of the test's name, so it must be unique and hold only letters, digits
// or underscores. Answers are given in order, one for each question expected.
struct RefusalCase {
    const char* Name;
    std::vector<int> Answers;
};

class DeleteTopicRefused : public DeleteTopicTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DeleteTopicRefused, NoAtEitherQuestionDeletesNothing) {
    const auto topics = Topics(cat);
    const auto categories = Catagories(cat);
    const auto archives = Archives(cat);
    Open();
    services->Answers.assign(GetParam().Answers.begin(), GetParam().Answers.end());
    window->BitBtn2->Click();
    EXPECT_TRUE(services->Answers.empty());
    // The helper below accepts more dialogs than asked for, so the exact count is checked here: a
    // question after a refusal fails on this line.
    EXPECT_EQ(Dialogs().size(), GetParam().Answers.size());
    ExpectTheQuestions(QStringLiteral("Games"), GetParam().Answers.size());
    EXPECT_EQ(Topics(cat), topics);
    EXPECT_EQ(Catagories(cat), categories);
    EXPECT_EQ(Archives(cat), archives);
    EXPECT_FALSE(window->Table3->Active());
    // The selection stays on the topic that was to be deleted.
    EXPECT_EQ(window->DBEdit1->Text(), QStringLiteral("Games"));
}

INSTANTIATE_TEST_SUITE_P(Answers, DeleteTopicRefused,
                         ::testing::Values(RefusalCase{"NoAtTheWarning", {mrNo}},
                                           RefusalCase{"WarningClosed", {mrCancel}},
                                           RefusalCase{"NoAtTheReconfirmation", {mrYes, mrNo}},
                                           RefusalCase{"ReconfirmationClosed", {mrYes, mrNone}}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.Name; });

// Whichever category of the topic is highlighted, the topic goes with all of its categories and their
// archives, and the categories of Tools around and between them keep every archive.
class DeleteTopicCascade : public DeleteTopicTest, public ::testing::WithParamInterface<int> {};

// The parameter is the row highlighted in the category list before the deletion. The cascade has
// to begin with the first category wherever that highlight stands; starting from the current row
// would leave the earlier categories behind for rows 1 and 2.
TEST_P(DeleteTopicCascade, TheTopicGoesWithItsCategoriesAndTheirArchivesOnly) {
    const auto toolsCategories = ToolsCategories();
    const auto toolsArchives = ArchivesOf(n.toolsCats);
    // The sizes are pinned before the deletion: 4 categories and 12 archives must survive, and 9
    // archives must go. Without them, comparing two empty lists would pass.
    ASSERT_EQ(toolsCategories.size(), 4u);
    ASSERT_EQ(toolsArchives.size(), 12u);
    ASSERT_EQ(ArchivesOf(n.gamesCats).size(), 9u);
    Open();
    ClickRow(window->RxDBGrid2, GetParam());
    Press({mrYes, mrYes});
    ExpectTheQuestions(QStringLiteral("Games"), 2);

    // The whole lists are compared, IDs and names included, so a surviving record that was altered
    // or moved to another parent fails as well as a missing one.
    EXPECT_EQ(Topics(cat),
              (std::vector<Topic>{{n.tools, QStringLiteral("Tools")}, {n.music, QStringLiteral("Music")}}));
    EXPECT_EQ(Catagories(cat), toolsCategories);
    EXPECT_EQ(Archives(cat), toolsArchives);
    EXPECT_EQ(cat.IntegrityCheck(), QStringLiteral("ok"));

    // The next topic is selected, and the lists follow again.
    EXPECT_EQ(ListTexts(window->RxDBGrid1), (std::vector<QString>{QStringLiteral("Tools"), QStringLiteral("Music")}));
    // Games was row 0, so Tools moves up into its place.
    EXPECT_EQ(window->RxDBGrid1->CurrentRow(), 0);
    EXPECT_EQ(window->DBEdit1->Text(), QStringLiteral("Tools"));
    EXPECT_EQ(ListTexts(window->RxDBGrid2), (std::vector<QString>{QStringLiteral("Zip"), QStringLiteral("Arj"),
                                                                  QStringLiteral("Rar"), QStringLiteral("Lha")}));
    // The detail tables must come out of the cascade with their controls enabled, or the lists
    // would no longer follow the topic picked next.
    EXPECT_FALSE(window->Table2->ControlsDisabled());
    EXPECT_FALSE(window->Table3->ControlsDisabled());
    EXPECT_FALSE(window->Table3->Active());
}

INSTANTIATE_TEST_SUITE_P(Highlighted, DeleteTopicCascade, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Counts from 1 in the name: parameter 0 gives Catagory1Highlighted.
                             return "Catagory" + std::to_string(info.param + 1) + "Highlighted";
                         });

TEST_F(DeleteTopicTest, ATopicWithoutCategoriesGoesAloneAndThePreviousOneIsSelected) {
    // Music owns no categories, so the complete lists, not filtered ones, must come back
    // unchanged.
    const auto categories = Catagories(cat);
    const auto archives = Archives(cat);
    Open();
    ClickRow(window->RxDBGrid1, 2); // Music, the last
    Press({mrYes, mrYes});
    ExpectTheQuestions(QStringLiteral("Music"), 2);
    EXPECT_EQ(Topics(cat),
              (std::vector<Topic>{{n.games, QStringLiteral("Games")}, {n.tools, QStringLiteral("Tools")}}));
    EXPECT_EQ(Catagories(cat), categories);
    EXPECT_EQ(Archives(cat), archives);
    // The last topic went: the one before it is selected.
    EXPECT_EQ(window->RxDBGrid1->CurrentRow(), 1);
    EXPECT_EQ(window->DBEdit1->Text(), QStringLiteral("Tools"));
    // The category list has followed the selection from Music, which had none, to the four of
    // Tools.
    EXPECT_EQ(ListTexts(window->RxDBGrid2).size(), 4u);
}

TEST_F(DeleteTopicTest, AMiddleTopicGoesAndTheNextOneIsSelected) {
    Open();
    ClickRow(window->RxDBGrid1, 1); // Tools
    Press({mrYes, mrYes});
    EXPECT_EQ(Topics(cat),
              (std::vector<Topic>{{n.games, QStringLiteral("Games")}, {n.music, QStringLiteral("Music")}}));
    // Music has no categories, so whatever is left outside Games would be a leftover of Tools.
    EXPECT_EQ(Where(Catagories(cat), [this](const Catagory& c) { return c.topic != n.games; }).size(), 0u);
    // Looks by the remembered IDs, which finds archives even though their categories no longer
    // exist.
    EXPECT_EQ(ArchivesOf(n.toolsCats).size(), 0u);
    EXPECT_EQ(ArchivesOf(n.gamesCats).size(), 9u);
    EXPECT_EQ(window->DBEdit1->Text(), QStringLiteral("Music"));
    // Music moves up from row 2 to row 1.
    EXPECT_EQ(window->RxDBGrid1->CurrentRow(), 1);
    EXPECT_EQ(window->RxDBGrid2->model()->rowCount(), 0);
}

TEST_F(DeleteTopicTest, AfterTheLastTopicTheQuestionsNameNothingAndTheEngineRefuses) {
    Open();
    // One press for each of the three topics. No row is clicked, so each press depends on the
    // selection the previous deletion left.
    for (int i = 0; i < 3; ++i)
        Press({mrYes, mrYes});
    // These are assertions, not expectations, because the rest of the test makes sense only on an
    // empty catalogue.
    ASSERT_TRUE(Topics(cat).empty());
    ASSERT_TRUE(Catagories(cat).empty());
    ASSERT_TRUE(Archives(cat).empty());
    ASSERT_EQ(window->RxDBGrid1->model()->rowCount(), 0);
    EXPECT_TRUE(window->DBEdit1->Text().isEmpty());
    // The three deletions left six questions; they are cleared so that index 0 is the first
    // question of the next press.
    ForgetDialogs();
    services->ExpectError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    Press({mrYes, mrYes});
    // Both questions are still asked with nothing to delete, and the engine's refusal comes third.
    ASSERT_EQ(Dialogs().size(), 3u);
    ExpectTheQuestions(QString(), 2);
    EXPECT_EQ(Dialogs()[0].Text,
              QStringLiteral("!!WARNING!!\rDeleting Topic , will also delete associated catagories and Archive "
                             "Records.\r\rDo you wish to Continue ??"));
    EXPECT_EQ(Dialogs()[1].Text, QStringLiteral("please reconfirm Topic Deletion.\r\rDelete  ?"));
    EXPECT_EQ(Dialogs()[2].Type, mtError);
    EXPECT_EQ(Dialogs()[2].Text, QStringLiteral("Cannot perform this operation on an empty dataset"));
    EXPECT_TRUE(Topics(cat).empty());
    EXPECT_EQ(cat.IntegrityCheck(), QStringLiteral("ok"));
    EXPECT_FALSE(window->Releasing()) << "the window stays open";
}

// A long name, as another tool may have written it: both questions are cut to 255 characters as a
// whole, and the deletion goes on.
TEST_F(DeleteTopicTest, TheQuestionsAreCutTo255Characters) {
    // Long enough to cut both texts inside the name: 27 characters precede it in the warning,
    // leaving room for 228 of it, and 41 in the reconfirmation, leaving room for 214.
    const QString name = LongText(240);
    cat.Exec(
        QStringLiteral("UPDATE \"TOPIC\" SET \"Topic Name\" = '%1' WHERE \"Topic ID\" = %2").arg(name).arg(n.music));
    Open();
    // Music has no categories, so only the topic itself has to go.
    ClickRow(window->RxDBGrid1, 2);
    Press({mrYes, mrYes});
    ASSERT_EQ(Dialogs().size(), 2u);
    EXPECT_EQ(Dialogs()[0].Text, Warning(name).left(255));
    EXPECT_EQ(Dialogs()[1].Text, Reconfirm(name).left(255));
    // Uncut, the text would have 283 characters.
    EXPECT_EQ(Dialogs()[1].Text.size(), 255);
    EXPECT_EQ(Topics(cat).size(), 2u);
}

// A catalogue written by another tool can refuse a delete; the cascade then stops where it stands:
// what it deleted stays deleted, and the rest stays, with the topic and the category it was in.
TEST_F(DeleteTopicTest, ACascadeTheEngineStopsPartWayKeepsWhatItHadNotReached) {
    // Puzzle's second archive is refused.
    cat.Exec(QStringLiteral("CREATE TRIGGER \"keep\" BEFORE DELETE ON \"FILE\" WHEN old.\"Archive Name\" = "
                            "'puzzle-2.zip' BEGIN SELECT RAISE(ABORT, 'refused by the catalogue'); END"));
    // Taken before the window opens, to show later that a failure inside Games does not reach
    // Tools.
    const auto tools = ToolsCategories();
    const auto toolsArchives = ArchivesOf(n.toolsCats);
    Open();
    // The text matches the trigger's message. ABORT undoes only the refused statement, so
    // deletions already completed remain.
    services->ExpectError(QStringLiteral("refused by the catalogue"));
    Press({mrYes, mrYes});
    ASSERT_EQ(Dialogs().size(), 3u);
    EXPECT_EQ(Dialogs()[2].Type, mtError);

    EXPECT_EQ(Topics(cat).size(), 3u) << "the topic stays";
    const qint64 arcade = n.gamesCats[0], puzzle = n.gamesCats[1], racing = n.gamesCats[2];
    // The order shows in what is left: a category's archives go first, then the category, then the
    // next category, and the topic last. Arcade was finished, Puzzle was stopped among its
    // archives, and Racing was not begun.
    EXPECT_EQ(Where(Catagories(cat), [this](const Catagory& c) { return c.topic == n.games; }),
              (std::vector<Catagory>{{puzzle, n.games, QStringLiteral("Puzzle")},
                                     {racing, n.games, QStringLiteral("Racing")}}))
        << "Arcade went before the failure";
    // Arcade's archives went with it, so the interrupted cascade leaves none without a category.
    EXPECT_TRUE(ArchivesOf({arcade}).empty());
    std::vector<QString> puzzleLeft;
    for (const Archive& a : ArchivesOf({puzzle}))
        puzzleLeft.push_back(a.name);
    // puzzle-1.zip was deleted before the refusal; puzzle-3.zip comes after it and was not tried.
    EXPECT_EQ(puzzleLeft, (std::vector<QString>{QStringLiteral("puzzle-2.zip"), QStringLiteral("puzzle-3.zip")}));
    EXPECT_EQ(ArchivesOf({racing}).size(), 3u);
    EXPECT_EQ(ToolsCategories(), tools);
    EXPECT_EQ(ArchivesOf(n.toolsCats), toolsArchives);
    EXPECT_EQ(cat.IntegrityCheck(), QStringLiteral("ok"));
    // The lists follow their tables again.
    EXPECT_FALSE(window->Table2->ControlsDisabled());
    EXPECT_FALSE(window->Table3->ControlsDisabled());
    // Picking Tools and counting its four categories tests in practice that the lists still follow
    // after the error.
    ClickRow(window->RxDBGrid1, 1);
    EXPECT_EQ(ListTexts(window->RxDBGrid2).size(), 4u);
}

} // namespace
