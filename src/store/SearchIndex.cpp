#include "store/SearchIndex.h"

#include "platform/SysUtils.h"
#include "store/Connection.h"
#include "store/Sql.h"

#include <set>
#include <vector>

namespace searchindex {

namespace {

using dbengine::QuoteName;

QByteArray Name(const char* name) {
    return QuoteName(QString::fromUtf8(name));
}

// A constant of this module as an SQL string literal.
QByteArray Literal(const char* text) {
    QByteArray out(text);
    out.replace('\'', "''");
    return '\'' + out + '\'';
}

QString Text(const QByteArray& sql) {
    return QString::fromUtf8(sql);
}

QByteArray CreateIndexTable(const IndexedColumn& c) {
    return "CREATE VIRTUAL TABLE " + Name(c.indexTable) + " USING fts5(" + Name(c.column) +
           ", content=" + Literal(c.sourceTable) + ", content_rowid=" + Literal(c.key) +
           ", tokenize='trigram case_sensitive 0', detail=none, columnsize=0)";
}

// The indexed columns of a source table.
std::vector<const IndexedColumn*> ColumnsOf(const SourceTable& source) {
    std::vector<const IndexedColumn*> columns;
    for (const IndexedColumn* c : IndexedColumns)
        if (QByteArray(c->sourceTable) == source.name)
            columns.push_back(c);
    return columns;
}

// The table of a source table's changes: its key, whether the index held the record, and the values it
// held. The values' columns have no declared type, so they keep every value as the record held it (the
// index takes out what it made from exactly those).
QByteArray CreateChangesTable(const SourceTable& source) {
    QByteArray columns = Name(source.key) + " INTEGER PRIMARY KEY, \"Indexed\" SMALLINT";
    for (const IndexedColumn* c : ColumnsOf(source))
        columns += ", " + Name(c->column);
    return "CREATE TABLE " + Name(source.changes) + " (" + columns + ")";
}

// A trigger's statement that notes a change of the record (row "old": it was in the index, with those
// values; row "new": it was not), unless the record's change is noted already (the first note tells what
// the index holds). While the index is built, only changes of the part indexed are noted.
QByteArray Note(const SourceTable& source, const char* row, bool building) {
    const bool old = QByteArray(row) == "old";
    const QByteArray key = QByteArray(row) + "." + Name(source.key);
    QByteArray columns = Name(source.key) + ", \"Indexed\"";
    QByteArray values = key + (old ? ", 1" : ", 0");
    if (old)
        for (const IndexedColumn* c : ColumnsOf(source)) {
            columns += ", " + Name(c->column);
            values += ", old." + Name(c->column);
        }
    QByteArray where =
        "NOT EXISTS (SELECT 1 FROM " + Name(source.changes) + " WHERE " + Name(source.key) + " = " + key + ")";
    if (building)
        where += " AND " + key + " <= (SELECT \"Indexed Up To\" FROM " + Name(BuildTable) +
                 " WHERE \"Table\" = " + Literal(source.name) + ")";
    return "INSERT INTO " + Name(source.changes) + " (" + columns + ") SELECT " + values + " WHERE " + where + "; ";
}

QString TriggerName(const SourceTable& source, const char* what) {
    return QStringLiteral("SEARCH_%1 %2").arg(QLatin1String(source.name), QLatin1String(what));
}

// The triggers on one source table: a record added, one deleted, and one changed in its key or in a
// column indexed.
QStringList Triggers(const SourceTable& source, bool building) {
    const QByteArray table = Name(source.name);
    const QByteArray key = Name(source.key);
    QByteArray columns = key;
    QByteArray changed = "old." + key + " IS NOT new." + key;
    for (const IndexedColumn* c : ColumnsOf(source)) {
        columns += ", " + Name(c->column);
        changed += " OR old." + Name(c->column) + " IS NOT new." + Name(c->column);
    }
    return {
        Text("CREATE TRIGGER " + QuoteName(TriggerName(source, "Insert")) + " AFTER INSERT ON " + table + " BEGIN " +
             Note(source, "new", building) + "END"),
        Text("CREATE TRIGGER " + QuoteName(TriggerName(source, "Delete")) + " AFTER DELETE ON " + table + " BEGIN " +
             Note(source, "old", building) + "END"),
        Text("CREATE TRIGGER " + QuoteName(TriggerName(source, "Update")) + " AFTER UPDATE OF " + columns + " ON " +
             table + " WHEN " + changed + " BEGIN " + Note(source, "old", building) + Note(source, "new", building) +
             "END"),
    };
}

QStringList TriggerNames() {
    QStringList names;
    for (const SourceTable* source : SourceTables)
        for (const char* what : {"Insert", "Delete", "Update"})
            names << TriggerName(*source, what);
    return names;
}

QStringList AllTriggers(bool building) {
    QStringList statements;
    for (const SourceTable* source : SourceTables)
        statements += Triggers(*source, building);
    return statements;
}

QStringList DropTriggers() {
    QStringList statements;
    for (const QString& name : TriggerNames())
        statements << Text("DROP TRIGGER IF EXISTS " + QuoteName(name));
    return statements;
}

QStringList CreateTables() {
    QStringList statements;
    for (const IndexedColumn* c : IndexedColumns)
        statements << Text(CreateIndexTable(*c));
    for (const SourceTable* source : SourceTables)
        statements << Text(CreateChangesTable(*source));
    return statements;
}

// The names of the index's tables: its FTS5 tables and the tables of changes.
std::vector<QByteArray> TableNames() {
    std::vector<QByteArray> names;
    for (const IndexedColumn* c : IndexedColumns)
        names.emplace_back(c->indexTable);
    for (const SourceTable* source : SourceTables)
        names.emplace_back(source->changes);
    return names;
}

// The SQL that tells how far the index is: the index's tables there, its triggers there, SEARCH_BUILD there.
QByteArray StateSql() {
    QByteArray tables;
    for (const QByteArray& name : TableNames())
        tables += (tables.isEmpty() ? "" : ", ") + Literal(name.constData());
    QByteArray triggers;
    for (const QString& name : TriggerNames())
        triggers += (triggers.isEmpty() ? "" : ", ") + Literal(name.toUtf8().constData());
    return "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN (" + tables +
           ")), (SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (" + triggers +
           ")), (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = " + Literal(BuildTable) + ")";
}

IndexState StateOf(sqlite3_int64 tables, sqlite3_int64 triggers, sqlite3_int64 building) {
    const auto allTables = sqlite3_int64(TableNames().size());
    const auto allTriggers = sqlite3_int64(TriggerNames().size());
    if (tables == 0 && triggers == 0 && building == 0)
        return IndexState::None;
    if (tables != allTables || triggers != allTriggers)
        return IndexState::Damaged;
    return building ? IndexState::Building : IndexState::Complete;
}

// The statements that fold a source table's changes into its index: the entries of each record that was
// in the index taken out with the values they were made from, the entries of each record changed made
// again from the record as it is now, the changes forgotten. In key order, so FTS5 takes each statement's
// entries in one segment.
QStringList FoldStatements(const SourceTable& source) {
    const QByteArray changes = Name(source.changes);
    const QByteArray key = Name(source.key);
    QStringList statements;
    for (const IndexedColumn* c : ColumnsOf(source)) {
        const QByteArray index = Name(c->indexTable);
        statements << Text("INSERT INTO " + index + " (" + index + ", rowid, " + Name(c->column) +
                           ") SELECT 'delete', " + key + ", " + Name(c->column) + " FROM " + changes +
                           " WHERE \"Indexed\" = 1 ORDER BY " + key);
    }
    for (const IndexedColumn* c : ColumnsOf(source))
        statements << Text("INSERT INTO " + Name(c->indexTable) + " (rowid, " + Name(c->column) + ") SELECT s." + key +
                           ", s." + Name(c->column) + " FROM " + changes + " c, " + Name(source.name) + " s WHERE s." +
                           key + " = c." + key + " ORDER BY c." + key);
    statements << Text("DELETE FROM " + changes);
    return statements;
}

// Runs SQL text on a connection; throws Exception "what: SQLite's message".
void Run(sqlite3* db, const QByteArray& sql, const QString& what) {
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw Exception(QStringLiteral("%1: %2").arg(what, dbengine::ErrorText(db)));
}

// The first column of the one row of a query; throws Exception.
std::int64_t Scalar(sqlite3* db, const QByteArray& sql) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(s);
    const std::int64_t value = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
    const QString message = rc == SQLITE_ROW ? QString() : dbengine::ErrorText(db);
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW)
        throw Exception(QStringLiteral("Cannot read the substring index: %1").arg(message));
    return value;
}

// The index of the first byte of each character of valid UTF-8 text, and its end; empty when the text is
// no valid UTF-8.
std::vector<qsizetype> CharacterStarts(const QByteArray& run) {
    if (QString::fromUtf8(run).toUtf8() != run)
        return {};
    std::vector<qsizetype> starts;
    for (qsizetype i = 0; i < run.size(); ++i)
        if ((static_cast<unsigned char>(run[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    starts.push_back(run.size());
    return starts;
}

} // namespace

const QStringList& CompleteIndexSchema() {
    static const QStringList schema = CreateTables() + AllTriggers(false);
    return schema;
}

const QStringList& BeginBuildSchema() {
    static const QStringList schema = [] {
        QStringList statements = CreateTables();
        statements << Text("CREATE TABLE " + Name(BuildTable) +
                           " (\"Table\" VARCHAR(20) PRIMARY KEY, \"Indexed Up To\" INTEGER)");
        for (const SourceTable* source : SourceTables)
            statements << Text("INSERT INTO " + Name(BuildTable) + " (\"Table\", \"Indexed Up To\") VALUES (" +
                               Literal(source->name) + ", NULL)");
        return statements + AllTriggers(true);
    }();
    return schema;
}

const QStringList& FinishBuildSchema() {
    static const QStringList schema =
        DropTriggers() + AllTriggers(false) + QStringList{Text("DROP TABLE " + Name(BuildTable))};
    return schema;
}

const QStringList& DropIndexSchema() {
    static const QStringList schema = [] {
        QStringList statements = DropTriggers();
        for (const QByteArray& name : TableNames())
            statements << Text("DROP TABLE IF EXISTS " + Name(name.constData()));
        statements << Text("DROP TABLE IF EXISTS " + Name(BuildTable));
        return statements;
    }();
    return schema;
}

QByteArray IndexQueryFor(const QByteArray& likePattern) {
    // LIKE reads a pattern as far as its first NUL, so the index must not ask for anything past it.
    const qsizetype nul = likePattern.indexOf('\0');
    const QByteArray pattern = nul < 0 ? likePattern : likePattern.left(nul);
    QByteArray query;
    std::set<QByteArray> asked;
    qsizetype from = 0;
    while (from <= pattern.size()) {
        qsizetype to = from;
        while (to < pattern.size() && pattern[to] != '%' && pattern[to] != '_')
            ++to;
        const QByteArray run = pattern.mid(from, to - from);
        const std::vector<qsizetype> starts = CharacterStarts(run);
        // starts holds the end too: a run of n characters has n + 1 entries. Of its n - 2 trigrams those
        // that begin at every third character, and the last, hold every character of the run: asking
        // for them finds as few candidates as asking for all (trigrams that overlap add next to nothing)
        // in a third of the time.
        const size_t trigrams = starts.size() >= 4 ? starts.size() - 3 : 0;
        std::vector<size_t> chosen;
        for (size_t i = 0; i < trigrams; i += 3)
            chosen.push_back(i);
        if (trigrams > 0 && chosen.back() != trigrams - 1)
            chosen.push_back(trigrams - 1);
        for (const size_t i : chosen) {
            QByteArray trigram = run.mid(starts[i], starts[i + 3] - starts[i]);
            if (!asked.insert(trigram).second)
                continue;
            trigram.replace('"', "\"\"");
            query += (query.isEmpty() ? "\"" : " AND \"") + trigram + '"';
        }
        from = to + 1;
    }
    return query;
}

IndexState ReadIndexState(sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    const QByteArray sql = StateSql();
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s, nullptr) != SQLITE_OK || !s) {
        sqlite3_finalize(s);
        throw Exception(QStringLiteral("Cannot read the tables of the catalogue: %1").arg(dbengine::ErrorText(db)));
    }
    const int rc = sqlite3_step(s);
    const IndexState state =
        rc == SQLITE_ROW ? StateOf(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2))
                         : IndexState::None;
    const QString message = rc == SQLITE_ROW ? QString() : dbengine::ErrorText(db);
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW)
        throw Exception(QStringLiteral("Cannot read the tables of the catalogue: %1").arg(message));
    return state;
}

std::int64_t PendingChanges(sqlite3* db) {
    const IndexState state = ReadIndexState(db);
    if (state != IndexState::Complete && state != IndexState::Building)
        return 0;
    std::int64_t pending = 0;
    for (const SourceTable* source : SourceTables)
        pending += Scalar(db, "SELECT count(*) FROM " + Name(source->changes));
    return pending;
}

IndexUse IndexUseFor(sqlite3* db, const SourceTable& source) {
    if (ReadIndexState(db) != IndexState::Complete)
        return IndexUse::None;
    return Scalar(db, "SELECT EXISTS (SELECT 1 FROM " + Name(source.changes) + ")") ? IndexUse::IndexAndChanges
                                                                                    : IndexUse::Index;
}

const SourceTable& SourceOf(const IndexedColumn& column) {
    for (const SourceTable* source : SourceTables)
        if (QByteArray(source->name) == column.sourceTable)
            return *source;
    throw Exception(QStringLiteral("No source table for %1").arg(QString::fromUtf8(column.indexTable)));
}

IndexUse DatabaseIndexUse(const QString& databaseName, const SourceTable& source) {
    const dbengine::ConnectionRef connection = dbengine::Connection::Acquire(databaseName);
    const auto read = [&](const QByteArray& sql) {
        sqlite3_stmt* s = connection->Prepare(sql);
        const dbengine::StatementUse use(s);
        if (sqlite3_step(s) != SQLITE_ROW)
            connection->Fail(QStringLiteral("Cannot read the tables of %1").arg(databaseName));
        return std::vector<sqlite3_int64>{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1),
                                          sqlite3_column_int64(s, 2)};
    };
    const std::vector<sqlite3_int64> state = read(StateSql());
    if (StateOf(state[0], state[1], state[2]) != IndexState::Complete)
        return IndexUse::None;
    return read("SELECT EXISTS (SELECT 1 FROM " + Name(source.changes) + "), 0, 0")[0] ? IndexUse::IndexAndChanges
                                                                                       : IndexUse::Index;
}

std::int64_t FoldChanges(sqlite3* db, std::int64_t atLeast) {
    const IndexState state = ReadIndexState(db);
    if (state != IndexState::Complete && state != IndexState::Building)
        return 0;
    std::int64_t noted[std::size(SourceTables)] = {};
    std::int64_t total = 0;
    for (std::size_t i = 0; i < std::size(SourceTables); ++i)
        total += noted[i] = Scalar(db, "SELECT count(*) FROM " + Name(SourceTables[i]->changes));
    if (total == 0 || total < atLeast)
        return 0;
    std::int64_t folded = 0;
    for (std::size_t i = 0; i < std::size(SourceTables); ++i) {
        const SourceTable* source = SourceTables[i];
        const std::int64_t changes = noted[i];
        if (changes == 0)
            continue;
        for (const QString& statement : FoldStatements(*source))
            Run(db, statement.toUtf8(), QStringLiteral("Cannot bring the substring index up to date"));
        folded += changes;
    }
    return folded;
}

} // namespace searchindex
