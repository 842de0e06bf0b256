/*
 * Maps declared SQL column types to field kinds and sizes, and builds the description of one table
 * from SQLite's own catalogue. The table is looked up first, without regard to case, and the
 * spelling found there is what the later queries bind. The column query then fills the list and
 * settles the key, and the index query collects the leading columns. The result is handed out as a
 * shared pointer to const, so holders can share it but not alter it through that pointer.
 */
#include "store/Schema.h"

#include "store/Connection.h"
#include "store/Sql.h"

namespace dbengine {

namespace {

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a caller may pass a temporary
// such as tableName.toUtf8().
void BindText(sqlite3_stmt* s, int i, const QByteArray& text) {
    sqlite3_bind_text(s, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

} // namespace

TFieldType KindOfDeclaredType(const QString& declaredType, int* size) {
    const QString t = declaredType.trimmed().toUpper();
    *size = 0;
    // INT8 here and INT2 below must be tested before the plain INT prefix, which would otherwise
    // take them as ftInteger.
    if (t.startsWith(QLatin1String("BIGINT")) || t.startsWith(QLatin1String("INT8")) ||
        t.startsWith(QLatin1String("LARGEINT")))
        return ftLargeint;
    if (t.startsWith(QLatin1String("SMALLINT")) || t.startsWith(QLatin1String("INT2")))
        return ftSmallint;
    if (t.startsWith(QLatin1String("INT")))
        return ftInteger;
    if (t.startsWith(QLatin1String("DATE")))
        return ftDate;
    if (t.startsWith(QLatin1String("VARCHAR")) || t.startsWith(QLatin1String("CHAR")) ||
        t.startsWith(QLatin1String("NVARCHAR"))) {
        *size = 255;
        // For VARCHAR(20), open is 7 and close is 10, so the two characters from 8 give size 20. A
        // missing, non-numeric or non-positive length keeps 255.
        const qsizetype open = t.indexOf(QLatin1Char('('));
        const qsizetype close = t.indexOf(QLatin1Char(')'));
        if (open > 0 && close > open) {
            bool ok = false;
            const int n = t.mid(open + 1, close - open - 1).trimmed().toInt(&ok);
            if (ok && n > 0)
                *size = n;
        }
        return ftString;
    }
    if (t.startsWith(QLatin1String("TEXT")) || t.startsWith(QLatin1String("MEMO")) ||
        t.startsWith(QLatin1String("CLOB"))) {
        *size = 240;
        return ftMemo;
    }
    *size = 255;
    return ftString;
}

// The pointer refers into columns, so it is valid only while this TableInfo lives and the vector
// is unchanged.
const ColumnInfo* TableInfo::Column(const QString& name) const {
    for (const ColumnInfo& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

std::shared_ptr<const TableInfo> ReadTableInfo(Connection& connection, const QString& tableName) {
    auto info = std::make_shared<TableInfo>();
    {
        sqlite3_stmt* s =
            connection.Prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?1)");
        StatementUse use(s);
        BindText(s, 1, tableName.toUtf8());
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            info->name = Utf8(sqlite3_column_text(s, 0));
        else if (rc == SQLITE_DONE)
            throw EDatabaseError(
                QStringLiteral("Table '%1' does not exist in %2").arg(tableName, connection.DatabaseName()));
        else
            connection.Fail(QStringLiteral("Cannot read the tables of %1").arg(connection.DatabaseName()));
    }
    const QByteArray name = info->name.toUtf8();
    {
        sqlite3_stmt* s = connection.Prepare("SELECT name, type, pk FROM pragma_table_info(?1) ORDER BY cid");
        StatementUse use(s);
        BindText(s, 1, name);
        int keys = 0;
        QString key;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            ColumnInfo c;
            c.name = Utf8(sqlite3_column_text(s, 0));
            c.declaredType = Utf8(sqlite3_column_text(s, 1));
            c.kind = KindOfDeclaredType(c.declaredType, &c.size);
            // pk is 0 outside the primary key, else the column's position in it, counted from 1.
            if (sqlite3_column_int(s, 2) > 0) {
                ++keys;
                if (c.declaredType.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                    key = c.name;
            }
            info->columns.push_back(std::move(c));
        }
        // The loop also ends on an error, so rc must be checked before the columns count as
        // complete.
        if (rc != SQLITE_DONE)
            connection.Fail(QStringLiteral("Cannot read table '%1'").arg(info->name));
        // A key over two columns leaves info->key empty, even if one of them is INTEGER.
        if (keys == 1)
            info->key = key;
    }
    {
        sqlite3_stmt* s =
            connection.Prepare("SELECT ii.name FROM pragma_index_list(?1) AS il, pragma_index_info(il.name) AS ii "
                               "WHERE ii.seqno = 0");
        StatementUse use(s);
        BindText(s, 1, name);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            info->indexed.insert(Utf8(sqlite3_column_text(s, 0)).toLower());
        if (rc != SQLITE_DONE)
            connection.Fail(QStringLiteral("Cannot read the indexes of table '%1'").arg(info->name));
    }
    return info;
}

} // namespace dbengine
