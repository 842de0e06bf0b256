// The Import Folder window on a real display: the window opened from the menu has the focus in its first
// list; while an import runs (here waiting for a lock the test holds) the window answers the keyboard and
// the bar is drawn filled as far as the files seen go.
#include "bulk/ImportFolder.h"
#include "bulk/JobWindowFixture.h"
#include "shell/Main.h"
#include "support/FileTree.h"
#include "support/Typing.h"

#include <QImage>
#include <QPalette>
#include <QPointer>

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

} // namespace
