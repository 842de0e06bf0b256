#include "CatalogueSql.h"

#include "Cli.h"
#include "store/Sql.h"

namespace cli {

namespace {

struct TableFields {
    const char* table;
    std::vector<const char*> fields;
};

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

Statement::Statement(const CatalogueDb& db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db.Handle(), sql, -1, &st_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st_);
        st_ = nullptr;
        db.Fail(QStringLiteral("Cannot read %1").arg(db.File()));
    }
}

Statement::~Statement() {
    sqlite3_finalize(st_);
}

void Statement::Bind(int i, qint64 value) {
    sqlite3_bind_int64(st_, i, value);
}

void Statement::Bind(int i, const QByteArray& utf8) {
    sqlite3_bind_text(st_, i, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
}

int Statement::ParamIndex(const char* name) const {
    return sqlite3_bind_parameter_index(st_, name);
}

bool Statement::Step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    db_.Fail(QStringLiteral("Cannot use %1").arg(db_.File()));
}

void Statement::Reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

const char* Statement::Bytes(int c, int* size) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
    *size = sqlite3_column_bytes(st_, c);
    return text ? text : "";
}

QString Statement::Text(int c) const {
    int n = 0;
    const char* p = Bytes(c, &n);
    return QString::fromUtf8(p, n);
}

// ---------------------------------------------------------------------------------------------------

CatalogueDb::CatalogueDb(const QString& file, Mode mode, Reading reading) : file_(file) {
    const int flags = mode == ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    const char* setup = mode == ReadOnly ? "SELECT count(*) FROM sqlite_master"
                                         : "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                                           "SELECT count(*) FROM sqlite_master";
    QString msg;
    db_ = dbengine::OpenAndProbe(file.toUtf8(), flags, msg, LockWaitMs, setup);
    if (!db_)
        throw Failure(QStringLiteral("Cannot open the catalogue %1: %2").arg(file, msg));
    sqlite3_extended_result_codes(db_, 1);
    // Read as the engine reads: through memory mapping. Only a setting: where the file cannot be mapped,
    // SQLite reads it as before.
    if (reading == Mapped)
        sqlite3_exec(db_, dbengine::MemoryMappedReadsSql, nullptr, nullptr, nullptr);
    try {
        CheckTables();
    } catch (const Failure&) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

CatalogueDb::~CatalogueDb() {
    if (inTransaction_)
        Rollback();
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

void CatalogueDb::Fail(const QString& what) const {
    const int code = sqlite3_extended_errcode(db_) & 0xFF;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        throw Failure(QStringLiteral("the catalogue %1 is locked by another program (the windows in the middle of "
                                     "a change, or another import) and stayed locked for %2 seconds; try again "
                                     "when it is done")
                          .arg(file_)
                          .arg(LockWaitMs / 1000));
    throw Failure(QStringLiteral("%1: %2").arg(what, dbengine::Utf8(sqlite3_errmsg(db_))));
}

void CatalogueDb::Begin() {
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(QStringLiteral("Cannot write to %1").arg(file_));
    inTransaction_ = true;
}

void CatalogueDb::Commit() {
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
    Statement s(*this, "SELECT c.\"Catagory ID\", c.\"Topic ID\", c.\"Catagory Name\", t.\"Topic Name\", "
                       "t.\"Topic ID\" IS NOT NULL FROM \"CATAGORY\" c LEFT JOIN \"TOPIC\" t "
                       "ON t.\"Topic ID\" = c.\"Topic ID\" ORDER BY c.\"Catagory ID\"");
    std::vector<Category> categories;
    while (s.Step())
        categories.push_back({s.Int(0), s.Int(1), s.Text(2), s.Text(3), s.Int(4) != 0});
    return categories;
}

qint64 CatalogueDb::AddTopic(const QString& name) {
    Statement s(*this, "INSERT INTO \"TOPIC\" (\"Topic Name\") VALUES (?1)");
    const QByteArray utf8 = name.toUtf8();
    s.Bind(1, utf8);
    s.Step();
    return sqlite3_last_insert_rowid(db_);
}

qint64 CatalogueDb::AddCategory(qint64 topicId, const QString& name) {
    Statement s(*this, "INSERT INTO \"CATAGORY\" (\"Topic ID\", \"Catagory Name\") VALUES (?1, ?2)");
    const QByteArray utf8 = name.toUtf8();
    s.Bind(1, topicId);
    s.Bind(2, utf8);
    s.Step();
    return sqlite3_last_insert_rowid(db_);
}

Statement CatalogueDb::ExistingArchives() const {
    return Statement(*this, "SELECT \"Archive Storage\", \"Archive Name\" FROM \"FILE\"");
}

Statement CatalogueDb::ArchiveInsert() const {
    return Statement(*this, "INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", \"Archive Storage\", \"Size\", "
                            "\"Date\", \"Description\", \"Importance\") VALUES (?1, ?2, ?3, ?4, ?5, NULL, ?6)");
}

Statement CatalogueDb::ArchivePaths() const {
    return Statement(*this, "SELECT \"File ID\", \"Catagory ID\", \"Archive Storage\", \"Archive Name\" FROM \"FILE\" "
                            "ORDER BY \"File ID\"");
}

Statement CatalogueDb::ExportRows() const {
    return Statement(*this, ExportSql);
}

CatalogueDb::Totals CatalogueDb::Stats() const {
    Totals totals;
    {
        Statement s(*this, "SELECT (SELECT count(*) FROM \"TOPIC\"), (SELECT count(*) FROM \"CATAGORY\"), "
                           "(SELECT count(*) FROM \"FILE\"), (SELECT coalesce(sum(\"Size\"), 0) FROM \"FILE\")");
        s.Step();
        totals.topics = s.Int(0);
        totals.categories = s.Int(1);
        totals.archives = s.Int(2);
        totals.size = s.Int(3);
    }
    Statement levels(*this, "SELECT \"Importance\", count(*) FROM \"FILE\" GROUP BY \"Importance\"");
    while (levels.Step()) {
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
