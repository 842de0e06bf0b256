// "List archive contents" in the Import Folder window: a folder of real archives imported with the box
// checked lists exactly the archives the import added (one catalogued before stays unlisted), each
// outcome counted in the end message; an archive whose file went before its turn joins the entries to
// copy; Cancel during the listing keeps every archive listed whole; a listing that fails after the import
// is shown once, the import kept; a catalogue without the contents tables shows the box disabled with
// its hint, and nothing makes them. What the window wrote is read back with an independent connection.
#include "bulk/ImportFolderFixture.h"
#include "catalogue/ContentsStore.h"
#include "catalogue/Import.h"
#include "support/Archives.h"
#include "support/FileTree.h"

#include <QFile>
#include <functional>
#include <memory>

namespace {

using testsupport::Row;

class ImportFolderListing : public testsupport::ImportFolderFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ImportFolderFixture::SetUp());
        tree = std::make_unique<testsupport::ArchiveTree>();
        folder = tree->OutDir();
        storage = (folder + QLatin1Char('/')).toLower();
    }
    void TearDown() override {
        ImportFolderFixture::TearDown();
        tree.reset();
    }

    // Types the folder of archives and checks "List archive contents", as a user does.
    void ChooseFolderAndListing() {
        TypeFolder(folder);
        ASSERT_TRUE(form->CheckBox2->Enabled());
        Click(form->CheckBox2);
        ASSERT_TRUE(form->CheckBox2->Checked());
    }
    void WriteFile(const QString& name, const QByteArray& content) const {
        testsupport::WriteTreeFile(QFile::encodeName(tree->Out(name)), content);
    }
    // The contents tables and trigger the catalogue has.
    std::vector<Row> ContentsSchema() const {
        return cat.Rows(QStringLiteral("SELECT name FROM sqlite_master WHERE name IN ('CONTENT', 'LISTING', "
                                       "'FILE_Contents') ORDER BY 1"));
    }
    void DropContentsTables() {
        cat.Exec(QStringLiteral("DROP TRIGGER \"FILE_Contents\"; DROP TABLE \"CONTENT\"; DROP TABLE \"LISTING\""));
    }
    // Listings whose entries are not all there, and entries whose archive has no listing: none when every
    // archive was written whole or not at all.
    qint64 PartListings() const {
        return cat.Scalar(QStringLiteral("SELECT count(*) FROM \"LISTING\" l WHERE l.\"Entries\" <> (SELECT count(*) "
                                         "FROM \"CONTENT\" c WHERE c.\"File ID\" = l.\"File ID\")"))
                   .toLongLong() +
               cat.Scalar(QStringLiteral("SELECT count(*) FROM \"CONTENT\" c WHERE NOT EXISTS (SELECT 1 FROM "
                                         "\"LISTING\" l WHERE l.\"File ID\" = c.\"File ID\")"))
                   .toLongLong();
    }

    std::unique_ptr<testsupport::ArchiveTree> tree; // setup.exe, docs/readme.1st, maps/level3.map
    QString folder;                                 // the folder imported: the tree's archives
    QString storage;                                // as the import records it
};

TEST_F(ImportFolderListing, ListsTheContentsOfExactlyTheArchivesTheImportAdded) {
    tree->Run("zip", {"-q", "-r", tree->Out("Games.ZIP"), "setup.exe", "docs"});
    tree->Run("bsdtar", {"-cJf", tree->Out("maps.tar.xz"), "maps"});
    WriteFile("notes.txt", "not an archive");
    WriteFile("cut.zip", QByteArray("PK\x03\x04", 4));
    tree->Run("7z", {"a", "-bd", "-bso0", "-psecret", "-mhe=on", tree->Out("hidden.7z"), "setup.exe"});
    tree->Write("long.mtree", "#mtree\nd/" + QByteArray(4094, 'a') + " type=link link=t\ne/" + QByteArray(4095, 'b') +
                                  " type=link link=t\n");
    tree->Run("bsdtar", {"-cf", tree->Out("long.tar"), "@long.mtree"});
    // Catalogued before, neither listed: the one in the folder is skipped, and both stay unlisted.
    tree->Run("zip", {"-q", tree->Out("old.zip"), "setup.exe"});
    const qint64 old = cat.AddArchive(dos, QStringLiteral("old.zip"), storage);
    const qint64 elsewhere = cat.AddArchive(dos, QStringLiteral("pong.zip"));

    ChooseFolderAndListing();
    ImportAndWait();

    EXPECT_EQ(LastDialog(), QStringLiteral("Import finished: 6 archives added, 1 skipped as already catalogued, 0 "
                                           "failed.\rContents of the 6 archives added: 2 listed, 1 not an archive, 1 "
                                           "damaged, 1 encrypted, 1 too large, 0 unreadable."));
    EXPECT_EQ(services->Dialogs.back().Type, mtInformation);
    EXPECT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(form->Progress->CountsLabel->Caption(),
              QStringLiteral("Listing contents: archive 6 of 6, listed 6, not listed 0"));
    EXPECT_EQ(form->Progress->ProgressBar1->Position(), 6);
    EXPECT_EQ(form->Progress->ProgressBar1->Max(), 6);
    EXPECT_TRUE(form->Progress->PathLabel->Caption().startsWith(storage))
        << form->Progress->PathLabel->Caption().toStdString();
    EXPECT_TRUE(form->Memo1->Text().isEmpty()) << form->Memo1->Text().toStdString();

    EXPECT_EQ(cat.Rows(QStringLiteral("SELECT f.\"Archive Name\", l.\"Outcome\", l.\"Entries\" FROM \"LISTING\" l "
                                      "JOIN \"FILE\" f USING (\"File ID\") ORDER BY 1")),
              (std::vector<Row>{{QStringLiteral("cut.zip"), QStringLiteral("damaged"), qint64(0)},
                                {QStringLiteral("games.zip"), QStringLiteral("listed"), qint64(3)},
                                {QStringLiteral("hidden.7z"), QStringLiteral("encrypted"), qint64(0)},
                                {QStringLiteral("long.tar"), QStringLiteral("too large"), qint64(1)},
                                {QStringLiteral("maps.tar.xz"), QStringLiteral("listed"), qint64(2)},
                                {QStringLiteral("notes.txt"), QStringLiteral("not an archive"), qint64(0)}}));
    // Exactly the archives added: every record of the folder but the one catalogued before.
    EXPECT_EQ(cat.Rows(QStringLiteral("SELECT \"File ID\" FROM \"LISTING\" ORDER BY 1")),
              cat.Rows(QStringLiteral("SELECT \"File ID\" FROM \"FILE\" WHERE \"Archive Storage\" = ? AND \"File ID\" "
                                      "<> ? ORDER BY 1"),
                       {storage, old}));
    EXPECT_EQ(
        cat.Scalar(QStringLiteral("SELECT count(*) FROM \"CONTENT\" WHERE \"File ID\" IN (?, ?)"), {old, elsewhere})
            .toLongLong(),
        0);
    EXPECT_EQ(cat.Rows(QStringLiteral("SELECT c.\"Entry Path\", c.\"Size\", c.\"Folder\" FROM \"CONTENT\" c JOIN "
                                      "\"FILE\" f USING (\"File ID\") WHERE f.\"Archive Name\" = 'games.zip' ORDER BY "
                                      "c.\"Entry ID\"")),
              (std::vector<Row>{{QStringLiteral("setup.exe"), qint64(1000), qint64(0)},
                                {QStringLiteral("docs/"), QVariant(), qint64(1)},
                                {QStringLiteral("docs/readme.1st"), qint64(11), qint64(0)}}));
    EXPECT_EQ(cat.Rows(QStringLiteral("SELECT c.\"Entry Path\" FROM \"CONTENT\" c JOIN \"FILE\" f USING (\"File ID\") "
                                      "WHERE f.\"Archive Name\" = 'maps.tar.xz' ORDER BY 1")),
              (std::vector<Row>{{QStringLiteral("maps/")}, {QStringLiteral("maps/level3.map")}}));
    EXPECT_EQ(PartListings(), 0);

    // Imported again, the folder adds nothing, so nothing is listed and the message is the import's alone.
    ImportAndWait();
    EXPECT_EQ(LastDialog(), QStringLiteral("Import finished: 0 archives added, 7 skipped as already catalogued, 0 "
                                           "failed."));
    EXPECT_EQ(cat.Count(QStringLiteral("LISTING")), 6);
}

TEST_F(ImportFolderListing, UncheckedTheImportListsNothing) {
    tree->Run("zip", {"-q", "-r", tree->Out("games.zip"), "setup.exe", "docs"});
    TypeFolder(folder);
    ASSERT_FALSE(form->CheckBox2->Checked());
    ImportAndWait();
    EXPECT_EQ(LastDialog(), QStringLiteral("Import finished: 1 archives added, 0 skipped as already catalogued, 0 "
                                           "failed."));
    EXPECT_EQ(Archives(), 1);
    EXPECT_EQ(cat.Count(QStringLiteral("LISTING")), 0);
    EXPECT_EQ(cat.Count(QStringLiteral("CONTENT")), 0);
}

// The test holds the catalogue's write lock: the import has seen every file and waits to write them; one
// file goes meanwhile. Its record is written, and its listing finds no file: it joins the entries to copy.
TEST_F(ImportFolderListing, AnArchiveWhoseFileWentBeforeItsTurnIsAmongTheEntriesToCopy) {
    for (const char* name : {"a.zip", "b.zip", "gone.zip"})
        tree->Run("zip", {"-q", tree->Out(QString::fromLatin1(name)), "setup.exe"});
    ChooseFolderAndListing();
    testsupport::RawDb lock(cat.File());
    lock.Exec(QStringLiteral("BEGIN IMMEDIATE"));
    Click(form->BitBtn2);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return form->Progress->CountsLabel->Caption().startsWith(QStringLiteral("Files seen 3, added 0")); },
        10000))
        << form->Progress->CountsLabel->Caption().toStdString();
    ASSERT_TRUE(QFile::remove(tree->Out("gone.zip")));
    lock.Exec(QStringLiteral("COMMIT"));
    ASSERT_TRUE(WaitForEnd(*form->Progress));

    EXPECT_EQ(LastDialog(), QStringLiteral("Import finished: 3 archives added, 0 skipped as already catalogued, 0 "
                                           "failed.\rContents of the 3 archives added: 2 listed, 0 not an archive, 0 "
                                           "damaged, 0 encrypted, 0 too large, 1 unreadable."));
    EXPECT_EQ(form->Progress->CountsLabel->Caption(),
              QStringLiteral("Listing contents: archive 3 of 3, listed 2, not listed 1"));
    EXPECT_EQ(Archives(), 3) << "the record stays";
    EXPECT_EQ(cat.Rows(QStringLiteral("SELECT f.\"Archive Name\" FROM \"LISTING\" l JOIN \"FILE\" f USING (\"File "
                                      "ID\") ORDER BY 1")),
              (std::vector<Row>{{QStringLiteral("a.zip")}, {QStringLiteral("b.zip")}}));
    const QString listed = form->Memo1->Text();
    EXPECT_EQ(listed, storage + QStringLiteral("gone.zip: not listed: does not exist"));
    form->Memo1->setFocus();
    QTest::keyClick(form->Memo1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form->Memo1->textCursor().selectedText(), listed);
}

// Archives that take a while to list (a gzip stream of 48 MiB of zeros is read through to its end): once
// the listing has read the first, the test takes the write lock so that nothing more is written, and
// presses Cancel. The archives read before are written whole, the one in hand is dropped, the rest wait.
TEST_F(ImportFolderListing, CancelDuringTheListingKeepsEveryArchiveListedWhole) {
    constexpr int Copies = 24;
    tree->Write("big.bin", QByteArray(48 << 20, '\0'));
    tree->Run("bsdtar", {"-czf", tree->Out("slow00.tar.gz"), "big.bin", "setup.exe"});
    for (int i = 1; i < Copies; ++i)
        ASSERT_TRUE(QFile::copy(tree->Out("slow00.tar.gz"),
                                tree->Out(QStringLiteral("slow%1.tar.gz").arg(i, 2, 10, QLatin1Char('0')))));
    ChooseFolderAndListing();
    Click(form->BitBtn2);
    const QString listing = QStringLiteral("Listing contents: archive ");
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return form->Progress->CountsLabel->Caption().startsWith(listing) &&
                   form->Progress->ProgressBar1->Position() >= 2;
        },
        30000))
        << form->Progress->CountsLabel->Caption().toStdString();
    testsupport::RawDb lock(cat.File());
    lock.Exec(QStringLiteral("BEGIN IMMEDIATE"));
    // Mid-listing, the bar counts the archives to list and the path is the one in hand.
    ASSERT_TRUE(form->Progress->Running()) << "the listing ended before the test could cancel it";
    EXPECT_EQ(form->Progress->ProgressBar1->Max(), Copies);
    const QString inHand = form->Progress->PathLabel->Caption();
    EXPECT_TRUE(inHand.startsWith(storage + QStringLiteral("slow")) && inHand.endsWith(QStringLiteral(".tar.gz")))
        << inHand.toStdString();
    EXPECT_TRUE(form->Progress->CancelBtn->Enabled());
    Click(form->Progress->CancelBtn);
    lock.Exec(QStringLiteral("COMMIT"));
    ASSERT_TRUE(WaitForEnd(*form->Progress));

    const qint64 listed = cat.Count(QStringLiteral("LISTING"));
    EXPECT_GE(listed, 1) << "the archive read before Cancel is kept";
    EXPECT_LT(listed, Copies);
    EXPECT_EQ(LastDialog(), QStringLiteral("Import finished: %1 archives added, 0 skipped as already catalogued, 0 "
                                           "failed.\rListing cancelled: %2 listed, 0 not an archive, 0 damaged, 0 "
                                           "encrypted, 0 too large, 0 unreadable; %3 not listed yet.\rWhat was "
                                           "listed is kept; coffervale-cli contents lists the rest.")
                                .arg(Copies)
                                .arg(listed)
                                .arg(Copies - listed));
    EXPECT_EQ(Archives(), Copies);
    EXPECT_EQ(PartListings(), 0);
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT count(*) FROM \"LISTING\" WHERE \"Entries\" = 2 AND \"Outcome\" = "
                                        "'listed'"))
                  .toLongLong(),
              listed);
    // The archives are listed in the order of their records: those listed come before those that wait.
    EXPECT_LT(cat.Scalar(QStringLiteral("SELECT max(\"File ID\") FROM \"LISTING\"")).toLongLong(),
              cat.Scalar(QStringLiteral("SELECT min(\"File ID\") FROM \"FILE\" WHERE \"File ID\" NOT IN (SELECT "
                                        "\"File ID\" FROM \"LISTING\")"))
                  .toLongLong());
    EXPECT_EQ(cat.IntegrityCheck(), QStringLiteral("ok"));
}

// Cancel while the import itself waits for the lock: the import stops after the batch in flight, and the
// listing never begins.
TEST_F(ImportFolderListing, CancelDuringTheImportListsNothing) {
    testsupport::WriteEmptyTree(folder, 1, catalogue::BatchSize + 1);
    TypeFolder(folder);
    Click(form->CheckBox1);
    Click(form->CheckBox2);
    testsupport::RawDb lock(cat.File());
    lock.Exec(QStringLiteral("BEGIN IMMEDIATE"));
    Click(form->BitBtn2);
    const QString waiting = QStringLiteral("Files seen %1, added 0").arg(catalogue::BatchSize);
    ASSERT_TRUE(testsupport::WaitFor([&] { return form->Progress->CountsLabel->Caption().startsWith(waiting); }, 10000))
        << form->Progress->CountsLabel->Caption().toStdString();
    Click(form->Progress->CancelBtn);
    lock.Exec(QStringLiteral("COMMIT"));
    ASSERT_TRUE(WaitForEnd(*form->Progress));
    EXPECT_EQ(LastDialog(), QStringLiteral("Import cancelled: 1000 archives added, 0 skipped as already catalogued, 0 "
                                           "failed.\rWhat was added is kept; importing the folder again adds the "
                                           "rest.\rThe contents of the archives added were not listed: "
                                           "coffervale-cli contents lists them."));
    EXPECT_EQ(Archives(), catalogue::BatchSize);
    EXPECT_EQ(cat.Count(QStringLiteral("LISTING")), 0);
}

TEST_F(ImportFolderListing, WithoutTheContentsTablesTheBoxIsDisabledAndNothingMakesThem) {
    DropContentsTables();
    const auto schema = cat.Rows(QStringLiteral("SELECT type, name FROM sqlite_master ORDER BY 2"));
    OpenWindow();
    EXPECT_FALSE(form->CheckBox2->Enabled());
    EXPECT_EQ(form->CheckBox2->Hint(), contents::NoContentsText());
    EXPECT_EQ(form->CheckBox2->toolTip(),
              QStringLiteral("This catalogue keeps no archive contents yet: list them with coffervale-cli contents."));
    Click(form->CheckBox2);
    EXPECT_FALSE(form->CheckBox2->Checked());

    tree->Run("zip", {"-q", "-r", tree->Out("games.zip"), "setup.exe", "docs"});
    TypeFolder(folder);
    ImportAndWait();
    EXPECT_EQ(LastDialog(), QStringLiteral("Import finished: 1 archives added, 0 skipped as already catalogued, 0 "
                                           "failed."));
    EXPECT_EQ(Archives(), 1);
    EXPECT_EQ(cat.Rows(QStringLiteral("SELECT type, name FROM sqlite_master ORDER BY 2")), schema);
    EXPECT_TRUE(ContentsSchema().empty());
}

// A listing that fails after the import has stored its archives: one error message, saying that they are
// kept and how many were listed; every listing written is whole, and nothing made the tables.
struct ListingFailureCase {
    const char* name;
    int archives;                                           // empty files: each "not an archive"
    std::function<void(testsupport::TempCatalogue&)> fault; // once the window is open, the box checked
    const char* error;                                      // in the message
    bool someListed;                                        // a batch written before the one that fails
};

class ImportFolderListingFailure : public ImportFolderListing,
                                   public ::testing::WithParamInterface<ListingFailureCase> {};

TEST_P(ImportFolderListingFailure, IsShownOnceWithTheImportKept) {
    const ListingFailureCase& c = GetParam();
    testsupport::WriteEmptyTree(folder, 1, c.archives);
    ChooseFolderAndListing();
    Click(form->CheckBox1);
    c.fault(cat);
    const auto contentsSchema = ContentsSchema();
    services->ExpectError(QString::fromUtf8(c.error));
    ImportAndWait();

    ASSERT_EQ(services->Dialogs.size(), 1u) << "one message, the error";
    const RecordedDialog& error = services->Dialogs[0];
    EXPECT_EQ(error.Type, mtError);
    EXPECT_EQ(Archives(), c.archives) << "the import is kept";
    const qint64 listed = contentsSchema.empty() ? 0 : cat.Count(QStringLiteral("LISTING"));
    EXPECT_TRUE(error.Text.startsWith(QStringLiteral("Listing the contents of the archives added failed: ")))
        << error.Text.toStdString();
    EXPECT_TRUE(error.Text.endsWith(QStringLiteral(". The %1 archives the import added are kept; %2 of them were "
                                                   "listed, and coffervale-cli contents lists the others")
                                        .arg(c.archives)
                                        .arg(listed)))
        << error.Text.toStdString();
    if (c.someListed) {
        EXPECT_GT(listed, 0);
        EXPECT_LT(listed, c.archives);
    } else {
        EXPECT_EQ(listed, 0);
    }
    EXPECT_EQ(ContentsSchema(), contentsSchema) << "no table made, none lost";
    if (!contentsSchema.empty()) {
        EXPECT_EQ(PartListings(), 0);
    }
    EXPECT_EQ(cat.IntegrityCheck(), QStringLiteral("ok"));
}

const ListingFailureCase ListingFailures[] = {
    // The last archive's listing is refused: its batch goes whole, the batches before it stay.
    {"ARefusingTrigger", contents::BatchArchives + 1,
     [](testsupport::TempCatalogue& cat) {
         cat.Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"LISTING\" WHEN NEW.\"File ID\" = (SELECT "
                                 "max(\"File ID\") FROM \"FILE\") BEGIN SELECT RAISE(ABORT, 'refused by the test'); "
                                 "END"));
     },
     "refused by the test", true},
    // Another program took the tables away after the window looked.
    {"TablesGone", 3,
     [](testsupport::TempCatalogue& cat) {
         cat.Exec(QStringLiteral("DROP TRIGGER \"FILE_Contents\"; DROP TABLE \"CONTENT\"; DROP TABLE \"LISTING\""));
     },
     "no longer has the tables that keep archive contents", false},
};
INSTANTIATE_TEST_SUITE_P(Cases, ImportFolderListingFailure, ::testing::ValuesIn(ListingFailures),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
