// Keeping what the archives hold: the listing job over a catalogue of real archives, what it writes
// (read back with independent SQLite), what it leaves alone, and the trigger that keeps no entry
// without its archive.
#include "catalogue/ContentsJob.h"

#include "support/Archives.h"
#include "support/CatalogueFixture.h"

#include <QFile>
#include <gtest/gtest.h>

using contents::ContentsDb;
using contents::ListingTotals;
using contents::Outcome;
using testsupport::ArchiveTree;
using testsupport::TempCatalogue;

namespace {

// Each test starts from a fresh fixture: gtest builds a new one, so catalogue, archive files and
// ids are never shared between tests. SetUp makes three files and a record for each, tests run the
// listing job through Run, and the helpers below read the CONTENT and LISTING rows back with plain
// SQL rather than through the code under test.
class ContentsJob : public ::testing::Test {
protected:
    void SetUp() override {
        category = cat.AddCategory(cat.AddTopic("Games"), "Dos");
        other = cat.AddCategory(cat.AddTopic("Tools"), "Disk");
        // The zip gets five entries, because -r stores the folders docs/ and maps/ beside the
        // three files. The tar below, without docs, gets three. The counts in the tests rest on
        // these numbers.
        tree.Run("zip", {"-q", "-r", tree.Out("doom.zip"), "setup.exe", "docs", "maps"});
        tree.Run("bsdtar", {"-czf", tree.Out("quake.tar.gz"), "setup.exe", "maps"});
        testsupport::WriteTreeFile(QFile::encodeName(tree.Out("notes.txt")), "plain text");
        // The storage in lower case, as the windows keep it: the file is found whatever its letters.
        storage = (tree.OutDir() + '/').toLower();
        zip = cat.AddArchive(category, "doom.zip", storage);
        tgz = cat.AddArchive(category, "quake.tar.gz", storage);
        // The text file is the only record in the second category, so that a selection by category
        // has exactly one archive to find.
        txt = cat.AddArchive(other, "notes.txt", storage);
    }

    // Opens its own read-write connection for each run and closes it on return, so one run can
    // pass nothing to the next except through the catalogue. The default selection restricts
    // nothing, and the stop flag stays false; a test that stops a run has to call RunListing
    // itself.
    ListingTotals Run(const contents::ListingSelection& selection = {}, const contents::ListingReport& report = {}) {
        ContentsDb db(cat.File(), ContentsDb::ReadWrite);
        const std::atomic<bool> never{false};
        return contents::RunListing(db, selection, never, report);
    }
    // Sorted by path, so the expected lists do not depend on the order in which an archive stores
    // its entries.
    std::vector<QString> Paths(qint64 fileId) {
        std::vector<QString> paths;
        for (const auto& row :
             cat.Rows("SELECT \"Entry Path\" FROM \"CONTENT\" WHERE \"File ID\" = ? ORDER BY 1", {fileId}))
            paths.push_back(row[0].toString());
        return paths;
    }
    // An empty string stands for an archive without a LISTING row, which is how the tests check
    // that nothing was recorded.
    QString OutcomeOf(qint64 fileId) {
        return cat.Scalar("SELECT \"Outcome\" FROM \"LISTING\" WHERE \"File ID\" = ?", {fileId}).toString();
    }
    // Every archive's entries are whole: as many as its listing says, and none without a listing.
    void ExpectWholeListings() {
        EXPECT_EQ(cat.Scalar("SELECT count(*) FROM \"LISTING\" l WHERE \"Entries\" <> (SELECT count(*) FROM "
                             "\"CONTENT\" c WHERE c.\"File ID\" = l.\"File ID\")")
                      .toLongLong(),
                  0);
        // The first query starts from LISTING and so cannot see entries whose listing is absent;
        // this one starts from CONTENT to find them.
        EXPECT_EQ(cat.Scalar("SELECT count(*) FROM \"CONTENT\" c WHERE NOT EXISTS (SELECT 1 FROM \"LISTING\" l "
                             "WHERE l.\"File ID\" = c.\"File ID\")")
                      .toLongLong(),
                  0);
    }

    TempCatalogue cat;
    ArchiveTree tree;
    qint64 category = 0, other = 0, zip = 0, tgz = 0, txt = 0;
    QString storage;
};

TEST_F(ContentsJob, ListsEachArchiveOnce_AndAgainOnlyWhenItsFileChanged) {
    const ListingTotals first = Run();
    EXPECT_EQ(first.outcomes[int(Outcome::Listed)], 2);
    EXPECT_EQ(first.outcomes[int(Outcome::NotAnArchive)], 1);
    // Five entries from the zip and three from the tar; the text file adds none.
    EXPECT_EQ(first.entries, 5 + 3);
    EXPECT_EQ(Paths(zip), (std::vector<QString>{"docs/", "docs/readme.1st", "maps/", "maps/level3.map", "setup.exe"}));
    EXPECT_EQ(cat.Rows("SELECT \"Size\", \"Date\", \"Folder\" FROM \"CONTENT\" WHERE \"File ID\" = ? AND "
                       "\"Entry Path\" = 'setup.exe'",
                       {zip})[0],
              (testsupport::Row{qint64(1000), QStringLiteral("1996-05-04"), qint64(0)}));
    // No file id is needed here, as only the zip has docs/. A folder's size is kept as null, not
    // as 0, so it can be told from an empty file.
    EXPECT_EQ(cat.Rows("SELECT \"Size\", \"Folder\" FROM \"CONTENT\" WHERE \"Entry Path\" = 'docs/'")[0],
              (testsupport::Row{QVariant(), qint64(1)}));
    EXPECT_EQ(OutcomeOf(txt), "not an archive");
    // The listing keeps the size of the archive file itself, not the sum of its entries.
    EXPECT_EQ(cat.Scalar("SELECT \"Size\" FROM \"LISTING\" WHERE \"File ID\" = ?", {zip}).toLongLong(),
              QFileInfo(tree.Out("doom.zip")).size());
    ExpectWholeListings();

    // Nothing changed on disk, so all three are up to date. That includes the text file: the
    // outcome "not an archive" is remembered too, and the file is not opened for listing again at
    // each run.
    const ListingTotals second = Run();
    EXPECT_EQ(second.Written(), 0);
    EXPECT_EQ(second.upToDate, 3);

    // The tar gets another file and another date: only it is listed again, its old entries gone.
    tree.Write("extra.txt", "more");
    QFile::remove(tree.Out("quake.tar.gz"));
    tree.Run("bsdtar", {"-czf", tree.Out("quake.tar.gz"), "setup.exe", "maps", "extra.txt"});
    const ListingTotals third = Run();
    EXPECT_EQ(third.Written(), 1);
    EXPECT_EQ(third.upToDate, 2);
    // Comparing the whole list also shows that the three old rows were replaced, not kept beside
    // the four new ones.
    EXPECT_EQ(Paths(tgz), (std::vector<QString>{"extra.txt", "maps/", "maps/level3.map", "setup.exe"}));
    ExpectWholeListings();

    // With this flag set, archives that are up to date are listed as well, hence three written.
    // The total of 5 + 4 entries afterwards shows that listing again replaces rows and does not
    // add to them.
    contents::ListingSelection again;
    again.again = true;
    EXPECT_EQ(Run(again).Written(), 3);
    EXPECT_EQ(cat.Count("CONTENT"), 5 + 4);
}

TEST_F(ContentsJob, OnlyTheSelectedCategoriesAreListed) {
    contents::ListingSelection selection;
    selection.categories = std::set<std::int64_t>{other};
    const ListingTotals t = Run(selection);
    // Archives outside the selection are not even counted as considered, so the zip and the tar
    // leave no trace in the totals.
    EXPECT_EQ(t.considered, 1);
    EXPECT_EQ(cat.Count("LISTING"), 1);
    EXPECT_EQ(OutcomeOf(txt), "not an archive");
}

// What an import lists: the archives it added, which need not follow one another (another program may
// add between two of its batches), and not the ones between them; an empty set lists nothing.
TEST_F(ContentsJob, OnlyTheSelectedArchivesAreListed) {
    // A second record for the same zip file, in the other category and added last. Selecting it
    // must not bring in the first record of that file.
    const qint64 later = cat.AddArchive(other, "doom.zip", storage);
    // Each pair holds the ids chosen and the ids expected in LISTING, in ascending order to match
    // the query. In the second pair the tar's record lies between the two chosen, so taking the
    // range from zip to txt would give three instead of two.
    for (const auto& [chosen, listed] : std::vector<std::pair<std::set<std::int64_t>, std::vector<qint64>>>{
             {{}, {}}, {{zip, txt}, {zip, txt}}, {{tgz}, {tgz}}, {{later}, {later}}, {{txt, later}, {txt, later}}}) {
        // Without this, rows left by the round before would show up in the result of the next.
        cat.Exec("DELETE FROM \"LISTING\"");
        contents::ListingSelection selection;
        selection.archives = chosen;
        const ListingTotals t = Run(selection);
        EXPECT_EQ(t.considered, qint64(listed.size()));
        std::vector<qint64> got;
        for (const auto& row : cat.Rows("SELECT \"File ID\" FROM \"LISTING\" ORDER BY 1"))
            got.push_back(row[0].toLongLong());
        EXPECT_EQ(got, listed);
    }
}

TEST_F(ContentsJob, AnArchiveWithoutItsFileIsReportedAndTriedAgainNextTime) {
    const qint64 gone = cat.AddArchive(category, "gone.zip", storage);
    std::vector<QString> problems;
    contents::ListingReport report;
    report.problem = [&](std::int64_t id, const QString& file, const QString& why) {
        // The file name and the reason go in through one arg call, which fills both places in a
        // single pass; a percent sign and digit inside the name are then not taken for a place to
        // fill.
        problems.push_back(QStringLiteral("%1 %2 %3").arg(id).arg(file, why));
    };
    const ListingTotals t = Run({}, report);
    EXPECT_EQ(t.missing, 1);
    // Fatal, because the next lines read problems[0].
    ASSERT_EQ(problems.size(), 1u);
    // The space after the number matters: without it, id 4 would also match a message about id 40.
    EXPECT_TRUE(problems[0].startsWith(QString::number(gone) + ' ')) << problems[0].toStdString();
    EXPECT_TRUE(problems[0].endsWith("gone.zip does not exist")) << problems[0].toStdString();
    // No LISTING row is written for a missing file, so the next run has nothing to call up to date
    // and counts it as missing once more.
    EXPECT_TRUE(OutcomeOf(gone).isEmpty());
    EXPECT_EQ(Run().missing, 1);
}

TEST_F(ContentsJob, ARecordDeletedWhileItsFileIsReadGetsNoEntries) {
    bool deleted = false;
    contents::ListingReport report;
    report.progress = [&](const contents::ListingProgress& at) {
        // Waiting until bytes have been read puts the deletion after the job has picked the record
        // and before it writes the entries. The flag keeps later progress calls from deleting
        // again.
        if (!deleted && at.archive == "doom.zip" && at.bytesRead > 0) {
            cat.Exec(QStringLiteral("DELETE FROM \"FILE\" WHERE \"File ID\" = %1").arg(zip));
            deleted = true;
        }
    };
    const ListingTotals t = Run({}, report);
    // If the callback never met its condition, the checks below would say nothing about a deletion
    // during reading.
    ASSERT_TRUE(deleted);
    // The zip is counted as changed instead of written, and the run goes on to the tar and the
    // text file, which make the two written.
    EXPECT_EQ(t.changed, 1);
    EXPECT_EQ(t.Written(), 2);
    EXPECT_EQ(cat.Scalar("SELECT count(*) FROM \"CONTENT\" WHERE \"File ID\" = ?", {zip}).toLongLong(), 0);
    EXPECT_TRUE(OutcomeOf(zip).isEmpty());
    ExpectWholeListings();
}

TEST_F(ContentsJob, AStoppedRunKeepsEveryArchiveWholeAndTheNextRunListsTheRest) {
    for (int i = 0; i < 20; ++i)
        cat.AddArchive(category, "doom.zip", storage); // the same file under twenty records
    ContentsDb db(cat.File(), ContentsDb::ReadWrite);
    std::atomic<bool> stop{false};
    contents::ListingReport report;
    report.progress = [&](const contents::ListingProgress& at) {
        // With 23 records in all, the stop comes while the twelfth is in hand. That one is
        // dropped, the eleven before it are kept, and the next run lists the remaining 12.
        if (at.considered == 12)
            stop = true;
    };
    // Called directly, since Run passes a flag that cannot be set.
    const ListingTotals first = contents::RunListing(db, {}, stop, report);
    EXPECT_TRUE(first.stopped);
    EXPECT_EQ(first.Written(), 11);
    EXPECT_EQ(cat.Count("LISTING"), 11);
    ExpectWholeListings();
    const ListingTotals rest = Run();
    EXPECT_FALSE(rest.stopped);
    EXPECT_EQ(rest.Written(), 23 - 11);
    EXPECT_EQ(rest.upToDate, 11);
    ExpectWholeListings();
}

TEST_F(ContentsJob, NoTransactionWritesFarMoreEntriesThanABatchHolds) {
    // Each commit folds its entries into the substring index, which takes longest: a batch closes once
    // it holds BatchEntries entries, so that the windows' writes never wait long beside a listing.
    constexpr int PerArchive = 12000;
    QStringList names;
    for (int i = 0; i < PerArchive; ++i) {
        tree.Write(QStringLiteral("e%1.txt").arg(i), "x");
        names << QStringLiteral("e%1.txt").arg(i);
    }
    tree.Run("bsdtar", QStringList{"-czf", tree.Out("many.tar.gz")} + names);
    for (int i = 0; i < 5; ++i)
        cat.AddArchive(category, "many.tar.gz", storage);
    // The leading 0 lets the loop below measure the first commit like the others.
    std::vector<std::int64_t> committed{0}; // the entries accepted, at each commit
    contents::ListingReport report;
    report.progress = [&](const contents::ListingProgress& at) {
        // Progress is reported far more often than entries are committed, so only a changed total
        // is noted.
        if (at.totals.entries != committed.back())
            committed.push_back(at.totals.entries);
    };
    const ListingTotals totals = Run({}, report);
    ASSERT_EQ(totals.entries, 5 * PerArchive + cat.Scalar("SELECT count(*) FROM \"CONTENT\" WHERE \"File ID\" IN "
                                                          "(?, ?)",
                                                          {zip, tgz})
                                                   .toLongLong());
    // Makes sure the last commit was seen too; otherwise its size would go unchecked.
    ASSERT_EQ(committed.back(), totals.entries);
    // A batch still open holds fewer than BatchEntries entries, and the archive that closes it
    // adds at most 12,000, so each step stays below the sum of the two.
    for (size_t i = 1; i < committed.size(); ++i)
        EXPECT_LT(committed[i] - committed[i - 1], contents::BatchEntries + PerArchive) << "commit " << i;
    // Four values including the leading 0 mean three commits.
    EXPECT_GE(committed.size(), 4u) << "60,000 entries in three transactions at least";
    ExpectWholeListings();
}

TEST_F(ContentsJob, DeletingAnArchivesRecordTakesItsEntriesAndListingWithIt) {
    Run();
    ASSERT_GT(cat.Count("CONTENT"), 0);
    cat.Exec(QStringLiteral("DELETE FROM \"FILE\" WHERE \"File ID\" = %1").arg(zip));
    EXPECT_TRUE(Paths(zip).empty());
    EXPECT_TRUE(OutcomeOf(zip).isEmpty());
    EXPECT_EQ(Paths(tgz).size(), 3u) << "the others stay";
    // SQLite runs the trigger for each row even when DELETE has no WHERE clause. The text file has
    // a listing but no entries, so the LISTING count is what shows its row went as well.
    cat.Exec("DELETE FROM \"FILE\"");
    EXPECT_EQ(cat.Count("CONTENT"), 0);
    EXPECT_EQ(cat.Count("LISTING"), 0);
}

TEST_F(ContentsJob, AnOlderCatalogueGetsTheTablesAtItsFirstListing) {
    // The trigger sits on FILE, so dropping the two tables would not remove it. An index on a
    // dropped table goes with it.
    cat.Exec("DROP TRIGGER \"FILE_Contents\"; DROP TABLE \"CONTENT\"; DROP TABLE \"LISTING\"");
    {
        // Opening read-only must work on such a catalogue and leave it without the tables. The
        // inner scope closes this connection before the run writes.
        const ContentsDb db(cat.File(), ContentsDb::ReadOnly);
        EXPECT_FALSE(db.HasTables());
    }
    EXPECT_EQ(Run().Written(), 3);
    EXPECT_EQ(cat.Scalar("SELECT count(*) FROM sqlite_master WHERE name IN ('CONTENT', 'LISTING', "
                         "'CONTENT_File ID', 'FILE_Contents')")
                  .toLongLong(),
              4);
    ExpectWholeListings();
}

TEST_F(ContentsJob, OneArchiveListedNowIsWrittenBeforeItReturns) {
    ContentsDb db(cat.File(), ContentsDb::ReadWrite);
    const contents::ArchiveListed listed = contents::ListCataloguedArchive(db, tgz);
    EXPECT_TRUE(listed.written);
    EXPECT_EQ(listed.summary.entries, 3);
    // Read while db is still open, so the entries must be committed by now and not merely pending
    // in its transaction.
    EXPECT_EQ(Paths(tgz).size(), 3u);
    EXPECT_EQ(cat.Count("LISTING"), 1);
    const qint64 gone = cat.AddArchive(category, "gone.zip", storage);
    // There is no report to send a problem to here: a missing file and an id without a record both
    // reach the caller as exceptions.
    EXPECT_THROW(contents::ListCataloguedArchive(db, gone), EInOutError);
    EXPECT_THROW(contents::ListCataloguedArchive(db, 999999), Exception);
}

TEST(ContentsSpool, PastItsMemoryGivesEveryEntryBackInOrder) {
    contents::EntrySpool spool;
    const int count = 60000; // about 3 MB of records: most of them go to the temporary file
    for (int i = 0; i < count; ++i) {
        contents::ArchiveEntry e;
        // The fields are computed from i alone, and the path length varies, so records differ in
        // size. For i = 4 the path is folder/4pppp, the size 28, the date 19900105, and it is no
        // folder; for i = 3 the size is -1.
        e.path = "folder/" + QByteArray::number(i) + QByteArray(i % 50, 'p');
        e.size = i % 3 == 0 ? -1 : i * 7;
        e.date = 19900101 + i % 28;
        e.folder = i % 5 == 0;
        spool.Add(e);
    }
    EXPECT_LT(spool.MemoryBytes(), contents::EntrySpool::MemoryLimit);
    int seen = 0;
    bool same = true;
    spool.ForEach([&](const contents::ArchiveEntry& e) {
        // The expected entry is worked out from its position, so an entry that is lost, doubled or
        // out of place makes the comparison fail from there on.
        const int i = seen++;
        same = same && e.path == "folder/" + QByteArray::number(i) + QByteArray(i % 50, 'p') &&
               e.size == (i % 3 == 0 ? -1 : i * 7) && e.date == 19900101 + i % 28 && e.folder == (i % 5 == 0);
    });
    // Entries missing at the end would leave same true, so the number is checked separately.
    EXPECT_EQ(seen, count);
    EXPECT_TRUE(same);
}

} // namespace
