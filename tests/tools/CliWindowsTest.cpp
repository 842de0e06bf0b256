// What coffervale-cli imports, the windows show: the Archive View lists the new archives under their
// category and opens their files.
#include "archives/Arcview.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "support/ScriptedServices.h"
#include "tools/CliSupport.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Imports two files with the real program, then opens the Archive View inside this process on the
// same catalogue and follows a user's path: pick the category in the tree, read the grid,
// double-click a row. Scripted services stand in for the desktop, recording the file that would be
// opened and any dialogs. The import must finish before the view is created, since the tree is
// checked without a reload.
TEST(CliWindows, TheArchiveViewListsAndOpensImportedArchives) {
    ScopedScriptedServices services;
    testsupport::TempCatalogue cat;
    cat.AddCategory(cat.AddTopic(QStringLiteral("Games")), QStringLiteral("Arcade"));
    QTemporaryDir disk;
    const QString folder = QDir(disk.path()).absolutePath() + QStringLiteral("/Downloads");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Noon keeps the stamp well away from midnight, so the date shown in the grid is the one given
    // here.
    clitest::WriteFile(folder + QStringLiteral("/Doom.ZIP"), "doom", QDateTime(QDate(1994, 12, 10), QTime(12, 0)));
    clitest::WriteFile(folder + QStringLiteral("/quake.zip"), "quake!", QDateTime(QDate(1996, 6, 22), QTime(12, 0)));
    const auto run = clitest::RunCli(
        clitest::WithCatalogue(cat, QStringLiteral("import"),
                               {QStringLiteral("--topic"), QStringLiteral("Tools"), QStringLiteral("--catagory"),
                                QStringLiteral("Shareware"), QStringLiteral("--create"), folder}));
    ASSERT_EQ(run.exitCode, 0) << run.Err();

    // The working directory is shared by the whole test process, so it is kept here and put back
    // at the end.
    const QString savedDir = QDir::currentPath();
    TForm frame;
    frame.SetFormStyle(fsMDIForm);
    frame.SetWidth(900);
    frame.SetHeight(700);
    frame.AfterConstruction();
    frame.Show();
    TArchiveView* view = CreateForm<TArchiveView>();
    ASSERT_NE(view, nullptr);
    QApplication::processEvents();
    // Games, Arcade, Tools, Shareware: the new topic and category are in the tree.
    TOutline& tree = *view->Outline1;
    ASSERT_EQ(tree.ItemCount(), 4);
    EXPECT_EQ(tree.Items(3).Text(), QStringLiteral("Tools"));
    EXPECT_EQ(tree.Items(4).Text(), QStringLiteral("Shareware"));
    // Shareware lies under Tools, so its parent is expanded before its rectangle is asked for and
    // clicked.
    tree.Items(3).Expand();
    tree.SetSelectedItem(4);
    QApplication::processEvents();
    const QRect r = tree.ItemRect(4);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(r.right() - 2, r.center().y()));
    TRxDBGrid& grid = *view->RxDBGrid1;
    ASSERT_EQ(grid.model()->rowCount(), 2);
    // The grid shows name and folder in lower case, though the file on disk is Doom.ZIP.
    EXPECT_EQ(grid.CellText(0, 0), QStringLiteral("doom.zip"));
    EXPECT_EQ(grid.CellText(0, 1), (folder + QLatin1Char('/')).toLower());
    // The size in bytes: "doom" was written as four characters.
    EXPECT_EQ(grid.CellText(0, 2), QStringLiteral("4"));
    EXPECT_EQ(grid.CellText(0, 3), QStringLiteral("12/10/94"));
    EXPECT_EQ(grid.CellText(1, 0), QStringLiteral("quake.zip"));
    EXPECT_EQ(grid.CellText(1, 5), QStringLiteral("3"));

    // The double-click acts on the first row, so Doom.ZIP is the file expected to open.
    Application->Dispatch([view] { view->RxDBGrid1DblClick(); });
    ASSERT_EQ(services->ShellOpens.size(), 1u);
    EXPECT_EQ(services->ShellOpens[0].Path, folder + QStringLiteral("/Doom.ZIP")) << "found in its own letter case";
    EXPECT_TRUE(services->Dialogs.empty());
    QDir::setCurrent(savedDir);
}

} // namespace
