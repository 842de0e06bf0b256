#include "store/SearchQuery.h"

#include "platform/SysUtils.h"
#include "store/Query.h"
#include "store/SearchIndex.h"

#include <functional>

namespace {

const char* const SearchFields[SearchFieldCount] = {"Archive Name", "Archive Storage", "Description", "Importance"};

// The index of the field at a position, or null.
const searchindex::IndexedColumn* IndexOf(int position) {
    if (position == 0)
        return &searchindex::ArchiveNameIndex;
    if (position == 1)
        return &searchindex::ArchiveStorageIndex;
    return nullptr;
}

QString Quoted(const char* name) {
    QString quoted = QString::fromUtf8(name);
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The index's part of a query: the candidates read first, in key order. They are the records the index
// finds, and, where the table has changes not folded into the index yet, those records too (as they are
// now, whatever the index holds of them); the LIKE keeps exactly its own of them.
struct IndexPart {
    QString from;  // the candidates, before the tables
    QString key;   // the condition that joins the candidates to the source table
    QString order; // what the rows are ordered by
};

IndexPart PartOf(const searchindex::IndexedColumn& index, const QString& sourceKey, searchindex::IndexUse use) {
    const searchindex::SourceTable& source = searchindex::SourceOf(index);
    if (use == searchindex::IndexUse::Index)
        return {QStringLiteral("%1 found, ").arg(Quoted(index.indexTable)),
                QStringLiteral("(found.%1 match :%2) and (%3 = found.rowid)")
                    .arg(Quoted(index.indexTable), QLatin1String(IndexParamName), sourceKey),
                QStringLiteral("found.rowid")};
    return {
        QStringLiteral("(select rowid as \"key\" from %1 where %1 match :%2 union select %3 from %4) found, ")
            .arg(Quoted(index.indexTable), QLatin1String(IndexParamName), Quoted(source.key), Quoted(source.changes)),
        QStringLiteral("(%1 = found.\"key\")").arg(sourceKey), QStringLiteral("found.\"key\"")};
}

} // namespace

QString SearchFieldName(int position) {
    if (position < 0 || position >= SearchFieldCount)
        throw ERangeError(QStringLiteral("There is no search field at position %1").arg(position));
    return QString::fromLatin1(SearchFields[position]);
}

namespace {

// A search's lines: what it selects from which tables (after the index's table, where it reads it), the
// conditions that join them, the LIKE, and the order (the index's, or the key's).
QStringList Lines(const QString& select, const QString& tables, const IndexPart* index, const QStringList& joins,
                  const QString& like, const QString& keyOrder) {
    QStringList lines{select, QStringLiteral("from %1%2").arg(index ? index->from : QString(), tables)};
    QStringList conditions = joins;
    if (index)
        conditions.prepend(index->key);
    for (const QString& join : conditions)
        lines << (lines.size() == 2 ? QStringLiteral("where ") : QStringLiteral("and ")) + join;
    lines << QStringLiteral("and (%1 like :%2) order by %3")
                 .arg(like, QLatin1String(SearchParamName), index ? index->order : keyOrder);
    return lines;
}

QStringList ArchiveLines(int position, const IndexPart* index) {
    return Lines(QStringLiteral("select topic.\"Topic Name\", catagory.\"Catagory Name\", \"file\".\"Archive Name\", "
                                "\"file\".\"Archive Storage\", \"file\".\"Size\", \"file\".\"Date\", "
                                "\"file\".\"Description\", \"file\".\"Importance\""),
                 QStringLiteral("topic, catagory, \"file\""), index,
                 {QStringLiteral("(topic.\"Topic ID\" = catagory.\"Topic ID\")"),
                  QStringLiteral("(\"file\".\"Catagory ID\" = catagory.\"Catagory ID\")")},
                 QStringLiteral("\"file\".") + Quoted(SearchFieldName(position).toUtf8().constData()),
                 QStringLiteral("\"file\".\"File ID\""));
}

QStringList InsideLines(const IndexPart* index) {
    return Lines(QStringLiteral("select content.\"Entry Path\", content.\"Size\", \"file\".\"Archive Name\", "
                                "\"file\".\"Archive Storage\", topic.\"Topic Name\", catagory.\"Catagory Name\", "
                                "\"file\".\"Importance\", \"file\".\"File ID\", content.\"Entry ID\""),
                 QStringLiteral("topic, catagory, \"file\", content"), index,
                 {QStringLiteral("(topic.\"Topic ID\" = catagory.\"Topic ID\")"),
                  QStringLiteral("(\"file\".\"Catagory ID\" = catagory.\"Catagory ID\")"),
                  QStringLiteral("(content.\"File ID\" = \"file\".\"File ID\")")},
                 QStringLiteral("content.\"Entry Path\""), QStringLiteral("content.\"Entry ID\""));
}

} // namespace

QStringList SearchQueryLines(int position) {
    return ArchiveLines(position, nullptr);
}

QString SearchPattern(const QString& text) {
    return Join255({QStringLiteral("%"), text, QStringLiteral("%")});
}

bool IndexAnswers(const QString& text) {
    return !searchindex::IndexQueryFor(SearchPattern(text).toUtf8()).isEmpty();
}

namespace {

// A search of a column: through its index where indexed and the index answers the pattern.
SearchStatement Statement(const QString& text, searchindex::IndexUse use, const searchindex::IndexedColumn* index,
                          const QString& sourceKey, const std::function<QStringList(const IndexPart*)>& lines) {
    SearchStatement statement;
    statement.pattern = SearchPattern(text);
    if (use != searchindex::IndexUse::None && index)
        statement.indexQuery = searchindex::IndexQueryFor(statement.pattern.toUtf8());
    if (statement.UsesIndex()) {
        const IndexPart part = PartOf(*index, sourceKey, use);
        statement.lines = lines(&part);
    } else {
        statement.lines = lines(nullptr);
    }
    return statement;
}

} // namespace

SearchStatement ArchiveSearch(int position, const QString& text, searchindex::IndexUse use) {
    SearchFieldName(position); // ERangeError outside the list
    return Statement(text, use, IndexOf(position), QStringLiteral("\"file\".\"File ID\""),
                     [position](const IndexPart* part) { return ArchiveLines(position, part); });
}

SearchStatement InsideSearch(const QString& text, searchindex::IndexUse use) {
    return Statement(text, use, &searchindex::EntryPathIndex, QStringLiteral("content.\"Entry ID\""),
                     [](const IndexPart* part) { return InsideLines(part); });
}

void SetSearch(TQuery& query, const SearchStatement& statement) {
    query.Close();
    query.SQL().Clear();
    for (const QString& line : statement.lines)
        query.SQL().Add(line);
    query.ParamByName(QString::fromLatin1(SearchParamName)).SetAsString(statement.pattern);
    if (statement.UsesIndex())
        query.ParamByName(QString::fromLatin1(IndexParamName)).SetAsString(QString::fromUtf8(statement.indexQuery));
}

searchindex::IndexUse DatabaseIndexUse(const QString& databaseName, bool inside) {
    return searchindex::DatabaseIndexUse(databaseName, inside ? searchindex::ContentSource : searchindex::FileSource);
}

void SetSearch(TQuery& query, int position, const QString& text) {
    SearchFieldName(position); // a position outside the list changes nothing of the query
    query.Close();             // and a catalogue that cannot be read leaves it closed, as a failed search does
    SetSearch(query, ArchiveSearch(position, text, DatabaseIndexUse(query.DatabaseName(), false)));
}
