// The Delete Catagory window: its two questions, the category going with its archives only (checked
// with SQLite alone against the neighbouring categories of either topic), the category selected
// afterwards, and deleting while the topic has no category.
#include "setup/Dcat.h"

#include "setup/SetupFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace setuptest;

// Builds the full expected text, uncut; \r is the line break inside the dialog. With an empty name
// it reads "Deleting Catagory , will also", which is what the test on a topic without categories
// spells out.
QString Warning(const QString& name) {
    return QStringLiteral("!!WARNING!!\rDeleting Catagory ") + name +
           QStringLiteral(", will also delete associated Archive Records.\r\rDo you wish to Continue ??");
}
QString Reconfirm(const QString& name) {
    return QStringLiteral("please reconfirm Catagory Deletion.\r\rDelete ") + name + QStringLiteral(" ?");
}

// Each test starts from the neighbour catalogue: Games with 3 categories and 9 archives, Tools
// with 4 categories and 12 archives, and Music with none. A deletion that reaches too far
// therefore has something of another category or topic to hit.
class DeleteCatagoryTest : public SetupTest<TDeleteCatagory> {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        n = AddNeighbourCatalogue(cat);
    }
    // Everything but the records of one category.
    std::vector<Catagory> CategoriesBut(qint64 id) const {
        // Called before a deletion, this gives the exact list expected after it, so one comparison
        // finds records that were lost as well as records that were changed.
        return Where(Catagories(cat), [id](const Catagory& c) { return c.id != id; });
    }
    // Filters on the category an archive belongs to, not on the archive's own ID.
    std::vector<Archive> ArchivesBut(qint64 id) const {
        return Where(Archives(cat), [id](const Archive& a) { return a.catagory != id; });
    }
    // Demands exactly this many dialogs, so an extra question or an error box fails too. The size
    // is asserted first because the loop indexes Dialogs() up to it. The assertion leaves only
    // this helper; the calling test carries on.
    void ExpectTheQuestions(const QString& name, size_t asked) {
        ASSERT_EQ(Dialogs().size(), asked);
        for (size_t i = 0; i < asked; ++i) {
            EXPECT_EQ(Dialogs()[i].Text, i == 0 ? Warning(name) : Reconfirm(name));
            EXPECT_EQ(Dialogs()[i].Type, mtConfirmation);
            EXPECT_EQ(Dialogs()[i].Buttons, mbYesNo);
        }
    }
    NeighbourCatalogue n{};
};

// The parameter is the list of answers in the order they are given; its length is also the number
// of questions that must appear, such as 1 for {mrNo} and 2 for {mrYes, mrNo}.
class DeleteCatagoryRefused : public DeleteCatagoryTest, public ::testing::WithParamInterface<std::vector<int>> {};

TEST_P(DeleteCatagoryRefused, NoAtEitherQuestionDeletesNothing) {
    const auto topics = Topics(cat);
    const auto categories = Catagories(cat);
    const auto archives = Archives(cat);
    Open();
    ClickRow(window->RxDBGrid2, 1);
    services->Answers.assign(GetParam().begin(), GetParam().end());
    window->BitBtn2->Click();
    // An answer left over would mean that the window stopped asking too early; the exact dialog
    // count below covers the opposite case.
    EXPECT_TRUE(services->Answers.empty());
    ExpectTheQuestions(QStringLiteral("Puzzle"), GetParam().size());
    EXPECT_EQ(Topics(cat), topics);
    EXPECT_EQ(Catagories(cat), categories);
    EXPECT_EQ(Archives(cat), archives);
    EXPECT_FALSE(window->Table3->Active());
}

INSTANTIATE_TEST_SUITE_P(Answers, DeleteCatagoryRefused,
                         ::testing::Values(std::vector<int>{mrNo}, std::vector<int>{mrYes, mrNo},
                                           std::vector<int>{mrYes, mrNone}),
                         [](const ::testing::TestParamInfo<std::vector<int>>& info) {
                             // param[1] is read only once the size is known not to be 1.
                             // GoogleTest needs unique suffixes, and another pair not ending in
                             // mrNo would also be called ReconfirmationClosed, so a new case needs
                             // its own branch.
                             return info.param.size() == 1  ? std::string("NoAtTheWarning")
                                    : info.param[1] == mrNo ? std::string("NoAtTheReconfirmation")
                                                            : std::string("ReconfirmationClosed");
                         });

TEST_F(DeleteCatagoryTest, TheCategoryGoesWithItsArchivesOnlyAndTheNextIsSelected) {
    const qint64 puzzle = n.gamesCats[1];
    const auto others = CategoriesBut(puzzle);
    const auto otherArchives = ArchivesBut(puzzle);
    // 21 archives less the 3 of Puzzle. Fixing the number keeps the later comparison from passing
    // on an empty or shrunken catalogue.
    ASSERT_EQ(otherArchives.size(), 18u);
    const auto topics = Topics(cat);
    Open();
    ClickRow(window->RxDBGrid2, 1); // Puzzle, between Arj and Rar of Tools
    Press({mrYes, mrYes});
    ExpectTheQuestions(QStringLiteral("Puzzle"), 2);
    EXPECT_EQ(Catagories(cat), others);
    EXPECT_EQ(Archives(cat), otherArchives) << "the archives before and after it in Catagory ID order are kept";
    EXPECT_EQ(Topics(cat), topics) << "the topic stays";
    EXPECT_EQ(cat.IntegrityCheck(), QStringLiteral("ok"));
    // The next category of the topic is selected.
    EXPECT_EQ(ListTexts(window->RxDBGrid2), (std::vector<QString>{QStringLiteral("Arcade"), QStringLiteral("Racing")}));
    // The rows were Arcade 0, Puzzle 1, Racing 2; Racing moves up, so the row number stays 1 while
    // the name changes.
    EXPECT_EQ(window->RxDBGrid2->CurrentRow(), 1);
    EXPECT_EQ(window->DBEdit1->Text(), QStringLiteral("Racing"));
    EXPECT_EQ(window->RxDBGrid1->CurrentRow(), 0);
    EXPECT_FALSE(window->Table3->Active());
    EXPECT_FALSE(window->Table3->ControlsDisabled());

    // The last one of the list goes: the one before it is selected.
    ForgetDialogs();
    // No row is clicked here: the press acts on Racing because the first deletion left it
    // selected. The dialogs had to be forgotten first, or the exact count of 2 would find 4.
    Press({mrYes, mrYes});
    ExpectTheQuestions(QStringLiteral("Racing"), 2);
    EXPECT_EQ(ListTexts(window->RxDBGrid2), std::vector<QString>{QStringLiteral("Arcade")});
    EXPECT_EQ(window->DBEdit1->Text(), QStringLiteral("Arcade"));
    // 18 archives were left after Puzzle, and Racing takes 3 more.
    EXPECT_EQ(Archives(cat).size(), 15u);
}

TEST_F(DeleteCatagoryTest, ACategoryWithoutArchivesGoesAlone) {
    const qint64 empty = cat.AddCategory(n.tools, QStringLiteral("Empty"));
    const auto others = CategoriesBut(empty);
    const auto archives = Archives(cat);
    Open();
    ClickRow(window->RxDBGrid1, 1);
    // Tools already has four categories in rows 0 to 3, so the added one is row 4. The name is
    // asserted before pressing, so that a wrong row ends the test instead of deleting another
    // category.
    ClickRow(window->RxDBGrid2, 4);
    ASSERT_EQ(window->DBEdit1->Text(), QStringLiteral("Empty"));
    Press({mrYes, mrYes});
    EXPECT_EQ(Catagories(cat), others);
    EXPECT_EQ(Archives(cat), archives);
}

TEST_F(DeleteCatagoryTest, OnATopicWithoutCategoriesTheQuestionsNameNothingAndTheEngineRefuses) {
    const auto topics = Topics(cat);
    const auto categories = Catagories(cat);
    const auto archives = Archives(cat);
    Open();
    ClickRow(window->RxDBGrid1, 2); // Music
    ASSERT_TRUE(window->DBEdit1->Text().isEmpty());
    // The expected error is announced before the press that raises it.
    services->ExpectError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    Press({mrYes, mrYes});
    // Two questions and then the error: the empty list is noticed only when the delete itself
    // runs, after both answers.
    ASSERT_EQ(Dialogs().size(), 3u);
    EXPECT_EQ(Dialogs()[0].Text, QStringLiteral("!!WARNING!!\rDeleting Catagory , will also delete associated Archive "
                                                "Records.\r\rDo you wish to Continue ??"));
    // The two spaces are the one before the name and the one after it, with nothing between them.
    EXPECT_EQ(Dialogs()[1].Text, QStringLiteral("please reconfirm Catagory Deletion.\r\rDelete  ?"));
    EXPECT_EQ(Dialogs()[2].Type, mtError);
    EXPECT_EQ(Dialogs()[2].Text, QStringLiteral("Cannot perform this operation on an empty dataset"));
    EXPECT_EQ(Topics(cat), topics);
    EXPECT_EQ(Catagories(cat), categories);
    EXPECT_EQ(Archives(cat), archives);
}

// A long name, as another tool may have written it: both questions are cut to 255 characters as a
// whole, and the deletion goes on.
TEST_F(DeleteCatagoryTest, TheQuestionsAreCutTo255Characters) {
    // 240 characters are enough to overrun both texts: the warning has 30 characters before the
    // name, so the cut keeps 225 of it; the reconfirmation has 44, so it keeps 211 and loses the
    // closing question mark.
    const QString name = LongText(240);
    cat.Exec(QStringLiteral("UPDATE \"CATAGORY\" SET \"Catagory Name\" = '%1' WHERE \"Catagory ID\" = %2")
                 .arg(name)
                 .arg(n.gamesCats[0]));
    Open();
    // Nothing is clicked, so this deletes the category selected on opening, Arcade, which is the
    // one renamed above.
    Press({mrYes, mrYes});
    ASSERT_EQ(Dialogs().size(), 2u);
    EXPECT_EQ(Dialogs()[0].Text, Warning(name).left(255));
    EXPECT_EQ(Dialogs()[1].Text, Reconfirm(name).left(255));
    // The uncut text has 286 characters, so a size of exactly 255 shows that the cut took place
    // and was not merely allowed for.
    EXPECT_EQ(Dialogs()[1].Text.size(), 255);
    EXPECT_EQ(Catagories(cat).size(), 6u);
}

TEST_F(DeleteCatagoryTest, EveryCategoryOfATopicCanGoInTurn) {
    Open();
    ClickRow(window->RxDBGrid1, 1); // Tools
    // The topic is clicked once, and each further press relies on the previous deletion having
    // selected a remaining category.
    for (int i = 0; i < 4; ++i)
        Press({mrYes, mrYes});
    EXPECT_TRUE(Where(Catagories(cat), [this](const Catagory& c) { return c.topic == n.tools; }).empty());
    // 21 archives less the 12 of Tools; the 3 categories counted next are those of Games.
    EXPECT_EQ(Archives(cat).size(), 9u);
    EXPECT_EQ(Catagories(cat).size(), 3u);
    EXPECT_EQ(window->RxDBGrid2->model()->rowCount(), 0);
    EXPECT_TRUE(window->DBEdit1->Text().isEmpty());
}

} // namespace
