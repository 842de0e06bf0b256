#pragma once
// What the pieces of an open table object share (Table.cpp opens them): the connection, the table and
// where its rows stand, its field list, the texts every statement starts from, and the order the records
// come in (the index, and the master's value they are under). The owner fills it as it opens and follows
// its master; the pieces read it.

#include "store/Connection.h"
#include "store/Field.h"
#include "store/Schema.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace dbengine {

// Rows read at a time: a block of BlockSize records, or the rest of them with it when no more than
// BlockCapacity are left.
inline constexpr int BlockSize = 64;
inline constexpr int BlockCapacity = 128;

// A record's slot in a block holds its row in the block's store, or one of these.
inline constexpr int NoRecord = -1;  // the table holds no such record
inline constexpr int ReadAgain = -2; // this table object wrote the record: its row is read when next asked for

struct TableScope {
    TableScope(ConnectionRef& connection, const std::vector<TField*>& fieldList)
        : conn(connection), fields(fieldList) {}
    TableScope(const TableScope&) = delete;
    TableScope& operator=(const TableScope&) = delete;

    ConnectionRef& conn;
    const std::vector<TField*>& fields;

    // Known while open.
    std::shared_ptr<const TableInfo> info;
    const quint64* generation = nullptr; // where the table's rows stand on the connection
    std::vector<int> fieldColumns;       // per field: its column in the table
    QByteArray tableSql;                 // quoted table name
    QByteArray keySql;                   // quoted key column
    QString indexColumn;                 // the index field's column (the key when no index is named)
    bool indexIsKey = true;
    bool masterActive = false;       // a master link with a field to follow
    QVariant masterValue;            // the master's value the records are under (null: none)
    QByteArray underMasterSql;       // the range reads' condition of the master value, if any
    int linkField = -1;              // the field of the index column, if the list has it
    std::vector<char> ordersRecords; // per field: it is the index column or the key

    // The keys come in key order: the key's own index, or under a master.
    bool KeysAscend() const { return indexIsKey || masterActive; }
    // Tables of up to 64 fields follow which fields are read (a bit each).
    bool FollowsReads() const { return fields.size() <= 64; }
    const QString& ColumnOf(int field) const { return info->columns[size_t(fieldColumns[size_t(field)])].name; }
    bool IsKeyColumn(const QString& column) const {
        return !info->key.isEmpty() && column.compare(info->key, Qt::CaseInsensitive) == 0;
    }
    // The statement, prepared the first time it is used.
    sqlite3_stmt* Statement(sqlite3_stmt*& s, const QByteArray& sql) const {
        if (!s)
            s = conn->Prepare(sql);
        return s;
    }
    [[noreturn]] void FailRead() const { conn->Fail(QStringLiteral("Cannot read table '%1'").arg(info->name)); }
};

} // namespace dbengine
