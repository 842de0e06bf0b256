// coffervale-bench: times the engine's heavy operations on generated catalogues of 100,000 and
// 1,000,000 archives beside raw SQLite doing the same work in the same run, and says which targets
// are met. Result lines go to stdout, progress to stderr.
#include "BenchSupport.h"
#include "platform/Application.h"
#include "platform/SysUtils.h"

#include <QApplication>
#include <QDir>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <set>

namespace {

// Arguments are read and checked in full before any catalogue is made, so a wrong one costs no
// time. Each size then gets its catalogue and one context, and the selected benchmarks of the
// registry run on it in turn. A result is printed as soon as it is there and is also kept, because
// a target at 1m may rest on the same family's ratio at 100k and can be judged only at the end. A
// missing number or target is carried as NaN throughout, so it has to be tested for before it is
// compared.
const char* const Usage = "usage: coffervale-bench [--data DIR] [--quick] [--only NAME]... [--runs N] [--seed N]\n"
                          "                        [--with-index]\n"
                          "       coffervale-bench --list | --help\n";

// The long text is itself a printf format, so a percent sign in it must be doubled. The defaults
// it names are plain words: the real ones are set in main and, for the seed, in CatalogueShape,
// and a change there has to be repeated here.
void PrintHelp() {
    std::printf("%s", Usage);
    std::printf("\n"
                "Generates catalogues of 100,000 and 1,000,000 archives (50 topics, 1,000 categories, the largest\n"
                "category holding 10%% of the archives, a fixed seed), keeps them under DIR between runs, and times\n"
                "each benchmark on them: the engine beside raw SQLite doing the same work in the same run, as the\n"
                "medians of several runs (5 at 100k, 3 at 1m), the engine's and raw SQLite's runs taken in turns and\n"
                "the ratio the median of each pair's ratio. Each result is one line:\n"
                "    NAME-100k engine_ms=E raw_ms=R ratio=X\n"
                "and a summary of the targets met follows. A run that writes works on a fresh copy of the\n"
                "catalogue, so the cached one never changes.\n"
                "\n"
                "Options:\n"
                "  --data DIR    where generated catalogues are kept (default: bench-data)\n"
                "  --quick       100,000 archives only, 3 runs\n"
                "  --only NAME   run only this benchmark: a name from --list (all sizes) or NAME-100k, NAME-1m;\n"
                "                may be given more than once or as a comma-separated list\n"
                "  --runs N      runs per side instead of the defaults\n"
                "  --seed N      seed of the generated catalogues (default 20261222)\n"
                "  --with-index  run on catalogues that hold the substring index (as coffervale-mkcat makes\n"
                "                them; built into a copy of each generated catalogue, kept beside it); every\n"
                "                result's name gets \"+index\" after its family: purge+index-100k\n"
                "  --list        list the benchmarks\n"
                "  --help        show this text\n"
                "\n"
                "Targets at 100,000 archives: purge, purge-mainwindow and shiftup at most 1.6x the set-based UPDATE\n"
                "(1.8x at 1,000,000), search at most 1.2x, walk at most 2x, cascade at most 2x, import\n"
                "(coffervale-cli, 100,000 files) at most 2x; at 1,000,000 archives no other ratio more than 1.5 times\n"
                "its 100,000-archive ratio, the Archive View's opening at most 1.2x a one-topic catalogue's, and\n"
                "coffervale-cli's check and export (beside the sqlite3 shell) at most 1.5x, the export under 50 MB,\n"
                "its search at most 1.1x, its start (stats on an empty catalogue beside the shell's SELECT 1) at\n"
                "most 2x. The program left alone wakes fewer than 13 times in 10 s more than a bare Qt window.\n");
}

// Gives 2 for main to return, which tells a wrong command line from a run that failed (1).
int UsageError(const std::string& problem) {
    std::fprintf(stderr, "coffervale-bench: %s\n%s", problem.c_str(), Usage);
    return 2;
}

// An empty set selects everything. Otherwise the match is exact, on the family for all sizes or on
// family and size: "walk" selects both sizes, "walk-1m" only the larger.
bool Selected(const std::set<std::string>& only, const std::string& family, const std::string& suffix) {
    return only.empty() || only.count(family) || only.count(family + "-" + suffix);
}

std::string Fixed(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Prints the summary: every comparison against its target. Gives the number of targets not met.
int PrintSummary(const std::vector<bench::Result>& results) {
    // Filled in a pass of its own, so that the order of the results does not matter below. The
    // pointers go into the caller's vector, which must not change while they are in use.
    std::map<std::string, const bench::Result*> at100k;
    for (const bench::Result& r : results)
        if (r.comparison && r.name == r.family + "-100k")
            at100k[r.family] = &r;
    int met = 0;
    int missed = 0;
    // Comparisons with no verdict, because the ratio or the target is missing; they still count in
    // the total.
    int open = 0;
    std::printf("summary:\n");
    for (const bench::Result& r : results) {
        if (!r.comparison) {
            // A single value with no limit has nothing to be judged by and is left out of the
            // summary.
            if (std::isnan(r.maxValue))
                continue;
            // The limit itself is already too much here, unlike a ratio, which may equal its
            // target. A value that could not be measured counts as missed.
            const bool ok = !std::isnan(r.value) && r.value < r.maxValue;
            std::printf("  %s value=%s target<%s %s\n", r.name.c_str(),
                        std::isnan(r.value) ? "-" : Fixed(r.value).c_str(), Fixed(r.maxValue).c_str(),
                        ok ? "met" : "NOT MET");
            ok ? ++met : ++missed;
            continue;
        }
        double target = r.maxRatio;
        std::string why;
        const bool at1m = r.name == r.family + "-1m";
        // Below 1m there is no smaller size to derive a target from, so the ratio is shown and not
        // counted.
        if (std::isnan(target) && !at1m) {
            std::printf("  %s ratio=%s no target\n", r.name.c_str(),
                        std::isnan(r.ratio) ? "-" : Fixed(r.ratio).c_str());
            continue;
        }
        if (std::isnan(target) && at1m) {
            const auto it = at100k.find(r.family);
            if (it != at100k.end() && !std::isnan(it->second->ratio)) {
                // The ratio may grow by half from 100k to 1m: 1.20 at 100k gives a target of 1.80.
                target = 1.5 * it->second->ratio;
                why = " (1.5 x " + it->second->name + ")";
            } else {
                // The 100k ratio has to come from this same run. With --only NAME-1m there is
                // none, the target stays NaN and the result ends as not evaluated.
                why = " (needs " + r.family + "-100k)";
            }
        }
        std::string verdict;
        // Tested first, so that a good ratio cannot hide a comparison that reported a problem.
        if (!r.problem.empty()) {
            verdict = "NOT MET: " + r.problem;
            ++missed;
        } else if (std::isnan(r.ratio) || std::isnan(target)) {
            // NaN has to be caught before the comparison below, which would be false for it and
            // report a missed target.
            verdict = "not evaluated";
            ++open;
        } else if (r.ratio <= target) {
            verdict = "met";
            ++met;
        } else {
            verdict = "NOT MET";
            ++missed;
        }
        std::printf("  %s ratio=%s target<=%s%s %s\n", r.name.c_str(),
                    std::isnan(r.ratio) ? "-" : Fixed(r.ratio).c_str(),
                    std::isnan(target) ? "-" : Fixed(target).c_str(), why.c_str(), verdict.c_str());
    }
    std::printf("targets met: %d of %d%s\n", met, met + missed + open,
                open ? (" (" + std::to_string(open) + " not evaluated)").c_str() : "");
    return missed;
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform plugin while it is constructed.
    // Offscreen needs no display; a platform set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    TApplication app;
    ShortDateFormat = QStringLiteral("M/d/yy");
    DateSeparator = QLatin1Char('/');
    LongTimeFormat = QStringLiteral("h:mm:ss AP");

    QString dataDir = QStringLiteral("bench-data");
    bool quick = false;
    // 0 means that --runs was not given; the option itself refuses 0, so the two cannot be
    // confused.
    int runs = 0;
    std::uint64_t seed = bench::CatalogueShape{}.seed;
    std::set<std::string> only;
    // Read after QApplication has taken out the options Qt handles itself, so those do not end up
    // as unknown arguments.
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Takes the next argument and moves i onto it, so the loop goes on after the value. Call
        // it once per option; it gives nothing at the end of the line.
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            PrintHelp();
            return 0;
        } else if (arg == QLatin1String("--list")) {
            for (const bench::BenchmarkEntry& e : bench::Benchmarks())
                std::printf("%-12s %s\n", e.family.c_str(), e.description.c_str());
            return 0;
        } else if (arg == QLatin1String("--quick")) {
            quick = true;
        } else if (arg == QLatin1String("--with-index")) {
            // A setting for the whole process, which benchmarks read too, so it must be in place
            // before the first one runs.
            bench::SetWithIndex(true);
        } else if (arg == QLatin1String("--data")) {
            const auto v = value();
            if (!v || v->isEmpty())
                return UsageError("--data needs a directory");
            dataDir = *v;
        } else if (arg == QLatin1String("--only")) {
            const auto v = value();
            if (!v || v->isEmpty())
                return UsageError("--only needs a name");
            // Spaces around a name are dropped and empty parts skipped: "purge, walk,,import"
            // gives three names.
            for (const QString& name : v->split(QLatin1Char(','), Qt::SkipEmptyParts))
                only.insert(name.trimmed().toStdString());
        } else if (arg == QLatin1String("--runs") || arg == QLatin1String("--seed")) {
            const auto v = value();
            bool ok = false;
            const qulonglong n = v ? v->toULongLong(&ok) : 0;
            // A missing value leaves ok false and is refused like a malformed one. The bound of
            // 1000 also keeps the cast to int exact; a seed may be any unsigned 64-bit number, 0
            // included.
            if (!ok || (arg == QLatin1String("--runs") && (n < 1 || n > 1000)))
                return UsageError(arg.toStdString() + " needs a whole number");
            if (arg == QLatin1String("--runs"))
                runs = static_cast<int>(n);
            else
                seed = n;
        } else {
            return UsageError("unknown argument " + arg.toStdString());
        }
    }
    // Done once all arguments are known and before a catalogue is generated, so a mistyped name is
    // reported at once.
    for (const std::string& name : only) {
        bool known = false;
        for (const bench::BenchmarkEntry& e : bench::Benchmarks())
            known = known || name == e.family || name == e.family + "-100k" || name == e.family + "-1m";
        if (!known)
            return UsageError("no benchmark named " + name + " (see --list)");
    }

    std::vector<bench::SizeSetting> sizes = {{100000, "100k", quick ? 3 : 5}};
    if (!quick)
        sizes.push_back({1000000, "1m", 3});
    dataDir = QDir(dataDir).absolutePath();

    std::vector<bench::Result> results;
    try {
        for (bench::SizeSetting size : sizes) {
            if (runs)
                size.runs = runs;
            // A size that nothing selected is passed over before its catalogue is made: --only
            // walk-100k does not generate the million archives.
            bool any = false;
            for (const bench::BenchmarkEntry& e : bench::Benchmarks())
                any = any || Selected(only, e.family, size.suffix);
            if (!any)
                continue;
            bench::CatalogueShape shape;
            shape.archives = size.archives;
            shape.seed = seed;
            bench::CatalogueInfo catalogue = bench::EnsureCatalogue(dataDir, shape);
            // The indexed copy takes the plain catalogue's place in the context, so the benchmarks
            // run on it without choosing it themselves.
            if (bench::WithIndex())
                catalogue = bench::EnsureIndexedCatalogue(dataDir, catalogue);
            std::fprintf(stderr, "catalogue of %lld archives: largest category %lld with %lld archives\n",
                         static_cast<long long>(shape.archives), static_cast<long long>(catalogue.largestCategory),
                         static_cast<long long>(catalogue.largestCount));
            bench::BenchContext ctx(dataDir, size, catalogue);
            for (const bench::BenchmarkEntry& e : bench::Benchmarks()) {
                if (!Selected(only, e.family, size.suffix))
                    continue;
                for (bench::Result& r : e.function(ctx)) {
                    if (bench::WithIndex()) {
                        // purge-100k -> purge+index-100k: the family and the name together, for the summary.
                        const std::string family = r.family.empty() ? r.name : r.family;
                        // The mark goes between family and size, so that name still equals family
                        // plus "-100k" or "-1m", which the summary tests. A result without a
                        // family uses its whole name as one and gets the mark at its end, as does
                        // a name that does not begin with its family.
                        if (r.name.rfind(family, 0) == 0)
                            r.name = family + "+index" + r.name.substr(family.size());
                        else
                            r.name += "+index";
                        if (!r.family.empty())
                            r.family += "+index";
                    }
                    std::printf("%s\n", r.Line().c_str());
                    // Output to a file or pipe is buffered; flushing keeps each finished result
                    // even if a later benchmark ends the process.
                    std::fflush(stdout);
                    if (!r.problem.empty())
                        std::fprintf(stderr, "  %s: %s\n", r.name.c_str(), r.problem.c_str());
                    results.push_back(std::move(r));
                }
            }
        }
    } catch (const std::exception& e) {
        // One exception ends the whole run: the lines printed so far stand, but no summary
        // follows.
        std::fprintf(stderr, "coffervale-bench: %s\n", e.what());
        return 1;
    }
    // The copies that writing runs worked on are of no further use.
    QDir(QDir(dataDir).filePath(QStringLiteral("work"))).removeRecursively();
    // Missed targets are told by the summary alone; the exit code 0 says that the run came to its
    // end.
    PrintSummary(results);
    return 0;
}
