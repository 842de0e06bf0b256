// Reading what an archive holds: every format from archives its own tools made, names in other
// character sets, damaged, encrypted and hostile archives, and the bounds of a listing.
#include "catalogue/ArchiveReader.h"

#include "support/Archives.h"

#include <QFile>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

using contents::ArchiveEntry;
using contents::Outcome;
using contents::ReadSummary;
using testsupport::ArchiveTree;

namespace {

// What one read gave, so that a test can check the outcome, the entries and the amount of reading
// together. The entries are in the order the reader handed them over.
struct Listing {
    ReadSummary summary;
    std::vector<ArchiveEntry> entries;
    // Counted from the calls of the progress callback, so a test can tell a listing that read
    // little of the file from one that read it through.
    int blocks = 0; // blocks read from the file
};

// Runs the reader on one path and gathers what it reports through its two callbacks: one adds to
// the entries, the other counts blocks. The default limits are the reader's own; the limit tests
// pass smaller ones. An exception from the reader passes through to the test, which the input
// error tests rely on.
Listing List(const QString& path, const contents::ReadLimits& limits = {}) {
    Listing l;
    contents::ReadControl control;
    control.progress = [&](std::int64_t, std::int64_t) { ++l.blocks; };
    // The file name goes in beside the path because a bzip2 or xz file stores no name for its
    // content: setup.exe.bz2 can be listed as setup.exe only from the archive's own name.
    l.summary = contents::ReadArchive(
        path, QFileInfo(path).fileName(), [&](const ArchiveEntry& e) { l.entries.push_back(e); }, control, limits);
    return l;
}

// The text shown when a check fails: the outcome and message on the first line, then a line for
// each entry with its size and a mark on folders.
std::string Describe(const Listing& l) {
    std::string s = std::string(contents::OutcomeWord(l.summary.outcome)) + " " + l.summary.message.toStdString();
    for (const ArchiveEntry& e : l.entries)
        s += "\n  " + e.path.toStdString() + " " + std::to_string(e.size) + (e.folder ? " folder" : "");
    return s;
}

// A file that the listing must hold, by its path within the archive.
struct ExpectedFile {
    const char* path;
    std::int64_t size; // -1: none given
};

// One archive format and the way to make it. The commands run in order, so one can use what the
// one before it left, as the gzip case does: gzip writes setup.exe.gz and mv then moves it to OUT.
struct FormatCase {
    const char* name;
    const char* archive;
    std::vector<QStringList> commands; // program and arguments, run in the tree; OUT is the archive's path
    std::vector<ExpectedFile> files;
    // False for the single compressed files, where the test leaves the date unchecked.
    bool dated; // the files carry the tree's date
};
// GoogleTest finds this overload by the type of its argument and prints the case's name in place
// of the raw bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

// The files of ArchiveTree with their sizes in bytes. A change to that tree has to be made here
// too.
const std::vector<ExpectedFile> TreeFiles = {{"setup.exe", 1000}, {"docs/readme.1st", 11}, {"maps/level3.map", 200}};
// Naming the folders makes a tool descend into them and store them as entries of their own: three
// files and two folders, five entries.
const QStringList TreeArgs = {"setup.exe", "docs", "maps"};
// Naming the files alone gives an archive of exactly three entries with no folders, which the
// limit tests count on.
const QStringList TreeFileArgs = {"setup.exe", "docs/readme.1st", "maps/level3.map"};

std::vector<FormatCase> FormatCases() {
    return {
        {"Zip", "a.zip", {QStringList{"zip", "-q", "-r", "OUT"} + TreeArgs}, TreeFiles, true},
        {"ZipByBsdtar", "a.zip", {QStringList{"bsdtar", "--format", "zip", "-cf", "OUT"} + TreeArgs}, TreeFiles, true},
        {"SevenZip", "a.7z", {QStringList{"7z", "a", "-bd", "-bso0", "OUT"} + TreeArgs}, TreeFiles, true},
        {"SevenZipByBsdtar",
         "a.7z",
         {QStringList{"bsdtar", "--format", "7zip", "-cf", "OUT"} + TreeArgs},
         TreeFiles,
         true},
        {"Tar", "a.tar", {QStringList{"bsdtar", "-cf", "OUT"} + TreeArgs}, TreeFiles, true},
        {"TarGzip", "a.tar.gz", {QStringList{"bsdtar", "-czf", "OUT"} + TreeArgs}, TreeFiles, true},
        {"TarBzip2", "a.tar.bz2", {QStringList{"bsdtar", "-cjf", "OUT"} + TreeArgs}, TreeFiles, true},
        {"TarXz", "a.tar.xz", {QStringList{"bsdtar", "-cJf", "OUT"} + TreeArgs}, TreeFiles, true},
        {"TarZstd", "a.tar.zst", {QStringList{"bsdtar", "--zstd", "-cf", "OUT"} + TreeArgs}, TreeFiles, true},
        {"TarLzip", "a.tar.lz", {QStringList{"bsdtar", "--lzip", "-cf", "OUT"} + TreeArgs}, TreeFiles, true},
        {"Iso9660", "a.iso", {{"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J", "-o", "OUT", "."}}, TreeFiles, true},
        {"Cab", "a.cab", {QStringList{"gcab", "-c", "OUT"} + TreeFileArgs}, TreeFiles, true},
        {"Lha", "a.lzh", {QStringList{"jlha", "a", "OUT"} + TreeFileArgs}, TreeFiles, true},
        {"Cpio", "a.cpio", {QStringList{"bsdtar", "--format", "newc", "-cf", "OUT"} + TreeArgs}, TreeFiles, true},
        {"Ar",
         "a.a",
         {{"ar", "rcU", "OUT", "setup.exe", "docs/readme.1st"}},
         {{"setup.exe", 1000}, {"readme.1st", 11}},
         true},
        {"SingleGzip",
         "setup.exe.gz",
         {{"gzip", "-k", "setup.exe"}, {"mv", "setup.exe.gz", "OUT"}},
         {{"setup.exe", -1}},
         false},
        {"SingleBzip2",
         "setup.exe.bz2",
         {{"bzip2", "-k", "setup.exe"}, {"mv", "setup.exe.bz2", "OUT"}},
         {{"setup.exe", -1}},
         false},
        {"SingleXz",
         "setup.exe.xz",
         {{"xz", "-k", "setup.exe"}, {"mv", "setup.exe.xz", "OUT"}},
         {{"setup.exe", -1}},
         false},
    };
}

class EveryFormat : public ::testing::TestWithParam<FormatCase> {};

// Makes the archive with the case's own tool, lists it, and takes the expected files out of a map
// one by one. What stays in the map must be folders, so an unexpected file fails the test as
// surely as a missing one.
TEST_P(EveryFormat, ListsEveryEntryWithItsPathSizeAndFolder) {
    const FormatCase& c = GetParam();
    ArchiveTree tree;
    const QString out = tree.Out(QString::fromLatin1(c.archive));
    // Each command is copied because the loop changes it, putting the archive's path in place of
    // OUT, while the parameter is const.
    for (QStringList command : c.commands) {
        for (QString& arg : command)
            if (arg == "OUT")
                arg = out;
        tree.Run(command.takeFirst(), command);
    }
    const Listing l = List(out);
    ASSERT_EQ(l.summary.outcome, Outcome::Listed) << Describe(l);
    // The summary's own count must agree with the entries that were handed over.
    EXPECT_EQ(l.summary.entries, std::int64_t(l.entries.size()));
    EXPECT_EQ(l.summary.unconverted, 0);

    // The map points into the listing's entries, which stay in place because the listing is const.
    std::map<std::string, const ArchiveEntry*> byPath;
    for (const ArchiveEntry& e : l.entries)
        byPath[e.path.toStdString()] = &e;
    for (const ExpectedFile& f : c.files) {
        SCOPED_TRACE(f.path);
        // This must be an ASSERT: if the path were missing, the operator[] below would insert a
        // null pointer and the test would dereference it.
        ASSERT_EQ(byPath.count(f.path), 1u) << Describe(l);
        const ArchiveEntry& e = *byPath[f.path];
        EXPECT_FALSE(e.folder);
        EXPECT_EQ(e.size, f.size);
        if (c.dated) {
            EXPECT_EQ(e.date, testsupport::TreeDate);
        }
        // Taken out once checked, so that the loop after this one sees only the rest.
        byPath.erase(f.path);
    }
    // What is left are the folders, as each tool names them (the root of a disc image among them).
    const std::set<std::string> folders = {".", "./", "docs", "docs/", "maps", "maps/"};
    // The set of names takes a folder with or without its closing slash, since tools differ in
    // this. A folder has no size and reports -1.
    for (const auto& [path, e] : byPath) {
        EXPECT_TRUE(e->folder) << path;
        EXPECT_TRUE(folders.count(path)) << path;
        EXPECT_EQ(e->size, -1) << path;
    }
}

// The case's name becomes the end of the test's name, so it has to be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, ::testing::ValuesIn(FormatCases()),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// No program of this system writes RAR (rar is not free software), so the test writes a RAR 4 archive
// of stored entries itself, field by field, and has 7-Zip, which reads RAR, confirm it first.
QByteArray RarArchive() {
    // Appends the lowest bytes of v, least significant first, as RAR stores its numbers: put(o,
    // 0x8000, 2) adds 00 80.
    const auto put = [](QByteArray& o, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            o += char((v >> (8 * i)) & 0xFF);
    };
    // Builds one RAR 4 block header: checksum, type, flags, size and then the body. The size
    // counts the seven fixed bytes too (2 for the checksum, 1 for the type, 2 for the flags, 2 for
    // the size), so a body of 6 bytes gives 13.
    const auto block = [&](int type, quint32 flags, const QByteArray& body) {
        QByteArray h;
        put(h, quint32(type), 1);
        put(h, flags, 2);
        put(h, quint32(7 + body.size()), 2);
        h += body;
        QByteArray whole;
        // The checksum is the low half of the CRC-32 over the header from its type byte on. It
        // can't cover itself, so the rest of the header is built first and the checksum put in
        // front.
        put(whole, quint32(crc32(0, reinterpret_cast<const Bytef*>(h.constData()), uInt(h.size()))) & 0xFFFF, 2);
        return whole + h;
    };
    // DOS packs a date and time into 32 bits: years since 1980 from bit 25, the month from bit 21,
    // the day from bit 16, the hour from bit 11. So 16 stands for 1996.
    const quint32 dosTime = (16u << 25) | (5u << 21) | (4u << 16) | (12u << 11); // 1996-05-04 12:00
    // A file block: the header with the sizes, checksum and name, then the data itself. Stored
    // entries aren't compressed, so both sizes are the length of the data.
    const auto file = [&](const QByteArray& name, const QByteArray& data, bool folder) {
        QByteArray body;
        put(body, quint32(data.size()), 4); // packed
        put(body, quint32(data.size()), 4); // unpacked
        put(body, 3, 1);                    // written on Unix: the attributes are a mode
        put(body, quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()))), 4);
        put(body, dosTime, 4);
        put(body, 20, 1);   // version to unpack
        put(body, 0x30, 1); // stored
        put(body, quint32(name.size()), 2);
        put(body, folder ? 040755u : 0100644u, 4);
        body += name;
        // Flag 0x8000 says that data follows the header, its length being the first field of the
        // body. The bits 0xE0 mark a folder. The data stays outside the header's size and
        // checksum.
        return block(0x74, 0x8000 | (folder ? 0xE0 : 0), body) + data;
    };
    // The length is given because the signature ends in a zero byte, which would be lost if the
    // text were read as a C string.
    QByteArray out("Rar!\x1a\x07\x00", 7);
    // The main archive header, whose body is six reserved bytes.
    out += block(0x73, 0, QByteArray(6, '\0'));
    out += file("docs", {}, true) + file("docs/readme.1st", "Read me 1st", false) +
           file("setup.exe", QByteArray(1000, 'x'), false);
    // The end block, which carries no body.
    out += block(0x7B, 0x4000, {});
    return out;
}

// 7-Zip judges the handmade archive first. If it can't read it, the fault lies in RarArchive and
// not in the reader under test.
TEST(ArchiveReaderRar, ListsARarArchiveAs7ZipReadsIt) {
    ArchiveTree tree;
    tree.Write("a.rar", RarArchive());
    const QByteArray seven = tree.Run("7z", {"l", "-ba", "a.rar"});
    // The two equal numbers are the unpacked and the packed size, the same because the entry is
    // stored.
    EXPECT_TRUE(seven.contains("1000         1000  setup.exe")) << seven.toStdString();
    EXPECT_TRUE(seven.contains("D....")) << seven.toStdString();
    const Listing l = List(tree.Dir() + "/a.rar");
    ASSERT_EQ(l.summary.outcome, Outcome::Listed) << Describe(l);
    ASSERT_EQ(l.entries.size(), 3u) << Describe(l);
    // The entries must come in the order in which RarArchive wrote them.
    EXPECT_EQ(l.entries[0].path, "docs");
    EXPECT_TRUE(l.entries[0].folder);
    EXPECT_EQ(l.entries[1].path, "docs/readme.1st");
    EXPECT_EQ(l.entries[1].size, 11);
    EXPECT_EQ(l.entries[2].path, "setup.exe");
    EXPECT_EQ(l.entries[2].size, 1000);
    // The date packed into dosTime has to agree with the tree's date, so the two change together.
    EXPECT_EQ(l.entries[2].date, testsupport::TreeDate);
}

// ---------- names ----------

struct NameCase {
    const char* name;
    // Held as bytes, since a name that isn't valid UTF-8 can't pass through a QString unchanged.
    QByteArray fileName; // as bytes on disk
    const char* tool;    // "zip" or "bsdtar"
    QString expected;
    // How many names the summary must count as not fully converted.
    std::int64_t unconverted;
};
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class Names : public ::testing::TestWithParam<NameCase> {};

// Makes a file with the given raw name, packs it with the case's tool, and compares the listed
// name with the expected text. The pattern *.txt matches none of the tree's own files at the top
// level, so the archive holds exactly one entry.
TEST_P(Names, AreUtf8AsLibarchiveConvertsThem) {
    const NameCase& c = GetParam();
    ArchiveTree tree;
    // The path is put together from bytes, so that the name reaches the disk just as the case
    // gives it.
    testsupport::WriteTreeFile(QFile::encodeName(tree.Dir()) + '/' + c.fileName, "text");
    const QString out = tree.Out(QString::fromLatin1(c.tool) == "zip" ? "names.zip" : "names.tar");
    // The name goes to the tool as the bytes it is, through the shell's pattern.
    const QString command = QString::fromLatin1(c.tool) == "zip" ? "zip -q '%1' *.txt" : "bsdtar -cf '%1' *.txt";
    // The shell expands the pattern to the bytes on disk. Given as an argument from here, the name
    // would have to be a QString first and the invalid byte in caf\xe9.txt would be lost.
    tree.Run("sh", {"-c", command.arg(out)}, testsupport::CLocale());
    const Listing l = List(out);
    ASSERT_EQ(l.entries.size(), 1u) << Describe(l);
    EXPECT_EQ(QString::fromUtf8(l.entries[0].path), c.expected);
    EXPECT_EQ(l.summary.unconverted, c.unconverted);
    EXPECT_EQ(l.summary.outcome, Outcome::Listed);
}

// Two of the names are split into adjacent literals because a hex escape takes in all the hex
// digits after it: "\x81ber" in one piece would be read as \x81be followed by r.
INSTANTIATE_TEST_SUITE_P(
    Names, Names,
    ::testing::Values(
        // A DOS zip: no UTF-8 flag, the name in CP437, where 0x81 is u with two dots.
        NameCase{"ZipInCp437",
                 QByteArray("\x81"
                            "ber.txt"),
                 "zip", QStringLiteral(u"\u00fcber.txt"), 0},
        // Info-ZIP on Linux writes UTF-8 without the flag: valid UTF-8 stays as it is.
        NameCase{"ZipInUtf8WithoutFlag",
                 QByteArray("Gr\xc3\xbc\xc3\x9f"
                            "e.txt"),
                 "zip", QStringLiteral(u"Gr\u00fc\u00dfe.txt"), 0},
        NameCase{"TarInUtf8", QByteArray("\xd0\xba\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0.txt"), "bsdtar",
                 QStringLiteral(u"\u043a\u043d\u0438\u0433\u0430.txt"), 0},
        // A byte that is no UTF-8 in a format without a code page of its own: kept as U+FFFD, counted.
        NameCase{"TarNoUtf8", QByteArray("caf\xe9.txt"), "bsdtar", QStringLiteral(u"caf\ufffd.txt"), 1}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// A listing only reports names, so a path that leads out of the folder or starts at the root has
// to come back unchanged, as text.
TEST(ArchiveReaderPaths, AbsolutePathsAndDotDotAreKeptAsText) {
    ArchiveTree tree;
    const QString out = tree.Out("hostile.tar");
    // The -s patterns rename the entries as they are stored, with commas as delimiters because the
    // names hold slashes. Without -P, bsdtar would strip the leading slash of the absolute path.
    tree.Run("bsdtar", {"-cf", out, "-P", "-s", ",^setup.exe$,../../evil.exe,", "-s",
                        ",^docs/readme.1st$,/etc/cron.d/x,", "setup.exe", "docs/readme.1st"});
    const Listing l = List(out);
    ASSERT_EQ(l.summary.outcome, Outcome::Listed) << Describe(l);
    std::set<std::string> paths;
    for (const ArchiveEntry& e : l.entries)
        paths.insert(e.path.toStdString());
    EXPECT_TRUE(paths.count("../../evil.exe")) << Describe(l);
    EXPECT_TRUE(paths.count("/etc/cron.d/x")) << Describe(l);
    // Nothing may have been written at the place to which the relative path leads.
    EXPECT_FALSE(QFileInfo::exists(tree.Dir() + "/../../evil.exe"));
}

// ---------- what is no plain archive ----------

struct BrokenCase {
    // The name does more than label the case: the test chooses the tool by it, and a name other
    // than TarGzip or Cpio is made with 7z.
    const char* name;
    Outcome outcome;
    bool someEntries; // entries read before the damage are kept
    bool message;     // libarchive's message is kept
};
void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

// Archives of 300 files cut in the middle.
class Truncated : public ::testing::TestWithParam<BrokenCase> {};

// Packs 300 small files, writes the first half of the archive's bytes to a new file and lists
// that. A streamed format gives up the entries before the cut, while a format with its directory
// at the end gives none.
TEST_P(Truncated, KeepsWhatWasReadBeforeTheDamage) {
    ArchiveTree tree;
    QStringList names;
    for (int i = 0; i < 300; ++i) {
        // Sizes run from 300 to 599 bytes and the letter changes with each file, so the entries
        // differ from one another.
        tree.Write(QStringLiteral("f%1.txt").arg(i), QByteArray(300 + i, char('a' + i % 26)));
        names << QStringLiteral("f%1.txt").arg(i);
    }
    const QString name = QString::fromLatin1(GetParam().name);
    const QString whole = tree.Out(name == "SevenZip" ? "whole.7z" : "whole"); // 7z adds its suffix otherwise
    if (name == "TarGzip")
        tree.Run("bsdtar", QStringList{"-czf", whole} + names);
    else if (name == "Cpio")
        tree.Run("bsdtar", QStringList{"--format", "newc", "-cf", whole} + names);
    else
        tree.Run("7z", QStringList{"a", "-t7z", "-bd", "-bso0", whole} + names);
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QFile cut(tree.Out("cut"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();

    const Listing l = List(tree.Out("cut"));
    EXPECT_EQ(l.summary.outcome, GetParam().outcome) << Describe(l);
    // The exact number of entries depends on where the cut falls in the tool's output, so only a
    // range is checked: clearly some, but not all.
    if (GetParam().someEntries) {
        EXPECT_GT(l.entries.size(), 10u);
        EXPECT_LT(l.entries.size(), 300u);
    } else {
        EXPECT_TRUE(l.entries.empty());
    }
    EXPECT_EQ(l.summary.entries, std::int64_t(l.entries.size()));
    EXPECT_EQ(!l.summary.message.isEmpty(), GetParam().message) << l.summary.message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Archives, Truncated,
                         ::testing::Values(BrokenCase{"TarGzip", Outcome::Damaged, true, true},
                                           BrokenCase{"Cpio", Outcome::Damaged, true, true},
                                           // 7z keeps its headers at the end: nothing can be read.
                                           BrokenCase{"SevenZip", Outcome::Damaged, false, true}),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// With -mhe=on 7z encrypts its headers as well, and the names are in them, so there is nothing to
// list without the password.
TEST(ArchiveReaderEncrypted, HeadersEncryptedAreEncryptedWithNoEntries) {
    ArchiveTree tree;
    tree.Run("7z", QStringList{"a", "-bd", "-bso0", "-psecret", "-mhe=on", tree.Out("hidden.7z")} + TreeArgs);
    const Listing l = List(tree.Out("hidden.7z"));
    EXPECT_EQ(l.summary.outcome, Outcome::Encrypted) << Describe(l);
    EXPECT_TRUE(l.entries.empty());
}

// Names stay readable when only the data is encrypted, so this counts as a normal listing. The
// five entries are the three files and the two folders.
TEST(ArchiveReaderEncrypted, OnlyTheDataEncryptedListsEveryName) {
    ArchiveTree tree;
    tree.Run("7z", QStringList{"a", "-bd", "-bso0", "-psecret", "-mhe=off", tree.Out("locked.7z")} + TreeArgs);
    tree.Run("zip", QStringList{"-q", "-r", "-P", "secret", tree.Out("locked.zip")} + TreeArgs);
    for (const char* name : {"locked.7z", "locked.zip"}) {
        const Listing l = List(tree.Out(name));
        EXPECT_EQ(l.summary.outcome, Outcome::Listed) << name << Describe(l);
        EXPECT_EQ(l.entries.size(), 5u) << name << Describe(l);
    }
}

// Content that must not be taken for an archive.
struct NoArchiveCase {
    const char* name;
    QByteArray content;
};
void PrintTo(const NoArchiveCase& c, std::ostream* os) {
    *os << c.name;
}
class NoArchive : public ::testing::TestWithParam<NoArchiveCase> {};

// Not being an archive is an outcome with an empty listing, not an exception.
TEST_P(NoArchive, IsNotAnArchiveWithNoEntries) {
    ArchiveTree tree;
    tree.Write("file", GetParam().content);
    const Listing l = List(tree.Dir() + "/file");
    EXPECT_EQ(l.summary.outcome, Outcome::NotAnArchive) << Describe(l);
    EXPECT_TRUE(l.entries.empty());
}

// The PNG header is given its length of 16 because it holds zero bytes, at which a C string would
// end.
INSTANTIATE_TEST_SUITE_P(
    Files, NoArchive,
    ::testing::Values(NoArchiveCase{"Text", "Line one of a readme.\nLine two.\n"}, NoArchiveCase{"Empty", ""},
                      NoArchiveCase{"Png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + QByteArray(200, '\x07')}),
    [](const ::testing::TestParamInfo<NoArchiveCase>& info) { return std::string(info.param.name); });

// Four bytes of signature are enough to tell a zip, so the outcome is damage with a message and
// not NotAnArchive as for plain text.
TEST(ArchiveReaderFiles, AZipCutAfterItsSignatureIsDamaged) {
    ArchiveTree tree;
    tree.Write("cut.zip", QByteArray("PK\x03\x04", 4));
    const Listing l = List(tree.Dir() + "/cut.zip");
    EXPECT_EQ(l.summary.outcome, Outcome::Damaged) << Describe(l);
    EXPECT_FALSE(l.summary.message.isEmpty());
    EXPECT_TRUE(l.entries.empty());
}

// When the file itself can't be read there is no summary to return, so the reader throws.
TEST(ArchiveReaderFiles, AFileThatCannotBeReadIsAnInputErrorNotAnOutcome) {
    ArchiveTree tree;
    EXPECT_THROW(List(tree.Dir() + "/missing.zip"), EInOutError);
    EXPECT_THROW(List(tree.Dir() + "/docs"), EInOutError) << "a folder";
    // Opening a pipe for reading blocks until something opens it for writing, and nothing does
    // here. A reader that opened it plainly would hang the test.
    const QByteArray fifo = QFile::encodeName(tree.Dir() + "/pipe.zip");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0);
    EXPECT_THROW(List(QFile::decodeName(fifo)), EInOutError) << "a pipe is never waited on";
}

// ---------- bounds ----------

// A zip whose entries are each 1 GiB of zeros, deflated to about a megabyte: four gigabytes in four
// megabytes. Made here, since no tool makes one in a test's time: one deflated block of 64 MiB of
// zeros, repeated (each copy ends on a byte boundary and refers only to zeros).
QByteArray ZipBomb(int entries) {
    const uInt chunk = 64u << 20;
    const int copies = 16; // 1 GiB
    std::vector<Bytef> zeros(chunk, 0);
    std::vector<Bytef> packed(compressBound(chunk));
    z_stream z{};
    // The negative window size gives raw deflate data without a zlib header, as zip entries hold
    // it.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    z.next_in = zeros.data();
    z.avail_in = chunk;
    z.next_out = packed.data();
    z.avail_out = uInt(packed.size());
    // A sync flush ends on a byte boundary without marking the last block, so copies can follow
    // one another in one stream. Z_FINISH would mark the end, and an unpacker would stop after the
    // first copy.
    deflate(&z, Z_SYNC_FLUSH);
    const QByteArray block(reinterpret_cast<const char*>(packed.data()), qsizetype(packed.size() - z.avail_out));
    deflateEnd(&z);
    QByteArray data;
    for (int i = 0; i < copies; ++i)
        data += block;
    // In bits, lowest first: 1 for the last block, 1 and 0 for fixed codes, then seven zeros for
    // the end of the block. Those ten bits fill two bytes.
    data += QByteArray("\x03\x00", 2); // a final empty block of fixed codes
    // The checksum of the whole gigabyte is worked out from that of one chunk. It starts with one
    // copy and joins 15 more, so only 64 MiB are ever read.
    const uLong zeroCrc = crc32(0, zeros.data(), chunk);
    uLong crc = zeroCrc;
    for (int i = 1; i < copies; ++i)
        crc = crc32_combine(crc, zeroCrc, z_off_t(chunk));
    // 64 MiB times 16 is 2^30, which fits the 32-bit size field of a plain zip, so no Zip64
    // records are needed.
    const quint32 size = quint32(chunk) * copies; // 2^30

    const auto put16 = [](QByteArray& o, quint32 v) { o += char(v & 0xFF), o += char((v >> 8) & 0xFF); };
    const auto put32 = [&](QByteArray& o, quint32 v) { put16(o, v & 0xFFFF), put16(o, v >> 16); };
    QByteArray out, central;
    for (int e = 0; e < entries; ++e) {
        const QByteArray name = "zeros" + QByteArray::number(e) + ".bin";
        const auto offset = quint32(out.size());
        // The local header and the central directory record share most of their fields in the same
        // order, so one pass writes both. The offset is taken before the loop because the record
        // must point to the start of the local header.
        for (QByteArray* h : {&out, &central}) {
            put32(*h, h == &out ? 0x04034b50u : 0x02014b50u);
            // Only the central record has this field, the version that made the entry, ahead of
            // the version needed.
            if (h == &central)
                put16(*h, 20);
            // Version needed, flags, method 8 for deflate, time and date.
            put16(*h, 20), put16(*h, 0), put16(*h, 8), put16(*h, 0), put16(*h, 0x2221);
            put32(*h, quint32(crc)), put32(*h, quint32(data.size())), put32(*h, size);
            put16(*h, quint32(name.size())), put16(*h, 0);
            if (h == &central) {
                // The fields of the central record alone: comment length, disk number, attributes,
                // and last the offset of the local header.
                put16(*h, 0), put16(*h, 0), put16(*h, 0), put32(*h, 0), put32(*h, offset);
            }
            *h += name;
        }
        out += data;
    }
    // The directory starts where the entries end. The closing record needs this offset and the
    // directory's size, so it's written last.
    const auto centralAt = quint32(out.size());
    out += central;
    put32(out, 0x06054b50u), put16(out, 0), put16(out, 0), put16(out, quint32(entries)), put16(out, quint32(entries));
    put32(out, quint32(central.size())), put32(out, centralAt), put16(out, 0);
    return out;
}

TEST(ArchiveReaderBounds, AZipBombIsListedFromItsDirectoryWithoutInflatingItsData) {
    ArchiveTree tree;
    const QByteArray bomb = ZipBomb(4);
    tree.Write("bomb.zip", bomb);
    // The archive is sound: unzip reads the same sizes from it.
    const QByteArray unzip = tree.Run("unzip", {"-l", "bomb.zip"});
    // Four entries of 2^30 bytes make 2^32, the total that unzip prints.
    EXPECT_TRUE(unzip.contains("4294967296")) << unzip.toStdString();

    const Listing l = List(tree.Dir() + "/bomb.zip");
    ASSERT_EQ(l.summary.outcome, Outcome::Listed) << Describe(l);
    ASSERT_EQ(l.entries.size(), 4u);
    for (const ArchiveEntry& e : l.entries)
        EXPECT_EQ(e.size, std::int64_t(1) << 30) << e.path.toStdString();
    // Inflating a gigabyte reads the whole of its megabyte; the listing read a few blocks.
    EXPECT_LT(std::int64_t(l.blocks) * 64 * 1024, bomb.size() / 4) << l.blocks << " blocks read";
}

// The two limits to set, and the outcome and number of entries they must lead to.
struct LimitCase {
    const char* name;
    std::int64_t maxEntries;
    int maxPathBytes;
    Outcome outcome;
    size_t kept;
};
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}
class Limits : public ::testing::TestWithParam<LimitCase> {};

// An archive of three entries whose longest path is docs/readme.1st (15 bytes).
TEST_P(Limits, StopAtTheBoundAndKeepWhatWasReadBefore) {
    ArchiveTree tree;
    tree.Run("bsdtar", QStringList{"-cf", tree.Out("three.tar")} + TreeFileArgs);
    const LimitCase& c = GetParam();
    // The entries come in the order setup.exe (9 bytes), docs/readme.1st and maps/level3.map (15
    // each). A limit of 14 bytes therefore keeps one entry, and a limit of two entries keeps two
    // and stops at the third.
    const Listing l = List(tree.Out("three.tar"), {c.maxEntries, c.maxPathBytes});
    EXPECT_EQ(l.summary.outcome, c.outcome) << Describe(l);
    EXPECT_EQ(l.entries.size(), c.kept);
    // A message is given exactly when the listing was cut short.
    EXPECT_EQ(l.summary.message.isEmpty(), c.outcome == Outcome::Listed) << l.summary.message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Bounds, Limits,
                         ::testing::Values(LimitCase{"AsManyEntriesAsAllowed", 3, 4096, Outcome::Listed, 3},
                                           LimitCase{"OneEntryTooMany", 2, 4096, Outcome::TooLarge, 2},
                                           LimitCase{"PathAsLongAsAllowed", 100, 15, Outcome::Listed, 3},
                                           LimitCase{"PathOneByteTooLong", 100, 14, Outcome::TooLarge, 1}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// The real bound on paths: 4,096 bytes pass, 4,097 do not.
TEST(ArchiveReaderBounds, APathOfMoreThan4096BytesIsTooLarge) {
    ArchiveTree tree;
    // With the two bytes of "d/" this makes 4,096 bytes, and the path below makes 4,097. Such long
    // names don't fit on usual Linux file systems, so bsdtar takes the entries from an mtree
    // manifest, as links that need no file on disk.
    const QByteArray fits = "d/" + QByteArray(4094, 'a');
    const QByteArray over = "e/" + QByteArray(4095, 'b');
    const QByteArray manifest = "#mtree\n" + fits + " type=link link=t\n" + over + " type=link link=t\n";
    tree.Write("long.mtree", manifest);
    tree.Run("bsdtar", {"-cf", tree.Out("long.tar"), "@long.mtree"});
    const Listing l = List(tree.Out("long.tar"));
    EXPECT_EQ(l.summary.outcome, Outcome::TooLarge);
    ASSERT_EQ(l.entries.size(), 1u);
    EXPECT_EQ(l.entries[0].path, fits);
    EXPECT_EQ(l.summary.message, QStringLiteral("an entry's path is longer than 4096 bytes"));
}

// The real bound on entries: an archive of 1,000,001 folders keeps the first million.
TEST(ArchiveReaderBounds, MoreThanAMillionEntriesIsTooLargeWithTheFirstMillion) {
    ArchiveTree tree;
    QByteArray manifest = "#mtree\n";
    // The longest line, "./d1000001 type=dir mode=0755" with its line end, is 30 bytes, so the
    // text is built without growing the buffer.
    manifest.reserve(30 * 1000001);
    for (int i = 1; i <= 1000001; ++i)
        manifest += "./d" + QByteArray::number(i) + " type=dir mode=0755\n";
    tree.Write("million.mtree", manifest);
    // The pipe compresses the archive as it's made, so the unpacked cpio never lies on disk.
    tree.Run("sh", {"-c", "bsdtar --format newc -cf - @million.mtree | zstd -q -1 -o " + tree.Out("million.cpio.zst")});
    std::int64_t count = 0;
    QByteArray last;
    // Calls the reader directly with its default limits. List would keep a million entries in
    // memory, while the count and the last path are enough here.
    const ReadSummary s =
        contents::ReadArchive(tree.Out("million.cpio.zst"), "million.cpio.zst", [&](const ArchiveEntry& e) {
            ++count;
            last = e.path;
        });
    EXPECT_EQ(s.outcome, Outcome::TooLarge);
    EXPECT_EQ(count, contents::MaxEntries);
    EXPECT_EQ(s.entries, contents::MaxEntries);
    // The folders are numbered from 1, so the last one kept shows that the cut came after the
    // millionth and that the order held.
    EXPECT_EQ(last, "./d1000000");
}

// The progress callback sets the flag at the second block. The reader must then throw, with no
// third block reported.
TEST(ArchiveReaderStop, TheStopFlagStopsTheReadAtItsNextBlock) {
    ArchiveTree tree;
    QByteArray noise(4 << 20, Qt::Uninitialized);
    quint32 x = 12345;
    // A linear congruential generator, of which the top byte is used because the low bits repeat
    // after short periods. The fixed seed gives the same bytes on each run.
    for (char& c : noise)
        c = char((x = x * 1664525u + 1013904223u) >> 24); // does not compress: many blocks to read
    tree.Write("big.bin", noise);
    tree.Run("bsdtar", {"-czf", tree.Out("big.tar.gz"), "big.bin", "setup.exe"});
    std::atomic<bool> stop{false};
    int blocks = 0;
    contents::ReadControl control;
    // The reader gets a pointer to the flag, so the flag must outlive the call.
    control.stop = &stop;
    control.progress = [&](std::int64_t, std::int64_t) {
        if (++blocks == 2)
            stop = true;
    };
    int entries = 0;
    EXPECT_THROW(contents::ReadArchive(
                     tree.Out("big.tar.gz"), "big.tar.gz", [&](const ArchiveEntry&) { ++entries; }, control),
                 contents::EListingStopped);
    EXPECT_EQ(blocks, 2);
}

} // namespace
