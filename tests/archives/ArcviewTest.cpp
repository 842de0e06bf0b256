/*
 * Drives the archive window over a small catalogue on disk, from a click in the tree to the grid,
 * the memo, the popup commands and closing. The catalogue is written before the window is created,
 * because the tree takes its items from the records it finds then. Tree items are numbered from 1,
 * parents before their children, so Games is 1, its categories are 2 to 4, Music is 5, Tools 6 and
 * Zip 7; grid rows count from 0 and table records from 1. Dialogs and shell requests land in the
 * scripted services, where the tests read them back, and answers must be queued there before the
 * command that needs them.
 */
#include "archives/Arcview.h"

#include "archives/Earc.h"
#include "platform/Application.h"
#include "platform/FileCtrl.h"
#include "platform/Forms.h"
#include "store/Catalogue.h"
#include "support/ArchiveViewHost.h"
#include "support/CatalogueFixture.h"
#include "support/ScriptedServices.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

// The catalogue the tests browse, written and read back with the sqlite3 C API alone:
//   Games (1):  Dos (1): doom.zip (1), quake.zip (2), duke.zip (3);  Dos (2): keen.zip (3);  Empty (3)
//   Music (2):  no categories
//   Tools (3):  Zip (4): pkzip.exe (2)
// Archive importance in brackets. Storage is <root>/arc/ for all of them.
class ViewCatalogue : public testsupport::TempCatalogue {
public:
    // The order of the calls fixes the IDs that tests use as literals: the second "Dos" is the
    // second category added and so has ID 2. Inserting a topic or category between these would
    // shift the IDs and the tree indexes together.
    ViewCatalogue() {
        // The directory exists but no archive file is put in it. Tests that open an archive create
        // the file themselves, and the one for a missing archive relies on its absence.
        QDir(Root()).mkpath(QStringLiteral("arc"));
        const qint64 games = AddTopic(QStringLiteral("Games"));
        AddTopic(QStringLiteral("Music"));
        const qint64 tools = AddTopic(QStringLiteral("Tools"));
        // Both categories have the same name and the same topic, so nothing but the ID tells them
        // apart.
        const qint64 dos1 = AddCategory(games, QStringLiteral("Dos"));
        const qint64 dos2 = AddCategory(games, QStringLiteral("Dos"));
        AddCategory(games, QStringLiteral("Empty"));
        const qint64 zip = AddCategory(tools, QStringLiteral("Zip"));
        AddArchive(dos1, QStringLiteral("doom.zip"), Storage(), 1000, QDate(1998, 5, 17), QStringLiteral("id software"),
                   1);
        AddArchive(dos1, QStringLiteral("quake.zip"), Storage(), 1000, QDate(1998, 5, 17), QStringLiteral("the sequel"),
                   2);
        AddArchive(dos1, QStringLiteral("duke.zip"), Storage(), 1000, QDate(1998, 5, 17), QStringLiteral("duke nukem"),
                   3);
        AddArchive(dos2, QStringLiteral("keen.zip"), Storage(), 1000, QDate(1998, 5, 17),
                   QStringLiteral("commander keen"), 3);
        AddArchive(zip, QStringLiteral("pkzip.exe"), Storage(), 1000, QDate(1998, 5, 17), QStringLiteral("packer"), 2);
    }
    // Ends in a slash, so a test gets a full path by appending the archive name directly.
    QString Storage() const { return Root() + QStringLiteral("/arc/"); }
    // Asks the catalogue itself, so a test can tell what was really stored or removed from what
    // the window shows.
    qint64 Count(const char* sql) const { return Scalar(QString::fromUtf8(sql)).toLongLong(); }
};

class ArcviewTest : public ::testing::Test {
protected:
    // The current directory is saved because opening an archive changes it for the whole process.
    // IDsPast32767AreKeptWhole calls this a second time, after resetting host_, to get a window
    // that has read its extra records.
    void SetUp() override {
        savedDir_ = QDir::currentPath();
        host_ = std::make_unique<testsupport::ArchiveViewHost>();
        view_ = host_->View();
        ASSERT_NE(view_, nullptr);
    }
    // The window goes first, while the catalogue and the services it works with still exist; those
    // are members and are destroyed after this returns. Restoring the directory keeps one test's
    // open from affecting the next.
    void TearDown() override {
        host_.reset();
        QDir::setCurrent(savedDir_);
    }

    // Selects an item of the tree the way a click does: the outline reports it and Outline1Click runs.
    void Select(int index) { host_->Select(index); }
    TRxDBGrid& Grid() const { return *view_->RxDBGrid1; }
    void Run(const TNotifyEvent& handler) { Application->Dispatch(handler); }

    ScopedScriptedServices services_;
    ViewCatalogue catalogue_;
    QString savedDir_;
    std::unique_ptr<testsupport::ArchiveViewHost> host_;
    // Not owned here. It dangles once host_ is reset or the window has been closed and its
    // deferred delete has run.
    TArchiveView* view_ = nullptr;
};

TEST_F(ArcviewTest, TheWindowIsAnArchiveViewChildWithItsControlsInPlace) {
    EXPECT_EQ(view_->Caption(), QStringLiteral("Archive View"));
    EXPECT_EQ(view_->FormStyle(), fsMDIChild);
    EXPECT_EQ(view_->Width(), 600);
    EXPECT_EQ(view_->Height(), 386);
    EXPECT_EQ(view_->Font().Name, QStringLiteral("System"));
    EXPECT_EQ(view_->Font().Height, 13);
    // The hidden controls have an empty rectangle because their place is not compared. The visible
    // ones form two columns with gaps of 7: 8 + 193 + 7 = 208 across and 8 + 281 + 7 = 296 down.
    const struct {
        const char* name;
        QRect place;
        bool visible;
    } controls[] = {
        {"Outline1", {8, 8, 193, 281}, true},
        {"RxDBGrid1", {208, 8, 377, 281}, true},
        {"Memo", {208, 296, 377, 57}, true},
        {"ItemText", {8, 296, 193, 57}, true},
        {"Outline2", {}, false},
        {"Topic", {}, false},
        {"TopicID", {}, false},
        {"Catagory", {}, false},
        {"CatagoryID", {}, false},
        {"FileID", {}, false},
        {"DBEdit1", {}, false},
        {"DBEdit2", {}, false},
    };
    for (const auto& c : controls) {
        auto* w = view_->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr) << c.name;
        // isHidden looks at the control's own state, whereas isVisible would also be false if a
        // parent were not on screen.
        EXPECT_EQ(!w->isHidden(), c.visible) << c.name;
        if (c.visible) {
            EXPECT_EQ(w->geometry(), c.place) << c.name;
        }
    }
    EXPECT_FALSE(Grid().Enabled());
    EXPECT_TRUE(Grid().ReadOnly());
    // The whole set is compared, so an extra option fails the test as well as a missing one.
    EXPECT_EQ(Grid().Options(),
              dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgConfirmDelete | dgCancelOnExit);
    EXPECT_TRUE(Grid().Font().Style & fsBold);
    EXPECT_EQ(Grid().TitleFont().Name, QStringLiteral("Arial"));
    EXPECT_FALSE(view_->Memo->Enabled());
    EXPECT_FALSE(view_->ItemText->Enabled());
    // After creation the tables are closed and nothing is shown.
    EXPECT_FALSE(view_->Table1->Active());
    EXPECT_FALSE(view_->Table2->Active());
    EXPECT_FALSE(view_->Table3->Active());
    EXPECT_EQ(Grid().model()->rowCount(), 0);
    EXPECT_EQ(Grid().ColumnCount(), 6) << "the titles show";
    EXPECT_TRUE(view_->ItemText->Text().isEmpty());
}

// One index must mean the same node in both trees, since the ID of a clicked name stands at the
// same place in Outline2. Topics and categories are numbered separately: items 3 and 5 both hold
// "2", one being a category and the other a topic, and the level tells which.
TEST_F(ArcviewTest, TheTwoTreesHaveOneShapeWithNamesInOneAndIDsInTheOther) {
    const struct {
        const char* name;
        const char* id;
        int level;
        bool hasItems;
    } items[] = {
        {"Games", "1", 1, true},  {"Dos", "1", 2, false},  {"Dos", "2", 2, false}, {"Empty", "3", 2, false},
        {"Music", "2", 1, false}, {"Tools", "3", 1, true}, {"Zip", "4", 2, false},
    };
    ASSERT_EQ(view_->Outline1->ItemCount(), 7);
    ASSERT_EQ(view_->Outline2->ItemCount(), 7);
    // Outline items start at 1 and the array at 0, hence items[i - 1].
    for (int i = 1; i <= 7; ++i) {
        const auto& e = items[i - 1];
        SCOPED_TRACE(i);
        EXPECT_EQ(view_->Outline1->Items(i).Text(), QString::fromLatin1(e.name));
        EXPECT_EQ(view_->Outline2->Items(i).Text(), QString::fromLatin1(e.id));
        EXPECT_EQ(view_->Outline1->Items(i).Level(), e.level);
        EXPECT_EQ(view_->Outline2->Items(i).Level(), e.level);
        EXPECT_EQ(view_->Outline1->Items(i).HasItems(), e.hasItems);
        EXPECT_FALSE(view_->Outline1->Items(i).Expanded());
    }
    EXPECT_EQ(view_->Outline1->OutlineStyle(), osPlusMinusPictureText);
    EXPECT_EQ(view_->Outline1->ItemHeight(), 16);
    EXPECT_EQ(view_->Outline1->ItemSeparator(), QStringLiteral("\\"));
    EXPECT_EQ(view_->Outline2->ItemSeparator(), QStringLiteral("\\"));
}

TEST_F(ArcviewTest, SelectingACategoryWithArchivesListsThemWithTheFirstCurrent) {
    Select(2);
    EXPECT_EQ(view_->ItemText->Text(), QStringLiteral("Dos"));
    EXPECT_TRUE(Grid().Enabled());
    EXPECT_TRUE(Grid().TitleButtons());
    EXPECT_EQ(Grid().DataSource(), view_->DataSource3.get());
    ASSERT_EQ(Grid().model()->rowCount(), 3);
    EXPECT_EQ(Grid().CellText(0, 0), QStringLiteral("doom.zip"));
    EXPECT_EQ(Grid().CellText(2, 0), QStringLiteral("duke.zip"));
    EXPECT_EQ(Grid().CurrentRow(), 0);
    // The memo shows the description of the current row, the first one, without a click in the
    // grid.
    EXPECT_EQ(view_->Memo->Text(), QStringLiteral("id software"));
    EXPECT_TRUE(view_->Table2->Active());
    EXPECT_EQ(view_->Table2->MasterSource(), nullptr);
    EXPECT_EQ(view_->Table2->IndexFieldNames(), QStringLiteral("Catagory ID"));
    const char* titles[] = {"Archive Name", "Archive Storage", "Size", "Date", "Description", "Importance"};
    ASSERT_EQ(Grid().ColumnCount(), 6);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(Grid().ColumnTitle(c), QString::fromLatin1(titles[c]));
    // The description column holds a placeholder; the text itself appears in the memo.
    EXPECT_EQ(Grid().CellText(0, 4), QStringLiteral("(Memo)"));
}

// A lookup by name would give the same rows for items 2 and 3. By ID, item 3 lists one archive and
// item 2 lists three.
TEST_F(ArcviewTest, TwoCategoriesOfOneNameEachShowTheirOwnArchives) {
    Select(3);
    EXPECT_EQ(view_->ItemText->Text(), QStringLiteral("Dos"));
    ASSERT_EQ(Grid().model()->rowCount(), 1);
    EXPECT_EQ(Grid().CellText(0, 0), QStringLiteral("keen.zip"));
    Select(2);
    EXPECT_EQ(Grid().model()->rowCount(), 3);
}

TEST_F(ArcviewTest, ACategoryWithoutArchivesLeavesTheGridDisabledAndEmpty) {
    // Three archives are shown first, so the checks below prove that they were cleared and do not
    // just see the state of a new window.
    Select(2);
    Select(4);
    EXPECT_EQ(view_->ItemText->Text(), QStringLiteral("Empty"));
    EXPECT_FALSE(Grid().Enabled());
    EXPECT_FALSE(Grid().TitleButtons());
    // An empty category detaches the grid from its data source, while selecting a topic leaves it
    // attached, as the next test checks.
    EXPECT_EQ(Grid().DataSource(), nullptr);
    EXPECT_EQ(Grid().model()->rowCount(), 0);
    EXPECT_FALSE(view_->Table2->Active());
    EXPECT_FALSE(view_->Table3->Active());
}

TEST_F(ArcviewTest, SelectingATopicEmptiesAndDisablesAGridThatShowsArchives) {
    // While nothing is shown, a topic changes only the item text.
    Select(5);
    EXPECT_EQ(view_->ItemText->Text(), QStringLiteral("Music"));
    EXPECT_FALSE(Grid().Enabled());
    EXPECT_EQ(Grid().DataSource(), view_->DataSource3.get());

    // Zip has one archive, so moving to its topic Tools now has something to clear.
    Select(7);
    ASSERT_TRUE(Grid().Enabled());
    ASSERT_EQ(Grid().model()->rowCount(), 1);
    Select(6);
    EXPECT_EQ(view_->ItemText->Text(), QStringLiteral("Tools"));
    EXPECT_FALSE(Grid().Enabled());
    EXPECT_FALSE(Grid().TitleButtons());
    EXPECT_EQ(Grid().DataSource(), view_->DataSource3.get());
    EXPECT_EQ(Grid().model()->rowCount(), 0);
    EXPECT_TRUE(view_->Memo->Text().isEmpty());
    EXPECT_FALSE(view_->Table3->Active());
}

TEST_F(ArcviewTest, ArrowKeysFoldAndUnfoldAndDownMovesOntoTheFirstCategory) {
    TOutline& tree = *view_->Outline1;
    tree.setFocus();
    Select(1);
    // Topics start folded. Unfolding Games brings item 2 into view, so that Down can land on it.
    QTest::keyClick(&tree, Qt::Key_Right);
    EXPECT_TRUE(tree.Items(1).Expanded());
    QTest::keyClick(&tree, Qt::Key_Down);
    EXPECT_EQ(tree.SelectedItem(), 2);
    EXPECT_EQ(view_->ItemText->Text(), QStringLiteral("Dos"));
    EXPECT_TRUE(Grid().Enabled());
    EXPECT_EQ(Grid().model()->rowCount(), 3);
    // Left on a category without children changes nothing; on the topic it folds.
    QTest::keyClick(&tree, Qt::Key_Left);
    EXPECT_TRUE(tree.Items(1).Expanded());
    // Back up to the topic, because Left folds the selected item and item 2 has nothing to fold.
    QTest::keyClick(&tree, Qt::Key_Up);
    QTest::keyClick(&tree, Qt::Key_Left);
    EXPECT_FALSE(tree.Items(1).Expanded());
    // A topic without categories does not change on Right.
    Select(5);
    QTest::keyClick(&tree, Qt::Key_Right);
    EXPECT_FALSE(tree.Items(5).Expanded());
    EXPECT_EQ(tree.SelectedItem(), 5);
}

TEST_F(ArcviewTest, RowsAreColouredByImportanceAndTheHighlightedCellInHighlightColours) {
    Select(2);
    TTable& archives = *view_->Table3;
    // Indexed by row, which here follows importance: doom.zip has 1 and is red, quake.zip has 2
    // and is yellow, duke.zip has 3 and keeps the window colour.
    const TColor expected[] = {clRed, clYellow, clWindow};
    for (int row = 0; row < 3; ++row) {
        for (bool highlight : {false, true}) {
            // The handler is given the Size field, not the importance, so it has to take the
            // importance from the table's active row. The scope makes that the row under test.
            TDataSet::TActiveRowScope scope(archives, row);
            // The handler changes font and background in place. Both are made anew in each pass,
            // so the colours of one call cannot hide a missing assignment in the next.
            TFont font = Grid().Font();
            TColor background = clWindow;
            view_->RxDBGrid1GetCellParams(&archives.FieldByName(QStringLiteral("Size")), font, background, highlight);
            if (highlight) {
                EXPECT_EQ(background, clHighlight) << row;
                EXPECT_EQ(font.Color, clHighlightText) << row;
            } else {
                EXPECT_EQ(background, expected[row]) << row;
                EXPECT_EQ(font.Color, clBlack) << row;
            }
        }
    }
    // On screen: the focused grid draws its current cell highlighted, the rest of the rows in their colours.
    QApplication::setActiveWindow(&host_->Frame());
    Grid().setFocus();
    // Focus can arrive through the event loop after setFocus has returned, and the highlight is
    // drawn for a focused grid, so the picture must wait for it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Grid().hasFocus(); }));
    const QImage image = Grid().viewport()->grab().toImage();
    const auto pixel = [&](int row, int column) {
        const QPoint p = Grid().visualRect(Grid().model()->index(row, column)).center() + QPoint(0, -3);
        // visualRect is in logical units and the image in device pixels: at a ratio of 2 the point
        // (10, 20) is read at (20, 40).
        return image.pixelColor(p * image.devicePixelRatio());
    };
    // The highlight covers the current cell alone; column 1 of the same row still shows the red of
    // importance 1.
    EXPECT_EQ(pixel(0, 0), clHighlight.ToQColor());
    EXPECT_EQ(pixel(0, 1), QColor(255, 0, 0));
    EXPECT_EQ(pixel(1, 1), QColor(255, 255, 0));
    EXPECT_EQ(pixel(2, 1), Grid().Color().ToQColor());
}

TEST_F(ArcviewTest, OpeningAnArchiveChangesToItsDirectoryAndAsksTheShell) {
    // An empty file is enough, because the shell request is recorded and the content plays no
    // part.
    QFile file(catalogue_.Storage() + QStringLiteral("doom.zip"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Select(2);
    QTest::mouseDClick(Grid().viewport(), Qt::LeftButton, {}, Grid().visualRect(Grid().model()->index(0, 1)).center());
    ASSERT_EQ(services_->ShellOpens.size(), 1u);
    EXPECT_EQ(services_->ShellOpens[0].Path, catalogue_.Storage() + QStringLiteral("doom.zip"));
    // Canonical paths are compared because the temporary directory may be reached through a
    // symbolic link, and the stored path also ends in a slash.
    EXPECT_EQ(QFileInfo(services_->ShellOpens[0].CurrentDir).canonicalFilePath(),
              QFileInfo(catalogue_.Storage()).canonicalFilePath());
    EXPECT_TRUE(services_->Dialogs.empty());
}

TEST_F(ArcviewTest, AnArchiveStoredInLowerCaseOpensAFileWithCapitals) {
    // The directory and file have capitals, while the record will say arc2 and keen.zip. On a
    // case-sensitive file system the stored path names nothing, so the window has to find the real
    // spelling and pass that on.
    QDir(catalogue_.Root()).mkpath(QStringLiteral("Arc2"));
    QFile file(catalogue_.Root() + QStringLiteral("/Arc2/Keen.ZIP"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Done before Select(3), as the tables stay closed until a category is selected and so read
    // the changed path.
    catalogue_.Exec(
        QStringLiteral("UPDATE \"FILE\" SET \"Archive Storage\" = REPLACE(\"Archive Storage\", '/arc/', '/arc2/')"));
    Select(3);
    Run([this] { view_->RxDBGrid1DblClick(); });
    ASSERT_EQ(services_->ShellOpens.size(), 1u);
    EXPECT_EQ(services_->ShellOpens[0].Path, catalogue_.Root() + QStringLiteral("/Arc2/Keen.ZIP"));
    EXPECT_EQ(QFileInfo(services_->ShellOpens[0].CurrentDir).canonicalFilePath(),
              QFileInfo(catalogue_.Root() + QStringLiteral("/Arc2")).canonicalFilePath());
}

// The desktop's answer to an open comes after the double click has returned: a file it cannot open
// (no program is associated with it) is reported once, naming the file, also when the window was closed
// meanwhile; a file it opens is not.
enum class DesktopAnswer { Opened, CouldNotOpen, CouldNotOpenAfterTheWindowClosed };

// Indexed by the enum's value, so the names must keep its order, and a new answer needs a name
// here too.
const char* const AnswerNames[] = {"Opened", "CouldNotOpen", "CouldNotOpenAfterTheWindowClosed"};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the enum's namespace.
// Without it a failure would not show the answer by name.
void PrintTo(DesktopAnswer answer, std::ostream* os) {
    *os << AnswerNames[int(answer)];
}

// The result becomes part of the test's name, so the strings may hold only letters, digits and
// underscores.
std::string AnswerName(const ::testing::TestParamInfo<DesktopAnswer>& info) {
    return std::string(AnswerNames[int(info.param)]);
}

// ArcviewTest has no parameter of its own, so the interface is mixed in here and the plain tests
// keep using the same fixture.
class ArcviewDesktopAnswer : public ArcviewTest, public ::testing::WithParamInterface<DesktopAnswer> {};

TEST_P(ArcviewDesktopAnswer, AFileTheDesktopCannotOpenIsReportedOnceNamingIt) {
    const QString path = catalogue_.Storage() + QStringLiteral("doom.zip");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const bool opens = GetParam() == DesktopAnswer::Opened;
    // Queued before the double click, since the request takes its answer from this list.
    services_->ShellOpenAnswers.push_back(opens);
    Select(2);
    QTest::mouseDClick(Grid().viewport(), Qt::LeftButton, {}, Grid().visualRect(Grid().model()->index(0, 1)).center());
    ASSERT_EQ(services_->ShellOpens.size(), 1u);
    EXPECT_TRUE(services_->Dialogs.empty()) << "the window does not wait for the desktop";
    if (GetParam() == DesktopAnswer::CouldNotOpenAfterTheWindowClosed) {
        view_->Close();
        // Close only schedules the deletion; this carries it out at once, so the answer arrives
        // with the window already gone. view_ must not be used from here on.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (opens) {
        // Nothing signals that no dialog will come, so the event loop gets two rounds in which a
        // wrong report could appear.
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_TRUE(services_->Dialogs.empty());
        return;
    }
    // Still in time after the double click: the answer is delivered by the event loop, which first
    // runs again in the wait below.
    services_->ExpectError(path);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !services_->Dialogs.empty(); }));
    ASSERT_EQ(services_->Dialogs.size(), 1u);
    EXPECT_EQ(services_->Dialogs[0].Type, mtError);
    EXPECT_EQ(services_->Dialogs[0].Buttons, mbOK);
    EXPECT_EQ(services_->Dialogs[0].Text, QStringLiteral("The desktop could not open ") + path);
    // Two more rounds give a second report the chance to show up before the count is checked
    // again.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(services_->Dialogs.size(), 1u) << "once";
}

INSTANTIATE_TEST_SUITE_P(Answers, ArcviewDesktopAnswer,
                         ::testing::Values(DesktopAnswer::Opened, DesktopAnswer::CouldNotOpen,
                                           DesktopAnswer::CouldNotOpenAfterTheWindowClosed),
                         AnswerName);

TEST_F(ArcviewTest, AMissingArchiveIsReportedAndNothingElseHappens) {
    Select(2);
    // Record numbers start at 1, so this is quake.zip, for which no file was created.
    Run([this] { view_->Table3->SetRecNo(2); });
    const QString before = QDir::currentPath();
    Run([this] { view_->RxDBGrid1DblClick(); });
    ASSERT_EQ(services_->Dialogs.size(), 1u);
    EXPECT_EQ(services_->Dialogs[0].Text, catalogue_.Storage() + QStringLiteral("quake.zip does not exist"));
    EXPECT_EQ(services_->Dialogs[0].Type, mtInformation);
    EXPECT_EQ(services_->Dialogs[0].Buttons, mbOK);
    EXPECT_TRUE(services_->ShellOpens.empty());
    // The file is looked for before the directory is changed, so a failed open leaves the process
    // where it was.
    EXPECT_EQ(QDir::currentPath(), before);
}

TEST_F(ArcviewTest, DeletingAsksFirstAndRemovesOnlyTheCurrentArchive) {
    Select(2);
    Run([this] { view_->Table3->SetRecNo(2); });
    // Used up in order: the first DelArchClick gets No and all 5 archives stay, the second gets
    // Yes and 4 are left.
    services_->Answers = {mrNo, mrYes};
    Run([this] { view_->DelArchClick(); });
    EXPECT_EQ(catalogue_.Count("SELECT COUNT(*) FROM \"FILE\""), 5);
    Run([this] { view_->DelArchClick(); });
    ASSERT_EQ(services_->Dialogs.size(), 2u);
    EXPECT_EQ(services_->Dialogs[0].Text, QStringLiteral("Delete quake.zip ?."));
    EXPECT_EQ(services_->Dialogs[0].Type, mtConfirmation);
    EXPECT_EQ(services_->Dialogs[0].Buttons, mbYesNo);
    EXPECT_EQ(catalogue_.Count("SELECT COUNT(*) FROM \"FILE\""), 4);
    EXPECT_EQ(catalogue_.Count("SELECT COUNT(*) FROM \"FILE\" WHERE \"Archive Name\" = 'quake.zip'"), 0);
    ASSERT_EQ(Grid().model()->rowCount(), 2);
    // The record after the deleted one becomes current, so the next command would act on duke.zip.
    EXPECT_EQ(view_->DBEdit1->Text(), QStringLiteral("duke.zip"));
    // The tree does not change.
    EXPECT_EQ(view_->Outline1->ItemCount(), 7);
}

TEST_F(ArcviewTest, AfterTheLastArchiveIsDeletedThePopupCommandsReportWhatTheyCannotDo) {
    Select(3);
    services_->Answers = {mrYes};
    Run([this] { view_->DelArchClick(); });
    EXPECT_EQ(catalogue_.Count("SELECT COUNT(*) FROM \"FILE\" WHERE \"Catagory ID\" = 2"), 0);
    // Deleting the last archive leaves the grid enabled, unlike selecting a category that was
    // already empty, so the popup commands can still be reached with no record behind them.
    EXPECT_TRUE(Grid().Enabled());
    EXPECT_EQ(Grid().model()->rowCount(), 0);
    // Drops the question asked by the deletion above, so the indexes below start with the first
    // popup command.
    services_->Dialogs.clear();

    view_->RunArch->Click();
    services_->ExpectError(QStringLiteral("'' is not a valid integer value"));
    services_->ExpectError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    view_->EdArch->Click();
    services_->Answers = {mrYes};
    view_->DelArch->Click();
    // Run gives one message, Edit one error, and Delete two dialogs: its question with an empty
    // name, then the error after Yes.
    ASSERT_EQ(services_->Dialogs.size(), 4u);
    EXPECT_EQ(services_->Dialogs[0].Text, QStringLiteral(" does not exist"));
    EXPECT_EQ(services_->Dialogs[1].Text, QStringLiteral("'' is not a valid integer value"));
    EXPECT_EQ(services_->Dialogs[1].Type, mtError);
    EXPECT_EQ(services_->Dialogs[2].Text, QStringLiteral("Delete  ?."));
    EXPECT_EQ(services_->Dialogs[3].Text, QStringLiteral("Cannot perform this operation on an empty dataset"));
    EXPECT_EQ(services_->Dialogs[3].Type, mtError);
    EXPECT_TRUE(services_->ShellOpens.empty());
    // Edit failed on the empty File ID before a modal window was left open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(catalogue_.Count("SELECT COUNT(*) FROM \"FILE\""), 4);
}

// IDs used to be cut to 16 bits, so a category or archive past 32767 named another record.
TEST_F(ArcviewTest, IDsPast32767AreKeptWhole) {
    // Both IDs lose their value in 16 bits: 98304 - 65536 leaves 32768, which is -32768 when
    // signed, and 70001 - 65536 leaves 4465.
    catalogue_.Exec(QStringLiteral("INSERT INTO \"CATAGORY\" (\"Catagory ID\", \"Topic ID\", \"Catagory Name\") "
                                   "VALUES (98304, 3, 'Big')"));
    catalogue_.Exec(QStringLiteral("INSERT INTO \"FILE\" (\"File ID\", \"Catagory ID\", \"Archive Name\", "
                                   "\"Importance\") VALUES (70001, 98304, 'far.zip', 3)"));
    // The window made by the first SetUp built its tree before these records existed, so a new one
    // is needed. Big follows Zip under Tools and becomes item 8.
    host_.reset();
    SetUp();
    ASSERT_EQ(view_->Outline1->ItemCount(), 8);
    EXPECT_EQ(view_->Outline2->Items(8).Text(), QStringLiteral("98304"));
    Select(8);
    ASSERT_TRUE(Grid().Enabled());
    ASSERT_EQ(Grid().model()->rowCount(), 1);
    EXPECT_EQ(Grid().CellText(0, 0), QStringLiteral("far.zip"));

    // Editing hands over the whole File ID; when the Edit Archive window has closed, the grid shows
    // what was written meanwhile, with the same archive current.
    qint64 seen = 0;
    QString shownName;
    // Queued before the click because EdArch->Click blocks in the modal window's own event loop.
    // The timer fires inside that loop, and closing the form there lets Click return.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TEditForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        seen = EditFileID;
        shownName = form->EName->Text();
        // Written directly to the catalogue, not through the form, so the grid can show the new
        // name only by reading the records again.
        catalogue_.Exec(
            QStringLiteral("UPDATE \"FILE\" SET \"Archive Name\" = 'renamed.zip' WHERE \"File ID\" = 70001"));
        form->Close();
    });
    view_->EdArch->Click();
    EXPECT_EQ(seen, 70001);
    EXPECT_EQ(EditFileID, 70001);
    EXPECT_EQ(shownName, QStringLiteral("far.zip"));
    EXPECT_EQ(Grid().CellText(0, 0), QStringLiteral("renamed.zip"));
    EXPECT_EQ(view_->DBEdit1->Text(), QStringLiteral("renamed.zip"));
    EXPECT_TRUE(services_->Dialogs.empty());
}

TEST_F(ArcviewTest, ThePopupMenuHoldsTheThreeCommands) {
    EXPECT_EQ(Grid().PopupMenu(), view_->PopArchMenu);
    EXPECT_EQ(view_->RunArch->Caption(), QStringLiteral("Run / View Archive"));
    EXPECT_EQ(view_->N1->Caption(), QStringLiteral("-"));
    EXPECT_EQ(view_->EdArch->Caption(), QStringLiteral("Edit Archive"));
    EXPECT_EQ(view_->DelArch->Caption(), QStringLiteral("Delete Archive"));
}

// Both sizes grow by 100. The grid takes it in both directions (377 to 477, 281 to 381), the tree
// only in height, the memo in width, and the bottom row moves down from 296 to 396 with its height
// still 57.
TEST_F(ArcviewTest, GrowingTheWindowStretchesGridAndTreeAndShrinkingRestoresTheDesign) {
    const auto geometry = [this](const char* name) {
        return view_->findChild<QWidget*>(QString::fromLatin1(name))->geometry();
    };
    view_->SetWidth(700);
    view_->SetHeight(486);
    QApplication::processEvents();
    EXPECT_EQ(view_->LastClientWidth, view_->ClientWidth());
    EXPECT_EQ(geometry("RxDBGrid1"), QRect(208, 8, 477, 381));
    EXPECT_EQ(geometry("Outline1"), QRect(8, 8, 193, 381));
    EXPECT_EQ(geometry("Memo"), QRect(208, 396, 477, 57));
    EXPECT_EQ(geometry("ItemText"), QRect(8, 396, 193, 57));
    view_->SetWidth(600);
    view_->SetHeight(386);
    QApplication::processEvents();
    EXPECT_EQ(geometry("RxDBGrid1"), QRect(208, 8, 377, 281));
    EXPECT_EQ(geometry("Outline1"), QRect(8, 8, 193, 281));
    EXPECT_EQ(geometry("Memo"), QRect(208, 296, 377, 57));
    EXPECT_EQ(geometry("ItemText"), QRect(8, 296, 193, 57));
}

// A width of 150 is 450 less than the design, which would make the grid 377 - 450 = -73 wide, so
// it stops at 0. Adding 450 to that 0 on the way back would give 450, so the lost part must not be
// forgotten for 377 to return.
TEST_F(ArcviewTest, AWindowShrunkBelowItsControlsComesBackToTheDesign) {
    view_->SetWidth(150);
    view_->SetHeight(100);
    QApplication::processEvents();
    EXPECT_EQ(view_->RxDBGrid1->Width(), 0);
    view_->SetWidth(600);
    view_->SetHeight(386);
    QApplication::processEvents();
    EXPECT_EQ(view_->RxDBGrid1->geometry(), QRect(208, 8, 377, 281));
    EXPECT_EQ(view_->Memo->geometry(), QRect(208, 296, 377, 57));
}

TEST_F(ArcviewTest, ClosingFreesTheWindow) {
    // A QPointer turns null when its object is destroyed, which the plain view_ pointer cannot
    // show.
    QPointer<TArchiveView> view(view_);
    view_->Close();
    QTest::qWait(0);
    // Deferred deletes may be held back when events are processed from inside a test, so they are
    // sent explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
}

} // namespace
