// What the archives hold, through coffervale-cli, beside the same work done directly:
//   contents-list-1000:  listing 1,000 generated archives (zip, tar.gz and 7z, 100 entries each) into a
//                        catalogue, beside a loop that opens each with libarchive, reads every header and
//                        inserts the same rows with one prepared statement in one transaction;
//   contents-search-1m:  search --inside for a rare name over 1,000,000 entries (ten for each archive of
//                        the 100,000-archive catalogue), beside the sqlite3 shell running the same LIKE
//                        join with the same parameter;
//   contents-peak-rss-mb the peak memory of contents over the 1,000 archives, and
//   contents-2gib-peak-rss-mb over one archive of 2 GiB of data (the same: memory does not grow with
//                        the archives' data).
// Run with the 100,000-archive catalogue only; the archives are made once (bsdtar, tar) and kept.
#include "BenchSupport.h"
#include "ContentsArchives.h"
#include "catalogue/ContentsStore.h"
#include "platform/SysUtils.h"
#include "store/Catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <archive.h>
#include <archive_entry.h>
#include <ctime>
#include <stdexcept>

namespace bench {
namespace {

constexpr int Archives = 1000;
// Also the number of files in the pool, since each archive packs the whole pool: 1,000 archives of
// 100 entries give 100,000 rows in CONTENT.
constexpr int EntriesEach = 100;

// Blocks with no time limit until the program ends. waitForFinished also gives false when the
// program could not be started, so a missing tool throws here just as a non-zero exit code does.
void Run(const QString& program, const QStringList& args, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        throw std::runtime_error((program + ' ' + args.join(' ')).toStdString() +
                                 " failed: " + p.readAllStandardError().toStdString());
}

} // namespace

QString EnsureContentsArchives(const QString& dataDir) {
    // The marker's name is the folder's name with .complete added, so it lies beside the folder
    // and not in it. The import benchmark takes this folder as its source, where a marker would be
    // one more file to import.
    const QString root = QDir(dataDir).filePath(QStringLiteral("contents-archives-v1"));
    if (QFileInfo::exists(root + QStringLiteral(".complete")))
        return root;
    std::fprintf(stderr, "generating %d archives in %s ...\n", Archives, qUtf8Printable(root));
    // Without the marker, whatever is here comes from a run that did not finish, so the set is
    // made again from nothing.
    QDir(root).removeRecursively();
    const QString pool = root + QStringLiteral("/pool");
    QDir().mkpath(pool);
    Rng rng(11);
    QStringList names;
    for (int i = 0; i < EntriesEach; ++i) {
        QByteArray data(qsizetype(rng.Below(4096)), Qt::Uninitialized);
        for (char& c : data)
            c = char('a' + rng.Below(8)); // compresses somewhat, as texts do
        // The number is padded to three digits: 7 gives file007.txt, and the last name is
        // file099.txt.
        const QString name = QStringLiteral("file%1.txt").arg(i, 3, 10, QLatin1Char('0'));
        // Declared inside the loop, so that the file is closed and its buffer flushed at the end
        // of each round, before bsdtar reads the pool.
        QFile f(pool + '/' + name);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            throw std::runtime_error("cannot write " + f.fileName().toStdString());
        names << name;
    }
    for (int i = 0; i < Archives; ++i) {
        // A substitution for bsdtar's -s, with commas as delimiters because the replacement holds
        // a slash. The ^ matches the empty start of a name, so file007.txt is stored in archive 12
        // as archive12/file007.txt.
        const QString prefix = QStringLiteral(",^,archive%1/,").arg(i);
        const QString out = root + QStringLiteral("/archive%1").arg(i);
        QStringList args{QStringLiteral("-s"), prefix};
        // The remainder picks the format: archive0.zip, archive1.tar.gz, archive2.7z, archive3.zip
        // and so on. ArchiveNames repeats this rule to name the same files, so the two must change
        // together.
        if (i % 3 == 0)
            args << QStringLiteral("--format") << QStringLiteral("zip") << QStringLiteral("-cf") << out + ".zip";
        else if (i % 3 == 1)
            args << QStringLiteral("-czf") << out + ".tar.gz";
        else
            args << QStringLiteral("--format") << QStringLiteral("7zip") << QStringLiteral("-cf") << out + ".7z";
        // Run inside the pool, so that the files can be given by bare name and the prefix is the
        // one folder in the stored paths.
        Run(QStringLiteral("bsdtar"), args + names, pool);
    }
    // Written after the last archive, so an error or an interruption earlier leaves no marker and
    // the next call starts over.
    QFile marker(root + QStringLiteral(".complete"));
    if (!marker.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the marker");
    return root;
}

std::uint64_t EntriesWritten(const QString& file) {
    RawDb db(file);
    RawStatement rows(db, "SELECT \"File ID\", \"Entry Path\", coalesce(\"Size\", -1), coalesce(\"Date\", ''), "
                          "\"Folder\" FROM \"CONTENT\" ORDER BY \"Entry ID\"");
    Checksum sum;
    std::int64_t count = 0;
    while (rows.Step()) {
        ++count;
        sum.Add(sqlite3_column_int64(rows.Handle(), 0));
        for (const int text : {1, 3}) {
            // The text is fetched before its length, so that sqlite3_column_bytes counts the bytes
            // of the UTF-8 form. An empty or NULL text has length 0 and adds nothing.
            const auto* p = sqlite3_column_text(rows.Handle(), text);
            for (int i = 0, n = sqlite3_column_bytes(rows.Handle(), text); i < n; ++i)
                sum.Add(p[i]);
        }
        sum.Add(sqlite3_column_int64(rows.Handle(), 2));
        sum.Add(sqlite3_column_int64(rows.Handle(), 4));
    }
    sum.Add(count);
    // Counts the archives whose outcome is 'listed', so a side that could not list one differs
    // here as well as in its rows.
    sum.Add(db.Int("SELECT count(*) FROM \"LISTING\" WHERE \"Outcome\" = 'listed'"));
    return sum.Value();
}

namespace {

// One archive holding 2 GiB of data, made once.
QString EnsureBigArchive(const QString& dataDir) {
    const QString root = QDir(dataDir).filePath(QStringLiteral("contents-big-v1"));
    const QString archive = root + QStringLiteral("/big.tar.gz");
    // No marker is needed: the archive gets its final name as the last step of the command below,
    // so if it exists it is whole.
    if (QFileInfo::exists(archive))
        return root;
    std::fprintf(stderr, "generating an archive of 2 GiB of data in %s ...\n", qUtf8Printable(root));
    QDir().mkpath(root);
    // The && chain stops at the first failure, and tar writes to big.part, which mv renames at the
    // end. 2147483648 is 2 * 1024 * 1024 * 1024 bytes. They are zeros, so the archive is small on
    // disk, but big.bin needs the full 2 GiB until rm.
    Run(QStringLiteral("sh"),
        {QStringLiteral("-c"),
         QStringLiteral("head -c 2147483648 /dev/zero > big.bin && tar -czf big.part big.bin && rm big.bin && "
                        "mv big.part big.tar.gz")},
        root);
    return root;
}

// A new catalogue under dir whose archives are the files of `folder` with the given names.
QString FreshCatalogue(const QString& dir, const QString& folder, const QStringList& names) {
    // Whatever an earlier run wrote is removed, so each listing starts with no contents recorded.
    QDir(dir).removeRecursively();
    CreateBenchCatalogue(dir);
    const QString file = CatalogueFileIn(dir);
    RawDb db(file);
    db.Exec("BEGIN");
    db.Exec("INSERT INTO \"TOPIC\" (\"Topic Name\") VALUES ('Bench')");
    // The ids written out as 1, here and in the insert below, rely on these being the first topic
    // and category of a new catalogue.
    db.Exec("INSERT INTO \"CATAGORY\" (\"Topic ID\", \"Catagory Name\") VALUES (1, 'Archives')");
    RawStatement insert(db, "INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", \"Archive Storage\", \"Size\", "
                            "\"Date\", \"Importance\") VALUES (1, ?, ?, 0, '2000-01-01', 3)");
    // The slash at the end lets storage and name be joined directly into a path.
    const QByteArray storage = (folder + '/').toUtf8();
    for (const QString& name : names) {
        const QByteArray n = name.toUtf8();
        sqlite3_bind_text(insert.Handle(), 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert.Handle(), 2, storage.constData(), int(storage.size()), SQLITE_TRANSIENT);
        insert.Step();
        insert.Reset();
    }
    db.Exec("COMMIT");
    return file;
}

// The names EnsureContentsArchives gave its files, in the same order: 4 leaves remainder 1 and
// gives archive4.tar.gz.
QStringList ArchiveNames() {
    QStringList names;
    for (int i = 0; i < Archives; ++i)
        names << QStringLiteral("archive%1%2").arg(i).arg(i % 3 == 0 ? ".zip" : i % 3 == 1 ? ".tar.gz" : ".7z");
    return names;
}

// The plain loop: libarchive's headers into one prepared statement, one transaction.
void RawListing(const QString& file, const QString& folder) {
    InitTimeZone(); // local dates as coffervale-cli makes them: the time zone read once
    RawDb db(file);
    db.Exec("BEGIN");
    RawStatement archives(db, "SELECT \"File ID\", \"Archive Name\" FROM \"FILE\" ORDER BY \"File ID\"");
    RawStatement insert(db, "INSERT INTO \"CONTENT\" (\"File ID\", \"Entry Path\", \"Size\", \"Date\", \"Folder\") "
                            "VALUES (?, ?, ?, ?, ?)");
    RawStatement listing(db, "INSERT INTO \"LISTING\" (\"File ID\", \"Outcome\", \"Entries\") VALUES (?, 'listed', ?)");
    // The cursor over FILE stays open while rows go into CONTENT and LISTING on the same
    // connection. That does not disturb it, as FILE itself is not changed. The order by File ID
    // fixes the order of the entries that EntriesWritten reads back.
    while (archives.Step()) {
        const std::int64_t id = sqlite3_column_int64(archives.Handle(), 0);
        const QByteArray path = QFile::encodeName(
            folder + '/' + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(archives.Handle(), 1))));
        struct archive* a = archive_read_new();
        // The gzip filter is for the tar.gz files. Zip and 7z compress inside their own format,
        // which their readers undo.
        archive_read_support_filter_gzip(a);
        archive_read_support_format_zip(a);
        archive_read_support_format_7zip(a);
        archive_read_support_format_tar(a);
        if (archive_read_open_filename(a, path.constData(), 64 * 1024) != ARCHIVE_OK)
            throw std::runtime_error("libarchive cannot open " + path.toStdString());
        struct archive_entry* e = nullptr;
        std::int64_t entries = 0;
        // Asking for the next header makes libarchive pass over the data of the entry before it,
        // so the loop never reads the data itself.
        while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
            const char* name = archive_entry_pathname_utf8(e);
            const bool folder = archive_entry_filetype(e) == AE_IFDIR;
            sqlite3_bind_int64(insert.Handle(), 1, id);
            // SQLITE_STATIC makes no copy: the name belongs to the entry and lasts until the next
            // header is read, and the row is stepped before that. The same holds for the date,
            // whose buffer lives until the end of this round.
            sqlite3_bind_text(insert.Handle(), 2, name, -1, SQLITE_STATIC);
            // A folder, or an entry whose header gives no size, is stored as NULL, which
            // EntriesWritten reads as -1. A file of no bytes is stored as 0.
            if (!folder && archive_entry_size_is_set(e))
                sqlite3_bind_int64(insert.Handle(), 3, archive_entry_size(e));
            else
                sqlite3_bind_null(insert.Handle(), 3);
            const time_t t = archive_entry_mtime(e);
            std::tm local{};
            localtime_r(&t, &local);
            char date[32];
            // tm counts years from 1900 and months from 0, so tm_year 100, tm_mon 0 and tm_mday 1
            // give 2000-01-01.
            std::snprintf(date, sizeof date, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
            sqlite3_bind_text(insert.Handle(), 4, date, -1, SQLITE_STATIC);
            sqlite3_bind_int(insert.Handle(), 5, folder ? 1 : 0);
            insert.Step();
            insert.Reset();
            ++entries;
        }
        archive_read_free(a);
        sqlite3_bind_int64(listing.Handle(), 1, id);
        sqlite3_bind_int64(listing.Handle(), 2, entries);
        listing.Step();
        listing.Reset();
    }
    db.Exec("COMMIT");
}

std::vector<Result> List(BenchContext& ctx) {
    if (!ctx.At100k())
        return {};
    const QString archives = EnsureContentsArchives(ctx.DataDir());
    const QString dir = QDir(ctx.DataDir()).filePath(QStringLiteral("work/contents-list/download"));
    // Shared by both sides: each one's preparation sets it, and its work and its check then use
    // it, so the three must run in that order.
    QString file;
    double peak = 0;
    // Preparation, work and check. The work returns 0 because its result is in the catalogue,
    // where the check reads it with EntriesWritten.
    const Side cli{[&] { file = FreshCatalogue(dir, archives, ArchiveNames()); },
                   [&] {
                       const Finished f =
                           RunProgram({CliProgram(), QStringLiteral("contents"), QStringLiteral("--catalogue"), dir},
                                      {}, QStringLiteral("/dev/null"));
                       if (f.exitCode != 0)
                           throw std::runtime_error("coffervale-cli contents failed");
                       // The highest peak over all runs of this side is kept, not the last one.
                       peak = std::max(peak, f.peakRssMb);
                       return std::uint64_t(0);
                   },
                   [&] { return EntriesWritten(file); }};
    const Side raw{[&] { file = FreshCatalogue(dir, archives, ArchiveNames()); },
                   [&] {
                       RawListing(file, archives);
                       return std::uint64_t(0);
                   },
                   [&] { return EntriesWritten(file); }};
    Result listing = Compare(ctx, "contents", AtEverySize(1.3), cli, raw);
    listing.name = "contents-list-1000";

    // One archive of 2 GiB of data lists in the same memory.
    const QString big = EnsureBigArchive(ctx.DataDir());
    const QString bigDir = QDir(ctx.DataDir()).filePath(QStringLiteral("work/contents-big/download"));
    // This catalogue holds the one big archive. It is listed once, for its memory, with no raw
    // side beside it.
    FreshCatalogue(bigDir, big, {QStringLiteral("big.tar.gz")});
    const Finished f = RunProgram({CliProgram(), QStringLiteral("contents"), QStringLiteral("--catalogue"), bigDir}, {},
                                  QStringLiteral("/dev/null"));
    if (f.exitCode != 0)
        throw std::runtime_error("coffervale-cli contents of the big archive failed");
    // The parent of each download folder is removed, so work/contents-list and work/contents-big
    // go as a whole. The generated archives lie outside work and stay for the next run.
    QDir(QFileInfo(dir).path()).removeRecursively();
    QDir(QFileInfo(bigDir).path()).removeRecursively();
    return {listing, ValueResult("contents-peak-rss-mb", peak, 1, 60.0),
            ValueResult("contents-2gib-peak-rss-mb", f.peakRssMb, 1, 60.0)};
}

// ---------- contents-search-1m ----------

std::vector<Result> Search(BenchContext& ctx) {
    if (!ctx.At100k())
        return {};
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // Without the sqlite3 shell there is nothing to compare with, so a row saying so is returned
    // and the run goes on.
    if (shell.isEmpty()) {
        return {ShellMissing("contents-search-1m", "contents-search")};
    }
    const QString dir = EnsureEntriesCatalogue(ctx.DataDir(), ctx.Catalogue());
    const QString file = CatalogueFileIn(dir);
    const QString work = QDir(ctx.DataDir()).filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    const QString out = work + QStringLiteral("/search-inside.txt");
    // No preparation, as a search changes nothing in the catalogue. Both sides write to the same
    // output file, so each side's lines must be counted before the other side runs.
    const Side cli{{},
                   [&] {
                       RunSearchInside(dir, out);
                       return std::uint64_t(0);
                   },
                   [&] { return std::uint64_t(DataLines(out)); }};
    const Side raw{{},
                   [&] {
                       // The parameter is bound to the rare name between percent signs, so LIKE
                       // finds it anywhere in a path. The SQL comes from the program's own
                       // InsideSearchSql, so a change to the search reaches both sides. The
                       // semicolon that ends it is added here.
                       const QByteArray commands = ".headers on\n.mode tabs\n.parameter set :sfor '%" +
                                                   QByteArray(EntriesRareName) + "%'\n.output " +
                                                   QFile::encodeName(out) + "\n" +
                                                   QByteArray(contents::InsideSearchSql()) + ";\n.quit\n";
                       RunShell(shell, file, commands);
                       return std::uint64_t(0);
                   },
                   [&] { return std::uint64_t(DataLines(out)); }};
    Result r = Compare(ctx, "contents-search", AtEverySize(1.2), cli, raw);
    r.name = "contents-search-1m";
    QFile::remove(out);
    return {r};
}

const BenchRegistrar listBench("contents",
                               "coffervale-cli contents of 1,000 archives vs a raw libarchive loop, and its "
                               "peak memory (100k only)",
                               90, List);
const BenchRegistrar
    searchBench("contents-search",
                "coffervale-cli search --inside over 1,000,000 entries vs the sqlite3 shell (100k only)", 91, Search);

} // namespace
} // namespace bench
