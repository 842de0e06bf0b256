// Saves that fail in the setup windows that add and rename (a rule of another program refuses the
// write, or another program holds the catalogue locked): the error is shown, the record that could not
// be saved is dropped, the lists and the name field show what is stored and are read-only again, and
// the typed name stays for a correction. Whatever the user does next (press the button again and
// answer No, correct the name and save, pick in the lists, close the window), nothing is stored but
// what the question or the rename asked for. Every table is read back with SQLite alone.
#include "setup/Acat.h"
#include "setup/Atopic.h"
#include "setup/Ecat.h"
#include "setup/Etopic.h"
#include "setup/SetupFixture.h"
#include "support/Typing.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace setuptest;
using testsupport::RawDb;

enum class Failure { RefusingTrigger, LockHeld };
enum class Next { AgainAnsweredNo, AgainCorrected, OtherRowsPicked, WindowClosed };

// A window whose save fails, as the tests see it.
struct SetupWindow {
    const char* Name;
    TForm* (*Create)();
    const char* Table; // the table it writes
    bool Renames;      // the Edit windows rename the selected record, without a question
    bool Catagory;     // it writes a category (else a topic)
};

template <class W> TForm* Make() {
    return CreateForm<W>();
}

const SetupWindow AddTopic{"AddTopic", Make<TAddTopic>, "TOPIC", false, false};
const SetupWindow AddCatagory{"AddCatagory", Make<TAddCatagory>, "CATAGORY", false, true};
const SetupWindow EditTopic{"EditTopic", Make<TEditTopic>, "TOPIC", true, false};
const SetupWindow EditCatagory{"EditCatagory", Make<TEditCatagory>, "CATAGORY", true, true};

struct FailedSaveCase {
    SetupWindow Window;
    Failure How;
    Next Then;
};

void PrintTo(const FailedSaveCase& c, std::ostream* os) {
    *os << c.Window.Name;
}

std::string CaseName(const ::testing::TestParamInfo<FailedSaveCase>& info) {
    static const char* const failures[] = {"RefusingTrigger", "LockHeld"};
    static const char* const nexts[] = {"AgainAnsweredNo", "AgainCorrected", "OtherRowsPicked", "WindowClosed"};
    return std::string(info.param.Window.Name) + "_" + failures[int(info.param.How)] + "_" +
           nexts[int(info.param.Then)];
}

// Every case of a window: both failures, each followed by every next step the window has (the Edit
// windows ask no question, so there is none to answer No).
std::vector<FailedSaveCase> CasesOf(const SetupWindow& window) {
    std::vector<FailedSaveCase> cases;
    for (Failure how : {Failure::RefusingTrigger, Failure::LockHeld})
        for (Next then : {Next::AgainAnsweredNo, Next::AgainCorrected, Next::OtherRowsPicked, Next::WindowClosed})
            if (!(window.Renames && then == Next::AgainAnsweredNo))
                cases.push_back({window, how, then});
    return cases;
}

class SetupFailedSave : public ::testing::TestWithParam<FailedSaveCase> {
protected:
    void SetUp() override {
        small = AddSmallCatalogue(cat);
        frame = testsupport::MakeMdiFrame();
        Application->Dispatch([this] { window = GetParam().Window.Create(); });
        ASSERT_FALSE(window.isNull());
        QApplication::processEvents();
    }
    void TearDown() override {
        other.reset();
        frame.reset();
        FreeReleasedWindows();
    }

    template <class T> T* Child(const char* name) const {
        T* child = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    TRxDBGrid* Topics() const { return Child<TRxDBGrid>("RxDBGrid1"); }
    TRxDBGrid* Categories() const { return Child<TRxDBGrid>("RxDBGrid2"); }
    TEdit* NewName() const { return Child<TEdit>("Edit1"); }
    TEdit* Selected() const { return Child<TEdit>("DBEdit1"); }

    // Presses the action button, answering its question (the Add windows ask one).
    void Press(int answer) {
        if (!GetParam().Window.Renames)
            services->Answers.push_back(answer);
        Child<TBitBtn>("BitBtn2")->Click();
        EXPECT_TRUE(services->Answers.empty()) << "the question was not asked";
        services->Answers.clear();
    }

    // Makes the next write fail, and then lets writes through again.
    void MakeWritesFail() {
        if (GetParam().How == Failure::RefusingTrigger) {
            for (const char* op : {"INSERT", "UPDATE"})
                cat.Exec(QStringLiteral("CREATE TRIGGER \"refuse %1\" BEFORE %1 ON \"%2\" BEGIN "
                                        "SELECT RAISE(ABORT, 'refused by another program'); END")
                             .arg(QLatin1String(op), QLatin1String(GetParam().Window.Table)));
            services->ExpectError(QStringLiteral("refused by another program"));
        } else {
            other.emplace(cat.File());
            other->Exec(QStringLiteral("BEGIN IMMEDIATE"));
            services->ExpectError(QStringLiteral("database is locked"));
        }
    }
    void LetWritesThrough() {
        if (GetParam().How == Failure::RefusingTrigger) {
            for (const char* op : {"INSERT", "UPDATE"})
                cat.Exec(QStringLiteral("DROP TRIGGER \"refuse %1\"").arg(QLatin1String(op)));
        } else {
            other->Exec(QStringLiteral("ROLLBACK"));
            other.reset();
        }
    }

    // The names of the topics or the categories, in key order, as SQLite alone reads them.
    std::vector<QString> StoredNames() const {
        std::vector<QString> names;
        if (GetParam().Window.Catagory)
            for (const Catagory& c : Catagories(cat))
                names.push_back(c.name);
        else
            for (const Topic& t : setuptest::Topics(cat))
                names.push_back(t.name);
        return names;
    }

    ScopedScriptedServices services;
    TempCatalogue cat;
    SmallCatalogue small{};
    std::optional<RawDb> other;
    std::unique_ptr<TForm> frame;
    QPointer<TForm> window;
};

TEST_P(SetupFailedSave, DropsTheRecordAndStoresNothingButWhatTheUserThenAsksFor) {
    const FailedSaveCase& c = GetParam();
    const auto topicsBefore = setuptest::Topics(cat);
    const auto catagoriesBefore = Catagories(cat);
    const auto archivesBefore = Archives(cat);

    // Tools is picked (and, for a rename of a category, its category Zip); a name is typed.
    ClickRow(Topics(), 1);
    const QString selectedName = c.Window.Catagory ? QStringLiteral("Zip") : QStringLiteral("Tools");
    testsupport::TypeOver(NewName(), QStringLiteral("Bücher"));
    ASSERT_EQ(NewName()->Text(), QStringLiteral("Bücher"));

    MakeWritesFail();
    Press(mrYes);
    ASSERT_FALSE(services->Dialogs.empty());
    EXPECT_EQ(services->Dialogs.back().Type, mtError) << "the default error handler shows why";
    EXPECT_EQ(setuptest::Topics(cat), topicsBefore);
    EXPECT_EQ(Catagories(cat), catagoriesBefore);
    ASSERT_FALSE(window.isNull());
    EXPECT_FALSE(window->Releasing()) << "the window stays open";
    EXPECT_EQ(NewName()->Text(), QStringLiteral("Bücher")) << "the typed name stays for a correction";
    // The lists show what is stored, and the name field is read-only again.
    EXPECT_EQ(ListTexts(Topics()),
              (std::vector<QString>{QStringLiteral("Games"), QStringLiteral("Tools"), QStringLiteral("Music")}));
    EXPECT_EQ(ListTexts(Categories()), std::vector<QString>{QStringLiteral("Zip")});
    if (c.Window.Renames) {
        EXPECT_TRUE(Selected()->ReadOnly());
        EXPECT_EQ(Selected()->Text(), selectedName);
    }
    LetWritesThrough();
    services->Dialogs.clear();

    std::vector<QString> expected = StoredNames();
    switch (c.Then) {
    case Next::AgainAnsweredNo:
        Press(mrNo);
        ASSERT_EQ(services->Dialogs.size(), 1u) << "only the question";
        EXPECT_TRUE(services->Dialogs[0].Text.contains(QStringLiteral("Bücher")));
        break;
    case Next::AgainCorrected:
        testsupport::TypeOver(NewName(), QStringLiteral("Filme"));
        Press(mrYes);
        EXPECT_EQ(services->Dialogs.size(), c.Window.Renames ? 0u : 1u) << "the question alone, no error";
        if (c.Window.Renames)
            std::replace(expected.begin(), expected.end(), selectedName, QStringLiteral("Filme"));
        else
            expected.push_back(QStringLiteral("Filme"));
        break;
    case Next::OtherRowsPicked:
        ClickRow(Topics(), 0);
        ClickRow(Categories(), 1);
        ClickRow(Topics(), 2);
        EXPECT_TRUE(services->Dialogs.empty());
        if (c.Window.Renames) {
            EXPECT_TRUE(Selected()->ReadOnly());
            EXPECT_EQ(Selected()->Text(), c.Window.Catagory ? QString() : QStringLiteral("Music"));
        }
        break;
    case Next::WindowClosed:
        Child<TBitBtn>("BitBtn1")->Click();
        QApplication::processEvents();
        FreeReleasedWindows();
        EXPECT_TRUE(window.isNull());
        EXPECT_TRUE(services->Dialogs.empty());
        break;
    }
    testsupport::EndCommand();
    EXPECT_EQ(StoredNames(), expected);
    if (c.Window.Catagory) {
        EXPECT_EQ(setuptest::Topics(cat), topicsBefore);
        // A category added goes under the topic picked, Tools.
        for (const Catagory& added : Where(Catagories(cat), [&](const Catagory& k) { return k.id > small.puzzle; }))
            EXPECT_EQ(added.topic, small.tools);
    } else {
        EXPECT_EQ(Catagories(cat), catagoriesBefore);
    }
    EXPECT_EQ(Archives(cat), archivesBefore);
}

std::vector<FailedSaveCase> AllCases() {
    std::vector<FailedSaveCase> all;
    for (const SetupWindow& w : {AddTopic, AddCatagory, EditTopic, EditCatagory})
        for (const FailedSaveCase& c : CasesOf(w))
            all.push_back(c);
    return all;
}

INSTANTIATE_TEST_SUITE_P(Windows, SetupFailedSave, ::testing::ValuesIn(AllCases()), CaseName);

} // namespace
