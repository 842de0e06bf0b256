// coffervale-cli import, run as the real program on a tree of real files; what it wrote is read back
// with independent SQLite.
#include "platform/FileCtrl.h"
#include "tools/CliSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using clitest::RunCli;
using clitest::WithCatalogue;
using clitest::WriteFile;
using testsupport::Row;
using testsupport::TempCatalogue;

namespace {

// Noon keeps the calendar date well clear of midnight, because the tests compare only the date the
// import stored.
QDateTime At(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(12, 0));
}

// 5 * 2^30 is 5368709120, past the range of signed and unsigned 32-bit numbers. The LL makes the
// shift itself 64 bits wide.
constexpr qint64 FiveGiB = 5LL << 30;

// A tree of files under <tmp>/Tree, with what an import meets on real disks:
//   Top.ZIP, .hidden, already.zip (catalogued before, in another topic, its storage in capitals),
//   Big.iso (5 GiB, sparse), bad\xff.txt (a name that is not UTF-8), Locked/ (a folder nobody may read),
//   Nested/name with spaces 'and "quotes".txt, Nested/up -> .. (a link back up: a loop),
//   Nested/Deeper/Deep.TXT
class CliImport : public ::testing::Test {
protected:
    // Builds the tree first and the catalogue rows second, since one row is derived from the
    // tree's path. The file contents matter: their lengths are the sizes ExpectedTree lists, such
    // as 11 for "top archive".
    void SetUp() override {
        ASSERT_TRUE(disk_.isValid());
        root_ = QDir(disk_.path()).absolutePath() + QStringLiteral("/Tree");
        ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("/Nested/Deeper")));
        ASSERT_TRUE(QDir().mkpath(root_ + QStringLiteral("/Locked")));
        WriteFile(root_ + QStringLiteral("/Top.ZIP"), "top archive", At(1997, 3, 4));
        WriteFile(root_ + QStringLiteral("/.hidden"), "h", At(2001, 2, 3));
        WriteFile(root_ + QStringLiteral("/already.zip"), "there", At(1999, 9, 9));
        // The path is put together as bytes, because a QString cannot carry a lone 0xff through to
        // the file system unchanged.
        WriteFile(QFile::encodeName(root_) + "/bad\xff.txt", "not utf-8", At(1999, 1, 1));
        WriteFile(root_ + QStringLiteral("/Locked/secret.txt"), "secret", At(1999, 1, 1));
        WriteFile(root_ + QStringLiteral("/Nested/") + Quoted(), "spaces and quotes", At(2010, 10, 10));
        WriteFile(root_ + QStringLiteral("/Nested/Deeper/Deep.TXT"), "deep down", At(1990, 1, 31));
        {
            // Resizing sets the length without writing data, so the file takes next to no room.
            // The time is set last, as changing the length would stamp the file anew.
            QFile big(root_ + QStringLiteral("/Big.iso"));
            ASSERT_TRUE(big.open(QIODevice::WriteOnly));
            ASSERT_TRUE(big.resize(FiveGiB)) << "a sparse file past 4 GiB";
            ASSERT_TRUE(big.setFileTime(At(2020, 2, 29), QFileDevice::FileModificationTime));
        }
        // A relative target is resolved from the link's own folder, so Nested/up leads back to
        // Tree, and a walk that followed it would come round to Nested again.
        ASSERT_TRUE(QFile::link(QStringLiteral(".."), root_ + QStringLiteral("/Nested/up")));
        // This has to come after secret.txt is written, because nothing can be created in the
        // folder once its mode is 0.
        ASSERT_EQ(::chmod(QFile::encodeName(root_ + QStringLiteral("/Locked")).constData(), 0), 0);

        games_ = cat_.AddTopic(QStringLiteral("Games"));
        arcade_ = cat_.AddCategory(games_, QStringLiteral("Arcade"));
        const qint64 disk = cat_.AddCategory(cat_.AddTopic(QStringLiteral("Tools")), QStringLiteral("Disk"));
        // Name and folder are in capitals while the disk has already.zip under Tree, and the row
        // sits in Tools/Disk, not Games/Arcade. The import skips the file only if it compares
        // without regard to case and over the whole catalogue.
        cat_.AddArchive(disk, QStringLiteral("ALREADY.ZIP"), root_.toUpper() + QLatin1Char('/'), 5);
    }
    // Gives Locked its permissions back so that disk_, destroyed after this, can list and empty
    // the folder.
    void TearDown() override {
        ::chmod(QFile::encodeName(root_ + QStringLiteral("/Locked")).constData(), 0755);
        // A name that is not UTF-8 is beyond QTemporaryDir's clean-up.
        ::unlink((QFile::encodeName(root_) + "/bad\xff.txt").constData());
    }

    // Both kinds of quote are in the name, so it would break any SQL statement that pasted it in
    // without binding or escaping it.
    static QString Quoted() { return QStringLiteral("name with spaces 'and \"quotes\".txt"); }
    // The folder as the catalogue holds it: absolute, in lower case and ending in a slash, so that
    // the archive name can follow directly. Storage("/Nested") ends in "/tree/nested/".
    QString Storage(const QString& below = {}) const { return (root_ + below + QLatin1Char('/')).toLower(); }

    // Runs the import against cat_ and passes back exit code, stdout and stderr without judging
    // them, since many tests here expect a failure.
    clitest::CliRun Import(const QStringList& args) {
        return RunCli(WithCatalogue(cat_, QStringLiteral("import"), args), clitest::RunOptions().AsAnyUser());
    }
    // The fixed topic and category come first; the caller's further options and paths are appended
    // in the order given.
    QStringList Into(const QStringList& more = {}) const {
        return QStringList{QStringLiteral("--topic"), QStringLiteral("Games"), QStringLiteral("--catagory"),
                           QStringLiteral("Arcade")} +
               more;
    }
    // The archives of a category: name, storage, size, date, description, importance, by name.
    std::vector<Row> ArchivesOf(qint64 category) const {
        // The order of the columns is relied on by index: r[0] is the name, r[1] the storage, r[2]
        // the size and r[3] the date. ExpectedTree lists its values in the same order.
        return cat_.Rows(QStringLiteral("SELECT \"Archive Name\", \"Archive Storage\", \"Size\", \"Date\", "
                                        "\"Description\", \"Importance\" FROM \"FILE\" WHERE \"Catagory ID\" = ? "
                                        "ORDER BY \"Archive Name\""),
                         {category});
    }
    // What a recursive import of the tree adds, by name, at a level.
    std::vector<Row> ExpectedTree(int level) const {
        // A null description is expected for each file. The rows below are in name order, '.'
        // before the letters, because they are compared as a whole with the sorted result of
        // ArchivesOf.
        const QVariant none;
        return {
            {QStringLiteral(".hidden"), Storage(), qint64(1), QStringLiteral("2001-02-03"), none, qint64(level)},
            {QStringLiteral("big.iso"), Storage(), FiveGiB, QStringLiteral("2020-02-29"), none, qint64(level)},
            {QStringLiteral("deep.txt"), Storage(QStringLiteral("/Nested/Deeper")), qint64(9),
             QStringLiteral("1990-01-31"), none, qint64(level)},
            {Quoted().toLower(), Storage(QStringLiteral("/Nested")), qint64(17), QStringLiteral("2010-10-10"), none,
             qint64(level)},
            {QStringLiteral("top.zip"), Storage(), qint64(11), QStringLiteral("1997-03-04"), none, qint64(level)},
        };
    }

    // Owns the tree on disk and removes it when the fixture is destroyed, which is after TearDown
    // has run.
    QTemporaryDir disk_;
    QString root_;
    TempCatalogue cat_;
    // The ids SetUp gets from the catalogue; tests use them to add a category or to read one back.
    qint64 games_ = 0;
    qint64 arcade_ = 0;
};

TEST_F(CliImport, AddsEveryRegularFileAsBrowseFileFillsItAndSkipsWhatItCannotRead) {
    const auto run = Import(Into({QStringLiteral("--recursive"), root_}));
    EXPECT_EQ(run.exitCode, 1) << "two entries failed: " << run.Err();
    // The skipped one is already.zip; the failures are Locked and the name that is not UTF-8. The
    // link Nested/up enters none of the three counts.
    EXPECT_EQ(run.Text(), "added 5, skipped 1 (already catalogued), failed 2\n");
    EXPECT_EQ(ArchivesOf(arcade_), ExpectedTree(3));
    // The five just added and the row SetUp put in for already.zip.
    EXPECT_EQ(cat_.Count(QStringLiteral("FILE")), 6);
    // Each date is the one "browse file" reads from the opened file's stamp, and each size the one it
    // finds in the file's directory entry.
    for (const Row& r : ArchivesOf(arcade_)) {
        // The stored path is all lower case, which does not name Tree/Top.ZIP on a case-sensitive
        // file system, so the spelling on disk is looked up before the file is opened.
        const QString path = ExpandFileNameCase(r[1].toString() + r[0].toString());
        SCOPED_TRACE(path.toStdString());
        const THandle handle = FileOpen(path, fmOpenRead);
        ASSERT_GE(handle, 0);
        const QDate date = FileDateToDateTime(FileGetDate(handle)).date();
        FileClose(handle);
        EXPECT_EQ(r[3].toString(), date.toString(Qt::ISODate));
        // For Big.iso this also needs the entry's size to hold more than 32 bits.
        TSearchRec entry;
        ASSERT_EQ(FindFirst(path, faAnyFile, entry), 0);
        EXPECT_EQ(r[2].toLongLong(), entry.Size);
    }
    // SQLite types each value on its own, so this shows that a size past 32 bits went in as an
    // integer and not as text or a floating-point number.
    EXPECT_EQ(cat_.Scalar(QStringLiteral("SELECT typeof(\"Size\") FROM \"FILE\" WHERE \"Archive Name\" = 'big.iso'"))
                  .toString(),
              QStringLiteral("integer"));
    // Each problem is told, by its path, and the run went on past it.
    const QString err = QString::fromUtf8(run.err);
    // The folder is told as one failure; secret.txt inside it cannot be seen and so is not
    // counted.
    EXPECT_TRUE(err.contains(root_ + QStringLiteral("/Locked: cannot read the folder"))) << run.Err();
    // The doubled backslash stands for one in the output: the bad byte is shown as the four
    // characters \xff, which keeps the message readable text.
    EXPECT_TRUE(err.contains(root_ + QStringLiteral("/bad\\xff.txt: the name is not valid UTF-8"))) << run.Err();
    EXPECT_FALSE(err.contains(QStringLiteral("up"))) << "a link to a folder is passed over quietly: " << run.Err();
    EXPECT_EQ(cat_.Scalar(QStringLiteral("SELECT count(*) FROM \"FILE\" WHERE \"Archive Storage\" LIKE '%/up/%'"))
                  .toLongLong(),
              0)
        << "the link back up was not followed";
    // Nothing was written to the other categories, and nothing was created.
    EXPECT_EQ(cat_.Count(QStringLiteral("TOPIC")), 2);
    // Arcade and Disk, both made by SetUp.
    EXPECT_EQ(cat_.Count(QStringLiteral("CATAGORY")), 2);
    EXPECT_EQ(cat_.IntegrityCheck(), QStringLiteral("ok"));
}

TEST_F(CliImport, ASecondImportAddsNothing) {
    ASSERT_EQ(Import(Into({QStringLiteral("--recursive"), root_})).exitCode, 1);
    const auto before = clitest::Everything(cat_);
    // Top.ZIP is reached twice, through the folder and by its own path. Skipped are the five added
    // before, already.zip, and Top.ZIP once more, which makes 7.
    const auto again = Import(Into({QStringLiteral("--recursive"), root_, root_ + QStringLiteral("/Top.ZIP")}));
    EXPECT_EQ(again.Text(), "added 0, skipped 7 (already catalogued), failed 2\n") << again.Err();
    EXPECT_EQ(clitest::Everything(cat_), before);
}

TEST_F(CliImport, WithoutRecursiveOnlyTheFolderItselfAndAFileOnItsOwn) {
    // Added are .hidden, Big.iso and Top.ZIP from the folder, and Deep.TXT by its own path. Only
    // the bad name fails: Locked is a subfolder and is not entered without --recursive.
    const auto run = Import(Into(
        {QStringLiteral("--level"), QStringLiteral("1"), root_, root_ + QStringLiteral("/Nested/Deeper/Deep.TXT")}));
    EXPECT_EQ(run.Text(), "added 4, skipped 1 (already catalogued), failed 1\n") << run.Err();
    auto expected = ExpectedTree(1);
    // The quoted name lies in Nested, which this run does not enter, so its row is taken out of
    // the full list.
    std::erase_if(expected, [](const Row& r) { return r[0].toString().startsWith(QStringLiteral("name")); });
    EXPECT_EQ(ArchivesOf(arcade_), expected);
}

TEST_F(CliImport, DryRunWritesNothingAndTellsWhatItWouldAdd) {
    const auto before = clitest::Everything(cat_);
    // The raw bytes are kept besides the rows, since a write could change the file and still leave
    // the same rows.
    const QByteArray bytes = clitest::FileBytes(cat_.File());
    const auto run = Import(Into({QStringLiteral("--recursive"), QStringLiteral("--dry-run"), root_}));
    EXPECT_EQ(run.exitCode, 1);
    // The lines are built from the rows a real import gives, so a dry run has to announce the
    // stored form: lower-case path, size and date, as in "top.zip (11 bytes, 1997-03-04)".
    for (const Row& r : ExpectedTree(3))
        EXPECT_TRUE(run.Out().contains(QStringLiteral("would add %1%2 (%3 bytes, %4)\n")
                                           .arg(r[1].toString(), r[0].toString(), r[2].toString(), r[3].toString())))
            << run.out.toStdString();
    EXPECT_TRUE(run.Out().endsWith(QStringLiteral("would add 5, skipped 1 (already catalogued), failed 2\n")));
    EXPECT_EQ(clitest::Everything(cat_), before);
    EXPECT_EQ(clitest::FileBytes(cat_.File()), bytes);
}

// One topic and category pair that SetUp did not make, with the part of the error message that
// must name what is missing.
struct MissingCase {
    const char* name;
    const char* topic;
    const char* category;
    const char* message;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of MissingCase;
// otherwise a failing case would be printed as raw bytes.
void PrintTo(const MissingCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the fixture's tree and catalogue with the parameter, so that each case starts from the
// same fresh state.
class CliImportMissing : public CliImport, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(CliImportMissing, WithoutCreateFailsAsWrongUsageAndWritesNothing) {
    const MissingCase& c = GetParam();
    const auto before = clitest::Everything(cat_);
    const QByteArray bytes = clitest::FileBytes(cat_.File());
    const auto run = Import({QStringLiteral("--topic"), QString::fromUtf8(c.topic), QStringLiteral("--catagory"),
                             QString::fromUtf8(c.category), QStringLiteral("--recursive"), root_});
    // Status 2 is wrong usage, apart from 1 for a run in which some entries failed and 3 for a
    // catalogue that cannot be written.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(QString::fromUtf8(run.err).contains(QString::fromUtf8(c.message))) << run.Err();
    EXPECT_TRUE(run.err.contains("--create")) << run.Err();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(clitest::Everything(cat_), before);
    EXPECT_EQ(clitest::FileBytes(cat_.File()), bytes);
}

TEST_P(CliImportMissing, WithCreateAddsWhatIsMissingOnce) {
    const MissingCase& c = GetParam();
    const QStringList args = {QStringLiteral("--topic"),     QString::fromUtf8(c.topic), QStringLiteral("--catagory"),
                              QString::fromUtf8(c.category), QStringLiteral("--create"), root_};
    const auto run = Import(args);
    // Status 1 comes from the bad name alone, which fails in both runs here; creating the topic or
    // category is no failure.
    EXPECT_EQ(run.exitCode, 1) << run.Err();
    // The join ties the category to its topic, so one created under the wrong topic would not be
    // found.
    const QVariant category = cat_.Scalar(
        QStringLiteral(
            "SELECT c.\"Catagory ID\" FROM \"CATAGORY\" c JOIN \"TOPIC\" t ON t.\"Topic ID\" = c.\"Topic ID\" "
            "WHERE t.\"Topic Name\" = ? AND c.\"Catagory Name\" = ?"),
        {QString::fromUtf8(c.topic), QString::fromUtf8(c.category)});
    ASSERT_FALSE(category.isNull());
    EXPECT_TRUE(run.Out().contains(QStringLiteral("created the category \"%1\" (Catagory ID %2)")
                                       .arg(QString::fromUtf8(c.category), category.toString())))
        << run.out.toStdString();
    EXPECT_EQ(ArchivesOf(category.toLongLong()).size(), 3u) << "top.zip, big.iso, .hidden";
    // A second run finds them and creates nothing more.
    ASSERT_EQ(Import(args).exitCode, 1);
    // Holds for both cases: Music was created by the first run only, and Games was there from the
    // start.
    EXPECT_EQ(cat_.Scalar(QStringLiteral("SELECT count(*) FROM \"TOPIC\" WHERE \"Topic Name\" = ?"),
                          {QString::fromUtf8(c.topic)})
                  .toLongLong(),
              1);
    // Arcade and Disk from SetUp, and the one the first run created.
    EXPECT_EQ(cat_.Count(QStringLiteral("CATAGORY")), 3);
}

// The first case lacks the topic, the second only the category. The last argument turns each
// case's name into part of the test's name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CliImportMissing,
                         ::testing::Values(MissingCase{"Topic", "Music", "Tracker",
                                                       "there is no topic named \"Music\""},
                                           MissingCase{"Category", "Games", "Puzzles",
                                                       "the topic \"Games\" has no category named \"Puzzles\""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliImport, NamesAreFoundIgnoringCaseWhenNoneMatchesExactlyAndTwoOfOneNameAreRefused) {
    const auto loose = Import({QStringLiteral("--topic"), QStringLiteral("GAMES"), QStringLiteral("--catagory"),
                               QStringLiteral("arcade"), root_ + QStringLiteral("/Top.ZIP")});
    EXPECT_EQ(loose.exitCode, 0) << loose.Err();
    EXPECT_EQ(ArchivesOf(arcade_).size(), 1u);

    // A second Arcade under the same topic makes even an exact match ambiguous, and the import
    // must refuse instead of picking one.
    cat_.AddCategory(games_, QStringLiteral("Arcade"));
    const auto before = clitest::Everything(cat_);
    const auto twice = Import(Into({root_}));
    EXPECT_EQ(twice.exitCode, 2);
    EXPECT_TRUE(twice.err.contains("has 2 categories named \"Arcade\"")) << twice.Err();
    EXPECT_EQ(clitest::Everything(cat_), before);
}

// Names are stored in lower case, so both files lead to the same storage and name. The second
// counts as already catalogued, though its row was added in this very run, and a skip leaves the
// status at 0.
TEST_F(CliImport, TwoFilesWhoseNamesDifferOnlyInCaseGiveOneArchive) {
    const QString folder = disk_.path() + QStringLiteral("/Twins");
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteFile(folder + QStringLiteral("/CASE.TXT"), "upper");
    WriteFile(folder + QStringLiteral("/case.txt"), "lower");
    const auto run = Import(Into({folder}));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.Text(), "added 1, skipped 1 (already catalogued), failed 0\n");
    EXPECT_TRUE(run.err.contains("differs only in letter case")) << run.Err();
    const auto rows = ArchivesOf(arcade_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("case.txt"));
    EXPECT_EQ(rows[0][2].toLongLong(), 5) << "the first in name order, CASE.TXT";
}

TEST_F(CliImport, APathLongerThanTheWindowsCanOpenIsReportedAndSkipped) {
    // The storage and name together pass 255 characters at exactly one of the two files.
    QString folder = disk_.path() + QStringLiteral("/Long");
    // Each turn adds 41 characters, so from a shorter start the folder ends between 200 and 240
    // long. That leaves at least 14 for the name, and no single part comes near the usual limit of
    // 255 bytes.
    while (folder.size() < 200)
        folder += QStringLiteral("/") + QString(40, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The 1 is the slash between folder and name. With a folder of 210 characters room is 44: 40
    // letters and ".txt" give a path of exactly 255, and one letter more gives 256.
    const int room = 255 - int(folder.size()) - 1;
    const QString fits = QString(room - 4, QLatin1Char('f')) + QStringLiteral(".txt");
    const QString tooLong = QString(room - 3, QLatin1Char('g')) + QStringLiteral(".txt");
    WriteFile(folder + QLatin1Char('/') + fits, "fits");
    WriteFile(folder + QLatin1Char('/') + tooLong, "too long");
    const auto run = Import(Into({folder}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(run.err).contains(tooLong + QStringLiteral(": the path is longer than 255")))
        << run.Err();
    const auto rows = ArchivesOf(arcade_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), fits);
    // The longest path allowed is still taken, so the limit is inclusive.
    EXPECT_EQ(rows[0][1].toString().size() + rows[0][0].toString().size(), 255);
}

TEST_F(CliImport, PathsThatAreNoFileOrFolderAreReportedAndTheRestIsAdded) {
    const QString nowhere = disk_.path() + QStringLiteral("/nowhere");
    // The two bad paths come before the good one, so Top.ZIP is added only if the run goes on
    // after each failure. /dev/null exists but is a device, which gives it a message of its own.
    const auto run = Import(Into({nowhere, QStringLiteral("/dev/null"), root_ + QStringLiteral("/Top.ZIP")}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.Text(), "added 1, skipped 0 (already catalogued), failed 2\n");
    EXPECT_TRUE(QString::fromUtf8(run.err).contains(nowhere + QStringLiteral(": cannot read"))) << run.Err();
    EXPECT_TRUE(run.err.contains("/dev/null: not a regular file or a folder")) << run.Err();
}

TEST_F(CliImport, ACatalogueThatCannotBeWrittenIsAFailureThatSaysSo) {
    const QByteArray file = QFile::encodeName(cat_.File());
    // Taking away the write permission stops an ordinary user only, as root may write regardless
    // of the mode.
    ASSERT_EQ(::chmod(file.constData(), 0444), 0);
    const auto before = clitest::Everything(cat_);
    const auto run = Import(Into({root_}));
    ::chmod(file.constData(), 0644);
    EXPECT_EQ(run.exitCode, 3);
    // Refused before anything is walked, with the read-only message: no count of anything added.
    EXPECT_TRUE(QString::fromUtf8(run.err).contains(
        QStringLiteral("The catalogue %1 is read-only: %1 cannot be written (Permission denied)").arg(cat_.File())))
        << run.Err();
    EXPECT_FALSE(run.err.contains("added")) << run.Err();
    EXPECT_TRUE(run.out.isEmpty()) << "no summary tells of a success";
    EXPECT_EQ(clitest::Everything(cat_), before);
}

TEST_F(CliImport, ARelativePathIsTakenFromTheCurrentDirectory) {
    // The path has no leading slash, so it can be found only from the directory the program runs
    // in; what is stored must still be the full path.
    const auto run = RunCli(WithCatalogue(cat_, QStringLiteral("import"), Into({QStringLiteral("Nested/Deeper")})),
                            clitest::RunOptions().In(root_));
    EXPECT_EQ(run.exitCode, 0) << run.Err();
    const auto rows = ArchivesOf(arcade_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1].toString(), Storage(QStringLiteral("/Nested/Deeper")));
}

TEST_F(CliImport, WithoutCatalogueOptionTheCatalogueInHomesDownloadIsUsed) {
    // The arguments name no catalogue, so the row found in cat_ afterwards shows that the program
    // reached it through the home folder it was given.
    const auto run =
        RunCli({QStringLiteral("import"), QStringLiteral("--topic"), QStringLiteral("Games"),
                QStringLiteral("--catagory"), QStringLiteral("Arcade"), root_ + QStringLiteral("/Top.ZIP")},
               clitest::RunOptions().Home(cat_.Root()));
    EXPECT_EQ(run.exitCode, 0) << run.Err();
    EXPECT_EQ(ArchivesOf(arcade_).size(), 1u);
}

} // namespace
