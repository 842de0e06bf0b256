#pragma once
// What the engine knows of a table: its columns in stored order with their declared types, its key
// and which columns lead an index.

#include "store/DBTypes.h"

#include <QSet>
#include <QString>
#include <memory>
#include <vector>

namespace dbengine {

class Connection;

// The field kind that a declared SQL type gives, with its size for VARCHAR(n).
TFieldType KindOfDeclaredType(const QString& declaredType, int* size);

struct ColumnInfo {
    QString name;
    QString declaredType;
    TFieldType kind = ftString;
    int size = 0;
};

struct TableInfo {
    QString name;                    // as the database spells it
    std::vector<ColumnInfo> columns; // in stored order
    QString key;                     // the INTEGER PRIMARY KEY column; empty: rowid only
    QSet<QString> indexed;           // lower-case names of columns that lead an index
    const ColumnInfo* Column(const QString& name) const;
};

// Reads a table's information; EDatabaseError "Table 'X' does not exist in c:\download".
std::shared_ptr<const TableInfo> ReadTableInfo(Connection& connection, const QString& tableName);

} // namespace dbengine
