/*
 * Turns a set of field values into INSERT, UPDATE and DELETE statements and runs them against one
 * table. Where the fields fit in 64 bits, a mask of those written is the key to the texts and
 * statements kept for reuse. A direct write reads the table's generation just before its statement
 * and passes it to Wrote afterwards, which lets the rows held tell a lone write from several.
 * Insert uses the link value, then PlaceNewKey uses it again and clears it, so they run in that
 * order. Update may hand its change to the connection's gathering instead of running a statement.
 */
#include "store/TableWrites.h"

#include "store/Sql.h"

namespace dbengine {

// The kept texts go too: their masks are made of field positions, so after a change of the field
// list the same mask could mean other columns.
void TableWrites::BuildTexts() {
    gatherShapes_.clear();
    deleteSql_ = "DELETE FROM " + scope_.tableSql + " WHERE " + scope_.keySql + " = ?1";
    existsSql_ = "SELECT 1 FROM " + scope_.tableSql + " WHERE " + scope_.keySql + " = ?1";
    insertSql_.clear();
}

void TableWrites::Open() {
    deleteStmt_ = scope_.conn->Prepare(deleteSql_);
}

// Only drops the pointers and finalizes nothing. The INSERT texts stay, since they are plain text
// and are prepared again at each Insert.
void TableWrites::ForgetStatements() noexcept {
    deleteStmt_ = existsStmt_ = nullptr;
    updateStatements_.clear();
    gatherShapes_.clear();
}

// Numbers the parameters in the order the values are iterated, the link value last: two fields and
// a link give VALUES (?1, ?2, ?3). Insert binds in that same order. With no values and no link,
// DEFAULT VALUES is used, as an empty column list is not valid SQL.
QByteArray TableWrites::InsertText(const FieldValues& values) const {
    QByteArray names;
    QByteArray params;
    int n = 0;
    auto add = [&](const QString& column) {
        names += (n ? ", " : "") + QuoteName(column);
        ++n;
        params += (n > 1 ? ", ?" : "?") + QByteArray::number(n);
    };
    for (const auto& [i, v] : values)
        add(scope_.ColumnOf(i));
    if (link_)
        add(scope_.indexColumn);
    return n ? "INSERT INTO " + scope_.tableSql + " (" + names + ") VALUES (" + params + ")"
             : "INSERT INTO " + scope_.tableSql + " DEFAULT VALUES";
}

// Fields 0 and 3 give 1 | 8 = 9. The mask holds which fields are written but not their order, so
// equal sets must be iterated in the same order for a kept statement to fit. The limit also keeps
// the shift below 64.
std::optional<quint64> TableWrites::FieldMask(const FieldValues& values, size_t spare) const {
    if (scope_.fields.size() + spare > 64)
        return std::nullopt;
    quint64 mask = 0;
    for (const auto& [i, v] : values)
        mask |= quint64(1) << i;
    return mask;
}

void TableWrites::Wrote(qint64 key, quint64 before) {
    if (*scope_.generation == before) // SQLite reports no row written to a table without rowids
        scope_.conn->TableWritten(scope_.info->name);
    rows_.Wrote(key, before);
}

qint64 TableWrites::Insert(const FieldValues& values) {
    Connection& conn = *scope_.conn.get();
    sqlite3_stmt* s = nullptr;
    // The link value is the bit past the fields.
    if (std::optional<quint64> mask = FieldMask(values, 1)) {
        // With 3 fields, writing 0 and 2 gives 5, and with the link 5 | 8 = 13, so the texts with
        // and without the link column are kept apart.
        if (link_)
            *mask |= quint64(1) << scope_.fields.size();
        auto it = insertSql_.find(*mask);
        if (it == insertSql_.end())
            it = insertSql_.emplace(*mask, InsertText(values)).first;
        conn.BeginWrite();
        s = conn.Prepare(it->second);
    } else {
        const QByteArray sql = InsertText(values);
        conn.BeginWrite();
        s = conn.Prepare(sql);
    }
    StatementUse use(s);
    int p = 0;
    for (const auto& [i, v] : values)
        BindValue(s, ++p, v);
    if (link_)
        BindValue(s, ++p, *link_);
    const quint64 before = *scope_.generation;
    conn.StepWrite(s, "Cannot add a record to table '%1'", scope_.info->name);
    // Read right after the step, because another insert on this connection would replace it.
    const qint64 key = sqlite3_last_insert_rowid(conn.Handle());
    Wrote(key, before);
    return key;
}

// A value written to the link field itself wins over the one set by SetLinkValue. The comparison
// is made as text, so a number 5 and the text "5" match, and under a null master value no record
// is in range.
std::optional<int> TableWrites::PlaceNewKey(qint64 key, const FieldValues& values) {
    bool inRange = true;
    if (scope_.masterActive) {
        QVariant link = link_.value_or(QVariant());
        for (const auto& [i, v] : values)
            if (i == scope_.linkField)
                link = v;
        inRange = !scope_.masterValue.isNull() && link.toString() == scope_.masterValue.toString();
    }
    link_.reset();
    if (!scope_.KeysAscend() || !inRange)
        return std::nullopt;
    const int pos = keys_.PlaceAdded(key);
    if (pos < 0)
        return std::nullopt;
    return pos;
}

template <class Value> QByteArray TableWrites::SetText(const FieldValues& values, Value value) const {
    QByteArray sql = "UPDATE " + scope_.tableSql + " SET ";
    int p = 0;
    for (const auto& [i, v] : values) {
        sql += (p ? ", " : "") + QuoteName(scope_.ColumnOf(i)) + " = " + value(p);
        ++p;
    }
    return sql;
}

// The UPDATE of the fields, the values ?1..?n, then the condition.
QByteArray TableWrites::UpdateText(const FieldValues& values, const QByteArray& where) const {
    return SetText(values, [](int p) { return "?" + QByteArray::number(p + 1); }) + " WHERE " + where;
}

// The UPDATE of the record by key for one set of fields, prepared once.
sqlite3_stmt* TableWrites::UpdateStatement(const FieldValues& values) {
    const std::optional<quint64> mask = FieldMask(values, 0);
    if (mask)
        if (auto it = updateStatements_.find(*mask); it != updateStatements_.end())
            return it->second;
    sqlite3_stmt* const s = scope_.conn->Prepare(
        UpdateText(values, scope_.keySql + " = ?" + QByteArray::number(qsizetype(values.size()) + 1)));
    if (mask)
        updateStatements_.emplace(*mask, s);
    return s;
}

// The returned reference stays good when other shapes are added, since an unordered_map does not
// move its elements.
const std::shared_ptr<const GatherShape>& TableWrites::GatherShapeFor(quint64 mask, const FieldValues& values) {
    std::shared_ptr<const GatherShape>& shape = gatherShapes_[mask];
    if (shape)
        return shape;
    auto made = std::make_shared<GatherShape>();
    made->table = scope_.info->name;
    const int n = int(values.size());
    made->rowSql = UpdateText(values, scope_.keySql + " = ?" + QByteArray::number(n + 1));
    QByteArray keys;
    // The key list follows the values: with two values the keys start at ?3.
    for (int k = 0; k < Connection::GatherSlots; ++k)
        keys += (k ? ", ?" : "?") + QByteArray::number(n + 1 + k);
    made->setSql = UpdateText(values, scope_.keySql + " IN (" + keys + ")");
    const QByteArray inRange = " WHERE " + scope_.keySql + " BETWEEN ?1 AND ?2";
    const QByteArray gatheredInRange = inRange + " AND coffervale_gathered_row(" + scope_.keySql + ")";
    made->rangeSql =
        SetText(values,
                [this](int p) {
                    return "coffervale_gathered_value(" + scope_.keySql + ", " + QByteArray::number(p) + ")";
                }) +
        gatheredInRange;
    // The range bounds take ?1 and ?2, so the first value is ?3.
    const QByteArray same = SetText(values, [](int p) { return "?" + QByteArray::number(p + 3); });
    made->rangeOneSql = same + gatheredInRange;
    made->rangeAllSql = same + inRange;
    made->existsSql = existsSql_;
    for (const auto& [i, v] : values)
        made->columns.push_back(scope_.ColumnOf(i));
    shape = std::move(made);
    return shape;
}

// A result that is neither a row nor the end is raised as a read error, so a failed read is not
// mistaken for a deleted record.
bool TableWrites::RecordExists(qint64 key) {
    scope_.conn->BeforeReadingRecords(scope_.info->name, key, key);
    sqlite3_stmt* const s = scope_.Statement(existsStmt_, existsSql_);
    StatementUse use(s);
    sqlite3_bind_int64(s, 1, key);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        scope_.FailRead();
    return rc == SQLITE_ROW;
}

std::optional<qint64> TableWrites::Update(qint64 key, const FieldValues& values, bool gather) {
    if (values.empty()) {
        // Nothing to change; a record another table object deleted meanwhile is not there to post.
        if (gather && scope_.conn->GatherCheck(scope_.info->name, key))
            return std::nullopt;
        if (!RecordExists(key))
            throw EDatabaseError(QStringLiteral("Record not found"));
        return std::nullopt;
    }
    // A change of the index column or the key can move the record, so it is written directly and
    // not gathered.
    bool orderChanged = false;
    for (const auto& [i, v] : values)
        if (scope_.ordersRecords[size_t(i)])
            orderChanged = true;
    Connection& conn = *scope_.conn.get();
    if (gather && !orderChanged)
        if (const std::optional<quint64> mask = FieldMask(values, 0)) {
            // Taken before the generation is stepped by hand below, so that TableRows::Wrote sees
            // exactly one write since then.
            const quint64 before = *scope_.generation;
            if (conn.Gather(GatherShapeFor(*mask, values), key, values)) {
                // Written for every reader of the table; the rows this object read stay good but for it.
                ++*const_cast<quint64*>(scope_.generation);
                rows_.Wrote(key, before);
                return std::nullopt;
            }
        }
    conn.BeginWrite();
    const quint64 before = *scope_.generation;
    {
        sqlite3_stmt* const s = UpdateStatement(values);
        StatementUse use(s);
        int p = 0;
        for (const auto& [i, v] : values)
            BindValue(s, ++p, v);
        sqlite3_bind_int64(s, p + 1, key);
        conn.StepWrite(s, "Cannot change a record of table '%1'", scope_.info->name);
    }
    // No changed row is not enough to call the record gone; RecordExists must agree before the
    // error is thrown.
    if (sqlite3_changes(conn.Handle()) == 0 && !RecordExists(key))
        throw EDatabaseError(QStringLiteral("Record not found"));
    Wrote(key, before);
    if (!orderChanged)
        return std::nullopt;
    // The record may have moved in the index order, or out of the master's range.
    qint64 newKey = key;
    // When the key column itself was written, say from 7 to 12, the caller gets 12; when only the
    // index column changed it gets the old key.
    for (const auto& [i, v] : values)
        if (scope_.IsKeyColumn(scope_.ColumnOf(i)))
            newKey = v.toLongLong();
    return newKey;
}

// Needs the statement Open prepared. A key that matches no row is no error here.
void TableWrites::Delete(qint64 key) {
    Connection& conn = *scope_.conn.get();
    conn.BeginWrite();
    const quint64 before = *scope_.generation;
    {
        StatementUse use(deleteStmt_);
        sqlite3_bind_int64(deleteStmt_, 1, key);
        conn.StepWrite(deleteStmt_, "Cannot delete a record of table '%1'", scope_.info->name);
    }
    Wrote(key, before);
}

} // namespace dbengine
