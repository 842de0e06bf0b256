/*
 * Opens the catalogue file through the engine's own functions, refuses one that lacks the required
 * tables or fields, and reads its topics, categories and totals. Reads go through Statement, which
 * hands a failed prepare or step to CatalogueDb::Fail, so the caller gets a Failure whose words
 * FailureOf chose. A change runs as Begin, the caller's statements, then Commit; inTransaction_
 * tells the destructor whether something is left to undo. A Statement keeps a reference to its
 * CatalogueDb and must not outlive it.
 */
#include "CatalogueSql.h"

#include "Cli.h"
#include "store/ReadOnlyFile.h"
#include "store/SearchIndex.h"
#include "store/Sql.h"

#include <cmath>

namespace cli {

namespace {

struct TableFields {
    const char* table;
    std::vector<const char*> fields;
};

Failure ReadOnlyFailure(const QString& file, const dbengine::NotWritable& notWritable) {
    return Failure(QStringLiteral("The catalogue %1 is read-only: %2").arg(file, notWritable.Text()));
}

// The least a file must hold to be taken for a catalogue. The spelling CATAGORY is the one the SQL
// below uses too, so it cannot be corrected here alone.
const std::vector<TableFields>& RequiredTables() {
    static const std::vector<TableFields> tables = {
        {"TOPIC", {"Topic ID", "Topic Name"}},
        {"CATAGORY", {"Catagory ID", "Topic ID", "Catagory Name"}},
        {"FILE",
         {"File ID", "Catagory ID", "Archive Name", "Archive Storage", "Size", "Date", "Description", "Importance"}},
    };
    return tables;
}

} // namespace

// ---------------------------------------------------------------------------------------------------

Statement::Statement(const CatalogueDb& db, const char* sql) : SqlStatement(db.Handle(), sql, Unchecked{}), db_(db) {
    if (!Handle())
        db.Fail(QStringLiteral("Cannot read %1").arg(db.File()));
}

bool Statement::Step() {
    const int rc = sqlite3_step(Handle());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Every other code ends here, a lock that outlasted the wait included. Fail does not return,
    // hence no return statement after it.
    db_.Fail(QStringLiteral("Cannot use %1").arg(db_.File()));
}

// ---------------------------------------------------------------------------------------------------

CatalogueDb::CatalogueDb(const QString& file, Mode mode) : file_(file) {
    // Asked before opening because the answer serves twice: it refuses ReadWrite at once, and it
    // tells OpenCatalogueFile how the file can be opened for reading.
    const dbengine::NotWritable notWritable = dbengine::WhyNotWritable(file);
    if (mode == ReadWrite && notWritable.IsSet())
        throw ReadOnlyFailure(file, notWritable);
    QString msg;
    dbengine::ReadingOpen opened =
        dbengine::OpenCatalogueFile(file, mode == ReadWrite, notWritable.IsSet(), msg, LockWaitMs);
    db_ = opened.db;
    copy_ = std::move(opened.copy);
    if (!db_)
        throw Failure(QStringLiteral("Cannot open the catalogue %1: %2").arg(file, msg));
    sqlite3_extended_result_codes(db_, 1);
    // Read as the engine reads: through SQLite's page cache.
    sqlite3_exec(db_, dbengine::PageCacheReadsSql, nullptr, nullptr, nullptr);
    try {
        CheckTables();
    } catch (const Failure&) {
        // A constructor that throws gets no destructor call, so the connection has to be closed
        // here.
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

void CatalogueDb::RefuseReadOnly(const QString& file) {
    const dbengine::NotWritable notWritable = dbengine::WhyNotWritable(file);
    if (notWritable.IsSet())
        throw ReadOnlyFailure(file, notWritable);
}

CatalogueDb::~CatalogueDb() {
    if (inTransaction_)
        Rollback();
    // This runs before the members are destroyed, so a private copy in copy_ is still held while
    // the connection closes.
    sqlite3_close(db_);
}

void CatalogueDb::CheckTables() const {
    for (const TableFields& t : RequiredTables()) {
        Statement columns(*this, "SELECT name FROM pragma_table_info(?1)");
        const QByteArray table(t.table);
        columns.Bind(1, table);
        QStringList names;
        while (columns.Step())
            names << columns.Text(0);
        if (names.isEmpty())
            throw Failure(QStringLiteral("%1 is not a Coffervale catalogue: it has no table %2").arg(file_, table));
        for (const char* field : t.fields)
            if (!names.contains(QLatin1String(field), Qt::CaseInsensitive))
                throw Failure(QStringLiteral("%1 is not a Coffervale catalogue: the table %2 has no field \"%3\"")
                                  .arg(file_, table, QLatin1String(field)));
    }
}

// Takes the code and text of the connection's latest error, so call it before another SQLite call
// on db_ replaces them.
void CatalogueDb::Fail(const QString& what) const {
    throw FailureOf(catalogue::SqlError(what, sqlite3_extended_errcode(db_), dbengine::ErrorText(db_)), what);
}

Failure CatalogueDb::FailureOf(const catalogue::SqlError& error, const QString& what) const {
    if (error.Locked())
        return Failure(QStringLiteral("the catalogue %1 is locked by another program (the windows in the middle of "
                                      "a change, or another import) and stayed locked for %2 seconds; try again "
                                      "when it is done")
                           .arg(file_)
                           .arg(LockWaitMs / 1000));
    return Failure(QStringLiteral("%1: %2").arg(what, error.SqliteMessage()));
}

void CatalogueDb::Begin() {
    // IMMEDIATE takes the write lock now instead of at the first write, so another program's lock
    // is met before any part of the change has run.
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(QStringLiteral("Cannot write to %1").arg(file_));
    inTransaction_ = true;
}

void CatalogueDb::Commit() {
    try {
        // Done inside the transaction, so that what it writes is committed or undone together with
        // the change.
        searchindex::FoldChanges(db_);
    } catch (const Exception& e) {
        Rollback();
        throw Failure(e.Message());
    }
    // When COMMIT fails, Fail throws with inTransaction_ still true, and the destructor rolls back
    // what may be left open.
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(QStringLiteral("Cannot write to %1").arg(file_));
    inTransaction_ = false;
}

void CatalogueDb::Rollback() noexcept {
    // A failed statement may have ended the transaction already; then there is nothing to undo.
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = false;
}

std::vector<CatalogueDb::Topic> CatalogueDb::Topics() const {
    Statement s(*this, "SELECT \"Topic ID\", \"Topic Name\" FROM \"TOPIC\" ORDER BY \"Topic ID\"");
    std::vector<Topic> topics;
    while (s.Step())
        topics.push_back({s.Int(0), s.Text(1)});
    return topics;
}

std::vector<CatalogueDb::Category> CatalogueDb::Categories() const {
    // The LEFT JOIN keeps a category whose topic row is gone. The fifth column is then 0, which
    // tells a missing topic from one with an empty name.
    Statement s(*this, "SELECT c.\"Catagory ID\", c.\"Topic ID\", c.\"Catagory Name\", t.\"Topic Name\", "
                       "t.\"Topic ID\" IS NOT NULL FROM \"CATAGORY\" c LEFT JOIN \"TOPIC\" t "
                       "ON t.\"Topic ID\" = c.\"Topic ID\" ORDER BY c.\"Catagory ID\"");
    std::vector<Category> categories;
    while (s.Step())
        categories.push_back({s.Int(0), s.Int(1), s.Text(2), s.Text(3), s.Int(4) != 0});
    return categories;
}

CatalogueDb::Totals CatalogueDb::Stats() const {
    Totals totals;
    {
        Statement s(*this, "SELECT (SELECT count(*) FROM \"TOPIC\"), (SELECT count(*) FROM \"CATAGORY\"), "
                           "(SELECT count(*) FROM \"FILE\")");
        s.Step();
        totals.topics = s.Int(0);
        totals.categories = s.Int(1);
        totals.archives = s.Int(2);
    }
    {
        // Each whole size as its upper and lower 32 bits: neither sum can pass 2^63 below four billion
        // archives, and together they give the total in 128 bits.
        Statement s(*this, "SELECT coalesce(sum(\"Size\" >> 32), 0), coalesce(sum(\"Size\" & 4294967295), 0) "
                           "FROM \"FILE\" WHERE typeof(\"Size\") = 'integer'");
        s.Step();
        // A size of 5000000000 is split into 1 and 705032704, and 1 * 4294967296 + 705032704 gives
        // it back. A negative size works too: -1 becomes -1 and 4294967295, which add up to -1.
        totals.size = WideInt(s.Int(0)) * (Q_INT64_C(1) << 32) + s.Int(1);
        Statement other(*this, "SELECT total(\"Size\") FROM \"FILE\" WHERE typeof(\"Size\") IN ('real', 'text')");
        other.Step();
        totals.size += WideInt(std::llround(sqlite3_column_double(other.Handle(), 0)));
    }
    Statement levels(*this, "SELECT \"Importance\", count(*) FROM \"FILE\" GROUP BY \"Importance\"");
    while (levels.Step()) {
        // The type is asked before the value is read, as a conversion may change what SQLite
        // reports. A text '2' therefore counts under otherLevel, while the whole number 2 goes to
        // perLevel[1].
        const bool whole = sqlite3_column_type(levels.Handle(), 0) == SQLITE_INTEGER;
        const qint64 level = levels.Int(0);
        if (whole && level >= 1 && level <= 3)
            totals.perLevel[level - 1] += levels.Int(1);
        else
            totals.otherLevel += levels.Int(1);
    }
    return totals;
}

} // namespace cli
