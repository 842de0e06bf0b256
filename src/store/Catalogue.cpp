/*
 * Turns a database name into the path of the catalogue file, and makes new catalogue files. For
 * opening, the name is resolved to a directory, the directory and the file are looked up ignoring
 * case, and a failure becomes an error that carries the creating command; the table engine reaches
 * this through the registered resolver. For creating, the schema lists are joined and run as one
 * script on a file made exclusively. The object returned holds a descriptor of that file, by which
 * a later removal can tell whether the name still means the same file.
 */
#include "store/Catalogue.h"

#include "platform/FileCtrl.h"
#include "platform/SysUtils.h"
#include "store/DB.h"
#include "store/SearchIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// A static inside the function is made at its first use, so it is ready even for a caller that
// runs before main().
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
    // Only drive c: is mapped, in either case; "d:\x" goes on as the relative name "d:/x".
    if (name.size() >= 2 && name[1] == u':' && name[0].toLower() == u'c') {
        QString rest = name.mid(2);
        // Without the leading slashes "c:\download" and "c:download" both give <root>/download.
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        return QDir::cleanPath(DriveRoot() + QLatin1Char('/') + rest);
    }
    return QDir::cleanPath(QDir::current().absoluteFilePath(name));
}

CatalogueLocation LocateCatalogueFile(const QString& writtenDirectory) {
    CatalogueLocation location;
    location.directory = ExpandFileNameCase(writtenDirectory);
    if (!QFileInfo(location.directory).isDir()) {
        location.step = CatalogueLocation::NoDirectory;
        return location;
    }
    // Built on the directory as found, so a difference of case in the directory does not hide the
    // file. A directory that bears the file's name counts as NoFile.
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
    // An empty word needs quotes too, or it would vanish from the command; all_of alone would call
    // it plain.
    const bool plain = !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               QStringView(u"_@%+=:,./-").contains(c);
    });
    if (plain)
        return word;
    // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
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
    // applicationDirPath() needs the application object, which may not exist yet when this runs.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + tool;
        if (QFileInfo(beside).isExecutable())
            tool = beside;
    }
    // The "--" keeps a directory such as -old from being read as an option. Quoting would not
    // help, as the shell takes the quotes off before the tool sees the word.
    return ShellWord(tool) + (directory.startsWith(QLatin1Char('-')) ? QStringLiteral(" -- ") : QStringLiteral(" ")) +
           ShellWord(directory);
}

QString CatalogueDatabaseFile(const QString& databaseName) {
    const QString written = ResolveDatabaseDirectory(databaseName);
    const CatalogueLocation location = LocateCatalogueFile(written);
    if (location.step == CatalogueLocation::NoDirectory)
        throw NoCatalogue(QStringLiteral("The database directory %1 does not exist (%2)").arg(databaseName, written),
                          written);
    // Here the command names the directory as found, so that running it fills that one instead of
    // making a second that differs only in case.
    if (location.step == CatalogueLocation::NoFile)
        throw NoCatalogue(QStringLiteral("The database file %1 does not exist in %2 (%3)")
                              .arg(QLatin1String(CatalogueFileName), databaseName, location.directory),
                          location.directory);
    return location.file;
}

bool RegisterCatalogueDatabase() {
    // The initialiser runs once, so a later call does not replace a resolver that was set in the
    // meantime.
    static const bool done = [] {
        SetDatabaseResolver(CatalogueDatabaseFile);
        return true;
    }();
    return done;
}

const QStringList& CatalogueSchema() {
    // Order matters: an index needs its table. The names, CATAGORY included, are those in the
    // database files already made, so a spelling changed here would no longer match them.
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
    // The contents come last because their trigger is attached to FILE.
    static const QStringList withContents = schema + ContentsSchema();
    return withContents;
}

const QStringList& ContentsSchema() {
    // The trigger holds semicolons of its own, so a script joined from these statements cannot be
    // split at semicolons.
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

// The words must not be null; when they are empty, no extra space is added. SQLite uses this index
// only for comparisons that are NOCASE as well.
QString ArchivePathIndexSql(const char* ifWords) {
    return QStringLiteral("CREATE INDEX %1\"%2\" ON \"FILE\" (\"Archive Storage\" COLLATE NOCASE, "
                          "\"Archive Name\" COLLATE NOCASE)")
        .arg(*ifWords ? QLatin1String(ifWords) + QLatin1Char(' ') : QString(), QLatin1String(ArchivePathIndexName));
}

QString CatalogueFileIn(const QString& directory) {
    return QDir(directory).filePath(QLatin1String(CatalogueFileName));
}

// Takes the file name exactly as spelled, unlike LocateCatalogueFile. A link that leads nowhere
// counts as no file.
bool CatalogueExists(const QString& directory) {
    return QFileInfo::exists(CatalogueFileIn(directory));
}

// Gives up the reference only; the file stays on disk.
CreatedDatabase::~CreatedDatabase() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The source is left with -1. Otherwise both destructors would close the same number, which might
// belong to another file by then.
CreatedDatabase::CreatedDatabase(CreatedDatabase&& other) noexcept
    : file_(std::move(other.file_)), fd_(std::exchange(other.fd_, -1)) {}

CreatedDatabase& CreatedDatabase::operator=(CreatedDatabase&& other) noexcept {
    // Assigned to itself, the object would close the very descriptor it has to keep.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        file_ = std::move(other.file_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Compares the device and inode of the held descriptor with those of the name. The open descriptor
// keeps the inode from being reused, so equal numbers mean the same file. lstat does not follow
// links, so a link put in the file's place counts as another file.
bool CreatedDatabase::StillThere() const {
    struct stat mine {
    }, named{};
    return fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::lstat(QFile::encodeName(file_).constData(), &named) == 0 &&
           mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

void RemoveCreatedDatabase(const CreatedDatabase& database) {
    // Must come before any unlink, since those go by name alone.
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
    // The name could come to mean another file between the two opens; equal device and inode show
    // that both descriptors reach one file.
    const bool same = pathFd >= 0 && ::fstat(fd, &made) == 0 && ::fstat(pathFd, &held) == 0 &&
                      made.st_dev == held.st_dev && made.st_ino == held.st_ino;
    ::close(fd);
    // Owns the descriptor from here on, so each throw below closes it.
    CreatedDatabase created(file, pathFd);
    if (!same)
        throw Exception(QStringLiteral("Could not create %1: another file took its place").arg(file));
    sqlite3* db = nullptr;
    QString msg;
    // SQLite takes the zero-length file as an empty database. Without the create flag it makes no
    // new file if this one has gone.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    } else {
        // The journal mode cannot change to WAL inside a transaction, so it is set before BEGIN.
        // sqlite3_exec stops at the first statement that fails, so COMMIT is then not reached and
        // closing the connection undoes the rest.
        QString script = QStringLiteral("PRAGMA journal_mode=WAL; BEGIN; ");
        for (const QString& statement : statements)
            script += statement + QStringLiteral("; ");
        script += QStringLiteral("COMMIT;");
        char* err = nullptr;
        if (sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK)
            msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_free(err);
    }
    // A failed open usually gives a handle too, and closing null does nothing, so this serves both
    // branches. It comes before the removal so that no connection is still using the files.
    sqlite3_close(db);
    // A null message means success; even an empty error text from fromUtf8 is not null.
    if (!msg.isNull()) {
        RemoveCreatedDatabase(created);
        throw Exception(QStringLiteral("Could not create the tables in %1: %2").arg(file, msg));
    }
    return created;
}

CreatedDatabase CreateCatalogue(const QString& directory) {
    const QString file = CatalogueFileIn(directory);
    // Checked before mkpath so that a refusal changes nothing. The exclusive open in
    // CreateDatabase still decides if a file appears after this.
    if (QFileInfo::exists(file))
        throw Exception(QStringLiteral("A catalogue exists already at %1; it was left unchanged.").arg(file));
    if (!QDir().mkpath(directory))
        throw Exception(QStringLiteral("Could not create the directory %1.").arg(directory));
    // The index statements run in the same transaction, so a failure there leaves no catalogue
    // without its index.
    return CreateDatabase(file, CatalogueSchema() + searchindex::CompleteIndexSchema());
}
