// The level typed into the Add Archive and Edit Archive windows and saved at once with the button's
// access key (Alt+A, Alt+E), before the level box has lost the focus: the level stored is the typed
// number brought into 1..3, as the box's range says, on both sides of each end of the range.
#include "archives/Aarc.h"
#include "archives/Earc.h"
#include "platform/Application.h"
#include "support/CatalogueFixture.h"
#include "support/Frame.h"
#include "support/ScriptedServices.h"
#include "support/Typing.h"
#include "support/Wait.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace {

using testsupport::TempCatalogue;
using testsupport::WaitFor;

// Selects the window under test, and with it the access key and the query that finds the stored
// level.
enum class LevelWindow { AddArchive, EditArchive };

struct TypedLevel {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits; that
    // is why -5 is written as Minus5.
    const char* label;
    LevelWindow window;
    const char* typed;
    // The level expected in the record, not in the box, which still shows the typed number until
    // the save.
    qint64 stored;
};

// GoogleTest finds this by the namespace of TypedLevel. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const TypedLevel& c, std::ostream* os) {
    *os << c.label;
}

// Serves both windows with one test body. A case uses either frame, for the Add window, or edit,
// for the Edit window; the other pointer stays null.
class LevelTypedOnDisplay : public ::testing::TestWithParam<TypedLevel> {
protected:
    void SetUp() override {
        games = cat.AddTopic(QStringLiteral("Games"));
        dos = cat.AddCategory(games, QStringLiteral("Dos"));
        // Stored with level 2, which none of the cases expects, so an Edit that wrote nothing
        // cannot pass.
        archive = cat.AddArchive(dos, QStringLiteral("doom.zip"), QStringLiteral("c:\\games\\"), 10, QDate(1998, 5, 17),
                                 QStringLiteral("id"), 2);
    }
    void TearDown() override {
        // Deleting a null pointer does nothing, so this also holds for the Add cases. Both windows
        // and their posted deletions are dealt with while the catalogue and the services still
        // exist.
        delete edit.data();
        frame.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ScopedScriptedServices services;
    TempCatalogue cat;
    qint64 games = 0, dos = 0, archive = 0;
    std::unique_ptr<TForm> frame;
    QPointer<TEditForm> edit;
};

// Each branch prepares its window and leaves behind the level box, the window to activate and the
// queued answers. The part after the branches is common to both: type the level, press the access
// key, read the record.
TEST_P(LevelTypedOnDisplay, IsStoredBroughtIntoOneToThree) {
    const TypedLevel& c = GetParam();
    TSpinEdit* level = nullptr;
    QWidget* window = nullptr;
    if (c.window == LevelWindow::AddArchive) {
        frame = testsupport::MakeMdiFrame();
        auto* add = CreateForm<TAddArchive>();
        ASSERT_NE(add, nullptr);
        // The Add window lives inside the frame, so the frame is the top-level window that can be
        // activated.
        window = frame.get();
        // The query at the end finds the new record by this name, which the fixture's archive does
        // not have.
        testsupport::TypeOver(add->EName, QStringLiteral("keen.zip"));
        add->EDate->SetText(QStringLiteral("5/17/98"));
        level = add->ELevel;
        services->Answers = {mrYes, mrNo}; // add it; no other
    } else {
        EditFileID = archive;
        edit = CreateForm<TEditForm>();
        ASSERT_FALSE(edit.isNull());
        edit->Show();
        window = edit;
        level = edit->ELevel;
        services->Answers = {mrYes}; // edit it
    }
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    level->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([&] { return level->hasFocus(); }));
    testsupport::TypeOver(level, QString::fromLatin1(c.typed));
    // A number outside the range must not be corrected while it is typed; otherwise the test would
    // not show that the save brings it into range.
    ASSERT_EQ(level->Text(), QString::fromLatin1(c.typed)) << "the box takes the typed number as it is";

    // Sent to the widget that has the focus, inside the level box, so the save starts without the
    // box being left first.
    QTest::keyClick(QApplication::focusWidget(), c.window == LevelWindow::AddArchive ? Qt::Key_A : Qt::Key_E,
                    Qt::AltModifier);
    // The button pressed by its access key clicks a moment later, as it shows itself pressed.
    ASSERT_TRUE(WaitFor([&] { return services->Answers.empty(); })) << "the access key did not press the button";
    testsupport::EndCommand();
    // The new archive's File ID is not known to the test, so it is found by its name; the edited
    // one is found by its id.
    const QString sql = c.window == LevelWindow::AddArchive
                            ? QStringLiteral("SELECT \"Importance\" FROM \"FILE\" WHERE \"Archive Name\" = 'keen.zip'")
                            : QStringLiteral("SELECT \"Importance\" FROM \"FILE\" WHERE \"File ID\" = %1").arg(archive);
    EXPECT_EQ(cat.Scalar(sql).toLongLong(), c.stored);
}

// 3 and 4 stand on both sides of the upper end of the range, 1 and 0 on both sides of the lower
// one. 7 and -5 lie further out, so that a wrong value cannot pass by being off by one: 7 is
// stored as 3, and -5 as 1.
INSTANTIATE_TEST_SUITE_P(Levels, LevelTypedOnDisplay,
                         ::testing::Values(TypedLevel{"AddArchive7", LevelWindow::AddArchive, "7", 3},
                                           TypedLevel{"AddArchive4", LevelWindow::AddArchive, "4", 3},
                                           TypedLevel{"AddArchive3", LevelWindow::AddArchive, "3", 3},
                                           TypedLevel{"AddArchive1", LevelWindow::AddArchive, "1", 1},
                                           TypedLevel{"AddArchive0", LevelWindow::AddArchive, "0", 1},
                                           TypedLevel{"AddArchiveMinus5", LevelWindow::AddArchive, "-5", 1},
                                           TypedLevel{"EditArchive7", LevelWindow::EditArchive, "7", 3},
                                           TypedLevel{"EditArchive4", LevelWindow::EditArchive, "4", 3},
                                           TypedLevel{"EditArchive3", LevelWindow::EditArchive, "3", 3},
                                           TypedLevel{"EditArchive1", LevelWindow::EditArchive, "1", 1},
                                           TypedLevel{"EditArchive0", LevelWindow::EditArchive, "0", 1}),
                         [](const ::testing::TestParamInfo<TypedLevel>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
