/*
 * Answers whether a named database has a given table and whether it may be written, each on a
 * connection acquired just for the call.
 */
#include "store/Database.h"

#include "store/Connection.h"
#include "store/Sql.h"

bool DatabaseHasTable(const QString& databaseName, const QString& tableName) {
    const dbengine::ConnectionRef connection = dbengine::Connection::Acquire(databaseName);
    sqlite3_stmt* s =
        connection->Prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?1)");
    // Declared after the connection, so it is destroyed first, while the connection is still held.
    const dbengine::StatementUse use(s);
    const QByteArray name = tableName.toUtf8();
    sqlite3_bind_text(s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    // count(*) gives one row even when nothing matches, so any other result is a failure.
    if (sqlite3_step(s) != SQLITE_ROW)
        connection->Fail(QStringLiteral("Cannot read the tables of %1").arg(databaseName));
    return sqlite3_column_int64(s, 0) > 0;
}

void CheckDatabaseWritable(const QString& databaseName) {
    const dbengine::ConnectionRef connection = dbengine::Connection::Acquire(databaseName);
    connection->CheckWritable();
}
