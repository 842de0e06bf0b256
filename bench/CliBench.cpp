// The command-line companion, run as the program itself, beside the same work done directly:
//   import-100k: importing a tree of 100,000 small files in 1,000 folders into a copy of the 100,000-archive
//                catalogue, beside a walk that stats every file and inserts the same records with one
//                prepared statement in one transaction;
//   check-1m:    checking the 1,000,000-archive catalogue (its files are absent), beside reading every
//                storage and name and one stat each;
//                and import-100k-peak-rss-mb, the program's peak memory (under 40);
//   import-into-1m: importing a folder of 1,000 files into a copy of the 1,000,000-archive catalogue, beside
//                importing it into an empty catalogue: what is catalogued already is looked up, not read;
//   import-1m-files-peak-rss-mb: the program's peak memory importing a tree of 1,000,000 empty files (under
//                60: memory does not grow with the files);
//   export-1m:   the CSV export of the 1,000,000-archive catalogue, beside the sqlite3 shell's .mode csv
//                export of the same join; and export-1m-peak-rss-mb, the program's peak memory (under 50);
//   cli-search-1m: coffervale-cli search --format csv for "zip" in "Archive Name" on the 1,000,000-archive
//                catalogue (about a third of it matches), beside the sqlite3 shell running the same query
//                with the same parameter in .mode csv;
//   cli-startup: coffervale-cli stats on an empty catalogue beside the sqlite3 shell running SELECT 1 on it,
//                as whole processes started with posix_spawn, the medians of 20 runs each: what starting
//                the program costs (the libraries it loads) beside the shell's own start.
#include "BenchSupport.h"
#include "ImportTree.h"
#include "catalogue/Export.h"
#include "store/Catalogue.h"
#include "store/SearchQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {
namespace {

// Counts newline bytes, not CSV records: a line break inside a quoted field counts too, and a last
// line without a newline does not. The file is read in pieces of 1 MiB, so memory stays the same
// however large the export is.
std::int64_t LinesIn(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    std::int64_t lines = 0;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const qint64 n = f.read(buffer.data(), qint64(buffer.size()));
        // 0 is the end of the file and a negative value an error; either ends the loop with the
        // lines counted so far.
        if (n <= 0)
            break;
        lines += std::count(buffer.data(), buffer.data() + n, '\n');
    }
    return lines;
}

// ---------- import-100k ----------

constexpr int TreeGroups = 20;
constexpr int TreeSets = 50; // folders per group: 1,000 in all
constexpr int TreeFiles = 100;

// The tree of 100,000 small files, made once under the data directory. Names in mixed case, sizes up
// to 2 KB, dates spread over thirty years.
} // namespace

// Reuses a finished tree and builds it otherwise. The marker lies beside the tree, not in it, so
// an import of the tree does not pick it up. A tree with its marker is taken as it stands: a
// change to the sizes, names or dates below shows only under a new folder name or once the marker
// is removed.
QString EnsureImportTree(const QString& dataDir) {
    const QString tree = QDir(dataDir).filePath(QStringLiteral("import-tree-v1"));
    const QString done = tree + QStringLiteral(".complete");
    if (QFileInfo::exists(done))
        return tree;
    std::fprintf(stderr, "generating a tree of %d files in %s ...\n", TreeGroups * TreeSets * TreeFiles,
                 qUtf8Printable(tree));
    // Without its marker a tree may be half written by an interrupted run, so it is cleared and
    // built from the start.
    QDir(tree).removeRecursively();
    Rng rng(7);
    // Every file takes its bytes from the start of this buffer, so the largest size drawn below
    // must not exceed its length.
    const std::vector<char> content(2048, 'x');
    for (int g = 0; g < TreeGroups; ++g) {
        for (int s = 0; s < TreeSets; ++s) {
            // The group is padded to two digits and the set is not: g = 3 and s = 7 give
            // "Group03/Set 7". The space makes the import handle paths that contain one.
            const QString folder = tree + QStringLiteral("/Group%1/Set %2").arg(g, 2, 10, QLatin1Char('0')).arg(s);
            if (!QDir().mkpath(folder))
                throw std::runtime_error("cannot create " + folder.toStdString());
            const QByteArray base = QFile::encodeName(folder);
            for (int i = 0; i < TreeFiles; ++i) {
                // The number is unique in the whole tree as long as there are at most 100 sets per
                // group and 1,000 files per set. With g = 3, s = 7 and i = 4 it is 307004, and 4 %
                // 3 = 1 gives "Archive_307004.tar.gz".
                const QByteArray path = base + "/Archive_" + QByteArray::number(g * 100000 + s * 1000 + i) +
                                        (i % 3 == 0 ? ".ZIP" : (i % 3 == 1 ? ".tar.gz" : ".Txt"));
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0)
                    throw std::runtime_error("cannot write " + path.toStdString());
                const auto size = size_t(rng.Below(2048));
                if (::write(fd, content.data(), size) != ssize_t(size))
                    throw std::runtime_error("cannot write " + path.toStdString());
                // The first entry leaves the access time alone and the second sets the
                // modification time, which is the date RawWalk records. This has to come after the
                // write, which would set the time to now. 946080000 seconds are 30 years of 365
                // days, added to a start at the beginning of 1990 in UTC.
                const timespec times[2] = {{0, UTIME_OMIT}, {time_t(631152000 + rng.Below(946080000)), 0}};
                ::futimens(fd, times);
                ::close(fd);
            }
        }
    }
    // Made last, so that the marker exists only when every file was written; an exception above
    // leaves the tree without it.
    QFile marker(done);
    if (!marker.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + done.toStdString());
    return tree;
}

namespace {

struct TreeTotals {
    std::int64_t files = 0;
    std::int64_t bytes = 0;
};

// Walks the tree as plainly as it goes: readdir, one stat per entry, each file's record inserted with
// its lower-case name and folder, size, date and level 3, all in one transaction.
void RawWalk(sqlite3_stmt* insert, std::int64_t category, const QString& folder, TreeTotals& totals) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        throw std::runtime_error("cannot read " + folder.toStdString());
    // The open directory's descriptor lets fstatat look up each entry by its bare name, with no
    // full path to build. It belongs to dir and is closed by closedir.
    const int fd = ::dirfd(dir);
    // All files of a folder share this value, so it is built once per folder. The closing slash is
    // part of it: storage and name put together give the path, which is how the raw side of Check
    // uses the two columns.
    const QByteArray storage = (folder + QLatin1Char('/')).toLower().toUtf8();
    // Subfolders are only noted here and walked after closedir, so one directory at a time is open
    // however deep the tree goes.
    std::vector<QString> subfolders;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st;
        // With flags 0 a symbolic link is followed and its target is recorded. An entry that
        // cannot be read by stat is left out and the walk goes on.
        if (::fstatat(fd, e->d_name, &st, 0) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            subfolders.push_back(folder + QLatin1Char('/') + QString::fromUtf8(e->d_name));
            continue;
        }
        // Lower-casing goes through QString so that letters beyond ASCII are folded as well;
        // "Archive_307003.ZIP" becomes "archive_307003.zip".
        const QByteArray name = QString::fromUtf8(e->d_name).toLower().toUtf8();
        std::tm local{};
        ::localtime_r(&st.st_mtim.tv_sec, &local);
        // Three ints of at most 11 characters, two hyphens and the closing null need 36 bytes, so
        // 40 hold whatever localtime_r gives. tm_year counts from 1900 and tm_mon from 0: 105, 2
        // and 9 are written as 2005-03-09.
        char date[40];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        sqlite3_bind_int64(insert, 1, category);
        // SQLITE_STATIC makes SQLite keep the pointer without copying the text, so name, storage
        // and date must live until the step below has run. They do, and each is bound again before
        // the next step. The parameter numbers follow the order of the INSERT prepared in Import.
        sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, storage.constData(), int(storage.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 4, st.st_size);
        sqlite3_bind_text(insert, 5, date, -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 6, 3);
        if (sqlite3_step(insert) != SQLITE_DONE)
            throw std::runtime_error("insert failed");
        // A statement that has been stepped takes no new bindings until it is reset.
        sqlite3_reset(insert);
        ++totals.files;
        totals.bytes += st.st_size;
    }
    ::closedir(dir);
    // The same statement and totals go down the recursion, so the whole tree is inserted within
    // the caller's one transaction.
    for (const QString& sub : subfolders)
        RawWalk(insert, category, sub, totals);
}

} // namespace

// Reduces the records an import added to one value, so that two sides can be compared. Rows are
// ordered by storage and name, and the File ID is left out, because two imports may meet the files
// in different orders and number them differently. Of the description only whether it is NULL
// counts.
std::uint64_t AddedRecords(const QString& file, std::int64_t firstNew) {
    RawDb db(file);
    RawStatement rows(db, "SELECT \"Archive Storage\", \"Archive Name\", \"Size\", \"Date\", \"Importance\", "
                          "\"Description\" IS NULL FROM \"FILE\" WHERE \"File ID\" >= ? ORDER BY 1, 2");
    sqlite3_bind_int64(rows.Handle(), 1, firstNew);
    Checksum sum;
    std::int64_t count = 0;
    while (rows.Step()) {
        ++count;
        // Columns 0, 1 and 3 are storage, name and date, added byte by byte. The text is fetched
        // before its length, as the length then belongs to that same UTF-8 form. A NULL column has
        // length 0 and adds nothing.
        for (const int text : {0, 1, 3}) {
            const auto* p = sqlite3_column_text(rows.Handle(), text);
            for (int i = 0, n = sqlite3_column_bytes(rows.Handle(), text); i < n; ++i)
                sum.Add(p[i]);
        }
        sum.Add(sqlite3_column_int64(rows.Handle(), 2));
        sum.Add(sqlite3_column_int64(rows.Handle(), 4));
        sum.Add(sqlite3_column_int64(rows.Handle(), 5));
    }
    sum.Add(count);
    return sum.Value();
}

// Runs one whole import in a process of its own and gives that process's peak memory in MB. The
// program is handed the catalogue's folder, not its file. The topic "Imported" and the category
// "Tree" are the names the raw side of Import inserts itself. A non-zero exit code throws, so a
// failed import is not timed as a fast one.
double RunCliImport(const QString& file, const QString& tree) {
    const Finished f =
        RunProgram({CliProgram(), QStringLiteral("import"), QStringLiteral("--catalogue"), QFileInfo(file).path(),
                    QStringLiteral("--topic"), QStringLiteral("Imported"), QStringLiteral("--catagory"),
                    QStringLiteral("Tree"), QStringLiteral("--create"), QStringLiteral("--recursive"), tree},
                   {}, QStringLiteral("/dev/null"));
    if (f.exitCode != 0)
        throw std::runtime_error("coffervale-cli import failed");
    return f.peakRssMb;
}

namespace {

// Both sides start from a fresh copy, since each run adds 100,000 records. A run returns 0 and the
// third function of the side reads the result back with AddedRecords, outside the run itself.
std::vector<Result> Import(BenchContext& ctx) {
    if (!ctx.At100k())
        return {};
    const QString tree = EnsureImportTree(ctx.DataDir());
    // Relies on the catalogue's File IDs running from 1 to its number of archives: with 100,000
    // archives the first new record is 100,001.
    const std::int64_t firstNew = ctx.Catalogue().shape.archives + 1;
    // Shared by both sides: the first function of a side sets it, and the run and the read-back
    // after it use that copy.
    QString file;
    double peak = 0;
    const Side cli{[&] { file = ctx.UseFreshCopy(); },
                   [&] {
                       // Keeps the highest peak of all runs, not the last one.
                       peak = std::max(peak, RunCliImport(file, tree));
                       return std::uint64_t(0);
                   },
                   [&] { return AddedRecords(file, firstNew); }};
    std::int64_t category = 0;
    const Side raw{[&] {
                       file = ctx.UseFreshCopy();
                       RawDb db(file);
                       db.Exec("INSERT INTO \"TOPIC\" (\"Topic Name\") VALUES ('Imported')");
                       RawStatement c(db,
                                      "INSERT INTO \"CATAGORY\" (\"Topic ID\", \"Catagory Name\") VALUES (?, 'Tree')");
                       // The topic's id has to be taken before the category is inserted, because
                       // that insert replaces the connection's last row id.
                       sqlite3_bind_int64(c.Handle(), 1, sqlite3_last_insert_rowid(db.Handle()));
                       c.Step();
                       category = sqlite3_last_insert_rowid(db.Handle());
                   },
                   [&] {
                       // The connection is opened and closed inside the run, because the program
                       // also opens and closes the catalogue within its own time.
                       RawDb db(file);
                       db.Exec("BEGIN");
                       RawStatement insert(db, "INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", "
                                               "\"Archive Storage\", \"Size\", \"Date\", \"Description\", "
                                               "\"Importance\") VALUES (?, ?, ?, ?, ?, NULL, ?)");
                       TreeTotals totals;
                       RawWalk(insert.Handle(), category, tree, totals);
                       if (WithIndex()) {
                           // The same work: the new records' names and storage into the index, set-based,
                           // and the triggers' notes of them taken away, in the same transaction.
                           for (const char* column : {"Archive Name", "Archive Storage"}) {
                               const std::string c = std::string("\"") + column + "\"";
                               // For "Archive Name" this fills "SEARCH_Archive Name" with the File
                               // ID as rowid and the name as text. The join with "SEARCH_FILE
                               // Changes" limits it to the records just inserted, for which the
                               // triggers left a note.
                               db.Exec(("INSERT INTO \"SEARCH_" + std::string(column) + "\" (rowid, " + c +
                                        ") SELECT f.\"File ID\", f." + c +
                                        " FROM \"FILE\" f JOIN \"SEARCH_FILE Changes\" n USING (\"File ID\")")
                                           .c_str());
                           }
                           // Comes after the loop because both columns find their new records
                           // through these notes.
                           db.Exec("DELETE FROM \"SEARCH_FILE Changes\"");
                       }
                       db.Exec("COMMIT");
                       return std::uint64_t(0);
                   },
                   [&] { return AddedRecords(file, firstNew); }};
    // Compare has to run before peak is read, since only the program's runs fill it.
    const Result r = Compare(ctx, "import", 1.2, cli, raw);
    return {r, ValueResult(ctx.Name("import") + "-peak-rss-mb", peak, 1, 40.0)};
}

// ---------- import-into-1m ----------

// A folder of files, made once under the data directory: count empty files in folders of 1,000 (or one
// folder when there are fewer), names in mixed case.
QString EnsureEmptyFiles(const QString& dataDir, const QString& name, int count) {
    // Works with a marker beside the folder in the same way as EnsureImportTree.
    const QString tree = QDir(dataDir).filePath(name);
    const QString done = tree + QStringLiteral(".complete");
    if (QFileInfo::exists(done))
        return tree;
    std::fprintf(stderr, "generating %d empty files in %s ...\n", count, qUtf8Printable(tree));
    QDir(tree).removeRecursively();
    constexpr int PerFolder = 1000;
    for (int i = 0; i < count; ++i) {
        // With a count of 1,000 all files lie directly in the tree. With 1,000,000, file 12345
        // goes to "Folder0012", as 12345 / 1000 is 12.
        const QString folder =
            count <= PerFolder ? tree : tree + QStringLiteral("/Folder%1").arg(i / PerFolder, 4, 10, QLatin1Char('0'));
        // The folder changes only at multiples of 1,000, so it is made once, before its first
        // file.
        if (i % PerFolder == 0 && !QDir().mkpath(folder))
            throw std::runtime_error("cannot create " + folder.toStdString());
        const QByteArray path = QFile::encodeName(folder) + "/Empty_" + QByteArray::number(i) + ".Zip";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            throw std::runtime_error("cannot write " + path.toStdString());
        ::close(fd);
    }
    QFile marker(done);
    if (!marker.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + done.toStdString());
    return tree;
}

// A fresh, empty catalogue under the data directory's work folder; gives its file.
QString FreshEmptyCatalogue(const QString& dataDir) {
    const QString dir = QDir(dataDir).filePath(QStringLiteral("work-empty/download"));
    // Whatever an earlier run imported is removed, so records are numbered from 1 again, which
    // ImportInto relies on.
    QDir(dir).removeRecursively();
    CreateBenchCatalogue(dir);
    return CatalogueFileIn(dir);
}

// Here both sides run the program on the same folder, and only the catalogue differs. AddedRecords
// leaves out the File IDs, so the same files give the same value although their numbering starts
// at different places.
std::vector<Result> ImportInto(BenchContext& ctx) {
    if (ctx.At100k())
        return {};
    const QString folder = EnsureEmptyFiles(ctx.DataDir(), QStringLiteral("import-folder-1000-v1"), 1000);
    QString file;
    // Set anew by each side before its run, because the two catalogues have different first new
    // ids.
    std::int64_t firstNew = 0;
    const Side full{[&] {
                        file = ctx.UseFreshCopy();
                        firstNew = ctx.Catalogue().shape.archives + 1;
                    },
                    [&] {
                        RunCliImport(file, folder);
                        return std::uint64_t(0);
                    },
                    [&] { return AddedRecords(file, firstNew); }};
    const Side empty{[&] {
                         file = FreshEmptyCatalogue(ctx.DataDir());
                         firstNew = 1;
                     },
                     [&] {
                         RunCliImport(file, folder);
                         return std::uint64_t(0);
                     },
                     [&] { return AddedRecords(file, firstNew); }};
    return {Compare(ctx, "import-into", AtEverySize(1.5), full, empty)};
}

// ---------- import-1m-files-peak-rss-mb ----------

std::vector<Result> ImportMillionFiles(BenchContext& ctx) {
    if (ctx.At100k())
        return {};
    const QString tree = EnsureEmptyFiles(ctx.DataDir(), QStringLiteral("import-tree-1m-v1"), 1000000);
    const QString file = FreshEmptyCatalogue(ctx.DataDir());
    // A single run without a counterpart: only the peak memory is reported.
    const double peak = RunCliImport(file, tree);
    RawDb db(file);
    // The catalogue was empty, so every record in it comes from this import; a low peak from an
    // import that skipped files must not pass.
    if (db.Int("SELECT count(*) FROM \"FILE\"") != 1000000)
        throw std::runtime_error("the import of a million files did not add them all");
    return {ValueResult("import-1m-files-peak-rss-mb", peak, 1, 60.0)};
}

// ---------- check-1m ----------

std::vector<Result> Check(BenchContext& ctx) {
    if (ctx.At100k())
        return {};
    const QString out = QDir(ctx.DataDir()).filePath(QStringLiteral("work/check.csv"));
    QDir().mkpath(QFileInfo(out).path());
    QString file;
    // Both sides only read the catalogue, so the cached one serves and no copy is made.
    const Side cli{[&] { file = ctx.UseCachedCatalogue(); },
                   [&] {
                       const Finished f =
                           RunProgram({CliProgram(), QStringLiteral("check"), QStringLiteral("--catalogue"),
                                       QFileInfo(file).path(), QStringLiteral("--format"), QStringLiteral("csv")},
                                      {}, out);
                       // Exit code 1 is the expected result here, as the catalogue's files are
                       // absent; 0 is treated as a failure along with any other code.
                       if (f.exitCode != 1)
                           throw std::runtime_error("coffervale-cli check did not find the files missing");
                       return std::uint64_t(0);
                   },
                   [&] { return std::uint64_t(LinesIn(out) - 1); }};
    std::uint64_t missing = 0;
    const Side raw{[&] { file = ctx.UseCachedCatalogue(); },
                   [&] {
                       RawDb db(file);
                       RawStatement rows(db, "SELECT \"Archive Storage\", \"Archive Name\" FROM \"FILE\"");
                       std::string path;
                       // The raw side runs several times, and without this the counts would add
                       // up.
                       missing = 0;
                       while (rows.Step()) {
                           // One string is reused for all rows, so its memory is not allocated
                           // again for each path.
                           path.assign(reinterpret_cast<const char*>(sqlite3_column_text(rows.Handle(), 0)),
                                       size_t(sqlite3_column_bytes(rows.Handle(), 0)));
                           path.append(reinterpret_cast<const char*>(sqlite3_column_text(rows.Handle(), 1)),
                                       size_t(sqlite3_column_bytes(rows.Handle(), 1)));
                           struct stat st;
                           // A folder of that name is no archive and counts as missing.
                           if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
                               ++missing;
                       }
                       return std::uint64_t(0);
                   },
                   [&] { return missing; }};
    return {Compare(ctx, "check", AtEverySize(1.5), cli, raw)};
}

// ---------- export-1m ----------

std::vector<Result> Export(BenchContext& ctx) {
    if (ctx.At100k())
        return {};
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    const QString work = QDir(ctx.DataDir()).filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    const QString cliOut = work + QStringLiteral("/export-cli.csv");
    const QString shellOut = work + QStringLiteral("/export-shell.csv");
    QString file;
    double peak = 0;
    const Side cli{[&] {
                       file = ctx.UseCachedCatalogue();
                       // Removed before the run, so that neither the cost of replacing an old file
                       // nor its lines enter the result.
                       QFile::remove(cliOut);
                   },
                   [&] {
                       const Finished f =
                           RunProgram({CliProgram(), QStringLiteral("export"), QStringLiteral("--catalogue"),
                                       QFileInfo(file).path(), QStringLiteral("--output"), cliOut},
                                      {}, QStringLiteral("/dev/null"));
                       if (f.exitCode != 0)
                           throw std::runtime_error("coffervale-cli export failed");
                       peak = std::max(peak, f.peakRssMb);
                       return std::uint64_t(0);
                   },
                   [&] { return std::uint64_t(LinesIn(cliOut)); }};
    const Side raw{[&] {
                       file = ctx.UseCachedCatalogue();
                       QFile::remove(shellOut);
                   },
                   [&] {
                       // The shell runs the program's own ExportSql, so both sides export the same
                       // join. Switching the output back to stdout closes the file before the
                       // shell quits. The headers are on because the line counts of the two files
                       // are compared, header included.
                       const QByteArray commands = ".headers on\n.mode csv\n.output " + QFile::encodeName(shellOut) +
                                                   "\n" + QByteArray(catalogue::ExportSql) +
                                                   ";\n.output stdout\n.quit\n";
                       RunShell(shell, file, commands);
                       return std::uint64_t(0);
                   },
                   [&] { return std::uint64_t(LinesIn(shellOut)); }};
    // The sides above have only been defined; nothing has run yet when the shell turns out to be
    // absent.
    if (shell.isEmpty()) {
        return {ShellMissing(ctx.Name("export"), "export")};
    }
    const Result r = Compare(ctx, "export", AtEverySize(1.5), cli, raw);
    const Result memory = ValueResult(ctx.Name("export") + "-peak-rss-mb", peak, 1, 50.0);
    // The exports of the large catalogue are removed once measured.
    QFile::remove(cliOut);
    QFile::remove(shellOut);
    return {r, memory};
}

// ---------- cli-search-1m ----------

std::vector<Result> CliSearch(BenchContext& ctx) {
    if (ctx.At100k())
        return {};
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    const QString work = QDir(ctx.DataDir()).filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    const QString cliOut = work + QStringLiteral("/search-cli.csv");
    const QString shellOut = work + QStringLiteral("/search-shell.csv");
    // The pattern made from this text is put between single quotes in the shell's commands as it
    // is, so the text must not contain one.
    const QString text = QStringLiteral("zip");
    // The field number given to SearchQueryLines; it has to mean the same column as "--field name"
    // on the program's side.
    constexpr int ArchiveName = 0;
    QString file;
    const Side cli{[&] { file = ctx.UseCachedCatalogue(); },
                   [&] {
                       const Finished f =
                           RunProgram({CliProgram(), QStringLiteral("search"), QStringLiteral("--catalogue"),
                                       QFileInfo(file).path(), QStringLiteral("--format"), QStringLiteral("csv"),
                                       QStringLiteral("--field"), QStringLiteral("name"), text},
                                      {}, cliOut);
                       if (f.exitCode != 0)
                           throw std::runtime_error("coffervale-cli search failed");
                       return std::uint64_t(0);
                   },
                   [&] { return std::uint64_t(LinesIn(cliOut)); }};
    const Side raw{[&] { file = ctx.UseCachedCatalogue(); },
                   [&] {
                       // The same text and the same pattern, bound as the parameter.
                       const QByteArray commands =
                           ".headers on\n.mode csv\n.parameter set :" + QByteArray(SearchParamName) + " '" +
                           SearchPattern(text).toUtf8() + "'\n.output " + QFile::encodeName(shellOut) + "\n" +
                           SearchQueryLines(ArchiveName).join(QLatin1Char('\n')).toUtf8() +
                           ";\n.output stdout\n.quit\n";
                       RunShell(shell, file, commands);
                       return std::uint64_t(0);
                   },
                   [&] { return std::uint64_t(LinesIn(shellOut)); }};
    if (shell.isEmpty()) {
        return {ShellMissing(ctx.Name("cli-search"), "cli-search")};
    }
    const Result r = Compare(ctx, "cli-search", AtEverySize(1.1), cli, raw);
    QFile::remove(cliOut);
    QFile::remove(shellOut);
    return {r};
}

// ---------- cli-startup ----------

// Starts a program with its output to /dev/null and waits for it, as a shell would: posix_spawn, so that
// nothing of this process is copied. Throws when it cannot be started or fails.
void SpawnAndWait(const QStringList& args) {
    // Owns the argument array, so it has to outlive the posix_spawn call.
    ProgramArgv argv(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument must be a usable path;
    // findExecutable gives one for the shell. It returns the error number itself and does not
    // report it through errno, hence strerror(spawned).
    const int spawned = ::posix_spawn(&pid, argv.Data()[0], &actions, nullptr, argv.Data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + args.first().toStdString() + ": " + std::strerror(spawned));
    int status = 0;
    // A signal can interrupt the wait with EINTR, and the child is then still to be waited for.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error("wait failed");
    // A child ended by a signal has no exit code and counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args.first().toStdString() + " failed");
}

// Reported at the 100k size alone, because the catalogue it opens is empty and does not depend on
// the size.
std::vector<Result> CliStartup(BenchContext& ctx) {
    if (!ctx.At100k())
        return {};
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        return {ShellMissing("cli-startup", "cli-startup")};
    }
    const QString dir = QDir(ctx.DataDir()).filePath(QStringLiteral("work/startup/download"));
    // Made on the first run and kept, as neither side's command is there to change it.
    if (!CatalogueExists(dir))
        CreateCatalogue(dir);
    const QString file = CatalogueFileIn(dir);
    // There is nothing to set up and no result to compare: the output of both programs goes to
    // /dev/null, and SpawnAndWait throws if one fails.
    const Side cli{{},
                   [&] {
                       SpawnAndWait({CliProgram(), QStringLiteral("stats"), QStringLiteral("--catalogue"), dir});
                       return std::uint64_t(0);
                   },
                   {}};
    const Side raw{{},
                   [&] {
                       SpawnAndWait({shell, QStringLiteral("-batch"), QStringLiteral("-readonly"), file,
                                     QStringLiteral("SELECT 1")});
                       return std::uint64_t(0);
                   },
                   {}};
    // A context of its own, with the same data and size but 20 runs, since a process start is
    // short and varies from run to run.
    BenchContext twenty(ctx.DataDir(), {ctx.Size().archives, ctx.Size().suffix, 20}, ctx.Catalogue());
    Result r = Compare(twenty, "cli-startup", 2.0, cli, raw);
    // Replaces the name Compare gave, so the result is reported under the plain name, as in the
    // case where the shell is missing.
    r.name = "cli-startup";
    return {r};
}

// The registrars are built during static initialisation. Each benchmark is registered whatever the
// size, and its function gives an empty list at the size it is not meant for.
const BenchRegistrar
    importBench("import", "coffervale-cli import of 100,000 files vs a raw walk and insert (100k only)", 80, Import);
const BenchRegistrar
    importIntoBench("import-into",
                    "coffervale-cli import of 1,000 files into the 1,000,000-archive catalogue vs into "
                    "an empty one (1m only)",
                    83, ImportInto);
const BenchRegistrar
    importMillionBench("import-1m-files",
                       "coffervale-cli import's peak memory on a tree of 1,000,000 empty files (1m only)", 84,
                       ImportMillionFiles);
const BenchRegistrar
    checkBench("check", "coffervale-cli check of every archive vs raw reads and one stat each (1m only)", 81, Check);
const BenchRegistrar exportBench("export", "coffervale-cli CSV export vs the sqlite3 shell's .mode csv (1m only)", 82,
                                 Export);
const BenchRegistrar cliSearchBench("cli-search",
                                    "coffervale-cli search for \"zip\" in names vs the sqlite3 shell running the same "
                                    "query (1m only)",
                                    83, CliSearch);
const BenchRegistrar cliStartupBench("cli-startup",
                                     "coffervale-cli stats on an empty catalogue vs the sqlite3 shell's SELECT 1, as "
                                     "whole processes (100k only)",
                                     79, CliStartup);

} // namespace
} // namespace bench
