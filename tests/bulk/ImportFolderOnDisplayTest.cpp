// The Import Folder window on a real display: the window opened from the menu has the focus in its first
// list; while an import runs (here waiting for a lock the test holds) the window answers the keyboard and
// the bar is drawn filled as far as the files seen go. "List archive contents" answers Alt+L; on a
// catalogue without the contents tables it is disabled, and the pointer resting on it shows why.
#include "bulk/ImportFolder.h"
#include "bulk/JobWindowFixture.h"
#include "catalogue/ContentsStore.h"
#include "shell/Main.h"
#include "support/FileTree.h"
#include "support/Typing.h"
#include "support/XKeyboard.h"

#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QToolTip>

namespace {

class ImportFolderOnDisplay : public testsupport::JobWindowFixture {};

// How near a colour is to another, channel by channel.
int Distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

TEST_F(ImportFolderOnDisplay, TheWindowAnswersAndTheBarShowsHowFarTheImportHasCome) {
    frame.reset();
    auto* main = CreateForm<TMainForm>();
    QPointer<TMainForm> guard(main);
    main->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    services->Dialogs.clear();
    main->ImportFolder1->Click();
    FreeReleased();
    auto* form = qobject_cast<TImportFolder*>(main->ActiveMDIChild());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::FocusedControl(form) == form->RxDBGrid1; }));

    testsupport::WriteEmptyTree(files.path(), 12, 250);
    form->EFolder->setFocus();
    testsupport::TypeText(form->EFolder, files.path());
    form->CheckBox1->SetChecked(true);
    testsupport::RawDb lock(cat.File());
    lock.Exec(QStringLiteral("BEGIN IMMEDIATE"));
    QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return form->Progress->ProgressBar1->Position() == 1000 && form->Progress->ProgressBar1->Max() == 3000; },
        10000));

    // The window answers while the import waits: typing goes into the folder edit.
    form->EFolder->setFocus();
    ASSERT_TRUE(testsupport::WaitFor([&] { return form->EFolder->hasFocus(); }));
    testsupport::TypeText(form->EFolder, QStringLiteral("x"));
    EXPECT_EQ(form->EFolder->Text(), files.path() + QStringLiteral("x"));

    // A third of the bar is filled: drawn in the highlight colour near its start, not near its end.
    TProgressBar& bar = *form->Progress->ProgressBar1;
    QApplication::processEvents();
    const QImage image = bar.grab().toImage();
    const QColor fill = bar.palette().color(QPalette::Highlight);
    const int y = image.height() / 2;
    EXPECT_LT(Distance(image.pixelColor(image.width() / 6, y), fill), 60);
    EXPECT_GT(Distance(image.pixelColor(image.width() * 5 / 6, y), fill), 60);

    QTest::mouseClick(form->Progress->CancelBtn, Qt::LeftButton);
    lock.Exec(QStringLiteral("COMMIT"));
    ASSERT_TRUE(WaitForEnd(*form->Progress));
    EXPECT_EQ(cat.Count(QStringLiteral("FILE")), 1000);
    main->Close();
    FreeReleased();
    EXPECT_TRUE(guard.isNull());
}

// Opens Import Folder from the main window's menu and waits for the focus in its first list.
TImportFolder* OpenFromMenu(TMainForm& main) {
    main.ImportFolder1->Click();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* form = qobject_cast<TImportFolder*>(main.ActiveMDIChild());
    EXPECT_NE(form, nullptr) << "the window did not open";
    if (form) {
        EXPECT_TRUE(testsupport::WaitFor([&] { return testsupport::FocusedControl(form) == form->RxDBGrid1; }));
    }
    return form;
}

TEST_F(ImportFolderOnDisplay, TheListingBoxAnswersAltLAndADisabledOneShowsWhyUnderThePointer) {
    testsupport::XKeyboard keys;
    if (const QString why = keys.Unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    frame.reset();
    auto* main = CreateForm<TMainForm>();
    QPointer<TMainForm> guard(main);
    main->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    services->Dialogs.clear();

    QPointer<TImportFolder> form = OpenFromMenu(*main);
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->CheckBox2->Enabled());
    keys.Click("l", {"Alt_L"});
    ASSERT_TRUE(testsupport::WaitFor([&] { return form->CheckBox2->Checked(); })) << "Alt+L did not check the box";
    keys.Click("l", {"Alt_L"});
    ASSERT_TRUE(testsupport::WaitFor([&] { return !form->CheckBox2->Checked(); }));
    form->Close();
    FreeReleased();
    ASSERT_TRUE(form.isNull());

    cat.Exec(QStringLiteral("DROP TRIGGER \"FILE_Contents\"; DROP TABLE \"CONTENT\"; DROP TABLE \"LISTING\""));
    form = OpenFromMenu(*main);
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->CheckBox2->Enabled());
    keys.Click("l", {"Alt_L"});
    QApplication::processEvents();
    EXPECT_FALSE(form->CheckBox2->Checked());
    EXPECT_EQ(testsupport::FocusedControl(form), form->RxDBGrid1) << "the focus stays where it was";
    QTest::mouseMove(form->CheckBox2, QPoint(8, form->CheckBox2->height() / 2));
    ASSERT_TRUE(testsupport::WaitFor([] { return QToolTip::isVisible(); }, 5000)) << "no tooltip over the box";
    EXPECT_EQ(QToolTip::text(), contents::NoContentsText());
    EXPECT_EQ(Application->Hint(), contents::NoContentsText());
    EXPECT_TRUE(services->Dialogs.empty());
    main->Close();
    FreeReleased();
    EXPECT_TRUE(guard.isNull());
}

} // namespace
