// The Archive Contents window and Search Inside Archives, driven as a user drives them (typing,
// clicks on titles, double clicks), on catalogues of real archives listed by the listing job; what
// they write is read back with independent SQLite.
#include "archives/Contents.h"

#include "archives/Arcview.h"
#include "archives/SearchInside.h"
#include "catalogue/ContentsJob.h"
#include "catalogue/EntryOpen.h"
#include "platform/SysUtils.h"
#include "support/ArchiveViewHost.h"
#include "support/Archives.h"
#include "support/CatalogueFixture.h"
#include "support/Frame.h"
#include "support/ScriptedServices.h"
#include "support/Wait.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::ArchiveTree;
using testsupport::TempCatalogue;
using testsupport::WaitFor;

namespace {

// Qt destroys an object released with deleteLater when control returns to the event loop, which a
// test body does not do by itself. Sending the DeferredDelete events with a null receiver destroys
// such objects at this point.
void FreeReleasedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Games > Dos holds doom.zip (level 1, with a name in CP437 and a path that climbs out), quake.tar.gz
// (level 2) and notes.txt (level 3, no archive); all three listed.
class ContentsWindows : public ::testing::Test {
protected:
    // The order matters: the files must be in the tree before the archivers run, the archives must
    // exist before the listing reads them, and their rows must be in the catalogue before ListAll
    // looks for them.
    void SetUp() override {
        frame = testsupport::MakeMdiFrame();
        dos = cat.AddCategory(cat.AddTopic("Games"), "Dos");
        // The name starts with the raw byte 0x81, which is "ü" in CP437. The literal is split
        // because a hex escape takes in every hex digit that follows: in one piece, the "be" of
        // "ber" would become part of the escape.
        testsupport::WriteTreeFile(QFile::encodeName(tree.Dir()) + "/\x81"
                                                                   "ber.txt",
                                   "cp437");
        // Run through a shell so that *.txt is expanded, which picks up the file written just
        // above. The quotes keep an output path with spaces in one piece.
        tree.Run("sh", {"-c", "zip -q -r '" + tree.Out("doom.zip") + "' setup.exe docs maps *.txt"},
                 testsupport::CLocale());
        // The -s rule renames the entry while it is stored: setup.exe on disk becomes
        // ../../evil.exe in the archive. The pattern is anchored at both ends, so the paths under
        // maps stay as they are.
        tree.Run("bsdtar",
                 {"-czf", tree.Out("quake.tar.gz"), "-P", "-s", ",^setup.exe$,../../evil.exe,", "setup.exe", "maps"});
        testsupport::WriteTreeFile(QFile::encodeName(tree.Out("notes.txt")), "plain text");
        // Ends with a slash, as the tests compare the windows' "name  in  storage" captions with
        // this very string.
        storage = (tree.OutDir() + '/').toLower();
        // The last argument is the importance level. The colour test relies on 1 for doom.zip and
        // 2 for quake.tar.gz.
        zip = cat.AddArchive(dos, "doom.zip", storage, 1, QDate(1996, 5, 4), {}, 1);
        tgz = cat.AddArchive(dos, "quake.tar.gz", storage, 1, QDate(1996, 5, 4), {}, 2);
        txt = cat.AddArchive(dos, "notes.txt", storage, 1, QDate(1996, 5, 4), {}, 3);
        ListAll();
    }
    // A window that a test closed and that is already destroyed has a null pointer here and is
    // skipped. The others are closed and destroyed while the frame still exists; the second
    // FreeReleasedWindows takes what the frame's own destruction released.
    void TearDown() override {
        if (contents)
            Application->Dispatch([this] { contents->Close(); });
        if (inside)
            Application->Dispatch([this] { inside->Close(); });
        FreeReleasedWindows();
        frame.reset();
        FreeReleasedWindows();
    }
    // Runs the listing job to its end in the calling thread, with a stop flag that stays false.
    // The database object goes out of scope on return, so this connection is not held while a test
    // drives the windows.
    void ListAll() {
        contents::ContentsDb db(cat.File(), contents::ContentsDb::ReadWrite);
        const std::atomic<bool> never{false};
        contents::RunListing(db, {}, never);
    }
    // The Archive Contents window, shown (not modally, so that the test can drive it).
    TContentsForm* OpenContents(qint64 fileId, qint64 entryId = 0) {
        // The member holds one window at a time. A test that opens a second one closes the first
        // before, since TearDown closes just the window stored last.
        Application->Dispatch([&] {
            contents = CreateForm<TContentsForm>(fileId, entryId);
            contents->Show();
        });
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a pointer cannot do.
        EXPECT_TRUE(contents);
        // Lets the pending show and layout events run, so that the positions used for later clicks
        // are those of a laid out window.
        QApplication::processEvents();
        return contents;
    }
    TSearchInsideForm* OpenSearchInside() {
        Application->Dispatch([&] { inside = CreateForm<TSearchInsideForm>(); });
        EXPECT_TRUE(inside);
        QApplication::processEvents();
        return inside;
    }
    static std::vector<QString> Column(const TRxDBGrid& grid, int column) {
        std::vector<QString> texts;
        // The row count is asked for again at each step, so rows that the model adds during the
        // loop are taken in too.
        for (int row = 0; row < grid.model()->rowCount(); ++row)
            texts.push_back(grid.CellText(row, column));
        return texts;
    }
    // The row is scrolled into view first, because the click goes to the centre of its visible
    // rectangle. Mouse events of an item view belong to its viewport, not to the view itself. The
    // single click before the double click gives the order a user's mouse gives.
    static void DoubleClickRow(TRxDBGrid& grid, int row) {
        const QModelIndex index = grid.model()->index(row, 0);
        grid.scrollTo(index);
        const QPoint at = grid.visualRect(index).center();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
    }
    // Types a text as the keyboard gives it: a key event for each character, its text the character
    // (non-ASCII letters too, as a keyboard layout sends them).
    static void Type(QWidget* edit, const QString& text) {
        for (const QChar c : text) {
            // For "üb", "ü" is 252 and goes as a key event carrying its own text, while "b" is 98
            // and goes through keyClicks.
            if (c.unicode() < 128)
                QTest::keyClicks(edit, QString(c));
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    // Presses the middle of the title, away from the section's edges, where a press would start a
    // resize. The position already allows for horizontal scrolling: a section at 100 that is 60
    // wide is pressed at 130.
    static void ClickTitle(TRxDBGrid& grid, int column) {
        QHeaderView* titles = grid.horizontalHeader();
        const QPoint at(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2,
                        titles->height() / 2);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
    }
    // Looks the ID up by the path exactly as the listing stored it, for instance "docs/" with its
    // slash. The tests build the expected names of written files from it.
    qint64 EntryId(qint64 fileId, const QString& path) {
        return cat
            .Scalar("SELECT \"Entry ID\" FROM \"CONTENT\" WHERE \"File ID\" = ? AND \"Entry Path\" = ?", {fileId, path})
            .toLongLong();
    }

    // Members are destroyed in reverse order, so the scripted services, declared first, outlive
    // the catalogue, the archive tree and the frame.
    ScopedScriptedServices services;
    TempCatalogue cat;
    ArchiveTree tree;
    std::unique_ptr<TForm> frame;
    // QPointer turns null when its window is destroyed, which is what makes the checks in TearDown
    // valid after a window has gone by itself.
    QPointer<TContentsForm> contents;
    QPointer<TSearchInsideForm> inside;
    qint64 dos = 0, zip = 0, tgz = 0, txt = 0;
    QString storage;
};

// ---------- the Archive View's popup ----------

TEST_F(ContentsWindows, ShowContentsComesAfterTheArchiveViewsOwnItemsBehindASeparator) {
    testsupport::ArchiveViewHost host;
    TPopupMenu* menu = host.View()->PopArchMenu;
    std::vector<std::pair<QString, QString>> items;
    // The whole menu is compared in order, separators included (their caption is "-"), so an item
    // added, moved or renamed elsewhere in the menu fails here as well.
    for (int i = 0; i < menu->Items()->Count(); ++i)
        items.emplace_back(menu->Items()->Items(i)->Name(), menu->Items()->Items(i)->Caption());
    EXPECT_EQ(items, (std::vector<std::pair<QString, QString>>{{"RunArch", "Run / View Archive"},
                                                               {"N1", "-"},
                                                               {"EdArch", "Edit Archive"},
                                                               {"DelArch", "Delete Archive"},
                                                               {"N2", "-"},
                                                               {"ShowCont", "Show Contents"}}));
}

TEST_F(ContentsWindows, ShowContentsOpensTheModalWindowOnTheCurrentArchive) {
    testsupport::ArchiveViewHost host;
    host.Select(2); // Games > Dos
    // Record numbers start at 1, so 2 is the second archive. The assertion below makes sure that
    // it is quake.tar.gz before anything is opened on it.
    Application->Dispatch([&] { host.View()->Table3->SetRecNo(2); });
    ASSERT_EQ(host.View()->DBEdit1->Text(), "quake.tar.gz");
    QString seen;
    std::vector<QString> paths;
    // Clicking Show Contents does not return until the modal window closes, so the inspection is
    // queued beforehand and runs inside the window's own event loop.
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<TContentsForm*>(QApplication::activeModalWidget());
        // With no such window, seen and paths stay empty and the comparisons after the click fail,
        // instead of a null pointer being followed.
        if (!shown)
            return;
        seen = shown->Caption() + " | " + shown->ArchiveText->Caption();
        paths = Column(*shown->EntryGrid, 0);
        // Ends the modal loop. Without it the click that opened the window would not return and
        // the test would hang.
        shown->CloseBtn->Click();
    });
    host.View()->ShowCont->Click();
    EXPECT_EQ(seen, "Archive Contents | quake.tar.gz  in  " + storage);
    EXPECT_EQ(paths, (std::vector<QString>{"../../evil.exe", "maps/", "maps/level3.map"}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "closed again";
}

// ---------- the list ----------

TEST_F(ContentsWindows, TheListShowsTheEntriesInTheArchivesOrderAndTheListingsOutcome) {
    OpenContents(tgz);
    EXPECT_EQ(Column(*contents->EntryGrid, 0), (std::vector<QString>{"../../evil.exe", "maps/", "maps/level3.map"}));
    // One size for each row: 1000 bytes for the renamed setup.exe, nothing for the folder maps/,
    // 200 bytes for maps/level3.map.
    EXPECT_EQ(Column(*contents->EntryGrid, 1), (std::vector<QString>{"1000", "", "200"}));
    EXPECT_EQ(contents->EntryGrid->CellText(0, 2), DateToStr(QDate(1996, 5, 4)));
    EXPECT_TRUE(contents->OutcomeText->Caption().startsWith("Listed "))
        << contents->OutcomeText->Caption().toStdString();
    EXPECT_TRUE(contents->OutcomeText->Caption().endsWith(": 3 entries."))
        << contents->OutcomeText->Caption().toStdString();
    // Closed before the next OpenContents, which overwrites the pointer.
    Application->Dispatch([&] { contents->Close(); });
    OpenContents(txt);
    EXPECT_EQ(contents->EntryGrid->model()->rowCount(), 0);
    EXPECT_TRUE(contents->OutcomeText->Caption().startsWith("Not an archive (listed "));
}

TEST_F(ContentsWindows, TypingInTheFilterNarrowsTheListWithTheSearchWindowsRules) {
    OpenContents(zip);
    // The six are setup.exe, docs/, docs/readme.1st, maps/, maps/level3.map and über.txt; folders
    // count as entries.
    ASSERT_EQ(contents->EntryGrid->model()->rowCount(), 6);
    // Finding the entry by its "ü" also shows that the CP437 byte 0x81 was stored as the proper
    // letter.
    Type(contents->FilterEdit, QStringLiteral(u"\u00fcb"));
    ASSERT_TRUE(WaitFor([&] { return contents->EntryGrid->model()->rowCount() == 1; }));
    EXPECT_EQ(contents->EntryGrid->CellText(0, 0), QStringLiteral(u"\u00fcber.txt"));
    // "%" is any run of characters, "_" any one.
    QTest::keyClick(contents->FilterEdit, Qt::Key_A, Qt::ControlModifier);
    // In docs/readme.1st the "%" takes "/readme.", "1" stands for itself, "_" takes "s" and "t"
    // ends the match. The folder docs/ has no "1" and drops out.
    QTest::keyClicks(contents->FilterEdit, "docs%1_t");
    // Waits for the row itself and not for a count: the previous filter left one row too, so a
    // count of 1 would be met before the new filter had taken effect.
    ASSERT_TRUE(WaitFor([&] { return Column(*contents->EntryGrid, 0) == std::vector<QString>{"docs/readme.1st"}; }));
    QTest::keyClick(contents->FilterEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(contents->FilterEdit, Qt::Key_Backspace);
    ASSERT_TRUE(WaitFor([&] { return contents->EntryGrid->model()->rowCount() == 6; }));
}

TEST_F(ContentsWindows, PressingATitleSortsByItsColumnAndPressingItAgainTheOtherWay) {
    OpenContents(zip);
    ClickTitle(*contents->EntryGrid, 1); // Size
    // By rising size the rows are the two folders, über.txt (5 bytes), docs/readme.1st (11),
    // maps/level3.map (200) and setup.exe (1000), which puts setup.exe at index 5.
    ASSERT_TRUE(WaitFor([&] { return contents->EntryGrid->CellText(5, 0) == "setup.exe"; }));
    EXPECT_EQ(contents->EntryGrid->CellText(0, 1), "") << "folders have no size and come first";
    ClickTitle(*contents->EntryGrid, 1);
    ASSERT_TRUE(WaitFor([&] { return contents->EntryGrid->CellText(0, 0) == "setup.exe"; }));
    EXPECT_EQ(contents->EntryGrid->CellText(1, 0), "maps/level3.map");
    // A newly pressed column starts in rising order even though Size was last sorted downwards; a
    // falling order would not put docs/ first.
    ClickTitle(*contents->EntryGrid, 0); // Entry Path
    ASSERT_TRUE(WaitFor([&] { return contents->EntryGrid->CellText(0, 0) == "docs/"; }));
}

// ---------- opening an entry ----------

TEST_F(ContentsWindows, ADoubleClickWritesTheEntryIntoAPrivateFolderAndOpensIt) {
    OpenContents(zip);
    QTest::keyClicks(contents->FilterEdit, "readme");
    ASSERT_TRUE(WaitFor([&] { return contents->EntryGrid->model()->rowCount() == 1; }));
    DoubleClickRow(*contents->EntryGrid, 0);
    // The entry is written while the window is busy, so the results are looked at after that has
    // ended. WaitFor keeps events running meanwhile.
    ASSERT_TRUE(WaitFor([&] { return !contents->Busy(); }, 10000));
    // The scripted services record the request to open the file, so the test can check the path
    // that was passed.
    ASSERT_EQ(services->ShellOpens.size(), 1u);
    const QString opened = services->ShellOpens[0].Path;
    EXPECT_EQ(opened, contents->OpenedFile());
    // The name is the entry's ID, a hyphen and the last part of its path: entry 12 would give
    // 12-readme.1st. The ID keeps entries with equal file names in different folders apart.
    EXPECT_EQ(QFileInfo(opened).fileName(), QStringLiteral("%1-readme.1st").arg(EntryId(zip, "docs/readme.1st")));
    EXPECT_EQ(QFileInfo(opened).path(), contents::PrivateEntryFolder());
    QFile f(opened);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "Read me 1st");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(contents::PrivateEntryFolder()).constData(), &st), 0);
    // The mask leaves the permission bits and drops the file type. 0700 means that the owner alone
    // can list, enter or change the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ContentsWindows, AnEntryWhosePathClimbsOutIsWrittenInsideThePrivateFolderOnly) {
    OpenContents(tgz);
    // Makes sure that the climbing path is still in the catalogue as stored. Had the archiver or
    // the listing shortened it, the rest of the test would prove nothing.
    ASSERT_EQ(contents->EntryGrid->CellText(0, 0), "../../evil.exe");
    DoubleClickRow(*contents->EntryGrid, 0);
    ASSERT_TRUE(WaitFor([&] { return !contents->Busy(); }, 10000));
    ASSERT_EQ(services->ShellOpens.size(), 1u);
    const QString folder = contents::PrivateEntryFolder();
    EXPECT_EQ(services->ShellOpens[0].Path,
              folder + QStringLiteral("/%1-evil.exe").arg(EntryId(tgz, "../../evil.exe")));
    EXPECT_EQ(QFileInfo(services->ShellOpens[0].Path).size(), 1000);
    // The places where the entry would land if its ".." parts were followed, wholly or in part,
    // from the private folder or from the current directory.
    for (const QString& outside :
         {folder + "/../evil.exe", folder + "/../../evil.exe", QDir::currentPath() + "/../../evil.exe"})
        EXPECT_FALSE(QFileInfo::exists(outside)) << outside.toStdString();
}

TEST_F(ContentsWindows, TheWrittenEntriesGoWithTheirFolderWhenTheProgramEnds) {
    QProcess child;
    // The folder is removed when the program ends, which a test can see only from outside, so a
    // separate process writes the entry and exits. It reports the path and whether the file
    // existed while it ran.
    child.start(QStringLiteral(COFFERVALE_BUILD_DIR "/entry_open_child"),
                {cat.File(), QString::number(EntryId(zip, "docs/readme.1st"))});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    ASSERT_TRUE(lines[0].startsWith("written ")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "exists 1");
    // Skips the eight characters of "written ", leaving the path.
    const QString written = lines[0].mid(8);
    EXPECT_TRUE(QFileInfo(written).fileName().endsWith("-readme.1st")) << written.toStdString();
    // Looked at after the child has exited. Its "exists 1" line rules out that the file is missing
    // because it was never written.
    EXPECT_FALSE(QFileInfo::exists(written));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(written).path())) << "the private folder is gone";
}

TEST_F(ContentsWindows, AFolderIsNotOpened) {
    OpenContents(zip);
    QTest::keyClicks(contents->FilterEdit, "maps/");
    // The filter also keeps maps/level3.map, so the wait is for the folder to be in row 0, the row
    // that is double clicked next.
    ASSERT_TRUE(WaitFor([&] { return contents->EntryGrid->CellText(0, 0) == "maps/"; }));
    DoubleClickRow(*contents->EntryGrid, 0);
    // Checked without waiting: the refusal comes within the double click itself, and no writing is
    // started.
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(services->Dialogs[0].Text, "maps/ is a folder");
    EXPECT_FALSE(contents->Busy());
    EXPECT_TRUE(services->ShellOpens.empty());
}

// ---------- List Now ----------

TEST_F(ContentsWindows, ListNowListsTheChangedArchiveAgainAndShowsTheNewList) {
    // SetUp has already listed the first quake.tar.gz. Replacing the file afterwards makes the
    // stored listing out of date, which the window must notice when it opens.
    tree.Write("extra.txt", "more");
    QFile::remove(tree.Out("quake.tar.gz"));
    tree.Run("bsdtar", {"-czf", tree.Out("quake.tar.gz"), "setup.exe", "extra.txt"});
    OpenContents(tgz);
    EXPECT_TRUE(contents->OutcomeText->Caption().endsWith("The file has changed since: press List Now."))
        << contents->OutcomeText->Caption().toStdString();
    contents->ListNowBtn->Click();
    // The click returns while the listing is still going on, so the busy state and the disabled
    // button can be checked before the first wait.
    EXPECT_TRUE(contents->Busy());
    EXPECT_FALSE(contents->ListNowBtn->Enabled());
    ASSERT_TRUE(WaitFor([&] { return !contents->Busy(); }, 10000));
    EXPECT_EQ(Column(*contents->EntryGrid, 0), (std::vector<QString>{"setup.exe", "extra.txt"}));
    EXPECT_TRUE(contents->OutcomeText->Caption().endsWith(": 2 entries."))
        << contents->OutcomeText->Caption().toStdString();
    EXPECT_TRUE(contents->ListNowBtn->Enabled());
    // The count kept in LISTING and the rows in CONTENT must agree. The new rows replace the old:
    // added to them, they would make 5 and not 2.
    EXPECT_EQ(cat.Scalar("SELECT \"Entries\" FROM \"LISTING\" WHERE \"File ID\" = ?", {tgz}).toLongLong(), 2);
    EXPECT_EQ(cat.Scalar("SELECT count(*) FROM \"CONTENT\" WHERE \"File ID\" = ?", {tgz}).toLongLong(), 2);
}

TEST_F(ContentsWindows, AnArchiveNeverListedSaysHowToListIt_AndListNowListsIt) {
    // A second row for the same doom.zip, added after SetUp ran the listing, so the file exists
    // but this File ID has no listing.
    const qint64 fresh = cat.AddArchive(dos, "doom.zip", storage);
    OpenContents(fresh);
    EXPECT_EQ(contents->OutcomeText->Caption(), "Never listed: press List Now, or run coffervale-cli contents.");
    EXPECT_EQ(contents->EntryGrid->model()->rowCount(), 0);
    contents->ListNowBtn->Click();
    ASSERT_TRUE(WaitFor([&] { return !contents->Busy(); }, 10000));
    EXPECT_EQ(contents->EntryGrid->model()->rowCount(), 6);
    EXPECT_EQ(cat.Scalar("SELECT \"Outcome\" FROM \"LISTING\" WHERE \"File ID\" = ?", {fresh}).toString(), "listed");
}

TEST_F(ContentsWindows, ListNowOfAnArchiveWhoseFileIsGoneSaysSoAndKeepsTheListing) {
    QFile::remove(tree.Out("quake.tar.gz"));
    OpenContents(tgz);
    // Announced before the click, because the error is raised while List Now runs.
    services->ExpectError("quake.tar.gz does not exist");
    contents->ListNowBtn->Click();
    ASSERT_TRUE(WaitFor([&] { return !contents->Busy(); }, 10000));
    EXPECT_EQ(Column(*contents->EntryGrid, 0).size(), 3u) << "the last listing is kept";
    EXPECT_EQ(cat.Scalar("SELECT count(*) FROM \"CONTENT\" WHERE \"File ID\" = ?", {tgz}).toLongLong(), 3);
}

TEST_F(ContentsWindows, CancelStopsListNowAndTheListingStaysAsItWas) {
    // 16 MiB of bytes that hardly compress, to keep the listing busy long enough to be cancelled.
    // The contents may start uninitialized, as the loop below writes every byte.
    QByteArray noise(16 << 20, Qt::Uninitialized);
    quint32 x = 7;
    // A linear congruential generator from a fixed start, so each run makes the same bytes. The
    // unsigned product wraps at 32 bits by definition, and the top 8 bits are taken because the
    // low ones repeat after short periods.
    for (char& c : noise)
        c = char((x = x * 1664525u + 1013904223u) >> 24);
    tree.Write("noise.bin", noise);
    QFile::remove(tree.Out("quake.tar.gz"));
    // The noise goes in first: a gzipped tar is read from front to back, so the listing must pass
    // all of it to reach setup.exe.
    tree.Run("bsdtar", {"-czf", tree.Out("quake.tar.gz"), "noise.bin", "setup.exe"});
    const auto before = cat.Rows("SELECT * FROM \"CONTENT\" WHERE \"File ID\" = ? ORDER BY 1", {tgz});
    OpenContents(tgz);
    contents->ListNowBtn->Click();
    ASSERT_TRUE(contents->CancelBtn->Enabled());
    contents->CancelBtn->Click();
    ASSERT_TRUE(WaitFor([&] { return !contents->Busy(); }, 10000));
    // Stopped before the end, or (on a fast machine) done before the press: either way whole.
    const auto after = cat.Rows("SELECT * FROM \"CONTENT\" WHERE \"File ID\" = ? ORDER BY 1", {tgz});
    // The window's own message tells which of the two outcomes took place. Stopped, the three old
    // rows must be unchanged; finished, there are the two new ones. A mixture of both fails in
    // either branch.
    if (contents->OutcomeText->Caption() == "Stopped: the listing stays as it was.")
        EXPECT_EQ(after, before);
    else
        EXPECT_EQ(after.size(), 2u) << contents->OutcomeText->Caption().toStdString();
}

// ---------- older and read-only catalogues ----------

TEST_F(ContentsWindows, ACatalogueWithoutTheTablesSaysHowToListAndBrowsesAsBefore) {
    // The trigger is dropped along with the tables: SQLite fails a statement that fires a trigger
    // whose body names a missing table.
    cat.Exec("DROP TRIGGER \"FILE_Contents\"; DROP TABLE \"CONTENT\"; DROP TABLE \"LISTING\"");
    OpenContents(zip);
    EXPECT_EQ(contents->OutcomeText->Caption(),
              "This catalogue keeps no archive contents yet: list them with coffervale-cli contents.");
    EXPECT_FALSE(contents->ListNowBtn->Enabled());
    EXPECT_EQ(contents->EntryGrid->model()->rowCount(), 0);
    Application->Dispatch([&] { contents->Close(); });

    OpenSearchInside();
    EXPECT_EQ(inside->StatusText->Caption(),
              "This catalogue keeps no archive contents yet: list them with coffervale-cli contents.");
    QTest::keyClicks(inside->SFor, "level");
    QTest::keyClick(inside->SFor, Qt::Key_Return);
    // Even Enter, which otherwise searches at once, must leave the query closed when there are no
    // tables to search.
    EXPECT_FALSE(inside->Query1->Active());

    // The Archive View opens it as before, and deleting an archive works without the trigger.
    testsupport::ArchiveViewHost host;
    host.Select(2);
    EXPECT_EQ(host.Grid().model()->rowCount(), 3);
    // The answer to the confirmation is queued before the delete is asked for. One of the three
    // archives goes, so two are left.
    services->Answers = {mrYes};
    Application->Dispatch([&] { host.View()->DelArchClick(); });
    EXPECT_EQ(cat.Count("FILE"), 2);
    EXPECT_EQ(cat.Scalar("SELECT count(*) FROM sqlite_master WHERE name IN ('CONTENT', 'LISTING')").toLongLong(), 0)
        << "the windows create no table";
}

TEST_F(ContentsWindows, AReadOnlyCatalogueShowsTheContentsAndRefusesListNow) {
    // Moves everything from the write-ahead log into the main file and empties the log, so the
    // catalogue is complete in one file before writing is taken away.
    cat.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const auto before = cat.Rows("SELECT * FROM \"LISTING\" ORDER BY 1");
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // The execute bits are what lets a process enter a folder and reach the files in it; there is
    // no write bit.
    const auto open = readOnly | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(cat.Root(), open | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(cat.File(), readOnly));
    // The folder is made read-only as well as the file, since SQLite creates its journal files
    // next to the database.
    ASSERT_TRUE(QFile::setPermissions(cat.Directory(), open));
    QProcess child;
    child.start(QStringLiteral(COFFERVALE_BUILD_DIR "/contents_child"), {cat.Root(), QString::number(zip)});
    EXPECT_TRUE(child.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Write permission is given back before the first ASSERT on the child's output, because a
    // fatal assertion leaves the test at once and the folder would stay unwritable for the
    // cleanup.
    QFile::setPermissions(cat.Directory(), open | QFileDevice::WriteOwner);
    QFile::setPermissions(cat.File(), readOnly | QFileDevice::WriteOwner);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    const QString all = lines.join('\n');
    ASSERT_GE(lines.size(), 6) << all.toStdString();
    EXPECT_EQ(lines[0], "entries 6") << all.toStdString();
    EXPECT_TRUE(lines[1].startsWith("outcome Listed ")) << all.toStdString();
    EXPECT_TRUE(lines[2].startsWith("dialog error The database c:\\download is read-only: ")) << all.toStdString();
    EXPECT_EQ(lines[3], "after list now");
    EXPECT_EQ(lines[4], "entries 6") << "still browsing";
    // One dialog in the whole run: opening and browsing a read-only catalogue brings no message,
    // List Now brings one.
    EXPECT_EQ(lines.filter("dialog").size(), 1) << all.toStdString();
    EXPECT_EQ(cat.Rows("SELECT * FROM \"LISTING\" ORDER BY 1"), before);
}

// ---------- Search Inside Archives ----------

TEST_F(ContentsWindows, SearchInsideSearchesOnceTypingPausesAndAtOnceOnEnter) {
    // A catalogue made before the substring index: every search reads every entry, so typing waits.
    cat.DropSearchIndex();
    OpenSearchInside();
    EXPECT_EQ(inside->Caption(), "Search Inside Archives");
    EXPECT_EQ(inside->FormStyle(), fsMDIChild);
    QTest::keyClicks(inside->SFor, "level3");
    EXPECT_EQ(inside->Searches(), 0) << "no search while typing";
    ASSERT_TRUE(WaitFor([&] { return inside->Searches() == 1; }));
    EXPECT_EQ(inside->RxDBGrid1->model()->rowCount(), 2);
    // Both results have the same path, so the test sorts the archive names and does not depend on
    // which comes first.
    std::vector<QString> archives = Column(*inside->RxDBGrid1, 1);
    std::sort(archives.begin(), archives.end());
    EXPECT_EQ(archives, (std::vector<QString>{"doom.zip", "quake.tar.gz"}));
    EXPECT_EQ(Column(*inside->RxDBGrid1, 0), (std::vector<QString>{"maps/level3.map", "maps/level3.map"}));
    EXPECT_EQ(inside->RxDBGrid1->ColumnTitle(3), "Topic Name");
    EXPECT_EQ(inside->RxDBGrid1->CellText(0, 3), "Games");
    EXPECT_EQ(inside->RxDBGrid1->CellText(0, 4), "Dos");

    // Selects the old text so that the next input replaces it.
    QTest::keyClick(inside->SFor, Qt::Key_A, Qt::ControlModifier);
    // An input method composes the first letter; the keyboard types the rest.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral(u"\u00fc"));
    QApplication::sendEvent(inside->SFor, &composed);
    Type(inside->SFor, "ber");
    QTest::keyClick(inside->SFor, Qt::Key_Return);
    EXPECT_EQ(inside->Searches(), 2) << "Enter searches at once";
    EXPECT_EQ(Column(*inside->RxDBGrid1, 0), (std::vector<QString>{QStringLiteral(u"\u00fcber.txt")}));
    // Waits past the typing pause, with 200 ms to spare. A pause timer still running after Enter
    // would fire in this time and raise the count to 3.
    QTest::qWait(TSearchInsideForm::TypingPauseMs + 200);
    EXPECT_EQ(inside->Searches(), 2) << "and the pause does not search again";
}

TEST_F(ContentsWindows, WithTheIndexSearchInsideSearchesAtEveryChangeTheIndexAnswers) {
    OpenSearchInside();
    // The counts below are running totals. "l" and "le" give 0, "lev" gives 1, and the keys "e",
    // "l" and "3" add one each, which makes 4.
    QTest::keyClicks(inside->SFor, "le");
    EXPECT_EQ(inside->Searches(), 0) << "two letters: the index cannot answer them, typing waits";
    QTest::keyClicks(inside->SFor, "v");
    EXPECT_EQ(inside->Searches(), 1) << "three: at once";
    // The SQL text shows which way the search went: through the index here, and without it for the
    // two-letter search further down.
    EXPECT_TRUE(inside->Query1->SQL().Text().contains("match :sindex"));
    EXPECT_EQ(Column(*inside->RxDBGrid1, 0), (std::vector<QString>{"maps/level3.map", "maps/level3.map"}));
    QTest::keyClicks(inside->SFor, "el3");
    EXPECT_EQ(inside->Searches(), 4) << "every key";
    EXPECT_EQ(inside->RxDBGrid1->model()->rowCount(), 2);

    // An input method's text is a change as a key is.
    QTest::keyClick(inside->SFor, Qt::Key_A, Qt::ControlModifier);
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral(u"\u00fcber"));
    QApplication::sendEvent(inside->SFor, &composed);
    // Selecting the text changes nothing, and the four committed letters arrive as one change, so
    // the count goes from 4 to 5.
    EXPECT_EQ(inside->Searches(), 5);
    EXPECT_EQ(Column(*inside->RxDBGrid1, 0), (std::vector<QString>{QStringLiteral(u"\u00fcber.txt")}));

    // Back to two characters: the pause again.
    QTest::keyClick(inside->SFor, Qt::Key_A, Qt::ControlModifier);
    Type(inside->SFor, QStringLiteral(u"\u00fcb"));
    EXPECT_EQ(inside->Searches(), 5) << "no search while typing";
    ASSERT_TRUE(WaitFor([&] { return inside->Searches() == 6; }));
    EXPECT_FALSE(inside->Query1->SQL().Text().contains("match :sindex"));
    EXPECT_EQ(Column(*inside->RxDBGrid1, 0), (std::vector<QString>{QStringLiteral(u"\u00fcber.txt")}));
    // Enter searches again though the text is the same as in the last search, and though two
    // letters are too few for the index.
    QTest::keyClick(inside->SFor, Qt::Key_Return);
    EXPECT_EQ(inside->Searches(), 7) << "Enter searches at once";
}

TEST_F(ContentsWindows, SearchInsideColoursEachRowByItsArchivesImportance) {
    OpenSearchInside();
    QTest::keyClicks(inside->SFor, "setup");
    QTest::keyClick(inside->SFor, Qt::Key_Return);
    ASSERT_EQ(inside->RxDBGrid1->model()->rowCount(), 1) << "doom.zip's; quake's is named evil.exe";
    TFont font;
    TColor background = clWindow;
    // The handler is called directly and is given no row, so it goes by the query's current
    // record; with a single result there is no doubt which one that is. The background starts as
    // clWindow, so a red one was set by the handler.
    Application->Dispatch([&] { inside->RxDBGrid1GetCellParams(nullptr, font, background, false); });
    EXPECT_EQ(background, clRed) << "level 1: red";
    QTest::keyClick(inside->SFor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(inside->SFor, "evil");
    QTest::keyClick(inside->SFor, Qt::Key_Return);
    // Reset so that the red of the first call cannot carry over into the second check.
    background = clWindow;
    Application->Dispatch([&] { inside->RxDBGrid1GetCellParams(nullptr, font, background, false); });
    EXPECT_EQ(background, clYellow) << "level 2: yellow";
}

TEST_F(ContentsWindows, ADoubleClickOnAResultOpensItsArchivesContentsOnThatEntry) {
    OpenSearchInside();
    QTest::keyClicks(inside->SFor, "readme");
    QTest::keyClick(inside->SFor, Qt::Key_Return);
    ASSERT_EQ(inside->RxDBGrid1->model()->rowCount(), 1);
    QString shownEntry;
    QString shownArchive;
    // Queued before the double click, which does not return until the modal contents window is
    // closed again.
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<TContentsForm*>(QApplication::activeModalWidget());
        if (!shown)
            return;
        shownArchive = shown->ArchiveText->Caption();
        // Read from the query's current record: the window must not merely list the entry but
        // stand on it.
        shownEntry = shown->EntryQuery->FieldByName("Entry Path").AsString();
        shown->CloseBtn->Click();
    });
    DoubleClickRow(*inside->RxDBGrid1, 0);
    EXPECT_EQ(shownArchive, "doom.zip  in  " + storage);
    EXPECT_EQ(shownEntry, "docs/readme.1st");
}

// ---------- large archives ----------

// Many entries are read as the grids need them, never all at once.
TEST_F(ContentsWindows, ManyEntriesAreReadAsTheGridsNeedThem) {
    {
        // A connection of its own, closed at the end of the block before the windows open. One
        // transaction holds all 5000 inserts; committed singly, each would wait for the disk.
        testsupport::RawDb db(cat.File());
        db.Exec("BEGIN");
        for (int i = 0; i < 5000; ++i)
            db.Insert("INSERT INTO \"CONTENT\" (\"File ID\", \"Entry Path\", \"Size\", \"Folder\") VALUES (?, ?, 1, 0)",
                      {zip, QStringLiteral("many/part%1.dat").arg(i)});
        db.Exec("COMMIT");
    }
    OpenContents(zip);
    // The archive now has 5006 entries. Opening the window must leave most of them unread.
    EXPECT_FALSE(contents->EntryQuery->AllRecordsFetched());
    EXPECT_LT(contents->EntryQuery->FetchedRecordCount(), 1000);
    Application->Dispatch([&] { contents->Close(); });

    OpenSearchInside();
    QTest::keyClicks(inside->SFor, "part");
    QTest::keyClick(inside->SFor, Qt::Key_Return);
    EXPECT_FALSE(inside->Query1->AllRecordsFetched());
    EXPECT_LT(inside->Query1->FetchedRecordCount(), 1000);
    // The full number is known although fewer than 1000 records were fetched. None of the six
    // original paths contains "part", so it is exactly the 5000 added ones.
    EXPECT_EQ(inside->Query1->RecordCount(), 5000) << "counted, not read";
}

// ---------- on a real display: where the keys go ----------

class ContentsWindowsOnDisplay : public ContentsWindows {};

TEST_F(ContentsWindowsOnDisplay, TheKeysGoToTheSearchTextAndThenToTheContentsFilter) {
    // Qt reports a focus widget only while one of the program's windows is active, so everything
    // below depends on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    OpenSearchInside();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == inside->SFor; }));
    // The keys go to whichever widget has the focus, not to SFor by name, as they would from a
    // real keyboard.
    QTest::keyClicks(QApplication::focusWidget(), "readme");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(inside->RxDBGrid1->model()->rowCount(), 1);
    QString typed;
    bool focused = false;
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<TContentsForm*>(QApplication::activeModalWidget());
        if (!shown)
            return;
        focused = bool(WaitFor([&] { return QApplication::focusWidget() == shown->FilterEdit; }));
        // Without the focus in the filter nothing is typed, since the focus widget could be
        // another one or null. The window is closed in both cases, so a failure is reported and
        // does not hang the test.
        if (focused) {
            QTest::keyClicks(QApplication::focusWidget(), "1st");
            typed = shown->FilterEdit->Text();
        }
        shown->CloseBtn->Click();
    });
    DoubleClickRow(*inside->RxDBGrid1, 0);
    EXPECT_TRUE(focused) << "the contents window opens with the focus in its filter";
    EXPECT_EQ(typed, "1st");
}

} // namespace
