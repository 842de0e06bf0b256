// The Edit Archive window: loading an archive into the controls, writing them back on Edit (checked
// by an independent read of the catalogue file), the level colours, failed posts, and a File ID that
// names no archive.
#include "archives/Earc.h"

#include "platform/Application.h"
#include "store/Catalogue.h"
#include "support/CatalogueFixture.h"
#include "support/ScriptedServices.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

namespace {

using testsupport::TempCatalogue;

// A row of FILE as an independent read gives it.
struct FileRow {
    // Stays false when the query returns no row, so a test can tell a missing record from one
    // whose columns are empty or zero.
    bool found = false;
    qint64 catagoryId = 0;
    // The date is kept as the text stored in the column, such as 1999-12-31, so the tests check
    // the stored form and not a parsed date.
    QString name, storage, date, description;
    // This has to be 64 bits wide: one test stores 5000000000, which is more than the 4294967296
    // values a 32-bit number can hold.
    qint64 size = 0;
    qint64 importance = 0;
};

// The tests drive the form's own controls and then compare the record through Read, which queries
// the catalogue without going through the form's table. Message boxes go through the scripted
// services: replies are queued in Answers beforehand, and the boxes shown are collected in Dialogs
// in the order they appear.
class EarcTest : public ::testing::Test {
protected:
    // The three archives differ in name, size, date and level, so a save that reached the wrong
    // record would show. pkzip is in the category Arj while arjExe and three are in Zip, which
    // lets the tests notice an edit that moved an archive.
    void SetUp() override {
        const qint64 topic = cat.AddTopic(QStringLiteral("Tools"));
        zip = cat.AddCategory(topic, QStringLiteral("Zip"));
        arj = cat.AddCategory(topic, QStringLiteral("Arj"));
        pkzip = cat.AddArchive(arj, QStringLiteral("pkzip.zip"), QStringLiteral("c:\\tools\\"), 1234,
                               QDate(1998, 5, 17), QStringLiteral("The zipper"), 1);
        arjExe = cat.AddArchive(zip, QStringLiteral("arj.exe"), QStringLiteral("c:\\arj\\"), 99, QDate(2003, 12, 1),
                                QStringLiteral("Arj"), 2);
        three = cat.AddArchive(zip, QStringLiteral("three.zip"), QStringLiteral("c:\\t\\"), 3, QDate(1999, 1, 2),
                               QStringLiteral("Level three"), 3);
    }
    // The window may already be gone, through Done or Free, and the QPointer is then null.
    // Deleting the window here, before the members are destroyed, means it goes while the
    // catalogue and the scripted services still exist.
    void TearDown() override {
        if (form)
            delete form.data();
    }
    // The values are taken by position, so the order of the columns in the SELECT and the indexes
    // 0 to 6 below have to change together.
    FileRow Read(qint64 id) const {
        FileRow r;
        const auto rows = cat.Rows(QStringLiteral("SELECT \"Catagory ID\", \"Archive Name\", \"Archive Storage\", "
                                                  "\"Size\", \"Date\", \"Description\", \"Importance\" FROM \"FILE\" "
                                                  "WHERE \"File ID\" = ?"),
                                   {id});
        // Indexing rows[0] of an empty result would be undefined, so the record with found ==
        // false is returned first.
        if (rows.empty())
            return r;
        const auto& row = rows[0];
        r.found = true;
        r.catagoryId = row[0].toLongLong();
        r.name = row[1].toString();
        r.storage = row[2].toString();
        r.size = row[3].toLongLong();
        r.date = row[4].toString();
        r.description = row[5].toString();
        r.importance = row[6].toLongLong();
        return r;
    }
    // Creates the window for an archive the way the Archive View does (without the modal wait).
    TEditForm* Open(qint64 id) {
        // The id reaches the form through this variable, so it has to be set before CreateForm.
        // The controls are filled when CreateForm returns: Loading_ShowsEveryField reads them
        // without showing the window. Open does not delete an earlier window, so a loop has to
        // call Free before it opens the next one.
        EditFileID = id;
        form = CreateForm<TEditForm>();
        return form;
    }
    // The QPointer turns null by itself when the window is deleted, so TearDown does not delete it
    // a second time.
    void Free() { delete form.data(); }
    // Presses Edit, answering the confirmation.
    void PressEdit(int answer = mrYes) {
        // The answer has to be queued before the click, because the confirmation is asked while
        // Click is still running. Where no question is expected, click BitBtn2 directly, or the
        // unused answer stays in the queue.
        services->Answers.push_back(answer);
        form->BitBtn2->Click();
    }

    ScopedScriptedServices services;
    TempCatalogue cat;
    qint64 zip = 0, arj = 0, pkzip = 0, arjExe = 0, three = 0;
    // Becomes null as soon as the window is destroyed, whoever destroys it. The tests of Done rely
    // on this to see that the window was freed.
    QPointer<TEditForm> form;
};

TEST_F(EarcTest, Window_HasItsDesign) {
    Open(pkzip);
    EXPECT_EQ(QStringLiteral("Edit"), form->Caption());
    EXPECT_EQ(344, form->Width());
    EXPECT_EQ(386, form->Height());
    EXPECT_EQ(poScreenCenter, form->Position());
    struct Place {
        const char* name;
        int left, top, width, height;
    };
    const Place places[] = {
        {"Bevel1", 7, 8, 321, 345},         {"EName", 72, 24, 249, 24},    {"EStorage", 72, 56, 249, 24},
        {"EDate", 72, 88, 121, 24},         {"ESize", 72, 120, 121, 24},   {"ELevel", 72, 152, 41, 26},
        {"EDescription", 16, 208, 305, 89}, {"BitBtn2", 128, 304, 89, 41}, {"BitBtn1", 232, 304, 89, 41},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        // The controls are looked up by object name, so renaming one in the form fails here at the
        // assertion and not with a null dereference two lines further on.
        auto* w = form->findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(QRect(p.left, p.top, p.width, p.height), w->geometry());
    }
    struct Caption {
        const char* name;
        const char* caption;
        int left, top;
    };
    const Caption labels[] = {{"Label3", "Name", 16, 24},   {"Label4", "Storage", 16, 56},
                              {"Label5", "Date", 16, 88},   {"Label6", "Size", 16, 120},
                              {"Label8", "Level", 16, 152}, {"Label7", "Description", 16, 192}};
    for (const Caption& l : labels) {
        SCOPED_TRACE(l.name);
        auto* label = form->findChild<TLabel*>(QString::fromLatin1(l.name));
        ASSERT_NE(nullptr, label);
        EXPECT_EQ(QString::fromLatin1(l.caption), label->Caption());
        EXPECT_EQ(QPoint(l.left, l.top), label->pos());
    }
    EXPECT_EQ(QStringLiteral("&Edit"), form->BitBtn2->Caption());
    EXPECT_EQ(QStringLiteral("&Done"), form->BitBtn1->Caption());
    EXPECT_EQ(QSize(32, 32), form->BitBtn2->Glyph().size());
    EXPECT_EQ(QSize(32, 32), form->BitBtn1->Glyph().size());
    EXPECT_EQ(QStringLiteral("!90/90/00;1;_"), form->EDate->EditMask());
    // The text with its mask is eight characters long, as in " 5/17/98": two for the month, two
    // for the day, two for the year and two slashes.
    EXPECT_EQ(8, form->EDate->MaxLength());
    for (const char* hidden :
         {"ArchName", "ArchStorage", "ArchDate", "ArchSize", "ArchImportance", "ArchDescription"}) {
        auto* w = form->findChild<QWidget*>(QString::fromLatin1(hidden));
        ASSERT_NE(nullptr, w) << hidden;
        // The window is not shown in this test, so isVisible would be false for ordinary controls
        // as well. isHidden is true only for a child that was itself hidden.
        EXPECT_TRUE(w->isHidden()) << hidden;
    }
}

// The walk starts in the description, and the eighth Tab has to come back to it, so the list also
// proves that the order is a closed ring. It is not the order on screen: the Edit button comes
// between the size and the level.
TEST_F(EarcTest, TabOrderAndFirstFocus) {
    Open(pkzip);
    form->Show();
    // Keyboard focus needs an active window. Without one focusWidget could be null, and the key
    // clicks below would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    EXPECT_EQ(form->EDescription, QApplication::focusWidget()) << "the focus starts in the description";
    const std::vector<QWidget*> order = {form->EName,  form->EStorage, form->ESize, form->BitBtn2,
                                         form->ELevel, form->BitBtn1,  form->EDate, form->EDescription};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        // The spin edit's focus lives in its inner line edit.
        while (focused && focused->parentWidget() != form)
            focused = focused->parentWidget();
        EXPECT_EQ(next, focused) << next->objectName().toStdString();
    }
}

TEST_F(EarcTest, Loading_ShowsEveryField) {
    Open(pkzip);
    EXPECT_EQ(QStringLiteral("pkzip.zip"), form->EName->Text());
    EXPECT_EQ(QStringLiteral("c:\\tools\\"), form->EStorage->Text());
    // The 17th of May 1998 is shown as month, day and two-digit year. The one-digit month leaves
    // the first place of the mask blank, hence the leading space.
    EXPECT_EQ(QStringLiteral(" 5/17/98"), form->EDate->Text());
    EXPECT_EQ(QStringLiteral("1234"), form->ESize->Text());
    EXPECT_EQ(1, form->ELevel->Value());
    EXPECT_EQ(QStringLiteral("The zipper"), form->EDescription->Text());
    EXPECT_TRUE(services->Dialogs.empty());
}

// Every editable control is given a new value, so a field that the save leaves out shows up as the
// old value in the record.
TEST_F(EarcTest, Edit_WritesEveryFieldAndKeepsTheKeys) {
    Open(arjExe);
    form->EName->SetText(QStringLiteral("arj2.exe"));
    form->EStorage->SetText(QStringLiteral("d:\\new\\"));
    form->EDate->SetText(QStringLiteral("12/31/99"));
    // Above 4294967296, so a size cut to 32 bits on its way to the record would come back as a
    // different number.
    form->ESize->SetText(QStringLiteral("5000000000"));
    form->ELevel->SetValue(3);
    form->EDescription->SetText(QStringLiteral("Changed\nover two lines"));
    PressEdit();

    // A successful save shows two boxes, the question and then the result. Both use the name typed
    // in the box, not the one still stored when the question is asked.
    ASSERT_EQ(2u, services->Dialogs.size());
    EXPECT_EQ(QStringLiteral("Edit arj2.exe ?."), services->Dialogs[0].Text);
    EXPECT_EQ(mtConfirmation, services->Dialogs[0].Type);
    EXPECT_EQ(mbYesNo, services->Dialogs[0].Buttons);
    EXPECT_EQ(QStringLiteral("arj2.exe edited."), services->Dialogs[1].Text);
    EXPECT_EQ(mtConfirmation, services->Dialogs[1].Type) << "a confirmation with an OK button only";
    EXPECT_EQ(mbOK, services->Dialogs[1].Buttons);

    const FileRow r = Read(arjExe);
    ASSERT_TRUE(r.found);
    // The test sets no category, so the value has to survive the save unchanged.
    EXPECT_EQ(zip, r.catagoryId) << "the archive stays in its category";
    EXPECT_EQ(QStringLiteral("arj2.exe"), r.name);
    EXPECT_EQ(QStringLiteral("d:\\new\\"), r.storage);
    EXPECT_EQ(5000000000LL, r.size) << "sizes past 4 GiB are kept whole";
    EXPECT_EQ(QStringLiteral("1999-12-31"), r.date);
    EXPECT_EQ(QStringLiteral("Changed\nover two lines"), r.description);
    EXPECT_EQ(3, r.importance);
    EXPECT_EQ(QStringLiteral("pkzip.zip"), Read(pkzip).name) << "no other record changes";
    EXPECT_EQ(QStringLiteral("three.zip"), Read(three).name);
    EXPECT_EQ(3, cat.Count(QStringLiteral("FILE")));
    EXPECT_FALSE(form->Table3->Active()) << "the table is closed after an edit";
    ASSERT_FALSE(form.isNull());
    EXPECT_FALSE(form->Releasing()) << "the window stays open";
}

// A successful Edit closes the table, so the second one has to open it and find the same record
// again. The name from the first save must still be there after the second has written the size.
TEST_F(EarcTest, EditTwice_WritesBothChangesToTheSameArchive) {
    Open(three);
    form->EName->SetText(QStringLiteral("first.zip"));
    PressEdit();
    form->ESize->SetText(QStringLiteral("777"));
    PressEdit();
    const FileRow r = Read(three);
    EXPECT_EQ(QStringLiteral("first.zip"), r.name);
    EXPECT_EQ(777, r.size);
    EXPECT_EQ(zip, r.catagoryId);
    EXPECT_EQ(QStringLiteral("pkzip.zip"), Read(pkzip).name);
    EXPECT_EQ(QStringLiteral("arj.exe"), Read(arjExe).name);
    EXPECT_EQ(3, cat.Count(QStringLiteral("FILE")));
    // Two boxes for each of the two saves.
    EXPECT_EQ(4u, services->Dialogs.size());
}

// Both ways into the boxes are covered: the name is set by the program, and the storage is typed
// key by key. The lower-case text is expected in the control before the save and in the record
// after it.
TEST_F(EarcTest, NameAndStorage_AreLowerCased) {
    Open(pkzip);
    form->show();
    form->EName->SetText(QStringLiteral("PKZip.ZIP"));
    EXPECT_EQ(QStringLiteral("pkzip.zip"), form->EName->Text());
    form->EStorage->setFocus();
    // The typed text has to replace the loaded "c:\tools\"; without the selection it would be
    // inserted into it.
    form->EStorage->selectAll();
    QTest::keyClicks(form->EStorage, "C:\\Tools\\New\\");
    EXPECT_EQ(QStringLiteral("c:\\tools\\new\\"), form->EStorage->Text());
    PressEdit();
    EXPECT_EQ(QStringLiteral("pkzip.zip"), Read(pkzip).name);
    EXPECT_EQ(QStringLiteral("c:\\tools\\new\\"), Read(pkzip).storage);
}

TEST_F(EarcTest, LevelColours_FollowTheStoredLevel) {
    const qint64 zero =
        cat.AddArchive(zip, QStringLiteral("zero.zip"), QStringLiteral("c:\\"), 1, QDate(1998, 1, 1), QString(), 0);
    const qint64 seven =
        cat.AddArchive(zip, QStringLiteral("seven.zip"), QStringLiteral("c:\\"), 1, QDate(1998, 1, 1), QString(), 7);
    struct Case {
        qint64 id;
        int shown;
        TColor colour;
    };
    // The stored level is brought into 1..3 before it is shown, and the colour follows the shown
    // value: 0 shows as 1 in red, and 7 shows as 3 in the plain button colour.
    const Case cases[] = {
        {pkzip, 1, clRed}, {arjExe, 2, clYellow}, {three, 3, clBtnFace}, {zero, 1, clRed}, {seven, 3, clBtnFace}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Open(c.id);
        EXPECT_EQ(c.shown, form->ELevel->Value());
        EXPECT_EQ(c.colour, form->ELevel->Color());
        // The next Open overwrites the pointer, so this window has to be deleted first.
        Free();
    }
    // The level outside 1..3 is written back as shown.
    Open(seven);
    // Nothing is changed in the window before this Edit, yet the record goes from 7 to 3, because
    // the save writes the level in the box and not the one that was loaded.
    PressEdit();
    EXPECT_EQ(3, Read(seven).importance);
    Free();
    Open(zero);
    PressEdit();
    EXPECT_EQ(1, Read(zero).importance);
}

// The steps build on each other. From 3, two steps down give 2 (yellow) and 1 (red). The "5" is
// tested straight after "2", so the expected colour is the yellow left by "2"; put after another
// number, it would expect another colour.
TEST_F(EarcTest, LevelColour_ChangesWithEveryStep) {
    Open(three);
    form->ELevel->stepBy(-1);
    EXPECT_EQ(clYellow, form->ELevel->Color());
    form->ELevel->stepBy(-1);
    EXPECT_EQ(clRed, form->ELevel->Color());
    form->ELevel->SetText(QStringLiteral("2"));
    EXPECT_EQ(clYellow, form->ELevel->Color());
    form->ELevel->SetText(QStringLiteral("5"));
    EXPECT_EQ(clYellow, form->ELevel->Color()) << "another number leaves the colour";
    form->ELevel->SetText(QString());
    EXPECT_EQ(clRed, form->ELevel->Color()) << "a text that is no number counts as 1";
}

// Three causes make the post fail: a size that is no number, a day that does not exist (the 30th
// of February), and an archive stored without a date, whose date box is left as loaded. In each
// case the valid new name must not reach the record either.
TEST_F(EarcTest, FailedPost_LeavesTheRecordInEditModeAndTheWindowOpen) {
    const qint64 undated = cat.AddArchive(zip, QStringLiteral("undated.zip"), QStringLiteral("c:\\"), 5, QDate(),
                                          QStringLiteral("no date"), 2);
    struct Case {
        qint64 id;
        const char* size;
        const char* date; // null: as loaded
        // Null where the test does not fix the whole text; it then expects an error about an
        // invalid date and checks only the type of the box.
        const char* message;
    };
    const Case cases[] = {
        {pkzip, "12ab", nullptr, "'12ab' is not a valid integer value"},
        {pkzip, "10", "2/30/98", nullptr},
        {undated, "5", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The services are shared by the three cases, so the boxes of the previous case have to go
        // before this one counts its own two.
        services->Dialogs.clear();
        Open(c.id);
        // Read before the Edit, because pkzip and undated have different names and the check at
        // the end compares with the case's own record.
        const FileRow before = Read(c.id);
        form->ESize->SetText(QString::fromLatin1(c.size));
        if (c.date)
            form->EDate->SetText(QString::fromLatin1(c.date));
        // A valid change beside the bad one: if the fields were written one at a time, this name
        // would be found in the record.
        form->EName->SetText(QStringLiteral("renamed.zip"));
        // The error is announced before the click, since it is raised and shown while the click
        // runs.
        services->ExpectError(c.message ? QString::fromLatin1(c.message) : QStringLiteral("is not a valid date"));
        PressEdit();
        ASSERT_EQ(2u, services->Dialogs.size());
        EXPECT_EQ(mtError, services->Dialogs[1].Type) << "the default error handler shows the engine's message";
        if (c.message) {
            EXPECT_EQ(QString::fromLatin1(c.message), services->Dialogs[1].Text);
        }
        for (const auto& d : services->Dialogs)
            EXPECT_FALSE(d.Text.endsWith(QStringLiteral(" edited.")));
        EXPECT_EQ(dsEdit, form->Table3->State()) << "the record stays in edit mode";
        EXPECT_FALSE(form->Releasing());
        const FileRow after = Read(c.id);
        EXPECT_EQ(before.name, after.name) << "nothing is written";
        Free();
    }
}

// The second Edit starts while the record is still in edit mode from the failed one, and has to
// save it without the window being reopened.
TEST_F(EarcTest, FailedPost_CanBeCorrectedAndEditedAgain) {
    Open(pkzip);
    form->ESize->SetText(QStringLiteral("big"));
    services->ExpectError(QStringLiteral("'big' is not a valid integer value"));
    PressEdit();
    ASSERT_EQ(dsEdit, form->Table3->State());
    form->ESize->SetText(QStringLiteral("4321"));
    PressEdit();
    EXPECT_EQ(4321, Read(pkzip).size);
    EXPECT_EQ(QStringLiteral("pkzip.zip edited."), services->Dialogs.back().Text);
}

TEST_F(EarcTest, FailedPost_ThenEditAgain_WritesWhatTheControlsShowNow) {
    // A change the failed Edit had set and the user then took back is not written by the next Edit.
    Open(pkzip);
    form->EName->SetText(QStringLiteral("renamed.zip"));
    form->EDescription->SetText(QStringLiteral("changed"));
    form->ESize->SetText(QStringLiteral("12ab"));
    services->ExpectError(QStringLiteral("'12ab' is not a valid integer value"));
    PressEdit();
    // These are the values still stored in the record. A save that skipped controls equal to the
    // stored text would leave "renamed.zip" and "changed" from the failed attempt in the pending
    // record and write them.
    form->EName->SetText(QStringLiteral("pkzip.zip"));
    form->EDescription->SetText(QStringLiteral("The zipper"));
    form->ESize->SetText(QStringLiteral("4321"));
    PressEdit();
    const FileRow r = Read(pkzip);
    EXPECT_EQ(QStringLiteral("pkzip.zip"), r.name);
    EXPECT_EQ(QStringLiteral("The zipper"), r.description);
    EXPECT_EQ(4321, r.size);
    EXPECT_EQ(QStringLiteral("pkzip.zip edited."), services->Dialogs.back().Text);
}

TEST_F(EarcTest, FailedPost_ThenDone_DropsTheChange) {
    Open(pkzip);
    form->EName->SetText(QStringLiteral("dropped.zip"));
    form->ESize->SetText(QStringLiteral("x1"));
    services->ExpectError(QStringLiteral("'x1' is not a valid integer value"));
    PressEdit();
    ASSERT_EQ(dsEdit, form->Table3->State());
    TTable* table = form->Table3.get();
    // Starts as a value the handler is not expected to leave, so caFree below can only come from
    // FormClose.
    TCloseAction action = caNone;
    // The close handler is called directly, which does not destroy the window, so the table can
    // still be examined afterwards. Closing it with the record in edit mode has to discard the
    // pending name and size.
    form->FormClose(action);
    EXPECT_EQ(caFree, action);
    EXPECT_FALSE(table->Active());
    EXPECT_EQ(QStringLiteral("pkzip.zip"), Read(pkzip).name);
    EXPECT_EQ(1234, Read(pkzip).size);
}

TEST_F(EarcTest, AnsweringNo_WritesNothing) {
    Open(pkzip);
    form->EName->SetText(QStringLiteral("other.zip"));
    PressEdit(mrNo);
    // Only the question was shown, with no result and no error. The table also stays open here,
    // whereas a finished save closes it.
    EXPECT_EQ(1u, services->Dialogs.size());
    EXPECT_EQ(QStringLiteral("pkzip.zip"), Read(pkzip).name);
    EXPECT_TRUE(form->Table3->Active());
}

TEST_F(EarcTest, EmptyName_IsRefused) {
    Open(pkzip);
    form->EName->SetText(QString());
    // Clicked directly and not through PressEdit: the name is checked before the confirmation, so
    // a queued answer would not be used.
    form->BitBtn2->Click();
    ASSERT_EQ(1u, services->Dialogs.size());
    EXPECT_EQ(QStringLiteral("Specify Archive Name first"), services->Dialogs[0].Text);
    EXPECT_EQ(mtInformation, services->Dialogs[0].Type);
    EXPECT_EQ(QStringLiteral("pkzip.zip"), Read(pkzip).name);
}

TEST_F(EarcTest, LongDescription_ShowsItsFirst255CharactersAndIsKeptWholeWhenLeftAlone) {
    // 300 letters that run through the alphabet again and again, so a text cut or shifted at some
    // place differs from the original.
    QString longText;
    for (int i = 0; i < 300; ++i)
        longText += QChar(u'a' + i % 26);
    const qint64 id =
        cat.AddArchive(zip, QStringLiteral("long.zip"), QStringLiteral("c:\\"), 1, QDate(1998, 1, 1), longText, 3);
    Open(id);
    EXPECT_EQ(longText.left(255), form->EDescription->Text());
    // The box holds 255 of the 300 characters. Saving its text as it stands would lose the last
    // 45, so an unchanged description has to be left out of the save.
    PressEdit();
    EXPECT_EQ(longText, Read(id).description) << "used to be cut to its first 255 characters";
}

TEST_F(EarcTest, Done_WritesNothingAndFreesTheWindow) {
    Open(pkzip);
    form->show();
    form->EName->SetText(QStringLiteral("unsaved.zip"));
    form->BitBtn1->Click();
    QApplication::processEvents();
    // The window is deleted by a posted DeferredDelete event. Without a running event loop
    // processEvents does not carry these out, so they are sent explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull()) << "the window is freed";
    EXPECT_EQ(QStringLiteral("pkzip.zip"), Read(pkzip).name);
    EXPECT_TRUE(services->Dialogs.empty());
}

TEST_F(EarcTest, IncompleteDate_KeepsTheFocusAndEditDoesNotRun) {
    Open(pkzip);
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    form->EDate->setFocus(Qt::TabFocusReason);
    // With text selected, Delete would remove the selection and not the one character this test is
    // about.
    form->EDate->deselect();
    // In " 5/17/98" the places count from 0, so the cursor stands before the 7 at place 4, and
    // Delete leaves the day half filled.
    form->EDate->setCursorPosition(4);
    QTest::keyClick(form->EDate, Qt::Key_Delete); // " 5/1 /98"
    services->ExpectError(TMaskEdit::InvalidInputMessage());
    // A real mouse click first tries to move the focus to the button, which makes the date box
    // check its text. Click() would run the button's handler without that change of focus.
    QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
    EXPECT_TRUE(form->EDate->hasFocus());
    ASSERT_EQ(1u, services->Dialogs.size()) << "only the date box's own message, no confirmation";
    EXPECT_EQ(TMaskEdit::InvalidInputMessage(), services->Dialogs[0].Text);
    // Escape brings back the text the box had before the key was deleted, and nothing was written
    // in between.
    QTest::keyClick(form->EDate, Qt::Key_Escape);
    EXPECT_EQ(QStringLiteral(" 5/17/98"), form->EDate->Text());
    EXPECT_EQ(QStringLiteral("1998-05-17"), Read(pkzip).date);
}

TEST_F(EarcTest, ShownModally_CentredOnTheScreenUntilDone) {
    Open(pkzip);
    QPoint placed;
    bool wasVisible = false;
    // ShowModal does not return until the window closes, so the work is queued beforehand and runs
    // inside the modal loop. Without the Done click at its end the test would hang.
    QTimer::singleShot(0, form, [&] {
        // The position and visibility are copied into locals because the window no longer exists
        // when they are checked.
        placed = QPoint(form->Left(), form->Top());
        wasVisible = form->Visible();
        form->EName->SetText(QStringLiteral("modal.zip"));
        services->Answers.push_back(mrYes);
        form->BitBtn2->Click();
        form->BitBtn1->Click();
    });
    form->ShowModal();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(wasVisible);
    // Half the space left over on each side, and not less than 0 when the screen is smaller than
    // the window. A screen of 1024 by 768 gives (1024 - 344) / 2 = 340 and (768 - 386) / 2 = 191.
    EXPECT_EQ(QPoint(std::max(0, (Screen->Width() - 344) / 2), std::max(0, (Screen->Height() - 386) / 2)), placed);
    EXPECT_TRUE(form.isNull()) << "Done ends the modal wait and frees the window";
    EXPECT_EQ(QStringLiteral("modal.zip"), Read(pkzip).name);
}

TEST_F(EarcTest, MissingArchive_ShowsNothingAndEditWritesNothing) {
    Open(999);
    EXPECT_EQ(QString(), form->EName->Text());
    EXPECT_EQ(QStringLiteral("  /  /  "), form->EDate->Text());
    EXPECT_EQ(3, form->ELevel->Value());
    // Name, size and date are all given valid values, so the failure can only come from the
    // missing record and not from a refused field.
    form->EName->SetText(QStringLiteral("ghost.zip"));
    form->ESize->SetText(QStringLiteral("1"));
    form->EDate->SetText(QStringLiteral("1/1/99"));
    services->ExpectError(QStringLiteral("Record not found"));
    PressEdit();
    // The question is still asked, because the missing record is noticed only after the answer,
    // when the save looks for it.
    ASSERT_EQ(2u, services->Dialogs.size());
    EXPECT_EQ(mtError, services->Dialogs[1].Type);
    EXPECT_EQ(QStringLiteral("Record not found"), services->Dialogs[1].Text);
    EXPECT_EQ(QStringLiteral("pkzip.zip"), Read(pkzip).name) << "no other archive is overwritten";
    EXPECT_EQ(3, cat.Count(QStringLiteral("FILE")));
}

} // namespace
