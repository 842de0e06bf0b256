#include "store/Catalogue.h"

#include "platform/FileCtrl.h"
#include "platform/SysUtils.h"
#include "store/DB.h"
#include "store/SearchIndex.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
QString& DriveRootSetting() {
    static QString root;
    return root;
}
} // namespace

void SetDriveRoot(const QString& root) {
    DriveRootSetting() = root;
}

QString DriveRoot() {
    if (!DriveRootSetting().isEmpty())
        return DriveRootSetting();
    const QByteArray home = qgetenv("HOME");
    return home.isEmpty() ? QDir::homePath() : QString::fromLocal8Bit(home);
}

QString ResolveDatabaseDirectory(const QString& databaseName) {
    QString name = databaseName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.size() >= 2 && name[1] == u':' && name[0].toLower() == u'c') {
        QString rest = name.mid(2);
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        return QDir::cleanPath(DriveRoot() + QLatin1Char('/') + rest);
    }
    return QDir::cleanPath(QDir::current().absoluteFilePath(name));
}

QString DatabaseFilePath(const QString& databaseName) {
    return ResolveDatabaseDirectory(databaseName) + QLatin1Char('/') + QLatin1String(CatalogueFileName);
}

CatalogueLocation LocateCatalogueFile(const QString& writtenDirectory) {
    CatalogueLocation location;
    location.directory = ExpandFileNameCase(writtenDirectory);
    if (!QFileInfo(location.directory).isDir()) {
        location.step = CatalogueLocation::NoDirectory;
        return location;
    }
    const QString file = ExpandFileNameCase(CatalogueFileIn(location.directory));
    if (!QFileInfo(file).isFile()) {
        location.step = CatalogueLocation::NoFile;
        return location;
    }
    location.file = file;
    return location;
}

namespace {

// A word as a POSIX shell reads it back: as it is when it holds nothing the shell would take apart,
// otherwise in single quotes (a quote in it written as '\'').
QString ShellWord(const QString& word) {
    const bool plain = !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               QStringView(u"_@%+=:,./-").contains(c);
    });
    if (plain)
        return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The message of a catalogue that is not there, with the command that creates it.
EDatabaseError NoCatalogue(const QString& what, const QString& directory) {
    return EDatabaseError(what + QStringLiteral("\rTo create an empty catalogue there, run:\r") +
                          CreateCatalogueCommand(directory));
}

} // namespace

QString CreateCatalogueCommand(const QString& directory) {
    // The tool beside the running program when it is there (a build that is not installed), else the
    // one the shell finds.
    QString tool = QStringLiteral("coffervale-mkcat");
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + tool;
        if (QFileInfo(beside).isExecutable())
            tool = beside;
    }
    return ShellWord(tool) + (directory.startsWith(QLatin1Char('-')) ? QStringLiteral(" -- ") : QStringLiteral(" ")) +
           ShellWord(directory);
}

QString CatalogueDatabaseFile(const QString& databaseName) {
    const QString written = ResolveDatabaseDirectory(databaseName);
    const CatalogueLocation location = LocateCatalogueFile(written);
    if (location.step == CatalogueLocation::NoDirectory)
        throw NoCatalogue(QStringLiteral("The database directory %1 does not exist (%2)").arg(databaseName, written),
                          written);
    if (location.step == CatalogueLocation::NoFile)
        throw NoCatalogue(QStringLiteral("The database file %1 does not exist in %2 (%3)")
                              .arg(QLatin1String(CatalogueFileName), databaseName, location.directory),
                          location.directory);
    return location.file;
}

bool RegisterCatalogueDatabase() {
    static const bool done = [] {
        SetDatabaseResolver(CatalogueDatabaseFile);
        return true;
    }();
    return done;
}

const QStringList& CatalogueSchema() {
    static const QStringList schema = {
        QStringLiteral("CREATE TABLE \"TOPIC\" (\"Topic ID\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "\"Topic Name\" VARCHAR(255))"),
        QStringLiteral("CREATE TABLE \"CATAGORY\" (\"Catagory ID\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "\"Topic ID\" INTEGER, \"Catagory Name\" VARCHAR(255))"),
        QStringLiteral("CREATE INDEX \"CATAGORY_Topic ID\" ON \"CATAGORY\" (\"Topic ID\")"),
        QStringLiteral("CREATE TABLE \"FILE\" (\"File ID\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "\"Catagory ID\" INTEGER, \"Archive Name\" VARCHAR(255), \"Archive Storage\" VARCHAR(255), "
                       "\"Size\" BIGINT, \"Date\" DATE, \"Description\" TEXT, \"Importance\" SMALLINT)"),
        QStringLiteral("CREATE INDEX \"FILE_Catagory ID\" ON \"FILE\" (\"Catagory ID\")"),
        ArchivePathIndexSql(""),
    };
    static const QStringList withContents = schema + ContentsSchema();
    return withContents;
}

const QStringList& ContentsSchema() {
    static const QStringList schema = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS \"CONTENT\" (\"Entry ID\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "\"File ID\" INTEGER, \"Entry Path\" VARCHAR(4096), \"Size\" BIGINT, \"Date\" DATE, "
                       "\"Folder\" SMALLINT)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS \"CONTENT_File ID\" ON \"CONTENT\" (\"File ID\")"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS \"LISTING\" (\"File ID\" INTEGER PRIMARY KEY, \"Size\" BIGINT, "
                       "\"Date\" VARCHAR(19), \"Listed\" VARCHAR(19), \"Outcome\" VARCHAR(20), "
                       "\"Message\" VARCHAR(255), \"Entries\" BIGINT, \"Unconverted\" BIGINT)"),
        // Whatever deletes an archive's record (the Delete windows' cascades, another program) takes its
        // entries and its listing with it.
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS \"FILE_Contents\" AFTER DELETE ON \"FILE\" BEGIN "
                       "DELETE FROM \"CONTENT\" WHERE \"File ID\" = old.\"File ID\"; "
                       "DELETE FROM \"LISTING\" WHERE \"File ID\" = old.\"File ID\"; END"),
    };
    return schema;
}

QString ArchivePathIndexSql(const char* ifWords) {
    return QStringLiteral("CREATE INDEX %1\"%2\" ON \"FILE\" (\"Archive Storage\" COLLATE NOCASE, "
                          "\"Archive Name\" COLLATE NOCASE)")
        .arg(*ifWords ? QLatin1String(ifWords) + QLatin1Char(' ') : QString(), QLatin1String(ArchivePathIndexName));
}

QString CatalogueFileIn(const QString& directory) {
    return QDir(directory).filePath(QLatin1String(CatalogueFileName));
}

bool CatalogueExists(const QString& directory) {
    return QFileInfo::exists(CatalogueFileIn(directory));
}

CreatedDatabase::~CreatedDatabase() {
    if (fd_ >= 0)
        ::close(fd_);
}

CreatedDatabase::CreatedDatabase(CreatedDatabase&& other) noexcept
    : file_(std::move(other.file_)), fd_(std::exchange(other.fd_, -1)) {}

CreatedDatabase& CreatedDatabase::operator=(CreatedDatabase&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        file_ = std::move(other.file_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool CreatedDatabase::StillThere() const {
    struct stat mine {
    }, named{};
    return fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::lstat(QFile::encodeName(file_).constData(), &named) == 0 &&
           mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

void RemoveCreatedDatabase(const CreatedDatabase& database) {
    if (!database.StillThere())
        return; // another file stands there now: not ours to remove
    // The journal files beside it were made by the connections on the file that was made.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        ::unlink(QFile::encodeName(database.File() + QLatin1String(suffix)).constData());
    ::unlink(QFile::encodeName(database.File()).constData());
}

CreatedDatabase CreateDatabase(const QString& file, const QStringList& statements) {
    const QByteArray path = QFile::encodeName(file);
    // O_EXCL: a file (or a link) that appeared since anyone looked is never opened, written or removed.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            throw Exception(QStringLiteral("A catalogue exists already at %1; it was left unchanged.").arg(file));
        throw Exception(
            QStringLiteral("Could not create %1: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // The reference kept is a path descriptor: closing it later releases none of SQLite's locks.
    const int pathFd = ::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat made {
    }, held{};
    const bool same = pathFd >= 0 && ::fstat(fd, &made) == 0 && ::fstat(pathFd, &held) == 0 &&
                      made.st_dev == held.st_dev && made.st_ino == held.st_ino;
    ::close(fd);
    CreatedDatabase created(file, pathFd);
    if (!same)
        throw Exception(QStringLiteral("Could not create %1: another file took its place").arg(file));
    sqlite3* db = nullptr;
    QString msg;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    } else {
        QString script = QStringLiteral("PRAGMA journal_mode=WAL; BEGIN; ");
        for (const QString& statement : statements)
            script += statement + QStringLiteral("; ");
        script += QStringLiteral("COMMIT;");
        char* err = nullptr;
        if (sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK)
            msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_free(err);
    }
    sqlite3_close(db);
    if (!msg.isNull()) {
        RemoveCreatedDatabase(created);
        throw Exception(QStringLiteral("Could not create the tables in %1: %2").arg(file, msg));
    }
    return created;
}

CreatedDatabase CreateCatalogue(const QString& directory) {
    const QString file = CatalogueFileIn(directory);
    if (QFileInfo::exists(file))
        throw Exception(QStringLiteral("A catalogue exists already at %1; it was left unchanged.").arg(file));
    if (!QDir().mkpath(directory))
        throw Exception(QStringLiteral("Could not create the directory %1.").arg(directory));
    return CreateDatabase(file, CatalogueSchema() + searchindex::CompleteIndexSchema());
}

namespace {

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

struct SampleCategory {
    int topic; // index into the topics
    const char* name;
    const char* folder; // under samples/, lower case
};

struct SampleArchive {
    int category; // index into the categories
    const char* name;
    int importance;
    int year, month, day; // the file's date
    const char* description;
    int lines; // lines of text in the file (a zip holds two such texts)
};

const char* const SampleTopics[] = {"Utilities", "Games", "Documents", "Graphics"}; // Graphics has no categories

const SampleCategory SampleCategories[] = {
    {0, "Compression", "compression"}, {0, "Disk Tools", "disk-tools"}, {0, "Disk Tools", "disk-tools-2"},
    {1, "Puzzles", "puzzles"},         {1, "Arcade", "arcade"},         {2, "Manuals", "manuals"},
};

const SampleArchive SampleArchives[] = {
    {0, "pkzip-notes.txt", 1, 1994, 3, 14, "Notes on the PKZIP command line switches", 40},
    {0, "compress-demo.zip", 2, 1995, 7, 2, "A small zip holding two texts, stored uncompressed", 25},
    {0, "arj-readme.txt", 3, 1993, 11, 30, "ARJ readme: multi-volume archives", 12},
    {1, "defrag-howto.txt", 2, 1996, 1, 9, "How to defragment a disk before backing it up", 60},
    {1, "scandisk-log.txt", 3, 1997, 5, 21, "Log of a surface scan, kept for reference", 300},
    {2, "partition-table.txt", 1, 1998, 8, 17, "The partition layout of the old 540 MB drive", 8},
    {3, "tetris-rules.txt", 1, 1992, 2, 29, "Rules and scoring of falling-block puzzles", 20},
    {3, "sokoban-levels.zip", 3, 1999, 12, 31, "Fifty Sokoban levels in plain text", 50},
    {4, "highscores.csv", 2, 2001, 4, 1, "High scores, don't lose them", 15},
    {5, "user-guide.html", 3, 2003, 6, 6, "The user's guide as one HTML page", 30},
    {5, "quick-reference.txt", 1, 2000, 10, 10, "A one-page quick reference", 5},
};

QByteArray SampleText(const SampleArchive& a, int part) {
    QByteArray text;
    const QByteArray name(a.name);
    if (name.endsWith(".html"))
        text += "<html><head><title>" + QByteArray(a.description) + "</title></head><body>\n";
    else if (name.endsWith(".csv"))
        text += "name,score\n";
    else
        text += QByteArray(a.description) + "\n\n";
    for (int i = 1; i <= a.lines; ++i) {
        if (name.endsWith(".csv"))
            text += "player" + QByteArray::number(i) + "," + QByteArray::number((a.lines - i + 1) * 1370 + part) + "\n";
        else if (name.endsWith(".html"))
            text += "<p>Section " + QByteArray::number(i) + ": how the catalogue keeps archives.</p>\n";
        else
            text +=
                "Line " + QByteArray::number(i) + " of part " + QByteArray::number(part + 1) + " of " + name + ".\n";
    }
    if (name.endsWith(".html"))
        text += "</body></html>\n";
    return text;
}

quint32 Crc32(const QByteArray& data) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data)
        crc = table[(crc ^ static_cast<quint8>(ch)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void Put16(QByteArray& out, quint32 v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(QByteArray& out, quint32 v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A zip archive of stored (uncompressed) entries, readable by any unzip program.
QByteArray ZipOf(const std::vector<std::pair<QByteArray, QByteArray>>& entries, const QDate& date) {
    const quint32 dosTime = 12u << 11;
    const quint32 dosDate = (static_cast<quint32>(date.year() - 1980) << 9) |
                            (static_cast<quint32>(date.month()) << 5) | static_cast<quint32>(date.day());
    QByteArray out;
    QByteArray central;
    for (const auto& [name, data] : entries) {
        const quint32 offset = static_cast<quint32>(out.size());
        const quint32 crc = Crc32(data);
        const auto size = static_cast<quint32>(data.size());
        Put32(out, 0x04034b50u);
        Put16(out, 10); // version needed
        Put16(out, 0);  // flags
        Put16(out, 0);  // stored
        Put16(out, dosTime);
        Put16(out, dosDate);
        Put32(out, crc);
        Put32(out, size);
        Put32(out, size);
        Put16(out, static_cast<quint32>(name.size()));
        Put16(out, 0);
        out += name;
        out += data;

        Put32(central, 0x02014b50u);
        Put16(central, 20); // made by
        Put16(central, 10); // needed
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, dosTime);
        Put16(central, dosDate);
        Put32(central, crc);
        Put32(central, size);
        Put32(central, size);
        Put16(central, static_cast<quint32>(name.size()));
        Put16(central, 0); // extra
        Put16(central, 0); // comment
        Put16(central, 0); // disk
        Put16(central, 0); // internal attributes
        Put32(central, 0); // external attributes
        Put32(central, offset);
        central += name;
    }
    const auto centralOffset = static_cast<quint32>(out.size());
    out += central;
    Put32(out, 0x06054b50u);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<quint32>(entries.size()));
    Put16(out, static_cast<quint32>(entries.size()));
    Put32(out, static_cast<quint32>(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

QDate SampleDate(const SampleArchive& a) {
    return QDate(a.year, a.month, a.day);
}

QByteArray SampleContent(const SampleArchive& a) {
    const QByteArray name(a.name);
    if (!name.endsWith(".zip"))
        return SampleText(a, 0);
    const QByteArray stem = name.left(name.size() - 4);
    return ZipOf({{stem + "-1.txt", SampleText(a, 0)}, {stem + "-2.txt", SampleText(a, 1)}}, SampleDate(a));
}

void Check(sqlite3* db, int rc, const QString& file) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw Exception(QStringLiteral("Could not write the sample into %1: %2").arg(file, sqlite3_errmsg(db)));
}

StatementHandle Prepare(sqlite3* db, const char* sql, const QString& file) {
    sqlite3_stmt* st = nullptr;
    Check(db, sqlite3_prepare_v2(db, sql, -1, &st, nullptr), file);
    return StatementHandle(st);
}

void BindText(sqlite3_stmt* st, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// Runs a prepared insert and gives the new record's key.
qint64 Insert(sqlite3* db, sqlite3_stmt* st, const QString& file) {
    Check(db, sqlite3_step(st), file);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return sqlite3_last_insert_rowid(db);
}

struct WrittenFile {
    QString path;
    qint64 size;
    QDate date;
};

// Writes a new file (never over an existing one) and gives it the date stamp.
WrittenFile WriteSampleFile(const QString& path, const QByteArray& content, const QDate& date) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw Exception(QStringLiteral("Could not write the sample file %1: %2").arg(path, f.errorString()));
    if (f.write(content) != content.size() || !f.flush())
        throw Exception(QStringLiteral("Could not write the sample file %1: %2").arg(path, f.errorString()));
    if (!f.setFileTime(QDateTime(date, QTime(12, 0)), QFileDevice::FileModificationTime))
        throw Exception(QStringLiteral("Could not set the date of the sample file %1: %2").arg(path, f.errorString()));
    f.close();
    const QFileInfo info(path);
    return {path, info.size(), info.lastModified().date()};
}

} // namespace

void WriteSampleCatalogue(const QString& directory) {
    const QString file = CatalogueFileIn(directory);
    const QString root = QDir(QDir(directory).absolutePath()).filePath(QStringLiteral("samples"));
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString msg = raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QStringLiteral("out of memory");
        sqlite3_close(raw);
        throw Exception(QStringLiteral("Could not open %1: %2").arg(file, msg));
    }
    SqliteHandle db(raw);
    {
        const StatementHandle count = Prepare(db.get(), "SELECT COUNT(*) FROM \"TOPIC\"", file);
        Check(db.get(), sqlite3_step(count.get()), file);
        if (sqlite3_column_int64(count.get(), 0) != 0)
            throw Exception(QStringLiteral("The catalogue %1 holds topics already; no sample was added.").arg(file));
    }

    std::vector<QString> written;
    std::vector<QString> madeDirs;
    try {
        Check(db.get(), sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr), file);
        const StatementHandle topic = Prepare(db.get(), "INSERT INTO \"TOPIC\" (\"Topic Name\") VALUES (?)", file);
        const StatementHandle category =
            Prepare(db.get(), "INSERT INTO \"CATAGORY\" (\"Topic ID\", \"Catagory Name\") VALUES (?, ?)", file);
        const StatementHandle archive =
            Prepare(db.get(),
                    "INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", \"Archive Storage\", \"Size\", \"Date\", "
                    "\"Description\", \"Importance\") VALUES (?, ?, ?, ?, ?, ?, ?)",
                    file);

        std::vector<qint64> topicIds;
        for (const char* name : SampleTopics) {
            BindText(topic.get(), 1, QString::fromUtf8(name));
            topicIds.push_back(Insert(db.get(), topic.get(), file));
        }
        std::vector<qint64> categoryIds;
        for (const SampleCategory& c : SampleCategories) {
            sqlite3_bind_int64(category.get(), 1, topicIds.at(static_cast<size_t>(c.topic)));
            BindText(category.get(), 2, QString::fromUtf8(c.name));
            categoryIds.push_back(Insert(db.get(), category.get(), file));
        }
        for (const SampleArchive& a : SampleArchives) {
            const QString folder =
                root + QLatin1Char('/') + QString::fromUtf8(SampleCategories[static_cast<size_t>(a.category)].folder);
            if (!QFileInfo(folder).isDir()) {
                if (!QDir().mkpath(folder))
                    throw Exception(QStringLiteral("Could not create the directory %1.").arg(folder));
                madeDirs.push_back(folder);
            }
            const QString name = QString::fromUtf8(a.name);
            const WrittenFile f = WriteSampleFile(folder + QLatin1Char('/') + name, SampleContent(a), SampleDate(a));
            written.push_back(f.path);
            sqlite3_bind_int64(archive.get(), 1, categoryIds.at(static_cast<size_t>(a.category)));
            BindText(archive.get(), 2, name.toLower());
            BindText(archive.get(), 3, (folder + QLatin1Char('/')).toLower());
            sqlite3_bind_int64(archive.get(), 4, f.size);
            BindText(archive.get(), 5, f.date.toString(Qt::ISODate));
            BindText(archive.get(), 6, QString::fromUtf8(a.description));
            sqlite3_bind_int(archive.get(), 7, a.importance);
            Insert(db.get(), archive.get(), file);
        }
        searchindex::FoldChanges(db.get());
        Check(db.get(), sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr), file);
    } catch (const std::exception&) {
        // Nothing of the sample stays behind; the failure goes on to the caller.
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        for (const QString& path : written)
            QFile::remove(path);
        for (auto it = madeDirs.rbegin(); it != madeDirs.rend(); ++it)
            QDir().rmdir(*it);
        QDir().rmdir(root);
        throw;
    }
}
