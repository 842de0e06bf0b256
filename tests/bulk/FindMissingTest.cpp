// The Find Missing Files window driven as a user drives it: the check runs as the window opens, with its
// progress; archives whose file is there (as written, or in another letter case) are not listed, the
// missing ones are, coloured by their level; Delete of the selected rows asks how many, and deletes only
// on Yes; an archive corrected in Edit Archive leaves the list. Read back with an independent SQLite
// connection.
#include "bulk/FindMissing.h"

#include "archives/Earc.h"
#include "bulk/JobWindowFixture.h"
#include "support/BackgroundWriter.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {

using testsupport::Row;

// Sets up four archives, two with a file on disk and two without, and opens the window, whose
// check starts by itself. Open waits for that check, so each test begins with a finished list. The
// tests then press the window's buttons with the dialog answers queued beforehand, and compare the
// grid and MissingIds with the rows left in the catalogue. Archives a test needs added or removed
// before the first check must be changed before Open.
class FindMissingTest : public testsupport::JobWindowFixture {
protected:
    void SetUp() override {
        JobWindowFixture::SetUp();
        arcade = cat.AddCategory(games, QStringLiteral("Arcade"));
        ASSERT_TRUE(QDir().mkpath(files.path() + QStringLiteral("/Sub")));
        Touch(QStringLiteral("/present.zip"));
        Touch(QStringLiteral("/Sub/Other.ZIP"));
        // The catalogue gets the folder in lower case, while the disk has Sub/Other.ZIP. Finding
        // that file as sub/other.zip therefore needs a search that ignores case.
        const QString root = (files.path() + QLatin1Char('/')).toLower();
        present = cat.AddArchive(dos, QStringLiteral("present.zip"), root);
        // The two missing archives get the levels 1 and 2, which the colour check relies on.
        missing1 = cat.AddArchive(dos, QStringLiteral("gone.zip"), root, 10, QDate(1997, 3, 4), {}, 1);
        otherCase = cat.AddArchive(arcade, QStringLiteral("other.zip"), root + QStringLiteral("sub/"));
        missing2 = cat.AddArchive(arcade, QStringLiteral("lost.zip"), root + QStringLiteral("sub/"), 10,
                                  QDate(1997, 3, 4), {}, 2);
    }
    void Touch(const QString& relative) {
        QFile f(files.path() + relative);
        // Opening for writing is enough to create an empty file; it closes as the function
        // returns.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void Open() {
        form = CreateForm<TFindMissing>();
        ASSERT_TRUE(form);
        ASSERT_TRUE(WaitForEnd(*form->Progress));
    }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
        TRxDBGrid& grid = *form->RxDBGrid1;
        // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
        // grid itself.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers,
                          grid.visualRect(grid.model()->index(row, 0)).center());
    }
    // The ids in the catalogue in ascending order, which is the order the set-up added them in;
    // they show what a Delete really removed.
    std::vector<qint64> Keys() const {
        std::vector<qint64> keys;
        for (const Row& r : cat.Rows(QStringLiteral("SELECT \"File ID\" FROM \"FILE\" ORDER BY 1")))
            keys.push_back(r[0].toLongLong());
        return keys;
    }

    qint64 arcade = 0, present = 0, missing1 = 0, otherCase = 0, missing2 = 0;
    QPointer<TFindMissing> form;
};

TEST_F(FindMissingTest, ListsOnlyTheArchivesWhoseFileIsGone) {
    Open();
    EXPECT_TRUE(services->Dialogs.empty()) << "a check with missing archives just lists them";
    EXPECT_EQ(form->MissingIds(), (std::vector<qint64>{missing1, missing2}));
    TRxDBGrid& grid = *form->RxDBGrid1;
    ASSERT_EQ(grid.model()->rowCount(), 2);
    ASSERT_EQ(grid.ColumnCount(), 4);
    const QString root = (files.path() + QLatin1Char('/')).toLower();
    // Topic, category, storage and name. The storage is expected as the catalogue holds it, in
    // lower case, not as the disk spells it.
    const std::vector<std::vector<QString>> expected = {
        {QStringLiteral("Games"), QStringLiteral("Dos"), root, QStringLiteral("gone.zip")},
        {QStringLiteral("Games"), QStringLiteral("Arcade"), root + QStringLiteral("sub/"), QStringLiteral("lost.zip")},
    };
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(grid.CellText(row, column), expected[size_t(row)][size_t(column)]) << row << "," << column;
    EXPECT_EQ(grid.ColumnTitle(0), QStringLiteral("Topic Name"));
    EXPECT_EQ(grid.ColumnTitle(3), QStringLiteral("Archive Name"));
    // The archives found count as checked too: two there and two missing make four.
    EXPECT_EQ(form->Progress->CountsLabel->Caption(), QStringLiteral("Checked 4 of 4 archives, missing 2"));
    EXPECT_EQ(form->Progress->ProgressBar1->Position(), 4);

    // Each row in the colour of its level: 1 red, 2 yellow.
    for (const auto& [row, colour] : {std::pair{0, clRed}, std::pair{1, clYellow}}) {
        // The handler is given no row, so it has to take the level from the dataset's active
        // record; the scope makes this row the active one for the call.
        TDataSet::TActiveRowScope scope(*form->Query1, row);
        TFont font = DefaultFont();
        // The handler changes the background in place. Starting from the plain window colour shows
        // that red or yellow came from it.
        TColor background = clWindow;
        form->RxDBGrid1GetCellParams(nullptr, font, background, false);
        EXPECT_EQ(background, colour) << row;
    }
}

TEST_F(FindMissingTest, DeleteAsksHowManyAndDeletesOnlyOnYes) {
    Open();
    ClickRow(0);
    // Control adds this row to the selection; a plain click would replace the first one.
    ClickRow(1, Qt::ControlModifier);
    ASSERT_EQ(form->RxDBGrid1->SelectedRows(), (std::vector<int>{0, 1}));

    // The answer must be queued before the click, which returns only after the question is
    // answered.
    services->Answers.push_back(mrNo);
    Click(form->BitBtn4);
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(services->Dialogs[0].Text, QStringLiteral("Delete 2 archives whose file is missing ?."));
    EXPECT_EQ(services->Dialogs[0].Type, mtConfirmation);
    EXPECT_EQ(services->Dialogs[0].Buttons, mbYesNo);
    EXPECT_EQ(Keys(), (std::vector<qint64>{present, missing1, otherCase, missing2})) << "No deletes nothing";
    EXPECT_EQ(form->RxDBGrid1->model()->rowCount(), 2);

    services->Answers.push_back(mrYes);
    // Nothing is selected anew: the same two rows must still be selected after No, or the question
    // would not say 2 again.
    Click(form->BitBtn4);
    // The recorded dialogs add up, so the second question is at index 1.
    ASSERT_EQ(services->Dialogs.size(), 2u);
    EXPECT_EQ(services->Dialogs[1].Text, QStringLiteral("Delete 2 archives whose file is missing ?."));
    EXPECT_EQ(Keys(), (std::vector<qint64>{present, otherCase}));
    EXPECT_TRUE(form->MissingIds().empty());
    EXPECT_EQ(form->RxDBGrid1->model()->rowCount(), 0);
}

TEST_F(FindMissingTest, DeleteOfOneRowNamesOneArchive) {
    Open();
    // Row 1 is lost.zip, so gone.zip must stay both in the list and in the catalogue.
    ClickRow(1);
    services->Answers.push_back(mrYes);
    Click(form->BitBtn4);
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(services->Dialogs[0].Text, QStringLiteral("Delete 1 archive whose file is missing ?."));
    EXPECT_EQ(Keys(), (std::vector<qint64>{present, missing1, otherCase}));
    EXPECT_EQ(form->MissingIds(), std::vector<qint64>{missing1});
}

// The storage corrected in Edit Archive: the file is found there, so the archive is missing no more.
TEST_F(FindMissingTest, AnArchiveCorrectedInEditArchiveLeavesTheList) {
    Open();
    ClickRow(0);
    // The file appears only after the check, so the archive is still listed until its storage is
    // corrected.
    Touch(QStringLiteral("/Sub/gone.zip"));
    qint64 edited = 0;
    // The click on Edit below does not return while the modal window is open. The timer is set
    // first and fires in that window's event loop, where it can do the editing.
    QTimer::singleShot(0, [&] {
        auto* edit = qobject_cast<TEditForm*>(QApplication::activeModalWidget());
        ASSERT_NE(edit, nullptr);
        // Noted while the window is open, to prove below that Edit took the selected row.
        edited = EditFileID;
        edit->EStorage->SetText(edit->EStorage->Text() + QStringLiteral("sub/"));
        // The two answers are used in this order: first the question, then the notice that follows
        // it.
        services->Answers.push_back(mrYes); // Edit gone.zip ?.
        services->Answers.push_back(mrOk);  // gone.zip edited.
        edit->BitBtn2->Click();
        // Closing ends the modal loop and lets the click on Edit return.
        edit->Close();
    });
    Click(form->BitBtn2);
    EXPECT_EQ(edited, missing1);
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT \"Archive Storage\" FROM \"FILE\" WHERE \"File ID\" = ?"), {missing1}),
              QVariant((files.path() + QStringLiteral("/sub/")).toLower()));
    // The list is right without another check being started by the test.
    EXPECT_EQ(form->MissingIds(), std::vector<qint64>{missing2});
    ASSERT_EQ(form->RxDBGrid1->model()->rowCount(), 1);
    EXPECT_EQ(form->RxDBGrid1->CellText(0, 3), QStringLiteral("lost.zip"));
}

TEST_F(FindMissingTest, EveryFileThereIsSaid) {
    // Removed before the window opens, so its first check sees just the two archives whose files
    // are there.
    cat.Exec(QStringLiteral("DELETE FROM \"FILE\" WHERE \"Archive Name\" IN ('gone.zip', 'lost.zip')"));
    Open();
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(services->Dialogs[0].Text, QStringLiteral("Every archive's file is there (2 checked)."));
    EXPECT_EQ(form->RxDBGrid1->model()->rowCount(), 0);
    // Cleared so that the last check speaks only of the two clicks that follow.
    services->Dialogs.clear();
    Click(form->BitBtn2); // Edit with nothing listed does nothing
    Click(form->BitBtn4);
    EXPECT_TRUE(services->Dialogs.empty());
}

// Another program adds and deletes an archive again and again while the check runs, and the check is run
// again and again: each time, the archives checked are the archives counted, so that a check that ran to
// its end says so and its bar stands at its end.
TEST_F(FindMissingTest, ArchivesCountedAreTheArchivesCheckedWhileAnotherProgramWrites) {
    // The recursive query counts i from 1 to 300 and adds gone1.zip to gone300.zip, all in a
    // folder that is not there. With the four of the set-up that makes 304 archives, enough work
    // for writes to fall within a check.
    cat.Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                            "INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", \"Archive Storage\", "
                            "\"Importance\") SELECT %1, 'gone' || i || '.zip', '/nowhere/', 3 FROM n")
                 .arg(dos));
    Open();
    testsupport::BackgroundWriter writer(cat.File(), [&](testsupport::RawDb& db, int n) {
        // Insert and delete take turns on one fixed id, so the insert never meets its own earlier
        // row. The catalogue holds 304 or 305 archives at any moment.
        if (n % 2 == 0)
            db.Exec(QStringLiteral("INSERT INTO \"FILE\" (\"File ID\", \"Catagory ID\", \"Archive Name\", "
                                   "\"Archive Storage\", \"Importance\") VALUES (1000000, %1, 'coming.zip', "
                                   "'/nowhere/', 3)")
                        .arg(dos));
        else
            db.Exec(QStringLiteral("DELETE FROM \"FILE\" WHERE \"File ID\" = 1000000"));
    });
    // The groups are the archives checked, counted and missing.
    const QRegularExpression counts(QStringLiteral("^Checked (\\d+) of (\\d+) archives, missing (\\d+)$"));
    for (int run = 0; run < 40; ++run) {
        Click(form->BitBtn3);
        ASSERT_TRUE(WaitForEnd(*form->Progress));
        const QString caption = form->Progress->CountsLabel->Caption();
        const QRegularExpressionMatch m = counts.match(caption);
        ASSERT_TRUE(m.hasMatch()) << caption.toStdString();
        // The total may be 304 or 305 from run to run, so the two numbers are compared with each
        // other and not with a fixed one. Counting at one moment and reading at another could give
        // 305 of 304.
        EXPECT_EQ(m.captured(1), m.captured(2)) << "run " << run;
        EXPECT_EQ(form->Progress->ProgressBar1->Position(), form->Progress->ProgressBar1->Max()) << "run " << run;
    }
    // The writer is finished first, so that its error text and its number of writes are final when
    // they are read.
    EXPECT_EQ(writer.Finish(), std::string());
    EXPECT_GT(writer.Writes(), 40) << "the other program wrote while the checks ran";
    // The 300 added archives are missing in every run, so the message that all files are there
    // must not come.
    EXPECT_TRUE(services->Dialogs.empty());
}

} // namespace
