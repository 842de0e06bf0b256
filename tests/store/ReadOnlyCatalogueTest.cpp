// A catalogue the user may not write opens for browsing: the topics and archives are read, and every
// write (an edit, a new record, a delete, the importance tools) is refused with one message, after
// which nothing says it was done; the file stays byte for byte as it was. The catalogue is tried by a
// child process that runs as "nobody" when the tests run as root, so that permissions count.
//
// ReadOnlyPlaces: every way a catalogue is found that the user may not write (a read-only file or
// directory, another user's, a read-only mount), in either journal and with whatever -wal and -shm a
// writer left, opens for browsing in the windows and for every reading command of coffervale-cli, sees
// everything the catalogue holds, refuses every write with the read-only message and claims nothing; and
// nothing in the catalogue's directory is written, made or removed.
#include "support/CatalogueFixture.h"
#include "support/ReadOnlyPlaces.h"
#include "tools/CliSupport.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <tuple>

using testsupport::TempCatalogue;

namespace {

const QString Child = QStringLiteral(COFFERVALE_BUILD_DIR "/readonly_child");
const QString Refusal = QStringLiteral("dialog error The database c:\\download is read-only: ");

constexpr auto ReadOnlyFile = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr auto OpenDirectory = ReadOnlyFile | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
constexpr auto WritableDirectory =
    OpenDirectory | QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;

// The lines that start so.
int Count(const QStringList& lines, const QString& start) {
    return int(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); }));
}

struct Permissions {
    const char* name;
    QFileDevice::Permissions directory;
};
void PrintTo(const Permissions& p, std::ostream* os) {
    *os << p.name;
}

class ReadOnlyCatalogue : public ::testing::TestWithParam<Permissions> {
protected:
    void SetUp() override {
        const qint64 c = cat.AddCategory(cat.AddTopic("Games"), "Arcade");
        for (const char* name : {"a.zip", "b.zip", "c.zip"})
            cat.AddArchive(c, name, "c:\\arc\\", 10, QDate(1998, 5, 17), "d", 3);
        cat.FoldSearchIndex(); // as the windows' own writes leave it
        LockDown();
    }
    // The way there is open to everyone; the file and, as the case says, its directory are not writable.
    void LockDown() {
        ASSERT_TRUE(QFile::setPermissions(cat.Root(), OpenDirectory));
        ASSERT_TRUE(QFile::setPermissions(cat.File(), ReadOnlyFile));
        ASSERT_TRUE(QFile::setPermissions(cat.Directory(), GetParam().directory));
        before = Bytes();
        entries = QDir(cat.Directory()).entryList(QDir::Files);
    }
    void TearDown() override {
        QFile::setPermissions(cat.Directory(), WritableDirectory);
        QFile::setPermissions(cat.File(), ReadOnlyFile | QFileDevice::WriteOwner);
        QFile::setPermissions(cat.Root(), WritableDirectory);
    }
    QByteArray Bytes() const {
        QFile f(cat.File());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The lines the child printed.
    QStringList Run(const char* mode) {
        QProcess child;
        child.start(Child, {cat.Root(), QString::fromLatin1(mode)});
        EXPECT_TRUE(child.waitForFinished(60000)) << child.errorString().toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        return QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    TempCatalogue cat;
    QByteArray before;
    QStringList entries;
};

TEST_P(ReadOnlyCatalogue, OpensForBrowsingAndRefusesEveryWriteWithOneMessage) {
    // Used to fail at start-up: "attempt to write a readonly database".
    const QStringList lines = Run("browse");
    ASSERT_TRUE(lines.contains("topics 1")) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("archives 3 first a.zip"));
    // Each write: exactly the one refusal between the commands, and nothing done.
    const qsizetype edit = lines.indexOf("after edit"), append = lines.indexOf("after append"),
                    remove = lines.indexOf("after delete");
    ASSERT_GT(edit, 0);
    ASSERT_GT(append, edit);
    ASSERT_GT(remove, append);
    EXPECT_EQ(lines.mid(edit - 1, 1).value(0).left(Refusal.size()), Refusal);
    EXPECT_EQ(lines.mid(edit + 1, append - edit - 1), QStringList{lines.value(edit - 1)}) << "append";
    EXPECT_EQ(lines.mid(append + 1, remove - append - 1), QStringList{lines.value(edit - 1)}) << "delete";
    EXPECT_EQ(Count(lines, "dialog"), 3) << lines.join("\n").toStdString();
    for (const char* done : {"posted", "appended", "deleted"})
        EXPECT_FALSE(lines.contains(done)) << done;
    EXPECT_TRUE(lines.contains("end"));
    EXPECT_EQ(Bytes(), before);
}

TEST_P(ReadOnlyCatalogue, TheImportanceToolsAreRefusedAndCountNothing) {
    const QStringList lines = Run("purge");
    ASSERT_TRUE(lines.contains("after purge")) << lines.join("\n").toStdString();
    ASSERT_EQ(Count(lines, "dialog"), 2) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines[0].startsWith("dialog confirmation This function will place all archives at"));
    EXPECT_TRUE(lines[1].startsWith(Refusal)) << lines[1].toStdString();
    EXPECT_EQ(Count(lines, "dialog information"), 0) << "no count";
    EXPECT_EQ(Bytes(), before) << "every level as it was";
}

TEST_P(ReadOnlyCatalogue, ATableThatGathersItsChangesIsRefusedAtEveryEditAndGathersNothing) {
    const QStringList lines = Run("gathered");
    ASSERT_TRUE(lines.contains("end")) << lines.join("\n").toStdString();
    // Each record is refused as soon as it is edited, with the message every write gets.
    const QString readOnly = Refusal.mid(QStringLiteral("dialog error ").size());
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(Count(lines, QStringLiteral("refused %1 at Edit: ").arg(n) + readOnly), 1)
            << lines.join("\n").toStdString();
    EXPECT_EQ(Count(lines, "posted"), 0);
    EXPECT_TRUE(lines.contains("closed")) << "nothing was left to write at the close";
    EXPECT_EQ(Count(lines, "dialog"), 0) << lines.join("\n").toStdString();
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(QDir(cat.Directory()).entryList(QDir::Files), entries);
}

TEST_P(ReadOnlyCatalogue, TheSearchListsEveryArchiveToTheEnd) {
    // A result of many blocks, on a file in WAL mode as the program leaves it: read as it is needed.
    TearDown();
    cat.AddManyArchives(300, 1);
    cat.Exec("PRAGMA journal_mode=WAL");
    LockDown();
    const QStringList lines = Run("search");
    EXPECT_EQ(Count(lines, "dialog"), 0) << lines.join("\n").toStdString();
    EXPECT_EQ(Count(lines, "found 303 first "), 1) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("end of result after 303")) << lines.join("\n").toStdString();
    EXPECT_EQ(Bytes(), before);
}

TEST_P(ReadOnlyCatalogue, TheSearchReadsTheIndexWhereItIsAndNeverMakesIt) {
    const QStringList lines = Run("indexed");
    EXPECT_TRUE(lines.contains("index yes")) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("names a.zip,b.zip,c.zip")) << lines.join("\n").toStdString();
    EXPECT_EQ(Count(lines, "dialog"), 0) << lines.join("\n").toStdString();
    EXPECT_EQ(Bytes(), before);

    // A catalogue made before the index: searched as it always was; the index is not made.
    TearDown();
    cat.DropSearchIndex();
    LockDown();
    const QStringList without = Run("indexed");
    EXPECT_TRUE(without.contains("index no")) << without.join("\n").toStdString();
    EXPECT_TRUE(without.contains("names a.zip,b.zip,c.zip")) << without.join("\n").toStdString();
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(QDir(cat.Directory()).entryList(QDir::Files), entries);
}

INSTANTIATE_TEST_SUITE_P(Permissions, ReadOnlyCatalogue,
                         ::testing::Values(Permissions{"FileAndDirectory", OpenDirectory},
                                           Permissions{"FileOnly", WritableDirectory}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------

using testsupport::JournalState;
using testsupport::Place;
using testsupport::ReadOnlyPlace;

// What reads the catalogue: a window of the program or a command of coffervale-cli.
enum class Use {
    Browse,
    Purge,
    WindowsSearch,
    WindowsIndexedSearch,
    Check,
    Export,
    Search,
    IndexedSearch,
    Stats,
    Import,
    ImportDryRun,
    IndexStatus,
    IndexBuild
};
struct Reader {
    const char* name;
    Use use;
};
void PrintTo(const Reader& r, std::ostream* os) {
    *os << r.name;
}
const Reader Readers[] = {
    {"WindowsBrowse", Use::Browse},
    {"WindowsPurge", Use::Purge},
    {"WindowsSearch", Use::WindowsSearch},
    {"CliCheck", Use::Check},
    {"CliExport", Use::Export},
    {"CliSearch", Use::Search},
    {"CliStats", Use::Stats},
    {"CliImport", Use::Import},
    {"CliImportDryRun", Use::ImportDryRun},
    {"WindowsIndexedSearch", Use::WindowsIndexedSearch},
    {"CliIndexedSearch", Use::IndexedSearch},
    {"CliIndexStatus", Use::IndexStatus},
    {"CliIndexBuild", Use::IndexBuild},
};

// The lines a child printed, its exit status checked.
QStringList Finished(QProcess& child) {
    EXPECT_TRUE(child.waitForFinished(60000)) << child.errorString().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(child.exitCode(), testsupport::CannotMountReadOnly) << "the read-only mount could not be made";
    EXPECT_NE(child.exitCode(), testsupport::CannotBecomeReader) << "the child could not drop to nobody";
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    return QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::string Joined(const QStringList& lines) {
    return lines.join(QLatin1Char('\n')).toStdString();
}

class ReadOnlyPlaces : public ::testing::TestWithParam<std::tuple<Place, JournalState, Reader>> {
protected:
    void SetUp() override {
        place.emplace(cat, std::get<0>(GetParam()), std::get<1>(GetParam()));
        if (place->Unavailable())
            GTEST_SKIP() << *place->Unavailable();
    }

    QStringList RunWindows(const char* mode) {
        QProcess child;
        place->RunAsReader(child);
        child.start(Child, {cat.Root(), QString::fromLatin1(mode)});
        return Finished(child);
    }
    clitest::CliRun RunCli(const QString& command, const QStringList& args) {
        return clitest::RunCli(clitest::WithCatalogue(cat, command, args),
                               clitest::RunOptions().Prepared([this](QProcess& p) { place->RunAsReader(p); }));
    }
    // A folder everyone may read, holding one file to import.
    QString Folder() {
        EXPECT_TRUE(disk.isValid());
        ::chmod(QFile::encodeName(disk.path()).constData(), 0755);
        clitest::WriteFile(disk.path() + QStringLiteral("/new.zip"), "new");
        return disk.path();
    }
    // What the read-only message names, and why it cannot be written: the file, unless the reader may
    // write it (then its directory).
    QString CannotBeWritten() const {
        const Place& where = place->Where();
        const mode_t writable = where.owner == testsupport::Owner::Reader ? 0200 : 0002;
        const QString why =
            where.readOnlyMount ? QStringLiteral("Read-only file system") : QStringLiteral("Permission denied");
        const QString what = where.readOnlyMount || !(where.file & writable) ? cat.File() : cat.Directory();
        return QStringLiteral("%1 cannot be written (%2)").arg(what, why);
    }
    // The archive names a reader must find, in key order.
    QStringList Names() const {
        QStringList names = {"a.zip", "b.zip", "c.zip", "d.zip", "e.zip"};
        return names.mid(0, place->Archives());
    }

    TempCatalogue cat;
    std::optional<ReadOnlyPlace> place;
    QTemporaryDir disk;
};

TEST_P(ReadOnlyPlaces, OpenForReadingAndRefuseEveryWriteWithoutClaimingIt) {
    const int n = place->Archives();
    const QString count = QString::number(n);
    switch (std::get<2>(GetParam()).use) {
    case Use::Browse: {
        const QStringList lines = RunWindows("browse");
        ASSERT_TRUE(lines.contains("topics 1")) << Joined(lines);
        EXPECT_TRUE(lines.contains(QStringLiteral("archives %1 first a.zip").arg(n))) << Joined(lines);
        EXPECT_EQ(Count(lines, "dialog"), 3) << Joined(lines);
        EXPECT_EQ(lines.filter(Refusal + CannotBeWritten()).size(), 3) << Joined(lines);
        for (const char* done : {"posted", "appended", "deleted"})
            EXPECT_FALSE(lines.contains(done)) << done;
        EXPECT_TRUE(lines.contains("end"));
        break;
    }
    case Use::Purge: {
        const QStringList lines = RunWindows("purge");
        ASSERT_TRUE(lines.contains("after purge")) << Joined(lines);
        ASSERT_EQ(Count(lines, "dialog"), 2) << Joined(lines);
        EXPECT_TRUE(lines[1].startsWith(Refusal)) << Joined(lines);
        EXPECT_EQ(Count(lines, "dialog information"), 0) << "no count";
        break;
    }
    case Use::WindowsSearch: {
        const QStringList lines = RunWindows("search");
        EXPECT_EQ(Count(lines, "dialog"), 0) << Joined(lines);
        EXPECT_EQ(Count(lines, QStringLiteral("found %1 first ").arg(n)), 1) << Joined(lines);
        EXPECT_TRUE(lines.contains(QStringLiteral("end of result after %1").arg(n))) << Joined(lines);
        break;
    }
    case Use::WindowsIndexedSearch: {
        // The substring index the catalogue holds is read; nothing is written for it.
        const QStringList lines = RunWindows("indexed");
        EXPECT_TRUE(lines.contains("index yes")) << Joined(lines);
        EXPECT_TRUE(lines.contains(QStringLiteral("names ") + Names().join(QLatin1Char(',')))) << Joined(lines);
        EXPECT_EQ(Count(lines, "dialog"), 0) << Joined(lines);
        break;
    }
    case Use::IndexedSearch: {
        const auto run = RunCli(QStringLiteral("search"),
                                {QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("zip")});
        EXPECT_EQ(run.exitCode, 0) << run.Err();
        const auto records = clitest::ParseCsv(run.out);
        ASSERT_EQ(records.size(), size_t(n + 1)) << run.Text() << run.Err();
        QStringList found;
        for (size_t i = 1; i < records.size(); ++i)
            found << records[i].value(2);
        EXPECT_EQ(found, Names()) << "in key order";
        break;
    }
    case Use::IndexStatus: {
        // FTS5's check runs on a copy of its own: the catalogue is only read.
        const auto run = RunCli(QStringLiteral("index"), {QStringLiteral("status")});
        EXPECT_EQ(run.exitCode, 0) << run.Text() << run.Err();
        EXPECT_TRUE(run.out.contains("index: complete")) << run.Text();
        EXPECT_TRUE(run.out.contains("agrees with the tables: yes")) << run.Text();
        break;
    }
    case Use::IndexBuild: {
        const auto run = RunCli(QStringLiteral("index"), {QStringLiteral("build")});
        EXPECT_EQ(run.exitCode, 3) << run.Text() << run.Err();
        EXPECT_TRUE(QString::fromUtf8(run.err).contains(
            QStringLiteral("The catalogue %1 is read-only: %2").arg(cat.File(), CannotBeWritten())))
            << run.Err();
        EXPECT_TRUE(run.out.isEmpty()) << run.Text();
        break;
    }
    case Use::Check: {
        // No archive's file is on this disk: every one is listed.
        const auto run = RunCli(QStringLiteral("check"), {QStringLiteral("--format"), QStringLiteral("csv")});
        EXPECT_EQ(run.exitCode, 1) << run.Err();
        EXPECT_EQ(clitest::ParseCsv(run.out).size(), size_t(n + 1)) << run.Text() << run.Err();
        break;
    }
    case Use::Export:
    case Use::Search: {
        const bool exporting = std::get<2>(GetParam()).use == Use::Export;
        const auto run = exporting
                             ? RunCli(QStringLiteral("export"), {QStringLiteral("--format"), QStringLiteral("csv")})
                             : RunCli(QStringLiteral("search"),
                                      {QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("")});
        EXPECT_EQ(run.exitCode, 0) << run.Err();
        const auto records = clitest::ParseCsv(run.out);
        ASSERT_EQ(records.size(), size_t(n + 1)) << run.Text() << run.Err();
        const qsizetype name = records[0].indexOf(QStringLiteral("Archive Name"));
        ASSERT_GE(name, 0) << run.Text();
        QStringList found;
        for (size_t i = 1; i < records.size(); ++i)
            found << records[i].value(name);
        if (!exporting)
            found.sort();
        EXPECT_EQ(found, Names());
        break;
    }
    case Use::Stats: {
        const auto run = RunCli(QStringLiteral("stats"), {});
        EXPECT_EQ(run.exitCode, 0) << run.Err();
        EXPECT_TRUE(run.out.contains("\narchives: " + count.toUtf8() + '\n')) << run.Text() << run.Err();
        break;
    }
    case Use::Import: {
        const auto run =
            RunCli(QStringLiteral("import"), {QStringLiteral("--topic"), QStringLiteral("Games"),
                                              QStringLiteral("--catagory"), QStringLiteral("Arcade"), Folder()});
        EXPECT_EQ(run.exitCode, 3) << run.Text() << run.Err();
        EXPECT_TRUE(QString::fromUtf8(run.err).contains(
            QStringLiteral("The catalogue %1 is read-only: %2").arg(cat.File(), CannotBeWritten())))
            << run.Err();
        EXPECT_FALSE(run.err.contains("added")) << run.Err();
        EXPECT_TRUE(run.out.isEmpty()) << "no summary: " << run.Text();
        break;
    }
    case Use::ImportDryRun: {
        // Writes nothing, so it may run: it only reads the catalogue.
        const auto run = RunCli(QStringLiteral("import"),
                                {QStringLiteral("--topic"), QStringLiteral("Games"), QStringLiteral("--catagory"),
                                 QStringLiteral("Arcade"), QStringLiteral("--dry-run"), Folder()});
        EXPECT_EQ(run.exitCode, 0) << run.Err();
        EXPECT_TRUE(run.out.endsWith("would add 1, skipped 0 (already catalogued), failed 0\n")) << run.Text();
        break;
    }
    }
    EXPECT_EQ(place->Changes(), "") << "in " << place->Names();
}

INSTANTIATE_TEST_SUITE_P(Everywhere, ReadOnlyPlaces,
                         ::testing::Combine(::testing::ValuesIn(testsupport::Places()),
                                            ::testing::ValuesIn(testsupport::Journals()), ::testing::ValuesIn(Readers)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name +
                                    "_" + std::get<2>(info.param).name;
                         });

// ---------------------------------------------------------------------------------------------------
// Other programs on a catalogue that is read here without the right to write it.

const JournalState& CleanWal() {
    return testsupport::Journals()[1];
}
const Place& PlaceNamed(const char* name) {
    for (const Place& p : testsupport::Places())
        if (qstrcmp(p.name, name) == 0)
            return p;
    throw std::logic_error(name);
}

// A reader child that reads, says "ready" and waits for a line before reading again.
class WaitingReader {
public:
    explicit WaitingReader(const ReadOnlyPlace& place, const TempCatalogue& cat) {
        place.RunAsReader(child_);
        child_.start(Child, {cat.Root(), QStringLiteral("reread")});
    }
    ~WaitingReader() {
        if (child_.state() != QProcess::NotRunning) {
            child_.kill();
            child_.waitForFinished(10000);
        }
    }
    // The lines printed up to "ready".
    QStringList UntilReady() {
        while (!out_.contains("ready\n") && child_.waitForReadyRead(60000))
            out_ += child_.readAllStandardOutput();
        return QString::fromUtf8(out_).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Lets it read again; the lines after "ready".
    QStringList Continue() {
        child_.write("go\n");
        child_.closeWriteChannel();
        const QStringList all = Finished(child_);
        const qsizetype ready = all.indexOf(QStringLiteral("ready"));
        return ready < 0 ? all : all.mid(ready + 1);
    }

private:
    QProcess child_;
    QByteArray out_;
};

class ReadOnlyBesideOthers : public ::testing::TestWithParam<Place> {
protected:
    void SetUp() override {
        place.emplace(cat, GetParam(), CleanWal());
        if (place->Unavailable())
            GTEST_SKIP() << *place->Unavailable();
    }
    static void AddArchives(testsupport::RawDb& db, std::initializer_list<const char*> names) {
        for (const char* name : names)
            db.Insert(QStringLiteral("INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", \"Archive Storage\", "
                                     "\"Size\", \"Importance\") VALUES (1, ?, 'c:\\arc\\', 10, 3)"),
                      {QString::fromLatin1(name)});
    }

    TempCatalogue cat;
    std::optional<ReadOnlyPlace> place;
};

TEST_P(ReadOnlyBesideOthers, AWriterThatComesIsNeverHiddenBehindTheStateReadBefore) {
    // The catalogue was closed cleanly: no -wal, no -shm, and here none may be made. A writer that comes
    // while it is read (its owner, root) writes and checkpoints into the file itself; the reader then
    // says so at its next read rather than show what it read before as the catalogue's state, and a
    // catalogue opened again shows what the writer wrote.
    WaitingReader reader(*place, cat);
    const QStringList before = reader.UntilReady();
    ASSERT_TRUE(before.contains("archives 3 first a.zip")) << Joined(before);
    {
        testsupport::RawDb writer(cat.File());
        AddArchives(writer, {"d.zip", "e.zip"});
        writer.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    const QStringList after = reader.Continue();
    EXPECT_EQ(Count(after, "again "), 0) << Joined(after);
    ASSERT_EQ(Count(after, "dialog error "), 1) << Joined(after);
    EXPECT_TRUE(after[0].contains("another program")) << Joined(after);
    EXPECT_TRUE(after.contains("reopened 5 first a.zip")) << Joined(after);
}

TEST_P(ReadOnlyBesideOthers, AWriterThatStaysOpenIsReadWithEverythingItCommitted) {
    // The writer keeps its connection, and its last commits only in its -wal: a reader that comes reads
    // them through the writer's -shm, and one that was there before says it must be opened again.
    WaitingReader early(*place, cat);
    ASSERT_TRUE(early.UntilReady().contains("archives 3 first a.zip"));
    testsupport::RawDb writer(cat.File());
    writer.Exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    AddArchives(writer, {"d.zip", "e.zip"});

    const auto stats = clitest::RunCli(clitest::WithCatalogue(cat, QStringLiteral("stats")),
                                       clitest::RunOptions().Prepared([this](QProcess& p) { place->RunAsReader(p); }));
    EXPECT_EQ(stats.exitCode, 0) << stats.Err();
    EXPECT_TRUE(stats.out.contains("\narchives: 5\n")) << stats.Text() << stats.Err();
    QProcess browse;
    place->RunAsReader(browse);
    browse.start(Child, {cat.Root(), QStringLiteral("browse")});
    const QStringList browsed = Finished(browse);
    EXPECT_TRUE(browsed.contains("archives 5 first a.zip")) << Joined(browsed);

    const QStringList after = early.Continue();
    EXPECT_EQ(Count(after, "again "), 0) << Joined(after);
    EXPECT_TRUE(after.contains("reopened 5 first a.zip")) << Joined(after);
    AddArchives(writer, {"f.zip"});
    EXPECT_EQ(cat.Count(QStringLiteral("FILE")), 6) << "the writer goes on writing";
}

TEST_P(ReadOnlyBesideOthers, TwoReadersAtOnceBothRead) {
    WaitingReader first(*place, cat);
    ASSERT_TRUE(first.UntilReady().contains("archives 3 first a.zip"));
    const auto stats = clitest::RunCli(clitest::WithCatalogue(cat, QStringLiteral("stats")),
                                       clitest::RunOptions().Prepared([this](QProcess& p) { place->RunAsReader(p); }));
    EXPECT_EQ(stats.exitCode, 0) << stats.Err();
    EXPECT_TRUE(stats.out.contains("\narchives: 3\n")) << stats.Text() << stats.Err();
    const QStringList after = first.Continue();
    EXPECT_TRUE(after.contains("again 3 first a.zip")) << Joined(after);
    EXPECT_TRUE(after.contains("reopened 3 first a.zip")) << Joined(after);
    EXPECT_EQ(place->Changes(), "") << "in " << place->Names();
}

INSTANTIATE_TEST_SUITE_P(Places, ReadOnlyBesideOthers,
                         ::testing::Values(PlaceNamed("ReadOnlyFileAndDirectory"), PlaceNamed("AnotherUsersCatalogue"),
                                           PlaceNamed("OpenFileOnReadOnlyMount")),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadOnlyCatalogueOfAnother, LeavesNothingThatKeepsItsOwnerFromWritingLater) {
    // Another user's catalogue, a read-only file in a directory anyone may write. Reading it used to
    // leave a -wal and a -shm owned by the reader and as read-only as the file, so that its owner, having
    // made the file writable again, could not write it ("attempt to write a readonly database").
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving the catalogue to another user needs root";
    TempCatalogue cat;
    const Place openDirectory{"OthersReadOnlyFileInOpenDirectory", 0444, 0777, testsupport::Owner::Other, false};
    ReadOnlyPlace place(cat, openDirectory, CleanWal());
    ASSERT_FALSE(place.Unavailable());
    QProcess browse;
    place.RunAsReader(browse);
    browse.start(Child, {cat.Root(), QStringLiteral("browse")});
    EXPECT_TRUE(Finished(browse).contains("archives 3 first a.zip"));
    const auto stats = clitest::RunCli(clitest::WithCatalogue(cat, QStringLiteral("stats")),
                                       clitest::RunOptions().Prepared([&](QProcess& p) { place.RunAsReader(p); }));
    EXPECT_EQ(stats.exitCode, 0) << stats.Err();

    ASSERT_EQ(::chmod(QFile::encodeName(cat.File()).constData(), 0644), 0) << "the owner makes it writable";
    QTemporaryDir disk;
    ASSERT_TRUE(disk.isValid());
    ::chmod(QFile::encodeName(disk.path()).constData(), 0755);
    clitest::WriteFile(disk.path() + QStringLiteral("/new.zip"), "new");
    const auto import =
        clitest::RunCli(clitest::WithCatalogue(cat, QStringLiteral("import"),
                                               {QStringLiteral("--topic"), QStringLiteral("Games"),
                                                QStringLiteral("--catagory"), QStringLiteral("Arcade"), disk.path()}),
                        clitest::RunOptions().Prepared(
                            [](QProcess& p) { testsupport::RunAs(p, testsupport::OtherUid, testsupport::OtherGid); }));
    EXPECT_EQ(import.exitCode, 0) << import.Err();
    EXPECT_EQ(import.Text(), "added 1, skipped 0 (already catalogued), failed 0\n");
    EXPECT_EQ(cat.Count(QStringLiteral("FILE")), 4);
}

} // namespace
