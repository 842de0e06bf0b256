// The Add Archive window: its design, browsing for real files (name, storage, date, size), the add with
// its question and the add-another question, failed posts and their correction, the level colours, and
// a topic without categories. Every record is read back with an independent SQLite query.
#include "archives/Aarc.h"

#include "platform/Application.h"
#include "platform/FileCtrl.h"
#include "platform/Forms.h"
#include "support/CatalogueFixture.h"
#include "support/Frame.h"
#include "support/ScriptedServices.h"
#include "support/Typing.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::Row;
using testsupport::TempCatalogue;

// Games (Dos, Arcade) and Music (no category), in key order.
class AarcTest : public ::testing::Test {
protected:
    // The topics and categories are stored before the window is made, so its lists show them from
    // the start. The frame comes first because the window is an MDI child placed inside it. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override {
        games = cat.AddTopic(QStringLiteral("Games"));
        dos = cat.AddCategory(games, QStringLiteral("Dos"));
        arcade = cat.AddCategory(games, QStringLiteral("Arcade"));
        cat.AddTopic(QStringLiteral("Music"));
        ASSERT_TRUE(files.isValid());
        frame = testsupport::MakeMdiFrame();
        form = CreateForm<TAddArchive>();
        ASSERT_TRUE(form);
        QApplication::processEvents();
    }
    // Frees the frame while every member of the fixture, the catalogue and the scripted answers
    // among them, still exists.
    void TearDown() override { frame.reset(); }

    // A real file of `size` bytes (sparse) whose last change is noon of `date`; gives its path.
    QString MakeFile(const QString& name, qint64 size, const QDate& date = QDate(1998, 5, 17)) {
        const QString path = files.path() + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing sets the length without writing the bytes, so even the 5 GiB files of these
        // tests are made at once.
        EXPECT_TRUE(f.resize(size));
        // Set while the file is still open, as QFile::setFileTime needs. Noon keeps the time well
        // away from either end of the day.
        EXPECT_TRUE(f.setFileTime(QDateTime(date, QTime(12, 0)), QFileDevice::FileModificationTime));
        return path;
    }
    // The directory part that the window shows for a file of `files`: lower case, ending with '/'.
    QString Storage() const { return (files.path() + u'/').toLower(); }

    // Presses "browse file"; the dialog answers with `path` ("" cancels).
    void Browse(const QString& path) {
        // Queued before the click, because the dialog is opened and answered while the click is
        // handled.
        services->FileAnswers.push_back(path);
        form->Button1->Click();
    }
    // Presses "&Add", answering the question and, when the answer adds, the add-another question.
    void Add(int answer = mrYes, int another = mrYes) {
        // The order of the answers is the order of the questions. After a No the second question
        // is not asked, so no answer is queued for it.
        services->Answers.push_back(answer);
        if (answer == mrYes)
            services->Answers.push_back(another);
        form->BitBtn2->Click();
    }
    // Clicks the middle of the row's first cell with the mouse, so that the pick goes through the
    // grid as a user's would and not through the table. Row 0 is Dos and row 1 is Arcade while
    // Games is the topic.
    void PickCategoryRow(int row) {
        TRxDBGrid& grid = *form->RxDBGrid2;
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(row, 0)).center());
    }
    // Row 0 is Games and row 1 is Music. Picking a topic also changes which categories the second
    // grid lists.
    void PickTopicRow(int row) {
        TRxDBGrid& grid = *form->RxDBGrid1;
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(row, 0)).center());
    }
    // The tests read these columns by position: 0 is the category, 3 the size, 4 the date, 6 the
    // level and 7 the File ID, so a new column belongs at the end. Sorting by File ID lets a test
    // expect the archives in the order they were added.
    std::vector<Row> Files() const {
        return cat.Rows(QStringLiteral("SELECT \"Catagory ID\", \"Archive Name\", \"Archive Storage\", \"Size\", "
                                       "\"Date\", \"Description\", \"Importance\", \"File ID\" FROM \"FILE\" "
                                       "ORDER BY \"File ID\""));
    }
    // Closing the window only schedules its deletion, and processEvents alone may leave such
    // deferred deletes waiting. Sending them explicitly makes the window go now, so that a test
    // can check that form has become null.
    void FreeReleased() {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Declared first and so destroyed last of these members: the scripted answers outlive the
    // catalogue and the frame.
    ScopedScriptedServices services;
    TempCatalogue cat;
    QTemporaryDir files;
    qint64 games = 0, dos = 0, arcade = 0;
    std::unique_ptr<TForm> frame;
    // A QPointer turns null when the window is deleted, which is how the tests see that closing
    // really freed it.
    QPointer<TAddArchive> form;
};

// Compares the window with literal positions, texts, fonts and colours, and looks its controls up
// by object name. Moving or renaming a control therefore means changing the tables below as well.
TEST_F(AarcTest, Window_HasItsDesign) {
    EXPECT_EQ(QStringLiteral("Add Archive"), form->Caption());
    EXPECT_EQ(fsMDIChild, form->FormStyle());
    EXPECT_EQ(534, form->Width());
    EXPECT_EQ(389, form->Height());
    EXPECT_EQ(QStringLiteral("System"), form->Font().Name);
    // The expected place is worked out from the frame's own client size, so it does not depend on
    // the screen the test runs on.
    EXPECT_EQ(ChildPlacement(frame->ClientWidth(), frame->ClientHeight(), 534, 389), QPoint(form->Left(), form->Top()));
    struct Place {
        const char* name;
        QRect rect;
    };
    const Place places[] = {
        {"RxDBGrid1", {8, 32, 185, 145}}, {"RxDBGrid2", {8, 200, 185, 153}}, {"Bevel1", {200, 8, 321, 345}},
        {"DBText1", {288, 16, 225, 17}},  {"DBText2", {288, 32, 225, 17}},   {"EName", {288, 64, 145, 24}},
        {"Button1", {433, 62, 80, 26}},   {"EStorage", {288, 88, 225, 24}},  {"EDate", {288, 112, 121, 24}},
        {"ESize", {288, 136, 121, 24}},   {"ELevel", {288, 160, 41, 26}},    {"EDescription", {208, 208, 305, 89}},
        {"BitBtn2", {328, 304, 89, 41}},  {"BitBtn1", {424, 304, 89, 41}},
    };
    for (const Place& p : places) {
        auto* w = form->findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(nullptr, w) << p.name;
        EXPECT_EQ(p.rect, w->geometry()) << p.name;
        // isHidden asks about the control itself and not its parents, so the check does not need
        // the frame to be visible.
        EXPECT_FALSE(w->isHidden()) << p.name;
    }
    struct Caption {
        const char* name;
        const char* caption;
        QPoint at;
        const char* font;
    };
    // "Topic    :" and "Catagory :" are both 10 characters long, so in the fixed-width Courier New
    // their colons stand under each other. The spelling of the captions is part of what is
    // compared.
    const Caption labels[] = {
        {"Label1", "Current Topics", {8, 13}, "System"},
        {"Label2", "Topic Catagories", {8, 181}, "System"},
        {"Label10", "Topic    :", {208, 16}, "Courier New"},
        {"Label9", "Catagory :", {208, 32}, "Courier New"},
        {"Label3", "Name", {208, 64}, "System"},
        {"Label4", "Storage", {208, 88}, "System"},
        {"Label5", "Date", {208, 112}, "System"},
        {"Label6", "Size", {208, 136}, "System"},
        {"Label8", "Level", {208, 160}, "System"},
        {"Label7", "Description", {208, 192}, "System"},
    };
    for (const Caption& l : labels) {
        auto* label = form->findChild<TLabel*>(QString::fromLatin1(l.name));
        ASSERT_NE(nullptr, label) << l.name;
        EXPECT_EQ(QString::fromLatin1(l.caption), label->Caption()) << l.name;
        EXPECT_EQ(l.at, label->pos()) << l.name;
        EXPECT_EQ(QString::fromLatin1(l.font), label->Font().Name) << l.name;
        EXPECT_EQ(13, label->Font().Height) << l.name;
    }
    EXPECT_EQ(clBlack, form->Label9->Font().Color);
    EXPECT_EQ(QStringLiteral("browse file"), form->Button1->Caption());
    EXPECT_EQ(QStringLiteral("&Add"), form->BitBtn2->Caption());
    EXPECT_EQ(QStringLiteral("&Done"), form->BitBtn1->Caption());
    EXPECT_EQ(QSize(32, 32), form->BitBtn2->Glyph().size());
    EXPECT_EQ(QSize(32, 32), form->BitBtn1->Glyph().size());

    // The pickers: read-only lists without titles or lines, bold, blue topics and fuchsia categories.
    for (TRxDBGrid* grid : {form->RxDBGrid1, form->RxDBGrid2}) {
        EXPECT_TRUE(grid->ReadOnly());
        EXPECT_EQ(TRxDBGrid::bsNone, grid->BorderStyle());
        EXPECT_EQ(clBtnFace, grid->Color());
        // Compared as a whole set, so an option added to these four fails the test just as a lost
        // one does.
        EXPECT_EQ(dgIndicator | dgColumnResize | dgConfirmDelete | dgCancelOnExit, grid->Options());
        EXPECT_TRUE(grid->TitleButtons());
        EXPECT_TRUE(grid->Font().Style & fsBold);
        EXPECT_EQ(13, grid->Font().Height);
    }
    EXPECT_EQ(clBlue, form->RxDBGrid1->Font().Color);
    EXPECT_EQ(clFuchsia, form->RxDBGrid2->Font().Color);
    ASSERT_EQ(1, form->RxDBGrid1->ColumnCount());
    EXPECT_EQ(QStringLiteral("Topic Name"), form->RxDBGrid1->ColumnTitle(0));
    ASSERT_EQ(2, form->RxDBGrid2->ColumnCount());
    EXPECT_EQ(QStringLiteral("Catagory Name"), form->RxDBGrid2->ColumnTitle(0));
    EXPECT_EQ(QStringLiteral("Catagory ID"), form->RxDBGrid2->ColumnTitle(1));
    // Both topics are listed, but the second grid holds only the categories of the current topic,
    // Games.
    EXPECT_EQ(2, form->RxDBGrid1->model()->rowCount());
    EXPECT_EQ(QStringLiteral("Games"), form->RxDBGrid1->CellText(0, 0));
    EXPECT_EQ(QStringLiteral("Music"), form->RxDBGrid1->CellText(1, 0));
    EXPECT_EQ(2, form->RxDBGrid2->model()->rowCount());
    EXPECT_EQ(QStringLiteral("Dos"), form->RxDBGrid2->CellText(0, 0));
    // The second column is the category's key, compared with the ID the fixture got when it added
    // Dos.
    EXPECT_EQ(QString::number(dos), form->RxDBGrid2->CellText(0, 1));

    // The entry.
    EXPECT_EQ(QStringLiteral("Games"), form->DBText1->Caption());
    EXPECT_EQ(QStringLiteral("Dos"), form->DBText2->Caption());
    EXPECT_EQ(clBlue, form->DBText1->Font().Color);
    EXPECT_EQ(clFuchsia, form->DBText2->Font().Color);
    EXPECT_EQ(ecLowerCase, form->EName->CharCase());
    EXPECT_EQ(ecLowerCase, form->EStorage->CharCase());
    // The mask has three pairs of digits and two slashes, 3 * 2 + 2 = 8 characters. The slashes
    // are part of the text, so an empty date reads as blanks around two slashes and not as an
    // empty string.
    EXPECT_EQ(QStringLiteral("!90/90/00;1;_"), form->EDate->EditMask());
    EXPECT_EQ(8, form->EDate->MaxLength());
    EXPECT_EQ(QStringLiteral("  /  /  "), form->EDate->Text());
    EXPECT_EQ(1, form->ELevel->MinValue());
    EXPECT_EQ(3, form->ELevel->MaxValue());
    EXPECT_EQ(3, form->ELevel->Value());
    EXPECT_EQ(clBtnFace, form->ELevel->Color());
    EXPECT_EQ(QStringLiteral("All Files *.*|*.*"), form->OpenDialog1->Filter);
    EXPECT_EQ(QStringLiteral("*.*"), form->OpenDialog1->DefaultExt);
    EXPECT_EQ(0, form->OpenDialog1->Options) << "no option: a name of a missing file is returned too";

    // These controls must exist and yet be hidden: the lookup by name fails if one is removed, and
    // the check after it if one is shown.
    for (const char* hidden : {"TopicName", "CatagoryName", "CatagoryID", "ArchName", "ArchStorage", "ArchDate",
                               "ArchSize", "ArchImportance", "ArchDescription", "ArchCatagoryID"}) {
        auto* w = form->findChild<QWidget*>(QString::fromLatin1(hidden));
        ASSERT_NE(nullptr, w) << hidden;
        EXPECT_TRUE(w->isHidden()) << hidden;
    }
    EXPECT_TRUE(form->Table1->Active());
    EXPECT_TRUE(form->Table2->Active());
    EXPECT_FALSE(form->Table3->Active()) << "FILE is open only while a record is added";
    EXPECT_TRUE(form->Table1->ReadOnly());
    EXPECT_TRUE(form->Table2->ReadOnly());
    EXPECT_FALSE(form->Table3->ReadOnly());
    EXPECT_TRUE(services->Dialogs.empty());
}

TEST_F(AarcTest, TabOrder) {
    // A widget gets the keyboard focus only in the active window, so without this the wait below
    // would run out.
    QApplication::setActiveWindow(frame.get());
    form->RxDBGrid1->setFocus();
    ASSERT_TRUE(testsupport::WaitFor([this] { return form->RxDBGrid1->hasFocus(); }));
    // The expected stops after the first grid. The list ends with the grid it started from, so its
    // 11 steps also prove that the order closes into a ring. It is not the order on screen: the
    // level comes after the Add button.
    const std::vector<QWidget*> order = {form->RxDBGrid2, form->Button1,      form->EName,    form->EStorage,
                                         form->ESize,     form->EDescription, form->BitBtn2,  form->ELevel,
                                         form->BitBtn1,   form->EDate,        form->RxDBGrid1};
    for (QWidget* next : order) {
        // The key goes to whichever widget has the focus now, so each step starts from where the
        // one before it ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(next, testsupport::FocusedControl(form)) << next->objectName().toStdString();
    }
}

TEST_F(AarcTest, NamesWithMarkupShowAsWritten) {
    // Changed by SQL behind the window's back, so the table has to be refreshed before the new
    // name can show.
    cat.Exec(QStringLiteral("UPDATE \"TOPIC\" SET \"Topic Name\" = '<b>Games</b>' WHERE \"Topic ID\" = %1").arg(games));
    form->Table1->Refresh();
    EXPECT_EQ(QStringLiteral("<b>Games</b>"), form->DBText1->Caption());
    // The caption alone does not prove how it is drawn: with Qt's automatic text format the tags
    // would be taken as markup and the name drawn bold.
    EXPECT_EQ(Qt::PlainText, form->DBText1->textFormat());
}

TEST_F(AarcTest, Browse_RealFile_FillsNameStorageDateAndSizeAndResetsLevelAndDescription) {
    const QString path = MakeFile(QStringLiteral("Tool.ZIP"), 4321, QDate(1998, 5, 17));
    // A level and a description that differ from the reset state, 3 and empty, so the checks below
    // can tell a reset from fields left alone.
    form->ELevel->SetValue(1);
    form->EDescription->SetText(QStringLiteral("typed before"));
    Browse(path);
    EXPECT_EQ(QStringLiteral("tool.zip"), form->EName->Text());
    EXPECT_EQ(Storage(), form->EStorage->Text());
    // The storage keeps its closing slash, so storage and name put together give the whole path,
    // in lower case.
    EXPECT_EQ(Storage() + QStringLiteral("tool.zip"), form->EStorage->Text() + form->EName->Text());
    EXPECT_EQ(QStringLiteral(" 5/17/98"), form->EDate->Text()) << "the short date format through the mask";
    EXPECT_EQ(QStringLiteral("4321"), form->ESize->Text());
    EXPECT_EQ(3, form->ELevel->Value());
    EXPECT_EQ(clBtnFace, form->ELevel->Color());
    EXPECT_TRUE(form->EDescription->Text().isEmpty());
    EXPECT_TRUE(services->Dialogs.empty());
    ASSERT_EQ(1u, services->FileRequests.size());
    EXPECT_EQ(QStringLiteral("All Files *.*|*.*"), services->FileRequests[0].Filter);
    EXPECT_EQ(QStringLiteral("*.*"), services->FileRequests[0].DefaultExt);
    // The request must allow a name that does not exist, which is the case tested in
    // Browse_MissingFile.
    EXPECT_FALSE(services->FileRequests[0].FileMustExist);
    EXPECT_EQ(QStringLiteral("Games"), form->DBText1->Caption()) << "the pickers are not touched";
    EXPECT_EQ(QStringLiteral("Dos"), form->DBText2->Caption());
}

// One name starts with a dot, which hides the file on Unix, and the other has no dot at all.
// Neither may keep the window from finding the date and the size.
TEST_F(AarcTest, Browse_HiddenFileAndAFileWithoutExtensionAreFoundLikeAnyOther) {
    for (const char* name : {".secret.arj", "README"}) {
        SCOPED_TRACE(name);
        // Emptied in each round, because both files have 777 bytes and the size of the first would
        // otherwise pass for that of the second.
        form->ESize->SetText(QString());
        Browse(MakeFile(QString::fromLatin1(name), 777, QDate(2003, 12, 1)));
        EXPECT_EQ(QString::fromLatin1(name).toLower(), form->EName->Text());
        // The day of 1 December is a single digit, so its place is filled with a blank, and the
        // year 2003 is shown as 03.
        EXPECT_EQ(QStringLiteral("12/ 1/03"), form->EDate->Text());
        EXPECT_EQ(QStringLiteral("777"), form->ESize->Text());
    }
    EXPECT_TRUE(services->Dialogs.empty());
}

TEST_F(AarcTest, Browse_FileAbove4GiB_GivesItsWholeSize) {
    // 5 << 30 is 5368709120. A size cut to 32 bits would lose 4294967296 of it and show
    // 1073741824.
    Browse(MakeFile(QStringLiteral("big.iso"), 5LL << 30));
    EXPECT_EQ(QStringLiteral("5368709120"), form->ESize->Text());
}

TEST_F(AarcTest, Browse_MissingFile_FillsNameAndStorageAndShowsBothMessagesInOrder) {
    // These four fields are filled first because they must survive: the date and the size cannot
    // be read from a file that does not exist, and the level and the description are then not
    // reset either.
    form->EDate->SetText(QStringLiteral("1/2/99"));
    form->ESize->SetText(QStringLiteral("55"));
    form->ELevel->SetValue(2);
    form->EDescription->SetText(QStringLiteral("kept"));
    // Both errors are announced before the click that causes them.
    services->ExpectError(QStringLiteral("Could'nt get Date from File"));
    services->ExpectError(QStringLiteral("Could'nt get File Size"));
    Browse(files.path() + QStringLiteral("/Typed.zip"));
    ASSERT_EQ(2u, services->Dialogs.size());
    EXPECT_EQ(QStringLiteral("Could'nt get Date from File"), services->Dialogs[0].Text);
    EXPECT_EQ(QStringLiteral("Could'nt get File Size"), services->Dialogs[1].Text);
    for (const auto& d : services->Dialogs) {
        EXPECT_EQ(mtError, d.Type);
        EXPECT_EQ(mbOK, d.Buttons);
    }
    // Name and storage need only the path and not the file, so they are filled, in lower case,
    // even though the rest fails.
    EXPECT_EQ(QStringLiteral("typed.zip"), form->EName->Text());
    EXPECT_EQ(Storage(), form->EStorage->Text());
    // The text typed as 1/2/99, seen through the mask: the single digits are padded with blanks.
    EXPECT_EQ(QStringLiteral(" 1/ 2/99"), form->EDate->Text());
    EXPECT_EQ(QStringLiteral("55"), form->ESize->Text());
    EXPECT_EQ(2, form->ELevel->Value());
    EXPECT_EQ(clYellow, form->ELevel->Color());
    EXPECT_EQ(QStringLiteral("kept"), form->EDescription->Text());
}

TEST_F(AarcTest, Browse_Cancelled_ChangesNothing) {
    form->EName->SetText(QStringLiteral("kept.zip"));
    form->ESize->SetText(QStringLiteral("9"));
    form->EDescription->SetText(QStringLiteral("kept"));
    // An empty path is the cancelled dialog. Storage and date were left blank above, so a partial
    // fill would show in them.
    Browse(QString());
    EXPECT_EQ(QStringLiteral("kept.zip"), form->EName->Text());
    EXPECT_TRUE(form->EStorage->Text().isEmpty());
    EXPECT_EQ(QStringLiteral("  /  /  "), form->EDate->Text());
    EXPECT_EQ(QStringLiteral("9"), form->ESize->Text());
    EXPECT_EQ(QStringLiteral("kept"), form->EDescription->Text());
    EXPECT_TRUE(services->Dialogs.empty());
}

TEST_F(AarcTest, Add_EmptyName_ShowsOnlyItsMessage) {
    form->ESize->SetText(QStringLiteral("10"));
    // Clicked directly and not through Add, since no question is expected and a queued answer
    // would stay unused.
    form->BitBtn2->Click();
    ASSERT_EQ(1u, services->Dialogs.size());
    EXPECT_EQ(QStringLiteral("Specify an Archive Name first"), services->Dialogs[0].Text);
    EXPECT_EQ(mtInformation, services->Dialogs[0].Type);
    EXPECT_EQ(mbOK, services->Dialogs[0].Buttons);
    EXPECT_EQ(0, cat.Count(QStringLiteral("FILE")));
    EXPECT_FALSE(form->Table3->Active());
}

TEST_F(AarcTest, Add_AnsweredNo_WritesNothingAndKeepsEveryField) {
    Browse(MakeFile(QStringLiteral("doom.zip"), 100));
    form->EDescription->SetText(QStringLiteral("id"));
    Add(mrNo);
    ASSERT_EQ(1u, services->Dialogs.size());
    // The question names the archive in lower case, then the topic and the category it would go
    // to.
    EXPECT_EQ(QStringLiteral("Add doom.zip to Topic Games - Dos ?."), services->Dialogs[0].Text);
    EXPECT_EQ(mtConfirmation, services->Dialogs[0].Type);
    EXPECT_EQ(mbYesNo, services->Dialogs[0].Buttons);
    EXPECT_EQ(0, cat.Count(QStringLiteral("FILE")));
    // The table is not left open after a No, just as after the refusal for an empty name.
    EXPECT_FALSE(form->Table3->Active());
    EXPECT_EQ(QStringLiteral("doom.zip"), form->EName->Text());
    EXPECT_EQ(QStringLiteral(" 5/17/98"), form->EDate->Text());
    EXPECT_EQ(QStringLiteral("100"), form->ESize->Text());
    EXPECT_EQ(QStringLiteral("id"), form->EDescription->Text());
    EXPECT_FALSE(form->Releasing());
}

TEST_F(AarcTest, Add_PostsEveryFieldUnderTheChosenCategory) {
    // Arcade and not the category current at the start, so that the stored ID proves the pick was
    // followed.
    PickCategoryRow(1);
    ASSERT_EQ(QStringLiteral("Arcade"), form->DBText2->Caption());
    Browse(MakeFile(QStringLiteral("Big.ISO"), 5LL << 30, QDate(2003, 12, 1)));
    form->ELevel->SetValue(1);
    QString description;
    // The letters run through the alphabet again and again, so the place of the cut can be
    // checked: of the 300 characters the last one kept is number 254 from 0, and 254 % 26 = 20
    // makes it a "u".
    for (int i = 0; i < 300; ++i)
        description += QChar(u'a' + i % 26);
    form->EDescription->SetText(description);
    Add(mrYes, mrNo);

    ASSERT_EQ(2u, services->Dialogs.size());
    EXPECT_EQ(QStringLiteral("Add big.iso to Topic Games - Arcade ?."), services->Dialogs[0].Text);
    EXPECT_EQ(QStringLiteral("big.iso has been added, would you like to add another ?"), services->Dialogs[1].Text);
    EXPECT_EQ(mtConfirmation, services->Dialogs[1].Type);
    EXPECT_EQ(mbYesNo, services->Dialogs[1].Buttons);
    const auto rows = Files();
    ASSERT_EQ(1u, rows.size());
    const Row& r = rows[0];
    EXPECT_EQ(arcade, r[0].toLongLong());
    EXPECT_EQ(QStringLiteral("big.iso"), r[1].toString());
    EXPECT_EQ(Storage(), r[2].toString());
    // The whole size must reach the table too, not only the text box: 5 GiB does not fit in 32
    // bits.
    EXPECT_EQ(5368709120LL, r[3].toLongLong());
    EXPECT_EQ(QStringLiteral("2003-12-01"), r[4].toString());
    EXPECT_EQ(description.left(255), r[5].toString()) << "a description is stored as its first 255 characters";
    EXPECT_EQ(1, r[6].toLongLong());
    EXPECT_GT(r[7].toLongLong(), 0) << "the engine gives the File ID";
    // Until this runs the window is only released, and form would still point to it.
    FreeReleased();
    EXPECT_TRUE(form.isNull()) << "No to the add-another question closes the window";
}

TEST_F(AarcTest, Add_TypedEntryWithEmptySizeAndDescription_LeavesThemEmpty) {
    // Typed without browsing: the boxes themselves turn the text into lower case, and no file with
    // this name has to exist. Size and description are left untouched.
    form->EName->SetText(QStringLiteral("Typed.ZIP"));
    form->EStorage->SetText(QStringLiteral("A:\\Disk1\\"));
    form->EDate->SetText(QStringLiteral("12/31/99"));
    Add(mrYes, mrNo);
    const auto rows = Files();
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(dos, rows[0][0].toLongLong());
    EXPECT_EQ(QStringLiteral("typed.zip"), rows[0][1].toString());
    EXPECT_EQ(QStringLiteral("a:\\disk1\\"), rows[0][2].toString());
    EXPECT_TRUE(rows[0][3].isNull()) << "an empty size text leaves Size empty";
    EXPECT_EQ(QStringLiteral("1999-12-31"), rows[0][4].toString());
    // Null, and not an empty text, is what an empty description becomes. The same holds for the
    // size above.
    EXPECT_TRUE(rows[0][5].isNull());
    EXPECT_EQ(3, rows[0][6].toLongLong());
}

TEST_F(AarcTest, Add_AnotherYes_ClearsTheEntryAndKeepsTheCategory) {
    // A category other than the first, so that staying on it after the add can be told from a jump
    // back to the start.
    PickCategoryRow(1);
    Browse(MakeFile(QStringLiteral("one.zip"), 1));
    form->ELevel->SetValue(2);
    form->EDescription->SetText(QStringLiteral("first"));
    Add(mrYes, mrYes);
    EXPECT_TRUE(form->EName->Text().isEmpty());
    EXPECT_TRUE(form->EStorage->Text().isEmpty());
    EXPECT_EQ(QStringLiteral("  /  /  "), form->EDate->Text());
    EXPECT_TRUE(form->ESize->Text().isEmpty());
    EXPECT_TRUE(form->EDescription->Text().isEmpty());
    EXPECT_EQ(3, form->ELevel->Value());
    EXPECT_EQ(clBtnFace, form->ELevel->Color());
    EXPECT_EQ(QStringLiteral("Arcade"), form->DBText2->Caption());
    EXPECT_FALSE(form->Table3->Active()) << "no record stays open between adds";
    EXPECT_FALSE(form->Releasing());
    // The next archive goes to the same category.
    Browse(MakeFile(QStringLiteral("two.zip"), 2));
    // No category is picked between the two adds, so the second row shows that the choice was kept
    // in the data and not only in the caption.
    Add(mrYes, mrYes);
    const auto rows = Files();
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(arcade, rows[0][0].toLongLong());
    EXPECT_EQ(QStringLiteral("one.zip"), rows[0][1].toString());
    EXPECT_EQ(2, rows[0][6].toLongLong());
    EXPECT_EQ(arcade, rows[1][0].toLongLong());
    EXPECT_EQ(QStringLiteral("two.zip"), rows[1][1].toString());
}

// A failed post: the engine's message, the window and every field kept, nothing stored.
struct FailedPostCase {
    // Used as the name of the gtest case, so it may hold only letters and digits and must differ
    // from the others.
    const char* label;
    const char* date;
    const char* size;
    const char* message;
};

class AarcFailedPost : public AarcTest, public ::testing::WithParamInterface<FailedPostCase> {};

// Runs one entry through a failed add, a change of category and a corrected add. The row count is
// checked after each stage, so a record stored at the wrong moment is noticed there and not only
// at the end.
TEST_P(AarcFailedPost, KeepsTheWindowAndTheFieldsThenACorrectionStoresOneRecord) {
    const FailedPostCase& c = GetParam();
    form->EName->SetText(QStringLiteral("doom.zip"));
    form->EDate->SetText(QString::fromLatin1(c.date));
    form->ESize->SetText(QString::fromLatin1(c.size));
    form->EDescription->SetText(QStringLiteral("id"));
    // Read back from the box, because the mask changes what was set: the empty text of BlankDate
    // is shown as blanks and slashes.
    const QString shownDate = form->EDate->Text();
    services->ExpectError(QString::fromLatin1(c.message));
    Add(mrYes, mrYes);
    // The question and the error. A third dialog would mean that the window asked for another
    // archive although nothing was added.
    ASSERT_EQ(2u, services->Dialogs.size());
    EXPECT_EQ(mtError, services->Dialogs[1].Type) << "the default error handler shows the engine's message";
    EXPECT_EQ(0, cat.Count(QStringLiteral("FILE")));
    EXPECT_NE(dsInsert, form->Table3->State()) << "the record that could not be saved is dropped";
    EXPECT_FALSE(form->Releasing());
    EXPECT_EQ(QStringLiteral("doom.zip"), form->EName->Text());
    EXPECT_EQ(shownDate, form->EDate->Text());
    EXPECT_EQ(QString::fromLatin1(c.size), form->ESize->Text());
    EXPECT_EQ(QStringLiteral("id"), form->EDescription->Text());
    // Picking another category and back neither stores it nor shows the error again.
    PickCategoryRow(1);
    PickCategoryRow(0);
    // Still the two dialogs from before, so neither pick tried to post the record again.
    EXPECT_EQ(2u, services->Dialogs.size());
    EXPECT_EQ(0, cat.Count(QStringLiteral("FILE")));

    // Corrected, the next Add drops the pending record and stores exactly one.
    form->EDate->SetText(QStringLiteral("5/17/98"));
    form->ESize->SetText(QStringLiteral("1000"));
    Add(mrYes, mrNo);
    // The list was not cleared, so the two dialogs of the failed add come first; index 2 is the
    // new question and 3 the add-another question.
    ASSERT_EQ(4u, services->Dialogs.size());
    EXPECT_EQ(QStringLiteral("doom.zip has been added, would you like to add another ?"), services->Dialogs[3].Text);
    const auto rows = Files();
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(dos, rows[0][0].toLongLong());
    EXPECT_EQ(QStringLiteral("1998-05-17"), rows[0][4].toString());
    EXPECT_EQ(1000, rows[0][3].toLongLong());
    EXPECT_EQ(QStringLiteral("id"), rows[0][5].toString());
}

// Each case has one wrong field and a correct other one, so its message can have only one cause.
// The dates fail in different ways: nothing entered, the day left out, and a complete date that is
// not in the calendar, as February has no 30th.
INSTANTIATE_TEST_SUITE_P(
    Cases, AarcFailedPost,
    ::testing::Values(FailedPostCase{"BlankDate", "", "10", "is not a valid date"},
                      FailedPostCase{"PartlyFilledDate", "5/ /98", "10", "is not a valid date"},
                      FailedPostCase{"ImpossibleDate", "2/30/98", "10", "is not a valid date"},
                      FailedPostCase{"SizeNotANumber", "5/17/98", "12ab", "'12ab' is not a valid integer value"}),
    [](const ::testing::TestParamInfo<FailedPostCase>& info) { return std::string(info.param.label); });

// The date is left blank, which makes the post fail. The window is then closed with no correction
// in between.
TEST_F(AarcTest, FailedPost_ThenClosing_DropsThePendingRecord) {
    form->EName->SetText(QStringLiteral("doom.zip"));
    services->ExpectError(QStringLiteral("is not a valid date"));
    Add(mrYes, mrYes);
    ASSERT_NE(dsInsert, form->Table3->State());
    // Kept as a plain pointer to look at the table after the click. It is good until FreeReleased,
    // since the window that owns the table is deleted only there.
    TTable* table = form->Table3.get();
    form->BitBtn1->Click();
    EXPECT_FALSE(table->Active());
    FreeReleased();
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(0, cat.Count(QStringLiteral("FILE")));
}

// Sets the text directly, then steps the box, and at the end stores a record, so that the colour
// and the stored level can be compared.
TEST_F(AarcTest, LevelColours_FollowEveryChangeOfTheText) {
    struct Step {
        const char* text;
        TColor colour;
    };
    // The order matters: 5 and 0 lie outside 1 to 3, and the colour expected for them is the one
    // of the step before, yellow after "2" and the button face after "3". An emptied box is red
    // like level 1.
    const Step steps[] = {{"1", clRed},    {"2", clYellow}, {"3", clBtnFace}, {"2", clYellow},
                          {"5", clYellow}, {"", clRed},     {"3", clBtnFace}, {"0", clBtnFace}};
    for (const Step& s : steps) {
        form->ELevel->SetText(QString::fromLatin1(s.text));
        EXPECT_EQ(s.colour, form->ELevel->Color()) << "level text \"" << s.text << "\"";
    }
    form->ELevel->SetValue(3);
    // Stepping down from 3 gives 2 and then 1, so the colour must follow the arrows as well as
    // typed text.
    form->ELevel->stepBy(-1);
    EXPECT_EQ(clYellow, form->ELevel->Color());
    form->ELevel->stepBy(-1);
    EXPECT_EQ(clRed, form->ELevel->Color());
    // The level written is the one the colour shows: an emptied box counts as 1.
    form->EName->SetText(QStringLiteral("x.zip"));
    form->EDate->SetText(QStringLiteral("1/1/99"));
    form->ELevel->SetText(QString());
    Add(mrYes, mrNo);
    EXPECT_EQ(1, cat.Scalar(QStringLiteral("SELECT \"Importance\" FROM \"FILE\"")).toLongLong());
}

TEST_F(AarcTest, TopicWithoutCategories_AddsNothingAndSaysToAddACategoryFirst) {
    PickTopicRow(1);
    ASSERT_EQ(QStringLiteral("Music"), form->DBText1->Caption());
    EXPECT_TRUE(form->DBText2->Caption().isEmpty());
    EXPECT_EQ(0, form->RxDBGrid2->model()->rowCount());
    Browse(MakeFile(QStringLiteral("song.mid"), 10));
    // Clicked directly, as Add would queue answers to questions that must not be asked here.
    form->BitBtn2->Click();
    ASSERT_EQ(1u, services->Dialogs.size()) << "no question is asked";
    EXPECT_EQ(mtInformation, services->Dialogs[0].Type);
    EXPECT_EQ(mbOK, services->Dialogs[0].Buttons);
    EXPECT_TRUE(services->Dialogs[0].Text.contains(QStringLiteral("Music")));
    EXPECT_TRUE(services->Dialogs[0].Text.contains(QStringLiteral("Add a Catagory")));
    EXPECT_EQ(0, cat.Count(QStringLiteral("FILE")));
    EXPECT_FALSE(form->Table3->Active());
    EXPECT_EQ(QStringLiteral("song.mid"), form->EName->Text());
    // Back on a topic with categories the same entry is added.
    PickTopicRow(0);
    ASSERT_EQ(QStringLiteral("Dos"), form->DBText2->Caption());
    // Nothing is entered again: the name, date and size browsed under Music are still in the
    // window and now go to Dos.
    Add(mrYes, mrNo);
    EXPECT_EQ(1, cat.Count(QStringLiteral("FILE")));
    EXPECT_EQ(dos, cat.Scalar(QStringLiteral("SELECT \"Catagory ID\" FROM \"FILE\"")).toLongLong());
}

TEST_F(AarcTest, Done_ClosesTheTablesAndFreesTheWindow) {
    // The table pointers are taken before the click and used before FreeReleased, while the closed
    // window still exists.
    TTable* topics = form->Table1.get();
    TTable* categories = form->Table2.get();
    form->EName->SetText(QStringLiteral("unsaved.zip"));
    form->BitBtn1->Click();
    EXPECT_FALSE(topics->Active());
    EXPECT_FALSE(categories->Active());
    FreeReleased();
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(0, cat.Count(QStringLiteral("FILE")));
    EXPECT_TRUE(services->Dialogs.empty());
}

// A save that fails because the catalogue refuses it (a rule of another program, or a lock another
// program holds): the record is dropped at once, so that nothing a user does next stores it unasked,
// and the entry keeps what was typed.
enum class SaveFailure { RefusingTrigger, LockHeld };
// What the user does after the failed save. FailedSaveName uses the values of this enum and of
// SaveFailure as indexes, so a new one needs its name at the same place there.
enum class AfterFailure { AgainAnsweredNo, AgainCorrected, OtherCategoryPicked, WindowClosed };

// One way to fail joined with one thing done next, so that each follow-up can be tried after both
// failures.
struct FailedSaveCase {
    SaveFailure how;
    AfterFailure then;
};

// gtest finds this by the type of its argument, so it has to stay in the same namespace. Without
// it a failing case would be printed as raw bytes; with it LockHeld and OtherCategoryPicked print
// as 1/2.
void PrintTo(const FailedSaveCase& c, std::ostream* os) {
    *os << int(c.how) << "/" << int(c.then);
}

// Joins the two names with an underscore, for example LockHeld_OtherCategoryPicked.
std::string FailedSaveName(const ::testing::TestParamInfo<FailedSaveCase>& info) {
    static const char* const hows[] = {"RefusingTrigger", "LockHeld"};
    static const char* const thens[] = {"AgainAnsweredNo", "AgainCorrected", "OtherCategoryPicked", "WindowClosed"};
    return std::string(hows[int(info.param.how)]) + "_" + thens[int(info.param.then)];
}

class AarcFailedSave : public AarcTest, public ::testing::WithParamInterface<FailedSaveCase> {
protected:
    void MakeWritesFail() {
        if (GetParam().how == SaveFailure::RefusingTrigger) {
            // The trigger aborts each insert into FILE with its own text, which is the message the
            // window then has to show.
            cat.Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"FILE\" BEGIN "
                                    "SELECT RAISE(ABORT, 'refused by another program'); END"));
            services->ExpectError(QStringLiteral("refused by another program"));
        } else {
            other.emplace(cat.File());
            // BEGIN IMMEDIATE takes SQLite's write lock at once, before anything is written. Other
            // connections can still read, so the tests can count the rows while the window's
            // insert is refused.
            other->Exec(QStringLiteral("BEGIN IMMEDIATE"));
            services->ExpectError(QStringLiteral("database is locked"));
        }
    }
    // Undoes exactly what MakeWritesFail did for the same case, so it is called once and after it.
    void LetWritesThrough() {
        if (GetParam().how == SaveFailure::RefusingTrigger) {
            cat.Exec(QStringLiteral("DROP TRIGGER refuse"));
        } else {
            other->Exec(QStringLiteral("ROLLBACK"));
            other.reset();
        }
    }
    // The second connection that holds the lock; empty in the trigger cases, and in the lock cases
    // only set from MakeWritesFail to LetWritesThrough.
    std::optional<testsupport::RawDb> other;
};

// Makes one save fail, removes the cause, then does what the case says. The record may not turn up
// by itself once writing is possible again: the table must end with no row, or with the one row
// the last question asked about.
TEST_P(AarcFailedSave, DropsTheRecordAndStoresNothingButWhatTheNextQuestionAsksFor) {
    PickCategoryRow(1);
    ASSERT_EQ(QStringLiteral("Arcade"), form->DBText2->Caption());
    // Typed key by key and not set, with a letter outside ASCII, so that the change to lower case
    // is tested on what a user enters.
    testsupport::TypeOver(form->EName, QStringLiteral("Bücher.ZIP"));
    ASSERT_EQ(QStringLiteral("bücher.zip"), form->EName->Text());
    form->EDate->SetText(QStringLiteral("5/17/98"));
    testsupport::TypeOver(form->ESize, QStringLiteral("10"));
    MakeWritesFail();
    Add(mrYes, mrYes);
    ASSERT_EQ(2u, services->Dialogs.size()) << "the question, then the error; no add-another question";
    EXPECT_EQ(mtError, services->Dialogs[1].Type);
    EXPECT_EQ(0, cat.Count(QStringLiteral("FILE")));
    ASSERT_FALSE(form.isNull());
    EXPECT_FALSE(form->Releasing());
    EXPECT_NE(dsInsert, form->Table3->State()) << "the record that could not be saved is dropped";
    EXPECT_EQ(QStringLiteral("bücher.zip"), form->EName->Text());
    EXPECT_EQ(QStringLiteral("10"), form->ESize->Text());
    EXPECT_EQ(QStringLiteral("Arcade"), form->DBText2->Caption());
    // Lifted before the next step on purpose: a record still waiting could now be stored, and the
    // checks below would find it.
    LetWritesThrough();
    // From here on the dialog counts are those of the follow-up alone.
    services->Dialogs.clear();

    // What the table must hold at the end. Each case changes these as needed; stored left empty
    // means that no row is expected.
    qint64 category = arcade;
    QString stored;
    switch (GetParam().then) {
    case AfterFailure::AgainAnsweredNo:
        Add(mrNo);
        ASSERT_EQ(1u, services->Dialogs.size()) << "only the question";
        EXPECT_EQ(QStringLiteral("Add bücher.zip to Topic Games - Arcade ?."), services->Dialogs[0].Text);
        break;
    case AfterFailure::AgainCorrected:
        // Only the name is corrected. Date, size and category come from the entry kept after the
        // failure.
        testsupport::TypeOver(form->EName, QStringLiteral("Filme.zip"));
        Add(mrYes, mrNo);
        ASSERT_EQ(2u, services->Dialogs.size());
        EXPECT_EQ(QStringLiteral("filme.zip has been added, would you like to add another ?"),
                  services->Dialogs[1].Text);
        stored = QStringLiteral("filme.zip");
        break;
    case AfterFailure::OtherCategoryPicked:
        // The lists, the texts above the entry and the next add all name the category picked.
        PickCategoryRow(0);
        EXPECT_TRUE(services->Dialogs.empty()) << "a pick asks nothing and stores nothing";
        EXPECT_EQ(0, cat.Count(QStringLiteral("FILE")));
        EXPECT_EQ(QStringLiteral("Dos"), form->DBText2->Caption());
        Add(mrYes, mrNo);
        ASSERT_EQ(2u, services->Dialogs.size());
        EXPECT_EQ(QStringLiteral("Add bücher.zip to Topic Games - Dos ?."), services->Dialogs[0].Text);
        // The pick made after the failure decides the category, so the row must be under Dos
        // although the failed add was for Arcade.
        category = dos;
        stored = QStringLiteral("bücher.zip");
        break;
    case AfterFailure::WindowClosed:
        form->BitBtn1->Click();
        // Frees the window first, so that the row count at the end also covers what closing and
        // deleting it might write.
        FreeReleased();
        EXPECT_TRUE(form.isNull());
        EXPECT_TRUE(services->Dialogs.empty());
        break;
    }
    testsupport::EndCommand();
    const auto rows = Files();
    if (stored.isEmpty()) {
        EXPECT_TRUE(rows.empty());
    } else {
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ(category, rows[0][0].toLongLong());
        EXPECT_EQ(stored, rows[0][1].toString());
        // The size was typed once, before the failure, so finding 10 here shows that the kept
        // entry was what the later add stored.
        EXPECT_EQ(10, rows[0][3].toLongLong());
    }
}

// Both failures with each of the four follow-ups, 2 * 4 = 8 cases.
INSTANTIATE_TEST_SUITE_P(Cases, AarcFailedSave,
                         ::testing::Values(FailedSaveCase{SaveFailure::RefusingTrigger, AfterFailure::AgainAnsweredNo},
                                           FailedSaveCase{SaveFailure::RefusingTrigger, AfterFailure::AgainCorrected},
                                           FailedSaveCase{SaveFailure::RefusingTrigger,
                                                          AfterFailure::OtherCategoryPicked},
                                           FailedSaveCase{SaveFailure::RefusingTrigger, AfterFailure::WindowClosed},
                                           FailedSaveCase{SaveFailure::LockHeld, AfterFailure::AgainAnsweredNo},
                                           FailedSaveCase{SaveFailure::LockHeld, AfterFailure::AgainCorrected},
                                           FailedSaveCase{SaveFailure::LockHeld, AfterFailure::OtherCategoryPicked},
                                           FailedSaveCase{SaveFailure::LockHeld, AfterFailure::WindowClosed}),
                         FailedSaveName);

} // namespace
