// The Edit Topic window: the empty name, and a rename that keeps the topic's ID, categories and
// archives, shows at once in the list and the name field, and leaves the name field read-only.
#include "setup/Etopic.h"

#include "setup/SetupFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace setuptest;

class EditTopicTest : public SetupTest<TEditTopic> {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        small = AddSmallCatalogue(cat);
    }
    SmallCatalogue small{};
};

TEST_F(EditTopicTest, AnEmptyNameIsRefusedAndNothingChanges) {
    const auto before = Topics(cat);
    Open();
    ClickRow(window->RxDBGrid1, 1);
    Press();
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].Text, QStringLiteral("Specify New Topic Name."));
    EXPECT_EQ(Dialogs()[0].Type, mtInformation);
    EXPECT_EQ(Dialogs()[0].Buttons, mbOK);
    EXPECT_EQ(Topics(cat), before);
    EXPECT_TRUE(window->DBEdit1->ReadOnly());
    EXPECT_EQ(window->Table1->State(), dsBrowse);
    EXPECT_EQ(window->DBEdit1->Text(), QStringLiteral("Tools"));
}

TEST_F(EditTopicTest, ARenameKeepsTheIDAndEverythingBelowAndShowsAtOnce) {
    const auto categories = Catagories(cat);
    const auto archives = Archives(cat);
    Open();
    ClickRow(window->RxDBGrid1, 1);
    EXPECT_EQ(window->DBEdit1->Text(), QStringLiteral("Tools"));
    window->Edit1->SetText(QStringLiteral("Utilities"));
    Press();
    EXPECT_TRUE(Dialogs().empty()) << "a rename asks nothing";
    EXPECT_EQ(Topics(cat), (std::vector<Topic>{{small.games, QStringLiteral("Games")},
                                               {small.tools, QStringLiteral("Utilities")},
                                               {small.music, QStringLiteral("Music")}}));
    EXPECT_EQ(Catagories(cat), categories);
    EXPECT_EQ(Archives(cat), archives);
    // On screen at once: the list row, the name field, and its widget.
    EXPECT_EQ(ListTexts(window->RxDBGrid1),
              (std::vector<QString>{QStringLiteral("Games"), QStringLiteral("Utilities"), QStringLiteral("Music")}));
    EXPECT_EQ(window->RxDBGrid1->CurrentRow(), 1);
    EXPECT_EQ(window->DBEdit1->Text(), QStringLiteral("Utilities"));
    EXPECT_EQ(window->DBEdit1->text(), QStringLiteral("Utilities"));
    EXPECT_EQ(ListTexts(window->RxDBGrid2), std::vector<QString>{QStringLiteral("Zip")});
    EXPECT_TRUE(window->DBEdit1->ReadOnly()) << "writable only while the rename runs";
    EXPECT_EQ(window->Table1->State(), dsBrowse);
    EXPECT_EQ(window->Edit1->Text(), QStringLiteral("Utilities"));

    // Another topic, another name; the first keeps its new one.
    ClickRow(window->RxDBGrid1, 0);
    window->Edit1->SetText(QStringLiteral("Play"));
    Press();
    EXPECT_EQ(Topics(cat)[0].name, QStringLiteral("Play"));
    EXPECT_EQ(Topics(cat)[1].name, QStringLiteral("Utilities"));
    EXPECT_EQ(Topics(cat).size(), 3u);
}

TEST_F(EditTopicTest, ANameOf300CharactersIsStoredAs255) {
    Open();
    window->Edit1->SetText(LongText(300));
    Press();
    EXPECT_EQ(Topics(cat)[0].name, LongText(255));
    EXPECT_EQ(window->DBEdit1->Text(), LongText(255));
}

} // namespace
