#pragma once
// The search over the whole catalogue: TOPIC, CATAGORY and FILE joined (the topic's "Topic ID" equal to
// the category's, the archive's "Catagory ID" equal to the category's), one field of FILE compared with
// LIKE to the parameter sfor, which holds the search text between two '%'. The rows carry "Topic Name",
// "Catagory Name", "Archive Name", "Archive Storage", "Size", "Date", "Description" and "Importance",
// in no particular order. The Search window gives its query these lines; the command-line companion
// runs the same text on SQLite.
//
// The compared field is chosen from a fixed list by position and is the only part of the text that
// varies; the search text is only ever bound as the parameter, so '%' and '_' in it are LIKE's
// wildcards and every other character, a quote included, stands for itself.

#include <QString>
#include <QStringList>

// The compared fields by position: 0 "Archive Name", 1 "Archive Storage", 2 "Description", 3 "Importance".
inline constexpr int SearchFieldCount = 4;
// The name of the field at a position; ERangeError outside 0..SearchFieldCount - 1.
QString SearchFieldName(int position);

// The query text, line by line, comparing the field at that position; ERangeError outside the list.
QStringList SearchQueryLines(int position);

// The parameter that holds the pattern (named in the text with a colon in front).
inline constexpr const char* SearchParamName = "sfor";
// The pattern for a search text: "%" + text + "%", cut at 255 characters as every joined text is.
QString SearchPattern(const QString& text);

class TQuery;
// Gives the query the search of the field at that position for the text, closing it first. A position
// outside the list throws ERangeError before anything of the query changes.
void SetSearch(TQuery& query, int position, const QString& text);
