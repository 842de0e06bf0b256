// The Import Folder window driven as a user drives it: a folder typed or chosen with the folder dialog,
// subfolders, the level, Import; the job's progress, its end message and the entries not added; Cancel
// half-way (whole batches kept, a second import adds the rest); a failure in the middle shown once with
// what was kept; a second import refused while one runs; the window closed while its job waits. What the
// import wrote is read back with an independent SQLite connection.
#include "bulk/ImportFolderFixture.h"
#include "catalogue/Import.h"
#include "support/FileTree.h"

#include <QDir>
#include <QFile>

namespace {

using testsupport::Row;

class ImportFolderTest : public testsupport::ImportFolderFixture {};

TEST_F(ImportFolderTest, ImportsTheFolderAndItsSubfoldersAtTheLevelChosen) {
    testsupport::WriteEmptyTree(files.path(), 3, 5); // Set0..Set2, Archive0.zip..Archive4.zip
    QFile top(files.path() + QStringLiteral("/Top.TXT"));
    ASSERT_TRUE(top.open(QIODevice::WriteOnly));
    ASSERT_EQ(top.write("twelve bytes"), 12);
    top.close();
    // Catalogued already, in another letter case and another category: skipped.
    const qint64 other = cat.AddCategory(games, QStringLiteral("Other"));
    cat.AddArchive(other, QStringLiteral("ARCHIVE3.zip"), (files.path() + QStringLiteral("/SET1/")).toLower());

    services->FolderAnswers.push_back(files.path());
    Click(form->Button1);
    ASSERT_EQ(services->FolderRequests.size(), 1u);
    EXPECT_EQ(form->EFolder->Text(), files.path());
    Click(form->CheckBox1);
    ASSERT_TRUE(form->CheckBox1->Checked());
    form->ELevel->setFocus();
    QTest::keyClick(form->ELevel, Qt::Key_Down);
    QTest::keyClick(form->ELevel, Qt::Key_Down);
    EXPECT_EQ(form->ELevel->Value(), 1);
    EXPECT_EQ(form->ELevel->Color(), clRed);
    ImportAndWait();

    EXPECT_EQ(LastDialog(), QStringLiteral("Import finished: 15 archives added, 1 skipped as already catalogued, 0 "
                                           "failed."));
    EXPECT_EQ(services->Dialogs.back().Type, mtInformation);
    EXPECT_EQ(form->Progress->CountsLabel->Caption(), QStringLiteral("Files seen 16, added 15, skipped 1, failed 0"));
    EXPECT_EQ(form->Progress->ProgressBar1->Position(), 16);
    EXPECT_EQ(form->Progress->ProgressBar1->Max(), 16);
    EXPECT_FALSE(form->Progress->CancelBtn->Enabled());
    EXPECT_TRUE(form->Memo1->Text().isEmpty());

    const auto rows =
        cat.Rows(QStringLiteral("SELECT \"Catagory ID\", \"Archive Storage\", \"Archive Name\", \"Size\", "
                                "\"Importance\", \"Description\" IS NULL FROM \"FILE\" WHERE \"Catagory "
                                "ID\" = ? ORDER BY 2, 3"),
                 {dos});
    ASSERT_EQ(rows.size(), 15u);
    const QString root = (files.path() + QLatin1Char('/')).toLower();
    EXPECT_EQ(rows[0], (Row{dos, root, QStringLiteral("top.txt"), qint64(12), qint64(1), qint64(1)}));
    EXPECT_EQ(rows[1], (Row{dos, root + QStringLiteral("set0/"), QStringLiteral("archive0.zip"), qint64(0), qint64(1),
                            qint64(1)}));
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT count(*) FROM \"FILE\" WHERE \"Archive Storage\" = ?"),
                         {root + QStringLiteral("set1/")})
                  .toLongLong(),
              5)
        << "set1/archive3.zip once, the one catalogued before";
}

TEST_F(ImportFolderTest, WithoutSubfoldersOnlyTheFolderItselfIsImported) {
    testsupport::WriteEmptyTree(files.path(), 2, 3);
    testsupport::WriteEmptyTree(files.path() + QStringLiteral("/Set0"), 1, 2, QStringLiteral("Deep"));
    TypeFolder(files.path() + QStringLiteral("/Set0"));
    ImportAndWait();
    EXPECT_EQ(LastDialog(), QStringLiteral("Import finished: 3 archives added, 0 skipped as already catalogued, 0 "
                                           "failed."));
    EXPECT_EQ(Archives(), 3);
}

// A catalogue made before the import's index existed keeps its structure: the window creates no index,
// and still skips what is catalogued already, whatever its letters.
TEST_F(ImportFolderTest, ACatalogueWithoutTheImportIndexIsLeftWithoutItAndItsArchivesAreStillFound) {
    cat.Exec(QStringLiteral("DROP INDEX \"%1\"").arg(QLatin1String(ArchivePathIndexName)));
    const QString schema = QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master ORDER "
                                          "BY name)");
    const QString before = cat.Scalar(schema).toString();
    testsupport::WriteEmptyTree(files.path(), 1, 3);
    cat.AddArchive(dos, QStringLiteral("ARCHIVE1.ZIP"), (files.path() + QStringLiteral("/set0/")).toUpper());
    TypeFolder(files.path());
    Click(form->CheckBox1);
    ImportAndWait();
    EXPECT_EQ(LastDialog(), QStringLiteral("Import finished: 2 archives added, 1 skipped as already catalogued, 0 "
                                           "failed."));
    EXPECT_EQ(cat.Scalar(schema).toString(), before);
}

TEST_F(ImportFolderTest, EntriesNotAddedAreListedToCopy) {
    testsupport::WriteEmptyTree(files.path(), 1, 2);
    // A name that the program could never open again: a backslash is a folder separator to it.
    QFile odd(files.path() + QStringLiteral("/Set0/odd\\name.zip"));
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    odd.close();
    TypeFolder(files.path());
    Click(form->CheckBox1);
    ImportAndWait();
    EXPECT_EQ(LastDialog(), QStringLiteral("Import finished: 2 archives added, 0 skipped as already catalogued, 1 "
                                           "failed."));
    const QString listed = form->Memo1->Text();
    EXPECT_TRUE(listed.startsWith(files.path() + QStringLiteral("/Set0/odd\\name.zip: "))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("backslash")));
    EXPECT_TRUE(form->Memo1->ReadOnly());
    // The list is the user's to copy.
    form->Memo1->setFocus();
    QTest::keyClick(form->Memo1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form->Memo1->textCursor().selectedText(), listed);
}

// The test holds the catalogue's write lock: the import's first batch waits for it with the files seen
// shown, Cancel is pressed, the lock is let go; the batch in flight is written, nothing more.
TEST_F(ImportFolderTest, CancelKeepsTheBatchInFlightWholeAndASecondImportAddsTheRest) {
    testsupport::WriteEmptyTree(files.path(), 12, 250); // 3,000 files, three batches
    TypeFolder(files.path());
    Click(form->CheckBox1);
    testsupport::RawDb lock(cat.File());
    lock.Exec(QStringLiteral("BEGIN IMMEDIATE"));
    Click(form->BitBtn2);
    const QString waiting = QStringLiteral("Files seen %1, added 0").arg(catalogue::BatchSize);
    ASSERT_TRUE(testsupport::WaitFor([&] { return form->Progress->CountsLabel->Caption().startsWith(waiting); }, 10000))
        << form->Progress->CountsLabel->Caption().toStdString();
    EXPECT_TRUE(form->Progress->CancelBtn->Enabled());
    EXPECT_EQ(form->Progress->ProgressBar1->Max(), 3000);
    EXPECT_EQ(form->Progress->ProgressBar1->Position(), catalogue::BatchSize);
    Click(form->Progress->CancelBtn);
    lock.Exec(QStringLiteral("COMMIT"));
    ASSERT_TRUE(WaitForEnd(*form->Progress));

    EXPECT_EQ(LastDialog(), QStringLiteral("Import cancelled: 1000 archives added, 0 skipped as already catalogued, 0 "
                                           "failed.\rWhat was added is kept; importing the folder again adds the "
                                           "rest."));
    EXPECT_EQ(Archives(), catalogue::BatchSize);
    // Whole records: every field written, all in the category, each file once.
    EXPECT_EQ(
        cat.Scalar(QStringLiteral("SELECT count(*) FROM \"FILE\" WHERE \"Catagory ID\" = ? AND \"Importance\" = 3 "
                                  "AND \"Size\" = 0 AND \"Date\" IS NOT NULL AND \"Archive Name\" LIKE "
                                  "'archive%.zip'"),
                   {dos})
            .toLongLong(),
        catalogue::BatchSize);
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT count(DISTINCT \"Archive Storage\" || \"Archive Name\") FROM \"FILE\""))
                  .toLongLong(),
              catalogue::BatchSize);

    ImportAndWait();
    EXPECT_EQ(LastDialog(), QStringLiteral("Import finished: 2000 archives added, 1000 skipped as already "
                                           "catalogued, 0 failed."));
    EXPECT_EQ(Archives(), 3000);
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT count(DISTINCT \"Archive Storage\" || \"Archive Name\") FROM \"FILE\""))
                  .toLongLong(),
              3000);
}

TEST_F(ImportFolderTest, AFailureInTheMiddleIsShownOnceWithWhatWasKept) {
    testsupport::WriteEmptyTree(files.path(), 3, 600); // Set2 lies in the second batch
    cat.Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"FILE\" WHEN NEW.\"Archive Storage\" LIKE "
                            "'%/set2/' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
    TypeFolder(files.path());
    Click(form->CheckBox1);
    services->ExpectError(QStringLiteral("refused by the test"));
    ImportAndWait();
    ASSERT_EQ(services->Dialogs.size(), 1u) << "one message, the error";
    const RecordedDialog& error = services->Dialogs[0];
    EXPECT_EQ(error.Type, mtError);
    EXPECT_TRUE(error.Text.contains(QStringLiteral("1000 archives were added before and are kept; the 800 found since "
                                                   "were not added")))
        << error.Text.toStdString();
    EXPECT_EQ(Archives(), 1000);
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT count(*) FROM \"FILE\" WHERE \"Archive Storage\" LIKE '%/set2/'"))
                  .toLongLong(),
              0);
    EXPECT_EQ(cat.IntegrityCheck(), QStringLiteral("ok"));
    EXPECT_EQ(form->Progress->CountsLabel->Caption(),
              QStringLiteral("Files seen 1800, added 1000, skipped 0, failed 0"));
}

TEST_F(ImportFolderTest, ASecondImportWhileOneRunsIsRefused) {
    testsupport::WriteEmptyTree(files.path(), 1, 10);
    TypeFolder(files.path() + QStringLiteral("/Set0"));
    testsupport::RawDb lock(cat.File());
    lock.Exec(QStringLiteral("BEGIN IMMEDIATE"));
    Click(form->BitBtn2);
    ASSERT_TRUE(form->Progress->Running());
    Click(form->BitBtn2);
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(services->Dialogs[0].Text,
              QStringLiteral("An import is running already.\rWait for it to end, or cancel it."));
    EXPECT_EQ(services->Dialogs[0].Type, mtInformation);
    lock.Exec(QStringLiteral("COMMIT"));
    ASSERT_TRUE(WaitForEnd(*form->Progress));
    EXPECT_EQ(Archives(), 10) << "the first import went on to its end";
    EXPECT_EQ(LastDialog(), QStringLiteral("Import finished: 10 archives added, 0 skipped as already catalogued, 0 "
                                           "failed."));
}

// Closing the window while its import waits for a lock: the job stops at once, its thread ends before the
// window goes, nothing is written, and no message of the job comes after.
TEST_F(ImportFolderTest, ClosingTheWindowStopsItsImportFirst) {
    testsupport::WriteEmptyTree(files.path(), 2, 50);
    TypeFolder(files.path());
    Click(form->CheckBox1);
    testsupport::RawDb lock(cat.File());
    lock.Exec(QStringLiteral("BEGIN IMMEDIATE"));
    Click(form->BitBtn2);
    ASSERT_TRUE(form->Progress->Running());
    ASSERT_EQ(TBulkJob::RunningJobs(), 1);
    Click(form->BitBtn1);
    FreeReleased();
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(TBulkJob::RunningJobs(), 0);
    lock.Exec(QStringLiteral("COMMIT"));
    QTest::qWait(100);
    EXPECT_TRUE(services->Dialogs.empty());
    EXPECT_EQ(Archives(), 0);
}

struct RefusalCase {
    const char* name;
    const char* folder; // under the test's folder; "" for none, "/" for a path not under it
    bool topicWithoutCategory;
    const char* message; // %1: the folder as typed
};

class ImportFolderRefusal : public ImportFolderTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ImportFolderRefusal, NothingStartsAndTheUserIsTold) {
    const RefusalCase& c = GetParam();
    testsupport::WriteEmptyTree(files.path(), 1, 2);
    if (c.topicWithoutCategory) {
        cat.AddTopic(QStringLiteral("Music"));
        OpenWindow();
        QTest::mouseClick(form->RxDBGrid1->viewport(), Qt::LeftButton, {},
                          form->RxDBGrid1->visualRect(form->RxDBGrid1->model()->index(1, 0)).center());
        ASSERT_EQ(form->TopicName->Text(), QStringLiteral("Music"));
    }
    const QString folder = *c.folder ? files.path() + QString::fromUtf8(c.folder) : QString();
    if (!folder.isEmpty())
        TypeFolder(folder);
    Click(form->BitBtn2);
    EXPECT_FALSE(form->Progress->Running());
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(services->Dialogs[0].Text, QString::fromUtf8(c.message).arg(folder));
    EXPECT_EQ(services->Dialogs[0].Type, mtInformation);
    EXPECT_EQ(Archives(), 0);
}

const RefusalCase Refusals[] = {
    {"NoFolder", "", false, "Choose a folder to import first"},
    {"NotAFolder", "/Set0/Archive0.zip", false, "%1 is not a folder"},
    {"NoSuchFolder", "/Nowhere", false, "%1 is not a folder"},
    {"TopicWithoutCatagories", "/Set0", true, "The Topic Music has no Catagories.\rAdd a Catagory to it first."},
};
INSTANTIATE_TEST_SUITE_P(Cases, ImportFolderRefusal, ::testing::ValuesIn(Refusals),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
