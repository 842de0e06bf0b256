#include "store/SearchIndex.h"

#include "platform/SysUtils.h"
#include "store/Connection.h"
#include "store/Sql.h"

#include <set>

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

// Where a trigger's statement stands while the index is built: only keys up to the one indexed so far.
QByteArray Indexed(const char* row, const IndexedColumn& c) {
    return QByteArray(row) + "." + Name(c.key) + " <= (SELECT \"Indexed Up To\" FROM " + Name(BuildTable) +
           " WHERE \"Table\" = " + Literal(c.sourceTable) + ")";
}

// A trigger statement that puts the row's value into the index (row "new") or takes it out ("old").
QByteArray Change(const IndexedColumn& c, const char* row, bool building) {
    const bool remove = QByteArray(row) == "old";
    const QByteArray table = Name(c.indexTable);
    const QByteArray columns =
        remove ? "(" + table + ", rowid, " + Name(c.column) + ")" : "(rowid, " + Name(c.column) + ")";
    const QByteArray values = (remove ? QByteArray("'delete', ") : QByteArray()) + row + "." + Name(c.key) + ", " +
                              row + "." + Name(c.column);
    if (!building)
        return "INSERT INTO " + table + " " + columns + " VALUES (" + values + "); ";
    return "INSERT INTO " + table + " " + columns + " SELECT " + values + " WHERE " + Indexed(row, c) + "; ";
}

QByteArray TriggerName(const char* source, const char* what) {
    return Name((QByteArray("SEARCH_") + source + " " + what).constData());
}

// The triggers on one source table: a row added, a row deleted, and for each column a change of the key
// or of the value.
QStringList Triggers(const SourceTable& source, bool building) {
    QByteArray inserted;
    QByteArray deleted;
    QStringList updates;
    for (const IndexedColumn* c : IndexedColumns) {
        if (QByteArray(c->sourceTable) != source.name)
            continue;
        inserted += Change(*c, "new", building);
        deleted += Change(*c, "old", building);
        const QByteArray key = Name(c->key);
        const QByteArray column = Name(c->column);
        updates << Text("CREATE TRIGGER " + TriggerName(source.name, c->column) + " AFTER UPDATE OF " + key + ", " +
                        column + " ON " + Name(source.name) + " WHEN old." + key + " IS NOT new." + key + " OR old." +
                        column + " IS NOT new." + column + " BEGIN " + Change(*c, "old", building) +
                        Change(*c, "new", building) + "END");
    }
    const QByteArray table = Name(source.name);
    QStringList triggers{
        Text("CREATE TRIGGER " + TriggerName(source.name, "Insert") + " AFTER INSERT ON " + table + " BEGIN " +
             inserted + "END"),
        Text("CREATE TRIGGER " + TriggerName(source.name, "Delete") + " AFTER DELETE ON " + table + " BEGIN " +
             deleted + "END"),
    };
    return triggers + updates;
}

QStringList TriggerNames() {
    QStringList names;
    for (const SourceTable& source : SourceTables) {
        names << QString::fromUtf8(QByteArray("SEARCH_") + source.name + " Insert")
              << QString::fromUtf8(QByteArray("SEARCH_") + source.name + " Delete");
        for (const IndexedColumn* c : IndexedColumns)
            if (QByteArray(c->sourceTable) == source.name)
                names << QString::fromUtf8(QByteArray("SEARCH_") + source.name + " " + c->column);
    }
    return names;
}

QStringList AllTriggers(bool building) {
    QStringList statements;
    for (const SourceTable& source : SourceTables)
        statements += Triggers(source, building);
    return statements;
}

QStringList DropTriggers() {
    QStringList statements;
    for (const QString& name : TriggerNames())
        statements << Text("DROP TRIGGER IF EXISTS " + QuoteName(name));
    return statements;
}

QStringList CreateIndexTables() {
    QStringList statements;
    for (const IndexedColumn* c : IndexedColumns)
        statements << Text(CreateIndexTable(*c));
    return statements;
}

// The SQL that tells how far the index is: the index tables there, its triggers there, SEARCH_BUILD there.
QByteArray StateSql() {
    QByteArray tables;
    for (const IndexedColumn* c : IndexedColumns)
        tables += (tables.isEmpty() ? "" : ", ") + Literal(c->indexTable);
    QByteArray triggers;
    for (const QString& name : TriggerNames())
        triggers += (triggers.isEmpty() ? "" : ", ") + Literal(name.toUtf8().constData());
    return "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN (" + tables +
           ")), (SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (" + triggers +
           ")), (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = " + Literal(BuildTable) + ")";
}

IndexState StateOf(sqlite3_int64 tables, sqlite3_int64 triggers, sqlite3_int64 building) {
    const auto allTables = sqlite3_int64(std::size(IndexedColumns));
    const auto allTriggers = sqlite3_int64(TriggerNames().size());
    if (tables == 0 && triggers == 0 && building == 0)
        return IndexState::None;
    if (tables != allTables || triggers != allTriggers)
        return IndexState::Damaged;
    return building ? IndexState::Building : IndexState::Complete;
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
    static const QStringList schema = CreateIndexTables() + AllTriggers(false);
    return schema;
}

const QStringList& BeginBuildSchema() {
    static const QStringList schema = [] {
        QStringList statements = CreateIndexTables();
        statements << Text("CREATE TABLE " + Name(BuildTable) +
                           " (\"Table\" VARCHAR(20) PRIMARY KEY, \"Indexed Up To\" INTEGER)");
        for (const SourceTable& source : SourceTables)
            statements << Text("INSERT INTO " + Name(BuildTable) + " (\"Table\", \"Indexed Up To\") VALUES (" +
                               Literal(source.name) + ", NULL)");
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
        for (const IndexedColumn* c : IndexedColumns)
            statements << Text("DROP TABLE IF EXISTS " + Name(c->indexTable));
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

IndexState DatabaseIndexState(const QString& databaseName) {
    const dbengine::ConnectionRef connection = dbengine::Connection::Acquire(databaseName);
    sqlite3_stmt* s = connection->Prepare(StateSql());
    const dbengine::StatementUse use(s);
    if (sqlite3_step(s) != SQLITE_ROW)
        connection->Fail(QStringLiteral("Cannot read the tables of %1").arg(databaseName));
    return StateOf(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2));
}

} // namespace searchindex
