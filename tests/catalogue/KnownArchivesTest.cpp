// What an import takes for catalogued already: the same storage and name ignoring case in every letter,
// not only in ASCII ones, whether it looks through the catalogue's index, through a copy of the keys
// (no index, none to be made), or writes nothing (a dry run). Records written by another tool in capitals
// outside ASCII are found; records of other folders are not.
#include "catalogue/Import.h"
#include "store/Catalogue.h"
#include "support/CatalogueFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using testsupport::RawDb;
using testsupport::TempCatalogue;

namespace {

// One way for the import to look up known archives. The three switches decide whether the index
// exists, may be created or must be done without; the expected skips and additions are the same in
// each case.
struct LookupCase {
    const char* name;
    bool dropIndex; // the catalogue comes without the index
    bool makeIndex; // the import may make it
    bool dryRun;
};

// Found by gtest through the argument's namespace, so it has to stay beside LookupCase. Failure
// messages then show the case name instead of raw bytes.
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.name;
}

// Collects what the import reports so that tests can compare it afterwards, and turns any reported
// problem into a test failure.
class Quiet : public catalogue::ImportListener {
public:
    void Progress(std::int64_t, const QString&) override {}
    void Problem(const QString& path, const QString& why) override {
        // Not fatal, so the import runs on and further problems are shown as well.
        ADD_FAILURE() << path.toStdString() << ": " << why.toStdString();
    }
    void CaseTwin(const QString& path, const QString& added) override { twins << path + QStringLiteral(" ~ ") + added; }
    void Stored(const std::vector<catalogue::ImportRecord>& records, const catalogue::ImportDestination&) override {
        // Storage and name are joined without a separator, so the storage must already end in a
        // slash.
        for (const auto& r : records)
            stored << QString::fromUtf8(r.storage + r.name);
    }
    QStringList twins;
    QStringList stored;
};

// Builds the same seven files and seven records for each case: five records match a file when case
// is ignored, and two only resemble one. Neu.zip and Ärger.txt are therefore the files left to
// add.
class KnownArchives : public ::testing::TestWithParam<LookupCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(disk_.isValid());
        root_ = QDir(disk_.path()).absolutePath() + QStringLiteral("/Root");
        for (const char* file : {"Äpfel/Bär.zip", "Äpfel/Neu.zip", "plain/über.txt", "plain/Ärger.txt", "Öl/Oil.Zip",
                                 "日本/東京.zip", "Ωmega/Σigma.txt"})
            Touch(root_ + QLatin1Char('/') + QString::fromUtf8(file));
        category_ = cat_.AddCategory(cat_.AddTopic(QStringLiteral("Games")), QStringLiteral("Dos"));
        // Written by another tool, in capitals the windows would not use.
        const QString upper = root_.toUpper();
        // The five matches mix the case of folder and name in different ways, so folding only one
        // of the two would miss some. 東京 has no case of its own; there the extension and the root
        // differ.
        cat_.AddArchive(category_, QStringLiteral("BÄR.ZIP"), upper + QStringLiteral("/ÄPFEL/"));
        cat_.AddArchive(category_, QStringLiteral("ÜBER.TXT"), root_.toLower() + QStringLiteral("/plain/"));
        cat_.AddArchive(category_, QStringLiteral("oil.zip"), upper + QStringLiteral("/ÖL/"));
        cat_.AddArchive(category_, QStringLiteral("東京.ZIP"), root_.toLower() + QStringLiteral("/日本/"));
        cat_.AddArchive(category_, QStringLiteral("ΣIGMA.TXT"), upper + QStringLiteral("/ΩMEGA/"));
        // Near misses: the same names in other folders.
        cat_.AddArchive(category_, QStringLiteral("neu.zip"), upper + QStringLiteral("/ÄPFELX/"));
        // Both near misses sit in folders whose names begin like the real ones, ÄPFELX and plain2,
        // so comparing only the start of the storage would wrongly find them.
        cat_.AddArchive(category_, QStringLiteral("ärger.txt"), root_.toLower() + QStringLiteral("/plain2/"));
        // Dropped after the records are in, so the import meets a filled catalogue without its
        // index.
        if (GetParam().dropIndex)
            cat_.Exec(QStringLiteral("DROP INDEX \"%1\"").arg(QLatin1String(ArchivePathIndexName)));
    }

    static void Touch(const QString& path) {
        // A fatal assertion leaves only the function it stands in, and gtest allows it only where
        // the return type is void.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }

    bool IndexPresent() const {
        return cat_.Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = ?"),
                           {QString::fromLatin1(ArchivePathIndexName)})
                   .toLongLong() == 1;
    }

    QTemporaryDir disk_;
    QString root_;
    TempCatalogue cat_;
    qint64 category_ = 0;
};

TEST_P(KnownArchives, FindsWhatIsCataloguedIgnoringCaseInEveryLetter) {
    const LookupCase& c = GetParam();
    sqlite3* db = nullptr;
    // A dry run gets a read-only connection, so an attempt to write would be refused by SQLite and
    // could not pass unseen.
    ASSERT_EQ(sqlite3_open_v2(cat_.File().toUtf8().constData(), &db,
                              c.dryRun ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    catalogue::ImportDestination destination;
    destination.topicId = cat_.Scalar(QStringLiteral("SELECT \"Topic ID\" FROM \"TOPIC\"")).toLongLong();
    destination.categoryId = category_;
    catalogue::ImportOptions options;
    options.paths = {root_};
    options.recursive = true;
    options.dryRun = c.dryRun;
    options.makeIndex = c.makeIndex;
    Quiet listener;
    const qint64 before = cat_.Count(QStringLiteral("FILE"));
    // Copied out of the job, which is destroyed at the end of the inner scope. It has to be gone
    // before sqlite3_close, which refuses to close a connection that still has unfinished
    // statements.
    catalogue::ImportCounts counts;
    {
        catalogue::ImportJob job(db, destination, options, listener);
        job.Run();
        counts = job.Counts();
    }
    sqlite3_close(db);

    EXPECT_EQ(counts.skipped, 5) << "Bär, über, Oil, 東京 and Σigma are catalogued already";
    EXPECT_EQ(counts.added, 2);
    // Sorted because the order in which folders are visited is not under test. Sorting goes by
    // character code, so plain comes before äpfel.
    listener.stored.sort();
    // New records are stored in lower case, folder and name alike, letters outside ASCII included.
    // A dry run reports the same two files.
    EXPECT_EQ(listener.stored, (QStringList{root_.toLower() + QStringLiteral("/plain/ärger.txt"),
                                            root_.toLower() + QStringLiteral("/äpfel/neu.zip")}));
    // A match with a record that was there before the run counts as skipped, not as a twin.
    EXPECT_TRUE(listener.twins.isEmpty()) << listener.twins.join(u'\n').toStdString();
    // Seven records become nine, but stay seven in a dry run although its count of added files is
    // 2.
    EXPECT_EQ(cat_.Count(QStringLiteral("FILE")), before + (c.dryRun ? 0 : 2));
    // For IndexMadeFirst this gives true. For DryRunWithoutIndex it gives false: making the index
    // is allowed there, but a dry run writes nothing.
    EXPECT_EQ(IndexPresent(), !c.dropIndex || (c.makeIndex && !c.dryRun)) << "the index is made only when it may be";
}

// The values are name, dropIndex, makeIndex and dryRun. The name becomes part of the test's name,
// so it must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, KnownArchives,
                         ::testing::Values(LookupCase{"ThroughTheIndex", false, true, false},
                                           LookupCase{"IndexMadeFirst", true, true, false},
                                           LookupCase{"ThroughACopyOfTheKeys", true, false, false},
                                           LookupCase{"DryRunThroughTheIndex", false, true, true},
                                           LookupCase{"DryRunWithoutIndex", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two files of one run whose names differ in the case of letters outside ASCII give one archive.
TEST(KnownArchivesTwins, FilesOfOneRunThatDifferInTheCaseOfAnyLetterGiveOneArchive) {
    QTemporaryDir disk;
    const QString root = QDir(disk.path()).absolutePath() + QStringLiteral("/Twins");
    // The two folders differ only in case, so the test needs a file system that tells them apart.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/ÄRGER")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/ärger")));
    for (const char* file : {"/ÄRGER/ÖL.TXT", "/ärger/öl.txt"}) {
        const int fd = ::open(QFile::encodeName(root + QString::fromUtf8(file)).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    TempCatalogue cat;
    const qint64 category = cat.AddCategory(cat.AddTopic(QStringLiteral("Games")), QStringLiteral("Dos"));
    RawDb connection(cat.File());
    catalogue::ImportDestination destination;
    destination.categoryId = category;
    destination.topicId = 1;
    catalogue::ImportOptions options;
    options.paths = {root};
    options.recursive = true;
    Quiet listener;
    catalogue::ImportJob job(connection.Handle(), destination, options, listener);
    job.Run();
    EXPECT_EQ(job.Counts().added, 1);
    // The catalogue was empty at the start, so this skip can only come from comparing with the
    // archive added earlier in the same run.
    EXPECT_EQ(job.Counts().skipped, 1);
    ASSERT_EQ(listener.twins.size(), 1);
    // The file that was left out stands first and the one added follows the tilde; here the
    // capital spelling was taken and the lower-case one reported.
    EXPECT_TRUE(listener.twins[0].startsWith(root + QStringLiteral("/ärger/öl.txt ~ ")))
        << listener.twins[0].toStdString();
    EXPECT_EQ(cat.Count(QStringLiteral("FILE")), 1);
}

} // namespace
