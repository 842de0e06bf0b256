#pragma once
// The search over the whole catalogue: TOPIC, CATAGORY and FILE joined (the topic's "Topic ID" equal to
// the category's, the archive's "Catagory ID" equal to the category's), one field of FILE compared with
// LIKE to the parameter sfor, which holds the search text between two '%'. The rows carry "Topic Name",
// "Catagory Name", "Archive Name", "Archive Storage", "Size", "Date", "Description" and "Importance".
// The Search window gives its query these lines; the command-line companion runs the same text on SQLite.
//
// The compared field is chosen from a fixed list by position and is the only part of the text that
// varies; the search text is only ever bound as the parameter, so '%' and '_' in it are LIKE's
// wildcards and every other character, a quote included, stands for itself.
//
// The order of the rows. The search asks for none, and SQLite reads FILE in the order of its key to
// answer it, so that is the order: ascending "File ID" (for the search inside the archives, ascending
// "Entry ID"). The query says so, so that the order stays whatever way SQLite answers it.
//
// Through the substring index (store/SearchIndex.h). Where the catalogue holds a complete index of the
// compared column ("Archive Name", "Archive Storage", "Entry Path") and the pattern a run of at least
// three characters that are no wildcards, the query reads the candidates (those the index finds, the
// parameter sindex holding its query, and, where there are any, the records changed since it was last
// brought up to date), in the order of their key, and keeps those the same LIKE matches: the same rows in
// the same order, found without reading every record. Otherwise, and for "Description" and "Importance",
// it runs as above.

#include "store/SearchIndex.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The compared fields by position: 0 "Archive Name", 1 "Archive Storage", 2 "Description", 3 "Importance".
inline constexpr int SearchFieldCount = 4;
// The name of the field at a position; ERangeError outside 0..SearchFieldCount - 1.
QString SearchFieldName(int position);

// The query text, line by line, comparing the field at that position, without the index; ERangeError
// outside the list.
QStringList SearchQueryLines(int position);

// The parameter that holds the pattern (named in the text with a colon in front).
inline constexpr const char* SearchParamName = "sfor";
// The parameter that holds the index's query, where the index is used.
inline constexpr const char* IndexParamName = "sindex";
// The pattern for a search text: "%" + text + "%", cut at 255 characters as every joined text is.
QString SearchPattern(const QString& text);

// One search as it runs: the query text, line by line, and its parameters' values.
struct SearchStatement {
    QStringList lines;
    QString pattern;       // the value of sfor
    QByteArray indexQuery; // the value of sindex; empty when the index is not used
    bool UsesIndex() const { return !indexQuery.isEmpty(); }
};
// The search of the field at that position for a text; through the index as use allows (the catalogue's
// index: DatabaseIndexUse) where the index can answer it. ERangeError outside the list.
SearchStatement ArchiveSearch(int position, const QString& text, searchindex::IndexUse use);
// The search inside the archives for a text (its columns: contents::InsideSearchShownColumns), through
// the index as use allows where the index can answer it.
SearchStatement InsideSearch(const QString& text, searchindex::IndexUse use);
// True when the index answers a search for the text in a column it holds.
bool IndexAnswers(const QString& text);

class TQuery;
// Gives the query the statement, closing it first.
void SetSearch(TQuery& query, const SearchStatement& statement);
// Gives the query the search of the field at that position for the text, through the index when the
// query's database holds it complete, closing it first. A position outside the list throws ERangeError
// before anything of the query changes.
void SetSearch(TQuery& query, int position, const QString& text);
// How the searches of the archives (inside: of their entries) may read the database's index (read as a
// dataset of the database reads).
searchindex::IndexUse DatabaseIndexUse(const QString& databaseName, bool inside);
