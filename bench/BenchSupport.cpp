/*
 * Generates and caches seeded SQLite catalogues, hands them to benchmarks, runs child programs
 * while sampling their memory, and times one implementation against raw SQLite. A static
 * BenchRegistrar puts a benchmark into the registry; the benchmark then points the process at a
 * catalogue through its BenchContext and passes two Sides to Compare, which runs them in turn and
 * compares their checksums. The drive root and the substring index setting are shared by the whole
 * process, so the setting has to be made before CreateBenchCatalogue reads it. The generated and
 * the indexed catalogue are built under a ".partial" name and renamed when done, so finding the
 * file means that it is finished; the catalogue of entries uses a marker file for this.
 */
#include "BenchSupport.h"

#include "catalogue/SearchIndexJob.h"
#include "platform/SysUtils.h"
#include "store/Catalogue.h"
#include "store/SearchIndex.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// ---------- random numbers ----------

std::uint64_t Rng::Next() {
    // This is SplitMix64: the state moves on by an odd constant, so it passes through all 2^64
    // values before repeating, and the result is a scrambled copy of it. The sums and products
    // wrap modulo 2^64, which unsigned arithmetic defines, so one seed gives one sequence on any
    // machine.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Gives 0 to n - 1. n must not be zero, since a remainder by zero is undefined. A call takes one
// number from the sequence, so adding or removing a call in the generator changes everything drawn
// after it.
std::uint64_t Rng::Below(std::uint64_t n) {
    return Next() % n; // the bias is far below anything a benchmark notices
}

// Both ends can come up: Between(3, 28) draws Below(26), 0 to 25, and adds 3. hi must not be below
// lo: with hi = lo - 1 the count becomes zero and Below divides by it.
std::int64_t Rng::Between(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(Below(static_cast<std::uint64_t>(hi - lo) + 1));
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The result
// runs from 0 to 1 - 2^-53, so it stays below 1.
double Rng::Unit() {
    return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

// ---------- raw SQLite ----------

RawDb::RawDb(const QString& file, OpenMode mode)
    : testsupport::RawDb(file, SQLITE_OPEN_READWRITE | (mode == CreateNew ? SQLITE_OPEN_CREATE : 0)) {
    // The same settings the engine writes with.
    Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // In WAL mode NORMAL syncs the disk at checkpoints and not at each commit, so a raw side that
    // commits record by record does not wait for the disk each time.
    Exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

// Reads the first column of the first row. A query that finds no row gives 0 as well, so the
// caller cannot tell that from a stored 0.
std::int64_t RawDb::Int(const char* sql) {
    RawStatement st(*this, sql);
    return st.Step() ? st.Int(0) : 0;
}

// FNV-1a over the number's eight bytes, lowest first: xor a byte in, then multiply by the 64-bit
// prime. The order of the calls counts, so adding 1 then 2 gives another sum than 2 then 1, and
// two sides being compared must add the same values in the same order. Taking the bytes by shifts
// keeps the sum free of the machine's byte order.
void Checksum::Add(std::int64_t v) {
    for (int i = 0; i < 8; ++i) {
        h_ ^= static_cast<std::uint64_t>(v >> (8 * i)) & 0xFFu;
        h_ *= 1099511628211ull;
    }
}

// ---------- generated catalogues ----------

namespace {

// Bump when the generator changes what it writes, so that cached catalogues are made again.
constexpr int GeneratorVersion = 2;

// Topics take these in order, not at random. A change to this list or to the ones below changes
// what a seed produces, so it needs a new GeneratorVersion, or cached catalogues keep the old
// words.
const std::array<const char*, 50> TopicWords = {
    "Utilities",  "Games",       "Graphics",     "Sound",      "Music",
    "Video",      "Programming", "Internet",     "Networking", "Security",
    "Office",     "Documents",   "Fonts",        "Drivers",    "Operating Systems",
    "Education",  "Science",     "Math",         "Business",   "Finance",
    "Home",       "Hobbies",     "Emulators",    "Demos",      "Screensavers",
    "Wallpapers", "Icons",       "Compression",  "Backup",     "Disk Tools",
    "Editors",    "Databases",   "Spreadsheets", "Languages",  "Compilers",
    "Libraries",  "Source Code", "Archives",     "Magazines",  "Books",
    "Maps",       "Travel",      "Photos",       "Cad",        "Electronics",
    "Radio",      "Astronomy",   "Chemistry",    "Medicine",   "Misc"};

// A category is named by one of these and one of CategoryNouns, drawn separately. That makes 40 *
// 30 = 1200 possible names, and nothing stops two categories from getting the same one.
const std::array<const char*, 40> CategoryAdjectives = {
    "Old",    "New",      "Classic", "Shareware", "Freeware", "Commercial", "Beta",     "Portable",
    "Dos",    "Windows",  "Linux",   "Unix",      "Mac",      "Amiga",      "Atari",    "Os2",
    "Small",  "Large",    "Useful",  "Obsolete",  "Patched",  "Original",   "Demo",     "Full",
    "Retail", "Bundled",  "Cd",      "Floppy",    "Mirror",   "Backup",     "Personal", "Work",
    "School", "Archived", "Recent",  "Favourite", "Tested",   "Untested",   "Broken",   "Misc"};

const std::array<const char*, 30> CategoryNouns = {
    "Tools",   "Games",   "Editors",  "Viewers",    "Players",   "Drivers",    "Fonts",     "Manuals",
    "Sources", "Patches", "Updates",  "Demos",      "Utilities", "Archivers",  "Compilers", "Libraries",
    "Images",  "Samples", "Docs",     "Installers", "Plugins",   "Themes",     "Scripts",   "Packs",
    "Levels",  "Mods",    "Trainers", "Emulators",  "Roms",      "Collections"};

// The count in the type must match the list. With fewer words than the count, the array would end
// in null pointers, and making a std::string from one is undefined.
const std::array<const char*, 96> NameStems = {"pkzip",
                                               "unzip",
                                               "gzip",
                                               "arj",
                                               "lha",
                                               "rar",
                                               "doom",
                                               "quake",
                                               "wolf3d",
                                               "keen",
                                               "duke3d",
                                               "descent",
                                               "tetris",
                                               "sokoban",
                                               "lemmings",
                                               "simcity",
                                               "linux",
                                               "freedos",
                                               "msdos",
                                               "win31",
                                               "os2warp",
                                               "beos",
                                               "netscape",
                                               "mosaic",
                                               "eudora",
                                               "pine",
                                               "elm",
                                               "lynx",
                                               "kermit",
                                               "telix",
                                               "procomm",
                                               "qmodem",
                                               "turbopascal",
                                               "borlandc",
                                               "djgpp",
                                               "watcom",
                                               "masm",
                                               "tasm",
                                               "nasm",
                                               "qbasic",
                                               "vim",
                                               "emacs",
                                               "qedit",
                                               "edit",
                                               "wordperfect",
                                               "wordstar",
                                               "lotus123",
                                               "quattro",
                                               "dbase",
                                               "foxpro",
                                               "paradox",
                                               "clipper",
                                               "autocad",
                                               "paintbrush",
                                               "pov-ray",
                                               "fractint",
                                               "cubicplayer",
                                               "modplay",
                                               "scream-tracker",
                                               "fasttracker",
                                               "impulse-tracker",
                                               "winamp",
                                               "xing",
                                               "quicktime",
                                               "norton",
                                               "pctools",
                                               "scandisk",
                                               "defrag",
                                               "fdisk",
                                               "ghost",
                                               "partition-magic",
                                               "bootmgr",
                                               "mcafee",
                                               "fprot",
                                               "tbav",
                                               "pgp",
                                               "ssh",
                                               "putty",
                                               "ncftp",
                                               "wget",
                                               "tex",
                                               "latex",
                                               "ghostscript",
                                               "acrobat",
                                               "fonts",
                                               "cursors",
                                               "icons",
                                               "wallpaper",
                                               "readme",
                                               "faq",
                                               "manual",
                                               "howto",
                                               "patch",
                                               "update",
                                               "driver",
                                               "setup"};

// The weight is an extension's share of the sum of the weights, not a percentage in itself;
// Generate adds them up before drawing.
struct Extension {
    const char* text;
    int weight;
};
// The weights add up to 100 here, so ".zip" gets 34 archives in a hundred on average. The sum may
// change freely, since the draw uses whatever it comes to.
const std::array<Extension, 14> Extensions = {{{".zip", 34},
                                               {".arj", 8},
                                               {".lzh", 5},
                                               {".tar.gz", 10},
                                               {".tgz", 4},
                                               {".rar", 7},
                                               {".7z", 4},
                                               {".exe", 10},
                                               {".iso", 3},
                                               {".txt", 5},
                                               {".pdf", 4},
                                               {".gz", 2},
                                               {".tar.bz2", 2},
                                               {".img", 2}}};

// The first word drawn gets a capital by changing its first byte, so a word here should begin with
// a plain ASCII character.
const std::array<const char*, 64> DescriptionWords = {"the",
                                                      "version",
                                                      "of",
                                                      "for",
                                                      "with",
                                                      "and",
                                                      "a",
                                                      "from",
                                                      "archive",
                                                      "program",
                                                      "game",
                                                      "utility",
                                                      "complete",
                                                      "full",
                                                      "shareware",
                                                      "registered",
                                                      "disk",
                                                      "files",
                                                      "source",
                                                      "manual",
                                                      "update",
                                                      "patch",
                                                      "fixes",
                                                      "bugs",
                                                      "works",
                                                      "under",
                                                      "dos",
                                                      "windows",
                                                      "linux",
                                                      "needs",
                                                      "memory",
                                                      "vga",
                                                      "sound",
                                                      "blaster",
                                                      "driver",
                                                      "install",
                                                      "setup",
                                                      "readme",
                                                      "old",
                                                      "new",
                                                      "copy",
                                                      "backup",
                                                      "mirror",
                                                      "cd",
                                                      "floppy",
                                                      "downloaded",
                                                      "bbs",
                                                      "ftp",
                                                      "site",
                                                      "keep",
                                                      "test",
                                                      "tested",
                                                      "broken",
                                                      "good",
                                                      "best",
                                                      "compressed",
                                                      "zip",
                                                      "self-extracting",
                                                      "multi-volume",
                                                      "collection",
                                                      "levels",
                                                      "fonts",
                                                      "images",
                                                      "music"};

// The roots end in a slash because the topic's folder is joined straight onto them.
const std::array<const char*, 5> StorageRoots = {"/home/user/download/", "/media/cdrom/", "/mnt/archive/",
                                                 "/home/user/download/old/", "/media/backup-2/"};

// Makes a folder name of a title: "Source Code" becomes "source-code". The cast to unsigned char
// is needed because std::tolower is undefined for negative values, which a plain char can hold.
std::string Slug(const std::string& text) {
    std::string s;
    for (const char c : text)
        s += (c == ' ') ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The archive count, the seed and the generator's version identify a cached catalogue. The numbers
// of topics and categories and the largest share are not in the name, so changing one of them for
// the same count and seed calls for a new GeneratorVersion.
QString CacheDirectory(const QString& dataDir, const CatalogueShape& shape) {
    return QDir(dataDir).filePath(
        QStringLiteral("catalogue-%1-seed%2-v%3").arg(shape.archives).arg(shape.seed).arg(GeneratorVersion));
}

// SQLITE_STATIC makes SQLite keep the pointer and not copy the text. The string must therefore
// stay alive and unchanged until the statement has stepped; a temporary must not be passed.
void BindText(sqlite3_stmt* st, int index, const std::string& text) {
    sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Picks a band first (60% to 1 MB, 30% to 100 MB, 8% to 2 GiB, 2% above), then a size even on a
// logarithmic scale within it, so that small sizes are common and large ones still occur. In the
// first band a second draw of 0.5 gives the geometric mean of 1e3 and 1e6, about 31,600 bytes.
std::int64_t RandomSize(Rng& rng) {
    const double u = rng.Unit();
    double lo = 0;
    double hi = 0;
    if (u < 0.60) {
        lo = 1e3;
        hi = 1e6;
    } else if (u < 0.90) {
        lo = 1e6;
        hi = 1e8;
    } else if (u < 0.98) {
        // This band stops at about 2^31 - 1 and the next starts at about 2^31, so the last one
        // gives sizes that do not fit a signed 32-bit number, up to about 16 GiB.
        lo = 1e8;
        hi = 2147483647.0;
    } else {
        lo = 2147483648.0; // past 2 GiB
        hi = 17179869184.0;
    }
    return static_cast<std::int64_t>(std::exp(std::log(lo) + rng.Unit() * (std::log(hi) - std::log(lo))));
}

// Writes a whole catalogue into a file that must not hold the tables yet. One Rng serves the whole
// function, so the order of the draws is part of the result: moving a draw changes the catalogue
// that a seed gives.
void Generate(const QString& file, const CatalogueShape& shape) {
    Rng rng(shape.seed);
    RawDb db(file, RawDb::CreateNew);
    // These replace the settings that the RawDb constructor has just made, and must come before
    // BEGIN because neither can change inside a transaction. Without a journal an interrupted run
    // leaves an unusable file, which EnsureCatalogue deals with by generating under a temporary
    // name.
    db.Exec("PRAGMA journal_mode=OFF");
    db.Exec("PRAGMA synchronous=OFF");
    // A negative cache size is counted in KiB: 262144 KiB is 256 MiB.
    db.Exec("PRAGMA cache_size=-262144");
    // One transaction spans the tables, the records and the indexes, which spares a commit for
    // each insert.
    db.Exec("BEGIN");
    // The tables as the creation tool makes them; the further indexes are built after the records
    // are in, which gives the same file faster.
    std::vector<QString> indexes;
    // The test is on the exact prefix, so a statement beginning "CREATE UNIQUE INDEX" would run at
    // once with the tables.
    for (const QString& statement : CatalogueSchema()) {
        if (statement.startsWith(QLatin1String("CREATE INDEX")))
            indexes.push_back(statement);
        else
            db.Exec(statement.toUtf8().constData());
    }

    {
        RawStatement topic(db, "INSERT INTO \"TOPIC\" (\"Topic Name\") VALUES (?)");
        for (int t = 0; t < shape.topics; ++t) {
            std::string name = TopicWords[static_cast<size_t>(t) % TopicWords.size()];
            // Past the end of the list the words begin again with a number: topic 0 is
            // "Utilities", topic 50 is "Utilities 2" and topic 100 is "Utilities 3".
            if (t >= static_cast<int>(TopicWords.size()))
                name += " " + std::to_string(t / static_cast<int>(TopicWords.size()) + 1);
            BindText(topic.Handle(), 1, name);
            topic.Step();
            // SQLite refuses new bindings on a statement that has stepped until it is reset, so
            // the reset has to come before the next round binds.
            topic.Reset();
        }
    }

    // Categories: every topic gets one, the rest go to random topics. Names repeat now and then.
    std::vector<int> categoryTopic(static_cast<size_t>(shape.categories));
    // A category has one base folder, drawn once, so its archives lie together, apart from the
    // disk subfolders added later.
    std::vector<std::string> categoryStorage(static_cast<size_t>(shape.categories));
    {
        RawStatement category(db, "INSERT INTO \"CATAGORY\" (\"Topic ID\", \"Catagory Name\") VALUES (?, ?)");
        for (int c = 0; c < shape.categories; ++c) {
            // With 50 topics and 200 categories, categories 0 to 49 go to topics 0 to 49 without a
            // draw and the other 150 are drawn. A topic is left empty if there are fewer
            // categories than topics.
            const int t = c < shape.topics ? c : static_cast<int>(rng.Below(static_cast<std::uint64_t>(shape.topics)));
            categoryTopic[static_cast<size_t>(c)] = t;
            const std::string name = std::string(CategoryAdjectives[rng.Below(CategoryAdjectives.size())]) + " " +
                                     CategoryNouns[rng.Below(CategoryNouns.size())];
            // The folder uses the bare word without the number, so topics 0 and 50 both store
            // under "utilities".
            std::string topicName = TopicWords[static_cast<size_t>(t) % TopicWords.size()];
            categoryStorage[static_cast<size_t>(c)] =
                std::string(StorageRoots[rng.Below(StorageRoots.size())]) + Slug(topicName) + "/" + Slug(name) + "/";
            // Topics were inserted in order into an empty table, whose keys start at 1, so topic t
            // has the key t + 1. The archives refer to their category in the same way.
            sqlite3_bind_int64(category.Handle(), 1, t + 1);
            BindText(category.Handle(), 2, name);
            category.Step();
            category.Reset();
        }
    }

    // Archives: one big category holds largestShare of them; the others share the rest by a Zipf-like
    // law (exponent 0.8, ranks in random order), so a few are large and most are small. The archives
    // of a category are spread over the table, as archives added over the years are.
    const auto big = static_cast<int>(rng.Below(static_cast<std::uint64_t>(shape.categories)));
    // The position in this list, once shuffled, is the category's rank in the law, and it has to
    // be unrelated to the category's key.
    std::vector<int> others;
    for (int c = 0; c < shape.categories; ++c)
        if (c != big)
            others.push_back(c);
    // A Fisher-Yates shuffle from the back: slot i - 1 swaps with one of the first i slots, itself
    // included, which makes all orders equally likely. Lists of no or one element pass through
    // untouched.
    for (size_t i = others.size(); i > 1; --i)
        std::swap(others[i - 1], others[rng.Below(i)]);
    // Running sums of the ranks' weights: 1, then 1 + 0.574 = 1.574, then 1.574 + 0.415 = 1.990
    // and so on. They rise steadily, as the binary search below needs.
    std::vector<double> cumulative(others.size());
    double total = 0;
    for (size_t i = 0; i < others.size(); ++i) {
        total += 1.0 / std::pow(static_cast<double>(i + 1), 0.8);
        cumulative[i] = total;
    }
    // Rounded to the nearest whole archive; a share of 0.2 would give 20,000 of 100,000.
    const auto bigCount =
        static_cast<std::int64_t>(std::llround(static_cast<double>(shape.archives) * shape.largestShare));
    // Holds the category index, counted from 0, of each archive to be written. The big category's
    // share is filled in first and the rest is drawn.
    std::vector<int> owner(static_cast<size_t>(shape.archives));
    for (std::int64_t i = 0; i < shape.archives; ++i) {
        if (i < bigCount) {
            owner[static_cast<size_t>(i)] = big;
            continue;
        }
        // The draw lands in the first rank whose running sum exceeds it: with sums 1, 1.574 and
        // 1.990, u = 1.2 picks the second rank, and the width of a step is that rank's weight.
        const double u = rng.Unit() * total;
        const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), u);
        // The min guards against rounding that would bring u up to the total, where upper_bound
        // gives the end. The list must not be empty here, so the shape needs at least two
        // categories unless the big one takes all the archives.
        owner[static_cast<size_t>(i)] =
            others[std::min(static_cast<size_t>(it - cumulative.begin()), others.size() - 1)];
    }
    // Without this second shuffle the big category would own the first bigCount keys in one run,
    // and reading it would touch far fewer pages of the table.
    for (size_t i = owner.size(); i > 1; --i)
        std::swap(owner[i - 1], owner[rng.Below(i)]);

    int extensionWeights = 0;
    for (const Extension& e : Extensions)
        extensionWeights += e.weight;
    // Julian day numbers turn the dates into whole numbers, so Between can draw a day evenly, the
    // first and the last included.
    const std::int64_t firstDay = QDate(1990, 1, 1).toJulianDay();
    const std::int64_t lastDay = QDate(2026, 12, 1).toJulianDay();

    RawStatement archive(db, "INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", \"Archive Storage\", \"Size\", "
                             "\"Date\", \"Description\", \"Importance\") VALUES (?, ?, ?, ?, ?, ?, ?)");
    // The strings live outside the loop because BindText gives SQLite their addresses without a
    // copy. It also lets their buffers be used again from one archive to the next.
    std::string name;
    std::string storage;
    std::string date;
    std::string description;
    for (std::int64_t i = 0; i < shape.archives; ++i) {
        const int c = owner[static_cast<size_t>(i)];
        name = NameStems[rng.Below(NameStems.size())];
        // Four equally likely forms: "pkzip123", "pkzip-2.50", "pkzip-2.4.17" and "pkzip_doom".
        switch (rng.Below(4)) {
        case 0:
            name += std::to_string(rng.Between(1, 399));
            break;
        case 1:
            name += "-" + std::to_string(rng.Between(0, 9)) + "." + std::to_string(rng.Between(0, 99));
            break;
        case 2:
            name += "-" + std::to_string(rng.Between(0, 4)) + "." + std::to_string(rng.Between(0, 20)) + "." +
                    std::to_string(rng.Between(0, 40));
            break;
        default:
            name += "_" + std::string(NameStems[rng.Below(NameStems.size())]);
            break;
        }
        // Walks the weights until the draw falls inside one. A pick of 45 passes ".zip" (45 - 34 =
        // 11) and ".arj" (11 - 8 = 3), and 3 is below the 5 of ".lzh". As the pick is below the
        // sum of the weights, the walk ends on an extension.
        auto pick = static_cast<int>(rng.Below(static_cast<std::uint64_t>(extensionWeights)));
        for (const Extension& e : Extensions) {
            if (pick < e.weight) {
                name += e.text;
                break;
            }
            pick -= e.weight;
        }
        storage = categoryStorage[static_cast<size_t>(c)];
        // About one archive in five lies in a numbered subfolder such as "disk7/". The closing
        // slash keeps the form of the other storage paths.
        if (rng.Below(5) == 0)
            storage += "disk" + std::to_string(rng.Between(1, 12)) + "/";
        // The ISO form, as in 1998-05-17, has a fixed width with the year first, so comparing the
        // texts also compares the dates.
        date = QDate::fromJulianDay(rng.Between(firstDay, lastDay)).toString(Qt::ISODate).toStdString();
        description.clear();
        const auto words = rng.Between(3, 28);
        for (std::int64_t w = 0; w < words; ++w) {
            if (w)
                description += ' ';
            description += DescriptionWords[rng.Below(DescriptionWords.size())];
        }
        // There are at least three words, so the description has a first character to change.
        description[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(description[0])));
        // The ten outcomes split into 0 and 1 for importance 1, 2 to 4 for importance 2 and 5 to 9
        // for importance 3: 20%, 30% and 50%.
        const auto u = rng.Below(10);
        const int importance = u < 2 ? 1 : (u < 5 ? 2 : 3);

        sqlite3_stmt* st = archive.Handle();
        sqlite3_bind_int64(st, 1, c + 1);
        BindText(st, 2, name);
        BindText(st, 3, storage);
        sqlite3_bind_int64(st, 4, RandomSize(rng));
        BindText(st, 5, date);
        // About one in fifty. The words have been drawn by now in either case, so a null
        // description takes as many numbers from the sequence as a written one.
        if (rng.Below(50) == 0)
            sqlite3_bind_null(st, 6); // a few archives have no description
        else
            BindText(st, 6, description);
        sqlite3_bind_int(st, 7, importance);
        archive.Step();
        archive.Reset();
    }
    // The indexes are built inside the same transaction, in the order the schema gives them.
    for (const QString& statement : indexes)
        db.Exec(statement.toUtf8().constData());
    db.Exec("COMMIT");
    // WAL mode is recorded in the database file, so later openings and copies start in it. It
    // follows COMMIT because the mode cannot change inside a transaction.
    db.Exec("PRAGMA journal_mode=WAL");
}

} // namespace

// Gives the catalogue for a shape, generating it the first time. The drive root is the cache
// directory and the file lies in "download" below it, the layout that UseDriveRoot's callers count
// on.
CatalogueInfo EnsureCatalogue(const QString& dataDir, const CatalogueShape& shape) {
    const QString dir = CacheDirectory(dataDir, shape);
    CatalogueInfo info;
    info.shape = shape;
    info.driveRoot = dir;
    info.file = dir + QStringLiteral("/download/") + QLatin1String(CatalogueFileName);
    if (!QFileInfo::exists(info.file)) {
        const QString tmp = dir + QStringLiteral(".partial");
        // An interrupted run may have left a partial directory. Its file would already hold
        // tables, and creating them again would fail.
        QDir(tmp).removeRecursively();
        if (!QDir().mkpath(tmp + QStringLiteral("/download")))
            throw std::runtime_error("cannot create " + tmp.toStdString());
        std::fprintf(stderr, "generating %lld archives (seed %llu) in %s ...\n", static_cast<long long>(shape.archives),
                     static_cast<unsigned long long>(shape.seed), qUtf8Printable(dir));
        const auto start = std::chrono::steady_clock::now();
        Generate(tmp + QStringLiteral("/download/") + QLatin1String(CatalogueFileName), shape);
        // Generate has closed the database by now. The final directory may exist without its
        // catalogue file, and a rename onto an existing directory fails, so it is cleared first.
        QDir(dir).removeRecursively();
        if (!QDir().rename(tmp, dir))
            throw std::runtime_error("cannot rename " + tmp.toStdString());
        std::fprintf(stderr, "generated in %.1f s\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    RawDb db(info.file);
    // Asked of the file on each call, so a cached catalogue needs no record of it. Between
    // categories of equal size the lower key wins, which keeps the choice the same from run to
    // run. With no archives the two members keep their starting values.
    RawStatement largest(db, "SELECT \"Catagory ID\", COUNT(*) FROM \"FILE\" GROUP BY \"Catagory ID\" "
                             "ORDER BY COUNT(*) DESC, \"Catagory ID\" LIMIT 1");
    if (largest.Step()) {
        info.largestCategory = sqlite3_column_int64(largest.Handle(), 0);
        info.largestCount = sqlite3_column_int64(largest.Handle(), 1);
    }
    return info;
}

// Gives the drive root, not the file. There is one working place, "work", so a call overwrites the
// previous copy, and whatever used that one must have closed it first.
QString FreshCopy(const CatalogueInfo& catalogue, const QString& dataDir) {
    const QString root = QDir(dataDir).filePath(QStringLiteral("work"));
    const QString dir = root + QStringLiteral("/download");
    if (!QDir().mkpath(dir))
        throw std::runtime_error("cannot create " + dir.toStdString());
    const QString file = dir + QLatin1Char('/') + QLatin1String(CatalogueFileName);
    // QFile::copy does not overwrite, so the old file has to go. Its -wal and -shm files go too,
    // because SQLite would otherwise find the log of another database beside the new copy.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    // Copies the main file alone, so changes still waiting in the source's -wal file would be
    // lost; the source has to be checkpointed beforehand.
    if (!QFile::copy(catalogue.file, file))
        throw std::runtime_error("cannot copy " + catalogue.file.toStdString());
    return root;
}

void UseDriveRoot(const QString& driveRoot) {
    SetDriveRoot(driveRoot);
}

// ---------- the substring index ----------

namespace {
// Held in a function so that it is set up on first use, whichever static object asks first.
// Without a call to SetWithIndex the setting is off.
bool& WithIndexSetting() {
    static bool on = false;
    return on;
}
} // namespace

void SetWithIndex(bool on) {
    WithIndexSetting() = on;
}

bool WithIndex() {
    return WithIndexSetting();
}

// Creates the full catalogue first and then takes the substring index out again unless the setting
// asks for it, so both kinds come from the same creation code.
void CreateBenchCatalogue(const QString& directory) {
    CreateCatalogue(directory);
    if (WithIndex())
        return;
    RawDb db(CatalogueFileIn(directory));
    // The transaction drops the index's parts together, so a failure halfway does not leave a few
    // of them behind.
    db.Exec("BEGIN");
    for (const QString& statement : searchindex::DropIndexSchema())
        db.Exec(statement.toUtf8().constData());
    db.Exec("COMMIT");
}

void BuildSearchIndex(const QString& file) {
    {
        // The inner block closes this connection before the checkpoint below, which cannot finish
        // while another connection is using the log.
        contents::ContentsDb db(file, contents::ContentsDb::ReadWrite);
        // The stop flag that the build takes; nothing sets it, so a build that still reports being
        // stopped is treated as a failure.
        const std::atomic<bool> never{false};
        const searchindex::BuildTotals totals = searchindex::BuildIndex(db, never);
        if (totals.stopped)
            throw std::runtime_error("the index build of " + file.toStdString() + " stopped");
    }
    RawDb db(file);
    // Moves the log's pages into the main file and empties the log, so that copying or renaming
    // the main file carries the whole index.
    db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

// Pages still in the -wal file would not show in the main file's size, so they are moved into it
// and the connection is closed before the size is read.
std::int64_t CatalogueBytes(const QString& file) {
    {
        RawDb db(file);
        db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    return QFileInfo(file).size();
}

// Adds the index to a copy of the plain catalogue and leaves the original as it is. The
// information starts as a copy of the plain one's, so the shape and the largest category carry
// over, and the paths alone are replaced.
CatalogueInfo EnsureIndexedCatalogue(const QString& dataDir, const CatalogueInfo& plain) {
    const QString dir = CacheDirectory(dataDir, plain.shape) + QStringLiteral("-indexed");
    CatalogueInfo info = plain;
    info.driveRoot = dir;
    info.file = dir + QStringLiteral("/download/") + QLatin1String(CatalogueFileName);
    if (QFileInfo::exists(info.file))
        return info;
    const QString tmp = dir + QStringLiteral(".partial");
    QDir(tmp).removeRecursively();
    const QString file = tmp + QStringLiteral("/download/") + QLatin1String(CatalogueFileName);
    if (!QDir().mkpath(tmp + QStringLiteral("/download")) || !QFile::copy(plain.file, file))
        throw std::runtime_error("cannot copy " + plain.file.toStdString());
    std::fprintf(stderr, "building the substring index into %s ...\n", qUtf8Printable(dir));
    // Built before the rename, so an interruption during this long step leaves a partial directory
    // and not a catalogue that looks finished.
    BuildSearchIndex(file);
    QDir(dir).removeRecursively();
    if (!QDir().rename(tmp, dir))
        throw std::runtime_error("cannot rename " + tmp.toStdString());
    return info;
}

// ---------- a catalogue of entries ----------

QString EnsureEntriesCatalogue(const QString& dataDir, const CatalogueInfo& hundredThousand) {
    // Gives the directory that holds the catalogue, not the drive root, because the command line
    // program takes it as its --catalogue argument. The version in the name is separate from
    // GeneratorVersion and has to change when the entries written here do.
    const QString dir = QDir(dataDir).filePath(QStringLiteral("contents-search-v1/download"));
    const QString file = CatalogueFileIn(dir);
    if (QFileInfo::exists(dir + QStringLiteral("/.complete")))
        return dir;
    std::fprintf(stderr, "generating 1,000,000 entries in %s ...\n", qUtf8Printable(file));
    // Without the marker, whatever is here comes from an unfinished run and is thrown away whole.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    if (!QFile::copy(hundredThousand.file, file))
        throw std::runtime_error("cannot copy the catalogue");
    RawDb db(file);
    // Made without the substring index, whatever the catalogue it comes from holds.
    for (const QString& statement : searchindex::DropIndexSchema() + ContentsSchema())
        db.Exec(statement.toUtf8().constData());
    db.Exec("BEGIN");
    RawStatement archives(db, "SELECT \"File ID\" FROM \"FILE\" ORDER BY \"File ID\"");
    RawStatement insert(db, "INSERT INTO \"CONTENT\" (\"File ID\", \"Entry Path\", \"Size\", \"Date\", \"Folder\") "
                            "VALUES (?, ?, ?, '1999-12-31', 0)");
    // The keys are read out first, so the query has finished before the inserts begin.
    std::vector<std::int64_t> ids;
    while (archives.Step())
        ids.push_back(sqlite3_column_int64(archives.Handle(), 0));
    Rng rng(5);
    for (const std::int64_t id : ids) {
        // Ten entries for an archive: 100,000 archives give the million.
        for (int j = 0; j < 10; ++j) {
            // The rare name goes to the first entry of archives whose key divides by 10,000: with
            // keys 1 to 100,000 that is ten entries in the million. The others look like
            // "folder3/file42-517.dat" for archive 42.
            const QByteArray path = j == 0 && id % 10000 == 0
                                        ? QByteArray("maps/") + EntriesRareName
                                        : "folder" + QByteArray::number(j) + "/file" + QByteArray::number(id) + "-" +
                                              QByteArray::number(rng.Below(1000)) + ".dat";
            sqlite3_bind_int64(insert.Handle(), 1, id);
            sqlite3_bind_text(insert.Handle(), 2, path.constData(), int(path.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert.Handle(), 3, std::int64_t(rng.Below(100000)));
            insert.Step();
            insert.Reset();
        }
    }
    db.Exec("COMMIT");
    db.Exec("PRAGMA journal_mode=WAL");
    // Written after the commit, as the last step, since its presence is what lets the next call
    // skip the work.
    QFile marker(dir + QStringLiteral("/.complete"));
    if (!marker.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the marker");
    return dir;
}

// For runs that write: the copy replaces the one from the run before at the same path, so each run
// starts from the same records. The copying takes time and belongs in a Side's setup, outside the
// timing.
QString BenchContext::UseFreshCopy() {
    const QString root = FreshCopy(catalogue_, dataDir_);
    UseDriveRoot(root);
    return root + QStringLiteral("/download/") + QLatin1String(CatalogueFileName);
}

// No copy is made, so later runs, and later programs too, see whatever is written to this file. It
// suits runs that only read.
QString BenchContext::UseCachedCatalogue() {
    UseDriveRoot(catalogue_.driveRoot);
    return catalogue_.file;
}

// The command line program is expected in the same directory as the benchmark program.
QString CliProgram() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/coffervale-cli");
}

// Sends the commands through standard input and discards the output. The shell must be given as a
// path, because RunProgram starts it with execv, which does not search PATH. The file is opened
// read-only, so the commands cannot change it.
void RunShell(const QString& shell, const QString& file, const QByteArray& commands) {
    const Finished f = RunProgram({shell, QStringLiteral("-batch"), QStringLiteral("-readonly"), file}, commands,
                                  QStringLiteral("/dev/null"));
    if (f.exitCode != 0)
        throw std::runtime_error("the sqlite3 shell failed");
}

// Stands in for a comparison that could not run. It keeps the three usual fields, with dashes, and
// gives the reason in problem.
Result ShellMissing(const std::string& name, const std::string& family) {
    Result r;
    r.name = name;
    r.family = family;
    r.comparison = true;
    r.problem = "the sqlite3 shell is not installed (scripts/deps installs it)";
    r.fields = {{"engine_ms", "-"}, {"raw_ms", "-"}, {"ratio", "-"}};
    return r;
}

void RunSearchInside(const QString& dir, const QString& out) {
    const Finished f = RunProgram({CliProgram(), QStringLiteral("search"), QStringLiteral("--inside"),
                                   QStringLiteral("--catalogue"), dir, QString::fromLatin1(EntriesRareName)},
                                  {}, out);
    if (f.exitCode != 0)
        throw std::runtime_error("coffervale-cli search --inside failed");
}

// A header and ten rows end in eleven newlines and give 10. An empty file gives -1, and a last
// line without a newline is not counted.
std::int64_t DataLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return std::int64_t(f.readAll().count('\n')) - 1; // less the header
}

// The strings are stored first and their addresses taken in a second pass, because adding to the
// list could move them. The closing null pointer is how execv finds the end. The addresses are
// good for as long as this object lives.
ProgramArgv::ProgramArgv(const QStringList& args) {
    for (const QString& a : args)
        bytes_.push_back(QFile::encodeName(a));
    for (QByteArray& b : bytes_)
        argv_.push_back(b.data());
    argv_.push_back(nullptr);
}

// Runs a program with the given input, writes its standard output to a file and waits for it to
// end. As the output goes to a file and not a pipe, the child cannot block on it while this side
// is still sending the input.
Finished RunProgram(const QStringList& args, const QByteArray& input, const QString& output) {
    ProgramArgv argv(args);
    const QByteArray outPath = QFile::encodeName(output);
    int in[2];
    if (::pipe(in) != 0)
        throw std::runtime_error("pipe failed");
    // Earlier contents of the output file are cut off here, even if the program then fails to
    // start.
    const int out = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
        throw std::runtime_error("cannot write " + output.toStdString());
    // Closed by the exec: until it reads the end, the child is still the copy of this process.
    int execed[2];
    if (::pipe2(execed, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // The child must close its own copy of the input's write end, or it would wait for an end of
    // input that cannot come. dup2's copies stay open across the exec although the originals are
    // marked to close. _exit skips the exit handlers and buffered output inherited from the
    // parent, and 127 is the shell's usual code for a program that could not be run.
    if (pid == 0) {
        ::close(execed[0]);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::close(in[1]);
        ::execv(argv.Data()[0], argv.Data());
        ::_exit(127);
    }
    ::close(execed[1]);
    // Nothing is ever written to this pipe. The read gives 0 once the exec, or the child's exit
    // after a failed one, closes the last write end; a signal in between just repeats it.
    char none;
    while (::read(execed[0], &none, 1) < 0 && errno == EINTR) {
    }
    ::close(execed[0]);
    ::close(in[0]);
    ::close(out);
    const char* p = input.constData();
    // A pipe may take less than it is offered, so the rest is sent in further rounds. A write
    // error ends the sending without an exception, and the caller judges by the exit code.
    qsizetype left = input.size();
    while (left > 0) {
        const ssize_t n = ::write(in[1], p, size_t(left));
        if (n <= 0)
            break;
        p += n;
        left -= n;
    }
    ::close(in[1]);
    // The program's own peak memory is the high-water mark of its resident set (VmHWM), read while it
    // runs once it has replaced the copy of this process that fork made: the usage that wait4 gives, or
    // a mark read before the exec, would count that copy.
    const QString statusFile = QStringLiteral("/proc/%1/status").arg(pid);
    // The peak must be the first argument of std::max below: comparing peak < NaN is false, so max
    // gives back the peak, while the other order would give NaN.
    Finished f;
    int status = 0;
    // waitpid gives 0 while the program runs, so this looks about every 2 ms. As the kernel keeps
    // the high-water mark, a look between two peaks loses nothing; growth after the last look is
    // missed.
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0)
            throw std::runtime_error("wait failed");
        // NaN, when the file could not be read, leaves the peak as it was.
        f.peakRssMb = std::max(f.peakRssMb, StatusMb(statusFile, "VmHWM:"));
        ::usleep(2000);
    }
    // A program ended by a signal has no exit code and gives -1, so a test for a code other than 0
    // catches that too.
    f.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return f;
}

// ---------- timing ----------

double Median(std::vector<double> values) {
    // Takes the values as its own copy, so sorting does not disturb the caller's order, which
    // PairedRatio needs. The values 3, 1, 2, 10 give (2 + 3) / 2 = 2.5, and no values give NaN.
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Gives one line such as "arcview-open engine_ms=12.0 raw_ms=10.0 ratio=1.20", with the fields in
// their stored order. A problem is not part of it.
std::string Result::Line() const {
    std::string line = name;
    for (const auto& [key, value] : fields)
        line += " " + key + "=" + value;
    return line;
}

namespace {

// Text that does not fit the 64 bytes is cut short by snprintf and does not run over.
std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

} // namespace

// The text field is rounded for printing, while value keeps the full number to hold against
// maxValue.
Result ValueResult(const std::string& name, double value, int decimals, double maxValue) {
    Result result;
    result.name = name;
    result.fields = {{"value", Fixed(value, decimals)}};
    result.value = value;
    result.maxValue = maxValue;
    return result;
}

// A line such as "VmHWM:   20480 kB" gives 20480 / 1024 = 20. The key includes the colon. A file
// that cannot be read, as when the process has gone, or a key that is not there gives NaN and no
// exception.
double StatusMb(const QString& statusFile, const QByteArray& key) {
    QFile status(statusFile);
    if (!status.open(QIODevice::ReadOnly))
        return std::numeric_limits<double>::quiet_NaN();
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

// Anonymous memory, such as heap and stack, without the pages of mapped files.
double RssAnonMb() {
    return StatusMb(QStringLiteral("/proc/self/status"), "RssAnon:");
}

// The kernel's mark covers the time since the process started or since the mark was last reset, so
// earlier benchmarks in the same process count towards it unless they are cleared out first.
double PeakRssMb() {
    return StatusMb(QStringLiteral("/proc/self/status"), "VmHWM:");
}

// The steady clock is not moved by changes to the system's time, so a run cannot come out negative
// or jump.
double TimeMs(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

namespace {

// Runs one side once: setup, the timed run, verify. The checksum folds what the run and verify gave.
double RunSide(const Side& side, std::uint64_t& checksum) {
    if (side.setup)
        side.setup();
    std::uint64_t ran = 0;
    // The clock covers run alone; the setup above and the verify below stay outside it.
    const double ms = TimeMs([&] { ran = side.run(); });
    Checksum sum;
    sum.Add(static_cast<std::int64_t>(ran));
    // A side without verify adds nothing, which differs from a verify that gives 0. Two sides to
    // be compared must therefore both have one or both lack one, or their checksums differ for
    // equal work.
    if (side.verify)
        sum.Add(static_cast<std::int64_t>(side.verify()));
    checksum = sum.Value();
    return ms;
}

// The median of each engine run's time over the raw run's right after it. The machine's speed drifts
// during a benchmark, both sides at once (the disk's writing back, other work of the host): the two
// sides' medians taken apart may fall on either side of such a change and give a ratio neither pair
// shows, while a pair's two runs are taken at the same speed.
double PairedRatio(const std::vector<double>& engineMs, const std::vector<double>& rawMs) {
    // Engine runs of 10, 20 and 20 ms beside raw runs of 10, 10 and 20 ms give ratios 1, 2 and 1,
    // so the result is 1; the medians 20 and 10 taken apart would give 2. A pair whose raw time is
    // zero is left out.
    std::vector<double> ratios;
    for (size_t i = 0; i < engineMs.size() && i < rawMs.size(); ++i)
        if (rawMs[i] > 0)
            ratios.push_back(engineMs[i] / rawMs[i]);
    // Reached with no runs or with raw times of zero throughout. The division is in floating
    // point, so it gives infinity or NaN and does not fail.
    if (ratios.empty())
        return Median(engineMs) / Median(rawMs);
    return Median(ratios);
}

} // namespace

// Runs both sides ctx.Runs() times and gives times, ratio and limit in one Result. A mismatch is
// put in problem and does not stop the runs; if several turn up, the last one found is kept.
Result Compare(BenchContext& ctx, const std::string& family, RatioTarget target, const Side& engine, const Side& raw) {
    Result result;
    result.name = ctx.Name(family);
    result.comparison = true;
    std::vector<double> engineMs;
    std::vector<double> rawMs;
    std::uint64_t engineSum = 0;
    std::uint64_t rawSum = 0;
    // An engine side without a run function is allowed: the raw side is then measured alone and
    // the engine's fields say "pending".
    const bool withEngine = static_cast<bool>(engine.run);
    for (int i = 0; i < ctx.Runs(); ++i) {
        // Alternating the two sides spreads any drift of the machine over both.
        std::uint64_t sum = 0;
        if (withEngine) {
            engineMs.push_back(RunSide(engine, sum));
            // Each run is held against the one before it, so both sides must give the same result
            // on repetition. A side that writes needs a fresh copy in its setup for that.
            if (i > 0 && sum != engineSum)
                result.problem = "the engine's runs differ from one another";
            engineSum = sum;
        }
        rawMs.push_back(RunSide(raw, sum));
        if (i > 0 && sum != rawSum)
            result.problem = "the raw runs differ from one another";
        rawSum = sum;
        if (withEngine && engineSum != rawSum)
            result.problem = "the engine and raw SQLite did not do the same work";
    }
    const double r = Median(rawMs);
    if (withEngine) {
        const double e = Median(engineMs);
        // Comes from the pairs, so it need not equal the printed engine_ms divided by raw_ms.
        result.ratio = PairedRatio(engineMs, rawMs);
        result.fields = {{"engine_ms", Fixed(e, 1)}, {"raw_ms", Fixed(r, 1)}, {"ratio", Fixed(result.ratio, 2)}};
    } else {
        result.fields = {{"engine_ms", "pending"}, {"raw_ms", Fixed(r, 1)}, {"ratio", "pending"}};
    }
    result.family = family;
    // At 100,000 archives, or when the target holds for every size, maxRatio applies. At other
    // sizes the limit for a million is used if there is one; NaN means that there is none, and the
    // result keeps its starting limit.
    if (target.everySize || ctx.At100k())
        result.maxRatio = target.maxRatio;
    else if (!std::isnan(target.maxRatio1m))
        result.maxRatio = target.maxRatio1m;
    // The single times show the spread that the medians hide. They go to stderr, apart from
    // standard output.
    std::fprintf(stderr, "  %s: engine runs", result.name.c_str());
    for (const double v : engineMs)
        std::fprintf(stderr, " %.1f", v);
    std::fprintf(stderr, " ms; raw runs");
    for (const double v : rawMs)
        std::fprintf(stderr, " %.1f", v);
    std::fprintf(stderr, " ms\n");
    return result;
}

// ---------- the registry ----------

namespace {
// Registrars are static objects in several source files, and the language does not fix the order
// in which those are set up. A static inside a function exists from the first call, so whichever
// registrar comes first finds the list ready.
std::vector<BenchmarkEntry>& Registry() {
    static std::vector<BenchmarkEntry> entries;
    return entries;
}
} // namespace

const std::vector<BenchmarkEntry>& Benchmarks() {
    // Sorts the shared list in place. The stable sort keeps entries of equal order as they were
    // registered, so repeated calls give the same sequence.
    std::stable_sort(Registry().begin(), Registry().end(),
                     [](const BenchmarkEntry& a, const BenchmarkEntry& b) { return a.order < b.order; });
    return Registry();
}

// Runs during static initialisation, before main, so defining a registrar object is enough to add
// a benchmark. A registration after Benchmarks() has been called may move the entries that its
// caller is going through.
BenchRegistrar::BenchRegistrar(std::string family, std::string description, int order, BenchFunction function) {
    Registry().push_back({std::move(family), std::move(description), order, std::move(function)});
}

} // namespace bench
