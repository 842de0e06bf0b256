#pragma once
// Where the catalogue lives and what it holds: the database directory named "c:\download", the one
// database file in it, and the three tables TOPIC, CATAGORY and FILE with their keys and indexes.
//
// The catalogue tells the table engine how its database name names the file (SetDatabaseResolver):
// every program that includes this header has it registered before main() runs.

#include <QString>
#include <QStringList>

// The database name every table object and the query use.
inline constexpr const char* CatalogueDatabaseName = "c:\\download";
inline QString CatalogueDatabase() {
    return QString::fromLatin1(CatalogueDatabaseName);
}
// The file inside the database directory that holds the three tables.
inline constexpr const char* CatalogueFileName = "coffervale.db";

// Drive c: is the user's home directory on POSIX. Tests point it elsewhere; an empty root means HOME
// again (read each time, so a changed HOME counts).
void SetDriveRoot(const QString& root);
QString DriveRoot();

// "c:\download" -> <drive root>/download. A name without a drive is relative to the current directory.
// Backslashes become slashes.
QString ResolveDatabaseDirectory(const QString& databaseName);

// The database file under a directory written as it was given, each found ignoring case where it does
// not exist as written: the directory found, the file found, and how far the lookup came.
struct CatalogueLocation {
    enum Step { Found, NoDirectory, NoFile };
    Step step = Found;
    QString directory; // the directory found (as written when it was not found)
    QString file;      // the database file found; empty unless step is Found
};
CatalogueLocation LocateCatalogueFile(const QString& writtenDirectory);
// The file the engine opens for a database name: the database file in its directory, found ignoring
// case where the name does not exist as written. EDatabaseError when the directory or the file is missing;
// its message names the directory as written and as found, then gives the command that creates an empty
// catalogue there.
QString CatalogueDatabaseFile(const QString& databaseName);
// The shell command that creates an empty catalogue in a directory: coffervale-mkcat (the one beside
// the running program when it is there) and the directory, each quoted for a POSIX shell where needed.
QString CreateCatalogueCommand(const QString& directory);
// Gives the engine that resolution; true. Run once by every program (below).
bool RegisterCatalogueDatabase();
namespace catalogue_detail {
inline const bool registered = RegisterCatalogueDatabase();
} // namespace catalogue_detail

// The statements that create the three tables and their indexes, then the archive contents (below), in
// order.
const QStringList& CatalogueSchema();
// The archives' contents: CONTENT, one row per entry of a listed archive ("Entry ID", "File ID", "Entry
// Path", "Size", "Date", "Folder"; indexed by "File ID"), LISTING, one row per listed archive ("File ID",
// the archive's "Size" and "Date" (its last change, UTC, "YYYY-MM-DD HH:MM:SS") when it was listed, when
// it was "Listed" (local time, the same form), the "Outcome", libarchive's "Message", the "Entries" kept
// and how many names were "Unconverted"), and the trigger that deletes an archive's entries and listing
// with its FILE record. Each statement leaves what exists alone, so an older catalogue takes them too.
const QStringList& ContentsSchema();

// The index through which an import finds whether a file is catalogued already: storage and name, ASCII
// letters in either case. NOCASE is a collation every SQLite has, so every program that writes the
// catalogue (the sqlite3 shell, other tools) keeps the index as it keeps the others. The windows never
// create it; coffervale-mkcat makes it with the tables, and coffervale-cli import where it is missing.
inline constexpr const char* ArchivePathIndexName = "FILE_Archive Path";
// "CREATE INDEX <if> "FILE_Archive Path" ON ...", with the words given for <if> ("" or "IF NOT EXISTS").
QString ArchivePathIndexSql(const char* ifWords);

// The database file inside a database directory.
QString CatalogueFileIn(const QString& directory);
// True when the directory holds a database file (whatever is in it).
bool CatalogueExists(const QString& directory);

// A database file this program made, held by a reference to the file itself (one that holds no lock
// and keeps no other file from taking its place on disk), so that taking it away again removes it only
// while its name still names that file.
class CreatedDatabase {
public:
    CreatedDatabase() = default;
    CreatedDatabase(QString file, int pathDescriptor) : file_(std::move(file)), fd_(pathDescriptor) {}
    ~CreatedDatabase();
    CreatedDatabase(CreatedDatabase&& other) noexcept;
    CreatedDatabase& operator=(CreatedDatabase&& other) noexcept;
    CreatedDatabase(const CreatedDatabase&) = delete;
    CreatedDatabase& operator=(const CreatedDatabase&) = delete;

    const QString& File() const { return file_; }
    // True while the file's name still names the file that was made.
    bool StillThere() const;

private:
    QString file_;
    int fd_ = -1;
};

// Makes a new database file exclusively (never one that exists, even as a link) and runs the
// statements in one transaction in WAL mode. On failure the file and the journal files beside it are
// taken away again, and Exception is thrown with a message.
CreatedDatabase CreateDatabase(const QString& file, const QStringList& statements);
// Removes a database file that CreateDatabase made, and its journal files, while it is still that file.
void RemoveCreatedDatabase(const CreatedDatabase& database);

// Creates the directory (with parents), the database file, the three tables, the archive contents'
// tables and the substring index (store/SearchIndex.h). Refuses, changing nothing, when the database
// file exists already. Throws Exception with a message on failure.
CreatedDatabase CreateCatalogue(const QString& directory);
