#include "store/SearchQuery.h"

#include "platform/SysUtils.h"
#include "store/Query.h"

namespace {

const char* const SearchFields[SearchFieldCount] = {"Archive Name", "Archive Storage", "Description", "Importance"};

} // namespace

QString SearchFieldName(int position) {
    if (position < 0 || position >= SearchFieldCount)
        throw ERangeError(QStringLiteral("There is no search field at position %1").arg(position));
    return QString::fromLatin1(SearchFields[position]);
}

QStringList SearchQueryLines(int position) {
    QString field = SearchFieldName(position);
    field.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return {
        QStringLiteral("select topic.\"Topic Name\", catagory.\"Catagory Name\", \"file\".\"Archive Name\", "
                       "\"file\".\"Archive Storage\", \"file\".\"Size\", \"file\".\"Date\", \"file\".\"Description\", "
                       "\"file\".\"Importance\""),
        QStringLiteral("from topic, catagory, \"file\""),
        QStringLiteral("where (topic.\"Topic ID\" = catagory.\"Topic ID\")"),
        QStringLiteral("and (\"file\".\"Catagory ID\" = catagory.\"Catagory ID\")"),
        QStringLiteral("and (\"file\".\"%1\" like :%2)").arg(field, QLatin1String(SearchParamName)),
    };
}

QString SearchPattern(const QString& text) {
    return Join255({QStringLiteral("%"), text, QStringLiteral("%")});
}

void SetSearch(TQuery& query, int position, const QString& text) {
    const QStringList lines = SearchQueryLines(position);
    const QString pattern = SearchPattern(text);
    query.Close();
    query.SQL().Clear();
    for (const QString& line : lines)
        query.SQL().Add(line);
    query.ParamByName(QString::fromLatin1(SearchParamName)).SetAsString(pattern);
}
