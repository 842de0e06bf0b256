#pragma once
// Whether the catalogue holds an archive of a storage and name already, "ignoring case" as the program
// means it: every letter, not only ASCII ones (the same storage and name after full Unicode case
// folding), asked one record at a time inside the import's transaction, so that what it says stays true
// until the commit.
//
// The answer comes through an index that ignores the case of ASCII letters (ArchivePathIndexName, on
// SQLite's own NOCASE collation): one search finds every record whose storage and name differ from the
// ones asked for in ASCII letters only. Where the storage or the name holds a letter outside ASCII that
// has a case, the records that differ in that letter's case are found too: the index gives the stored
// spellings of the folder (one search each, from the longest ASCII beginning of the storage on) and the
// records of a folder with such names (read once a transaction), and the texts are compared folded.
// Memory holds only what one transaction looks at.
//
// Where the catalogue has no such index and may not get one (a dry run, or a caller that creates none), a
// temporary table of this connection holds the records' keys instead: copied once, then the new records
// since (keys only grow) at the start of each transaction.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace catalogue {

// Full case folding of a text, as the program compares names.
QString Folded(const QByteArray& utf8);
// True when a text holds a letter outside ASCII that has a case.
bool HasWideCasedLetter(const QByteArray& utf8);

class KnownArchives {
public:
    struct Found {
        qint64 fileId = 0;
        QByteArray storage;
        QByteArray name;
    };

    enum class Source {
        Catalogue, // FILE itself, through the index
        Copy,      // the temporary copy of FILE's keys
        // FILE through the index, and the records a dry run would add, which only the temporary table holds
        CatalogueAndCopy,
    };

    KnownArchives(sqlite3* db, Source source);
    ~KnownArchives();
    KnownArchives(const KnownArchives&) = delete;
    KnownArchives& operator=(const KnownArchives&) = delete;

    // True when the catalogue's FILE has the index.
    static bool IndexPresent(sqlite3* db);

    // At the start of each transaction: forgets what the last one looked at and brings the copy up to
    // date. Throws SqlError.
    void BeginTransaction();
    // The record of storage and name ignoring case, or none. Throws SqlError.
    std::optional<Found> Find(const QByteArray& storage, const QByteArray& name);
    // A record the run added (or, in a dry run, would add): what Find finds from now on.
    void Added(qint64 fileId, const QByteArray& storage, const QByteArray& name);

private:
    struct Table;
    std::optional<Found> FindIn(Table& table, const QByteArray& storage, const QByteArray& name,
                                const QString& foldedStorage, const QString& foldedName, bool wideName);
    const std::vector<QByteArray>& SpellingsOf(Table& table, const QByteArray& storage, const QString& folded);

    sqlite3* db_;
    Source source_;
    std::vector<std::unique_ptr<Table>> tables_;
    qint64 copiedUpTo_ = 0; // the copy holds FILE's keys up to this File ID
};

} // namespace catalogue
