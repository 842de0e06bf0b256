#pragma once
// What every benchmark shares: generated catalogues (cached by size and seed), fresh copies for runs
// that write, a raw SQLite connection to do the same work directly, timing with medians, and the
// registry through which each benchmark source file adds its benchmarks.
//
// A benchmark is a function that, given the context of one catalogue size, returns result lines. Most
// results compare the engine with raw SQLite doing the same work ("purge-100k engine_ms=E raw_ms=R
// ratio=X"); others report one value ("arcview-peak-rss-mb value=M"). To add one, write bench/NAME.cpp
// with a function and a BenchRegistrar for it; nothing else needs to change.

#include "catalogue/SqlStatement.h"
#include "support/CatalogueFixture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <limits>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace bench {

// ---------- deterministic random numbers (the same catalogue on every machine and library) ----------

class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next(); // splitmix64
    // A whole number in [0, n).
    std::uint64_t Below(std::uint64_t n);
    // A whole number in [lo, hi].
    std::int64_t Between(std::int64_t lo, std::int64_t hi);
    // A real number in [0, 1).
    double Unit();

private:
    std::uint64_t state_;
};

// ---------- generated catalogues ----------

struct CatalogueShape {
    std::int64_t archives = 100000;
    std::uint64_t seed = 20261222;
    int topics = 50;
    int categories = 1000;
    double largestShare = 0.10; // share of the archives in the one big category
};

// A generated catalogue as it lies in the cache.
struct CatalogueInfo {
    CatalogueShape shape;
    QString driveRoot; // "c:\download" resolves to driveRoot/download
    QString file;      // driveRoot/download/coffervale.db
    std::int64_t largestCategory = 0;
    std::int64_t largestCount = 0;
};

// The catalogue of that size and seed under dataDir, generated (in one transaction of raw SQLite) when
// it is missing. Progress goes to stderr.
CatalogueInfo EnsureCatalogue(const QString& dataDir, const CatalogueShape& shape);

// A fresh copy of a cached catalogue under dataDir/work, for a run that writes. Gives the drive root
// to point "c:\download" at.
QString FreshCopy(const CatalogueInfo& catalogue, const QString& dataDir);

// Points "c:\download" at a drive root for the engine.
void UseDriveRoot(const QString& driveRoot);

// ---------- the substring index ----------

// With the index on (coffervale-bench --with-index), the catalogues the benchmarks run on hold the
// substring index that coffervale-mkcat makes with every catalogue, and every result's name says so;
// without it they hold none, as a catalogue made before the index.
void SetWithIndex(bool on);
bool WithIndex();
// Creates an empty catalogue as coffervale-mkcat does, then, unless WithIndex(), takes its index away.
void CreateBenchCatalogue(const QString& directory);
// Builds the substring index into a catalogue file the way coffervale-cli index build does (in this
// process), and checkpoints the file, so that it is whole without its -wal.
void BuildSearchIndex(const QString& file);
// The catalogue with the index built into it, cached beside the one without ("...-indexed").
CatalogueInfo EnsureIndexedCatalogue(const QString& dataDir, const CatalogueInfo& plain);
// The size of a catalogue file in bytes, its -wal checkpointed into it first.
std::int64_t CatalogueBytes(const QString& file);

// ---------- a catalogue of entries ----------

// The name one archive in ten thousand holds inside it.
inline constexpr const char* EntriesRareName = "level3.map";
// The 100,000-archive catalogue with ten entries for each archive, one in ten thousand the rare name,
// made once under dataDir; gives its directory (holding coffervale.db).
QString EnsureEntriesCatalogue(const QString& dataDir, const CatalogueInfo& hundredThousand);

// ---------- raw SQLite ----------

// An independent connection: the tests' (tests/support/CatalogueFixture.h), with the settings the engine
// writes with (WAL, synchronous NORMAL).
class RawDb : public testsupport::RawDb {
public:
    enum OpenMode { OpenExisting, CreateNew };
    explicit RawDb(const QString& file, OpenMode mode = OpenExisting);
    std::int64_t Int(const char* sql); // the first column of the first row
};

// A prepared statement on it: the tools' statement helper (catalogue/SqlStatement.h); Step throws on an
// error.
class RawStatement : public catalogue::SqlStatement {
public:
    RawStatement(const RawDb& db, const char* sql) : SqlStatement(db.Handle(), sql) {}
};

// A value folded from what a run read or wrote, so that the engine's run and the raw run can be seen
// to have done the same work.
class Checksum {
public:
    void Add(std::int64_t v);
    std::uint64_t Value() const { return h_; }

private:
    std::uint64_t h_ = 1469598103934665603ull;
};

// ---------- programs ----------

// The command-line companion beside the benchmark program.
QString CliProgram();

struct Finished {
    int exitCode = -1;
    double peakRssMb = 0;
};

// coffervale-cli search --inside for the rare entry name on the catalogue in dir, its output into out;
// throws when it fails.
void RunSearchInside(const QString& dir, const QString& out);

// The lines of a program's output less its header line.
std::int64_t DataLines(const QString& path);

// A program's arguments as exec and posix_spawn take them: the file names' bytes, then a null.
class ProgramArgv {
public:
    explicit ProgramArgv(const QStringList& args);
    char** Data() { return argv_.data(); }

private:
    std::vector<QByteArray> bytes_;
    std::vector<char*> argv_;
};

// Runs a program with stdin fed from a text and stdout into a file; gives its exit status and peak
// resident memory (its own high-water mark, read while it runs).
Finished RunProgram(const QStringList& args, const QByteArray& input, const QString& output);

// The sqlite3 shell on a catalogue file, read-only, running the commands given on its stdin; throws when
// it fails.
void RunShell(const QString& shell, const QString& file, const QByteArray& commands);

// ---------- timing ----------

double Median(std::vector<double> values);

// One result line: "name key=value ...". A comparison has engine_ms, raw_ms and ratio, and a target.
struct Result {
    std::string name;
    std::string family; // the name without its size: "purge"
    std::vector<std::pair<std::string, std::string>> fields;
    bool comparison = false;
    double ratio = std::numeric_limits<double>::quiet_NaN();
    double maxRatio = std::numeric_limits<double>::quiet_NaN(); // target at this size, NaN: none
    double value = std::numeric_limits<double>::quiet_NaN();    // a result of one value: the value
    double maxValue = std::numeric_limits<double>::quiet_NaN(); // its target (below it), NaN: none
    std::string problem;                                        // non-empty: the two sides did not do the same work
    std::string Line() const;
};

// The work of one side of a comparison: run once, return a checksum of what it did. Setup runs before
// each timed run and verify after it, neither timed: setup makes a fresh copy of the catalogue, say, and
// verify reads back what the run wrote with raw SQLite. A side without run is not measured yet.
struct Side {
    std::function<void()> setup;
    std::function<std::uint64_t()> run;
    std::function<std::uint64_t()> verify;
};

class BenchContext;

// The result of a comparison with the sqlite3 shell where the shell is not installed.
Result ShellMissing(const std::string& name, const std::string& family);
// A result line of one value: "name value=V"; with a target, the value must stay below maxValue.
Result ValueResult(const std::string& name, double value, int decimals = 1,
                   double maxValue = std::numeric_limits<double>::quiet_NaN());

// A size in kB that a status file of /proc (/proc/self/status, /proc/PID/status) gives on the line
// starting with key ("VmHWM:"), in MiB; NaN when the file cannot be read or has no such line.
double StatusMb(const QString& statusFile, const QByteArray& key);

// The process's anonymous resident memory now (RssAnon), in MiB.
double RssAnonMb();

// The peak resident set size of this process so far, in MiB (VmHWM).
double PeakRssMb();

// Milliseconds that one call of the function takes.
double TimeMs(const std::function<void()>& work);

// The ratio a comparison must stay under: at 100k only (a plain number; at 1m the summary then asks for at
// most 1.5 times the 100k ratio), at every size, or one at 100k and another at 1m; NaN: none.
struct RatioTarget {
    RatioTarget(double ratio, bool atEverySize = false) : maxRatio(ratio), everySize(atEverySize) {}
    RatioTarget(double at100k, double at1m) : maxRatio(at100k), maxRatio1m(at1m) {}
    double maxRatio;
    bool everySize = false;
    double maxRatio1m = std::numeric_limits<double>::quiet_NaN();
};
inline RatioTarget AtEverySize(double maxRatio) {
    return {maxRatio, true};
}
inline RatioTarget AtSizes(double at100k, double at1m) {
    return {at100k, at1m};
}

// Runs engine and raw alternately ctx.Runs() times each and gives the result line with their medians;
// the ratio is the median of the ratios of the pairs of runs.
Result Compare(BenchContext& ctx, const std::string& family, RatioTarget target, const Side& engine, const Side& raw);

// ---------- the registry ----------

struct SizeSetting {
    std::int64_t archives;
    std::string suffix; // "100k", "1m"
    int runs;
};

class BenchContext {
public:
    BenchContext(QString dataDir, SizeSetting size, CatalogueInfo catalogue)
        : dataDir_(std::move(dataDir)), size_(std::move(size)), catalogue_(std::move(catalogue)) {}
    const QString& DataDir() const { return dataDir_; }
    const SizeSetting& Size() const { return size_; }
    int Runs() const { return size_.runs; }
    const CatalogueInfo& Catalogue() const { return catalogue_; }
    std::string Name(const std::string& family) const { return family + "-" + size_.suffix; }
    bool At100k() const { return size_.archives == 100000; }
    // A fresh copy of the catalogue with "c:\download" pointed at it; returns its file.
    QString UseFreshCopy();
    // The cached catalogue itself, for runs that only read; returns its file.
    QString UseCachedCatalogue();

private:
    QString dataDir_;
    SizeSetting size_;
    CatalogueInfo catalogue_;
};

using BenchFunction = std::function<std::vector<Result>(BenchContext&)>;

struct BenchmarkEntry {
    std::string family; // "purge": gives the lines purge-100k and purge-1m
    std::string description;
    int order; // benchmarks run in ascending order
    BenchFunction function;
};

const std::vector<BenchmarkEntry>& Benchmarks();

class BenchRegistrar {
public:
    BenchRegistrar(std::string family, std::string description, int order, BenchFunction function);
};

} // namespace bench
