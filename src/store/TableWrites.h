#pragma once
// The writes of a table object (Table.cpp): adding a record, changing one by key, placing a new record's
// key among those read, and deleting one. Each runs its statement at once inside the command's
// transaction (see Connection.h), so a refusal of the database is the error of that Post or Delete; the
// rows read before stay good but for the record written (TableRows::Wrote). A table object that gathers
// its changes hands those that leave the record where it is in the order to the connection instead
// (Connection::Gather).

#include "store/TableKeys.h"
#include "store/TableRows.h"
#include "store/TableScope.h"

#include <QByteArray>
#include <QVariant>
#include <optional>
#include <sqlite3.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dbengine {

class TableWrites {
public:
    TableWrites(const TableScope& scope, TableKeys& keys, TableRows& rows) : scope_(scope), keys_(keys), rows_(rows) {}

    // The texts of the statements that depend on the table and the field list alone.
    void BuildTexts();
    // Opened: the DELETE is prepared.
    void Open();
    void ForgetStatements() noexcept;

    // The master's value a new record takes for its link field when the field list does not have it
    // (none: the record takes none).
    void SetLinkValue(std::optional<QVariant> value) { link_ = std::move(value); }

    // Adds a record with the values; gives its key.
    qint64 Insert(const FieldValues& values);
    // The new record's place among the records held, from 0; none when they must be read again to find
    // it (or it is not among them: it is out of the master's range).
    std::optional<int> PlaceNewKey(qint64 key, const FieldValues& values);
    // Writes the values into the record with the key; throws "Record not found" when it is gone. Gives
    // the key the record has now when it may have moved in the index order (or out of the master's range).
    // With `gather`, a change that leaves the record in its place is handed to the connection instead.
    std::optional<qint64> Update(qint64 key, const FieldValues& values, bool gather = false);
    void Delete(qint64 key);

private:
    QByteArray InsertText(const FieldValues& values) const;
    // The fields written as a set of bits, with `spare` bits kept free past them; none when the fields and
    // the spare bits are more than 64.
    std::optional<quint64> FieldMask(const FieldValues& values, size_t spare) const;
    sqlite3_stmt* UpdateStatement(const FieldValues& values);
    // "UPDATE table SET column = value, ..." for the fields, value(p) giving the p-th one's SQL (from 0).
    template <class Value> QByteArray SetText(const FieldValues& values, Value value) const;
    QByteArray UpdateText(const FieldValues& values, const QByteArray& where) const;
    const std::shared_ptr<const GatherShape>& GatherShapeFor(quint64 mask, const FieldValues& values);
    bool RecordExists(qint64 key);
    void Wrote(qint64 key, quint64 before);

    const TableScope& scope_;
    TableKeys& keys_;
    TableRows& rows_;
    std::optional<QVariant> link_;
    QByteArray deleteSql_, existsSql_;
    sqlite3_stmt* deleteStmt_ = nullptr;
    sqlite3_stmt* existsStmt_ = nullptr;
    // INSERT texts by the set of fields written (and the link value as a bit past them); kept while the
    // other texts are.
    std::unordered_map<quint64, QByteArray> insertSql_;
    std::unordered_map<quint64, sqlite3_stmt*> updateStatements_;                  // by the set of fields written
    std::unordered_map<quint64, std::shared_ptr<const GatherShape>> gatherShapes_; // by the set of fields written
};

} // namespace dbengine
