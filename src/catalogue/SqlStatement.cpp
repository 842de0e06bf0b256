/*
 * Wraps SQLite's C handles in objects whose destructors close, finalize or roll back, and turns
 * failed calls into SqlError. Errors pass through FailOn, which reads the code and message the
 * connection last recorded, so it has to run before another call on that connection replaces them.
 * Opening is the exception, as the handle is closed before the throw.
 */
#include "catalogue/SqlStatement.h"

#include "store/ReadOnlyFile.h"
#include "store/SearchIndex.h"
#include "store/Sql.h"

namespace catalogue {

// Keeps the primary code in the low byte, so Locked matches extended codes too:
// SQLITE_BUSY_SNAPSHOT, 517, becomes 5, SQLITE_BUSY.
SqlError::SqlError(const QString& what, int code, const QString& sqliteMessage)
    : Exception(QStringLiteral("%1: %2").arg(what, sqliteMessage)), what_(what), code_(code & 0xFF),
      sqliteMessage_(sqliteMessage) {}

void FailOn(sqlite3* db, const QString& what) {
    throw SqlError(what, sqlite3_extended_errcode(db), dbengine::ErrorText(db));
}

void Execute(sqlite3* db, const char* sql, const QString& what) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        FailOn(db, what);
}

SqlDatabase::SqlDatabase(const QString& file, int flags) {
    if (sqlite3_open_v2(file.toUtf8().constData(), &db_, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. The message and code are
        // read from it before it is closed, and it is closed here because a constructor that
        // throws never reaches its destructor.
        const QString message = db_ ? dbengine::ErrorText(db_) : QStringLiteral("out of memory");
        const int code = db_ ? sqlite3_extended_errcode(db_) : SQLITE_NOMEM;
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqlError(QStringLiteral("Cannot open %1").arg(file), code, message);
    }
}

SqlDatabase::~SqlDatabase() {
    sqlite3_close(db_);
}

SqlStatement::SqlStatement(sqlite3* db, const char* sql, Unchecked) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st_);
        st_ = nullptr;
    }
}

SqlStatement::SqlStatement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) {
        // A failed prepare leaves st_ null and finalizing null does nothing, so the connection
        // still holds the prepare's error for FailOn.
        sqlite3_finalize(st_);
        st_ = nullptr;
        FailOn(db, QStringLiteral("Cannot read the catalogue"));
    }
}

SqlStatement::~SqlStatement() {
    sqlite3_finalize(st_);
}

bool SqlStatement::Step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    FailOn(db_, sqlite3_stmt_readonly(st_) ? QStringLiteral("Cannot read the catalogue")
                                           : QStringLiteral("Cannot write to the catalogue"));
}

WriteTransaction::WriteTransaction(sqlite3* db) : db_(db) {
    Execute(db, "BEGIN IMMEDIATE", QStringLiteral("Cannot write to the catalogue"));
}

WriteTransaction::~WriteTransaction() {
    // A failed statement may have ended the transaction already; then there is nothing to undo.
    if (open_ && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::Commit(std::int64_t foldAtLeast) {
    try {
        // Folding inside the transaction makes the index changes and the records commit together
        // or not at all.
        searchindex::FoldChanges(db_, foldAtLeast);
    } catch (const Exception&) {
        // The statement that failed left its error on the connection; the transaction is rolled back as
        // this goes.
        FailOn(db_, QStringLiteral("Cannot write to the catalogue"));
    }
    // A COMMIT refused as busy leaves the transaction open; open_ is still true then, so the
    // destructor rolls it back.
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        FailOn(db_, QStringLiteral("Cannot write to the catalogue"));
    open_ = false;
}

ReadTransaction::ReadTransaction(sqlite3* db) : db_(db) {
    Execute(db, "BEGIN", QStringLiteral("Cannot read the catalogue"));
}

ReadTransaction::~ReadTransaction() {
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace catalogue
