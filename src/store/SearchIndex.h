#pragma once
// The substring index: SQLite's FTS5 with its trigram tokenizer over "Archive Name" and "Archive Storage"
// of FILE and "Entry Path" of CONTENT, one table for each column, each an external-content table (it
// keeps only the index; the texts stay in FILE and CONTENT).
//
// How it is kept right. Triggers on FILE and CONTENT note every record added, deleted or changed (in
// its key, or in a column indexed) in a table of changes, one for each source table: its key, and, for
// a record that was in the index, the values the index holds for it. Every program that writes the
// catalogue runs them (the windows, coffervale-cli, the sqlite3 shell, any other tool); they use nothing
// but SQL, as every SQLite has it. Coffervale's own writers fold the changes into the index in the same
// transaction, set-based, just before they commit (FoldChanges): the index and its tables agree after
// every commit of theirs, but those of an import, which fold every BulkFoldAtLeast changes and at its
// end. Changes another program made wait until Coffervale next writes the catalogue (or coffervale-cli
// index build runs); meanwhile the searches through the index take the records noted in the table of
// changes as candidates too, so that they find them as they are now. (FTS5 writes a new segment of its
// index at every statement that writes it inside a transaction: triggers that wrote it directly made a
// cascade over 100,000 archives, one delete after another, ten times as slow.) A program that turns
// SQLite's trusted_schema off writes as ever: no trigger touches the virtual tables.
//
// The options: detail=none (the index keeps which rows hold a trigram, not where, so a search asks for
// trigrams of its text and the LIKE that stays in the query decides), columnsize=0 (no token counts:
// nothing here ranks), case_sensitive 0 (the tokenizer folds letters, so a text typed in any case finds
// what LIKE finds), one table for each column (a text is looked for in its own column only). On the
// catalogue of 1,000,000 archives they make the file 1.23 times as large (README, bench/).
//
// What the index is used for never changes a result: it only narrows the candidates. Its query for a
// LIKE pattern asks for the trigrams of the pattern's runs of at least three characters that are no
// wildcards, each quoted (no FTS5 syntax in the text is ever read as such). Every value LIKE matches holds
// them all (the tokenizer folds every letter LIKE folds, and more), and the LIKE, still in the query,
// keeps exactly its own rows.
//
// An index is built into a catalogue that holds records in short transactions (catalogue/
// SearchIndexJob.h). While it is built the table SEARCH_BUILD says how far each source table is indexed,
// and the triggers note the changes of that part only; the rest is indexed as the build reaches it. An
// index is used once it is complete (its tables and triggers are there, SEARCH_BUILD is not).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <sqlite3.h>

namespace searchindex {

// One indexed column.
struct IndexedColumn {
    const char* indexTable;  // the FTS5 table
    const char* sourceTable; // FILE or CONTENT
    const char* key;         // the source table's key: the index's rowid
    const char* column;      // the column indexed
};

inline constexpr IndexedColumn ArchiveNameIndex{"SEARCH_Archive Name", "FILE", "File ID", "Archive Name"};
inline constexpr IndexedColumn ArchiveStorageIndex{"SEARCH_Archive Storage", "FILE", "File ID", "Archive Storage"};
inline constexpr IndexedColumn EntryPathIndex{"SEARCH_Entry Path", "CONTENT", "Entry ID", "Entry Path"};
inline constexpr const IndexedColumn* IndexedColumns[] = {&ArchiveNameIndex, &ArchiveStorageIndex, &EntryPathIndex};

// The tables the index is built from, in the order they are built, with their keys and the tables of
// their changes ("key", "Indexed": 1 when the index held the record, and the values it held).
struct SourceTable {
    const char* name;
    const char* key;
    const char* changes;
};
inline constexpr SourceTable FileSource{"FILE", "File ID", "SEARCH_FILE Changes"};
inline constexpr SourceTable ContentSource{"CONTENT", "Entry ID", "SEARCH_CONTENT Changes"};
inline constexpr const SourceTable* SourceTables[] = {&FileSource, &ContentSource};

// The table that exists only while an index is built: one row per source table ("Table"), with the
// greatest key indexed so far ("Indexed Up To", null: none yet).
inline constexpr const char* BuildTable = "SEARCH_BUILD";

// The statements that make a complete index in a catalogue without records (its tables, the tables of
// changes and the triggers). FILE and CONTENT must exist.
const QStringList& CompleteIndexSchema();
// The statements that begin a build: the index tables, the tables of changes, SEARCH_BUILD with nothing
// indexed, and the triggers of an index being built.
const QStringList& BeginBuildSchema();
// The statements that end a build once every record is indexed: the triggers of a complete index in
// place of the building ones, SEARCH_BUILD dropped.
const QStringList& FinishBuildSchema();
// The statements that take away whatever of the index is there.
const QStringList& DropIndexSchema();

// The FTS5 query that finds every value a LIKE pattern (UTF-8, no ESCAPE) matches, and perhaps more:
// trigrams that together hold every character of each run of at least three characters without '%' or
// '_' (up to the pattern's first NUL, where LIKE stops reading it), each quoted as an FTS5 string, all of
// them required. Empty when the pattern holds no such run: the index cannot help.
QByteArray IndexQueryFor(const QByteArray& likePattern);

// How far the index of a catalogue is. Damaged: some of its tables or triggers are missing (taken away
// by another program); such an index is not used, and a build starts it afresh.
enum class IndexState { None, Building, Complete, Damaged };
// Reads the state on a connection; throws Exception with SQLite's message when it cannot.
IndexState ReadIndexState(sqlite3* db);

// The changes of every source table not yet folded into the index (0 without an index).
std::int64_t PendingChanges(sqlite3* db);
// How searches of a source table may read the index: not at all (there is none, or it is not complete);
// through the index alone (every change of the table is folded in: the candidates come in key order as
// the index gives them, so the first rows come at once); or through the index and the table of changes
// beside it (the candidates, from both, are gathered and sorted first).
enum class IndexUse { None, Index, IndexAndChanges };
IndexUse IndexUseFor(sqlite3* db, const SourceTable& source);
// The same for a database the engine opens by name, as a dataset opens it.
IndexUse DatabaseIndexUse(const QString& databaseName, const SourceTable& source);
// The source table of an indexed column.
const SourceTable& SourceOf(const IndexedColumn& column);

// Folds the changes noted so far into the index, inside the caller's write transaction: the index's
// entries of every record changed are taken out with the values they were made from, and made again from
// the record as it is now (none for a record deleted), in a few set-based statements. Does nothing where
// there is no index, no change, or fewer changes than atLeast. Gives the number of changes folded; throws
// Exception with SQLite's message when a statement fails (the caller's transaction must then be rolled
// back).
std::int64_t FoldChanges(sqlite3* db, std::int64_t atLeast = 0);

// What a long job's transactions but its last leave noted before they fold. FTS5 writes a new segment
// at every transaction that writes it, and merges them as they come, so an import folding every
// transaction of a thousand records takes three times as long as one without the index; folding every
// twenty thousand changes takes little more than one INSERT ... SELECT. The searches meanwhile read the
// records noted beside the index, which costs them less than a millisecond per thousand.
inline constexpr std::int64_t BulkFoldAtLeast = 20000;

} // namespace searchindex
