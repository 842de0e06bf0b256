#pragma once
// The substring index: SQLite's FTS5 with its trigram tokenizer over "Archive Name" and "Archive Storage"
// of FILE and "Entry Path" of CONTENT, one table for each column, each an external-content table (it
// keeps only the index; the texts stay in FILE and CONTENT). Triggers on FILE and CONTENT keep it right
// through every write, whoever makes it: the windows, coffervale-cli, the sqlite3 shell, any other tool.
// The triggers use nothing but SQL and FTS5, so every SQLite with FTS5 keeps the index as it keeps the
// others. (A program that turns SQLite's trusted_schema off cannot write FILE or CONTENT while the index
// is there: SQLite refuses the write, and nothing changes.)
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
// and the triggers keep that part right; the rest is indexed as the build reaches it. An index is used
// only once it is complete: its tables and its triggers are there, and SEARCH_BUILD is not.

#include <QByteArray>
#include <QString>
#include <QStringList>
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

// The tables the index is built from, in the order they are built, with their keys.
struct SourceTable {
    const char* name;
    const char* key;
};
inline constexpr SourceTable SourceTables[] = {{"FILE", "File ID"}, {"CONTENT", "Entry ID"}};

// The table that exists only while an index is built: one row per source table ("Table"), with the
// greatest key indexed so far ("Indexed Up To", null: none yet).
inline constexpr const char* BuildTable = "SEARCH_BUILD";

// The statements that make a complete index in a catalogue without records (its tables and triggers).
// FILE and CONTENT must exist.
const QStringList& CompleteIndexSchema();
// The statements that begin a build: the index tables, SEARCH_BUILD with nothing indexed, and the
// triggers of an index being built.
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
// Reads the state of a database the engine opens by name, as a dataset opens it.
IndexState DatabaseIndexState(const QString& databaseName);

} // namespace searchindex
