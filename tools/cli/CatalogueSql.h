#pragma once
// All of coffervale-cli's SQL: its own connection to the catalogue file and the statements of every
// subcommand. Identifiers are written in double quotes and every value is bound as a parameter.
//
// The connection follows the engine's rules: the file is opened, never created; writes use WAL with
// synchronous NORMAL; a lock held by another program (the windows in the middle of a command) is waited
// for up to LockWaitMs, and then the write fails with a message that says so. Reading commands open the
// file read-only, so they cannot change it.

#include <QByteArray>
#include <QString>
#include <sqlite3.h>
#include <vector>

namespace cli {

// The export's rows: every archive with its topic and category names (empty when the archive's
// category, or the category's topic, is not in the catalogue), in key order. The sqlite3 shell runs the
// same text in the benchmark.
inline constexpr const char* ExportSql =
    "SELECT f.\"File ID\", t.\"Topic Name\", c.\"Catagory Name\", f.\"Archive Storage\", f.\"Archive Name\", "
    "f.\"Size\", f.\"Date\", f.\"Importance\", f.\"Description\" "
    "FROM \"FILE\" f LEFT JOIN \"CATAGORY\" c ON c.\"Catagory ID\" = f.\"Catagory ID\" "
    "LEFT JOIN \"TOPIC\" t ON t.\"Topic ID\" = c.\"Topic ID\" ORDER BY f.\"File ID\"";
// The names of its columns, in order.
inline constexpr const char* ExportColumns[] = {"File ID",      "Topic Name", "Catagory Name", "Archive Storage",
                                                "Archive Name", "Size",       "Date",          "Importance",
                                                "Description"};

class CatalogueDb;

// One prepared statement, finalized when it goes.
class Statement {
public:
    Statement(const CatalogueDb& db, const char* sql);
    Statement(const CatalogueDb& db, const QByteArray& sql) : Statement(db, sql.constData()) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* Handle() const { return st_; }
    // Values bound from 1. A QByteArray is UTF-8 text and must live until the statement is reset.
    void Bind(int i, qint64 value);
    void Bind(int i, const QByteArray& utf8);
    int ParamIndex(const char* name) const;
    // True on a row, false when done. Throws Failure on an error.
    bool Step();
    void Reset();

    qint64 Int(int c) const { return sqlite3_column_int64(st_, c); }
    bool IsNull(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
    // Text of a column as SQLite gives it (UTF-8 bytes, not checked), with its length.
    const char* Bytes(int c, int* size) const;
    QString Text(int c) const;

private:
    const CatalogueDb& db_;
    sqlite3_stmt* st_ = nullptr;
};

class CatalogueDb {
public:
    enum Mode { ReadOnly, ReadWrite };
    // How pages are read: mapped into memory as the engine reads them (no copy), or copied into SQLite's
    // small cache, so that reading the whole file keeps little of it resident (mapped pages count in the
    // program's memory while it runs: the export, which promises a small footprint, streams).
    enum Reading { Mapped, Streamed };
    static constexpr int LockWaitMs = 5000;

    // Opens the catalogue file and checks that it has the three tables with their fields. Throws Failure.
    CatalogueDb(const QString& file, Mode mode, Reading reading = Mapped);
    ~CatalogueDb();
    CatalogueDb(const CatalogueDb&) = delete;
    CatalogueDb& operator=(const CatalogueDb&) = delete;

    sqlite3* Handle() const { return db_; }
    const QString& File() const { return file_; }

    // A write transaction. Begin waits for another program's lock up to LockWaitMs.
    void Begin();
    void Commit();
    void Rollback() noexcept;

    struct Topic {
        qint64 id = 0;
        QString name;
    };
    struct Category {
        qint64 id = 0;
        qint64 topicId = 0;
        QString name;
        QString topicName; // empty when its topic is not in the catalogue
        bool hasTopic = false;
    };
    std::vector<Topic> Topics() const;
    std::vector<Category> Categories() const;
    qint64 AddTopic(const QString& name);
    qint64 AddCategory(qint64 topicId, const QString& name);

    // "Archive Storage" and "Archive Name" of every archive.
    Statement ExistingArchives() const;
    // Inserts an archive: 1 "Catagory ID", 2 "Archive Name", 3 "Archive Storage", 4 "Size", 5 "Date",
    // 6 "Importance"; the description is left empty (no value), as the windows leave an empty one.
    Statement ArchiveInsert() const;
    // "File ID", "Catagory ID", "Archive Storage", "Archive Name" of every archive, in key order.
    Statement ArchivePaths() const;
    // ExportSql.
    Statement ExportRows() const;

    struct Totals {
        qint64 topics = 0;
        qint64 categories = 0;
        qint64 archives = 0;
        qint64 perLevel[3] = {0, 0, 0}; // levels 1, 2, 3
        qint64 otherLevel = 0;          // any other value, or none
        qint64 size = 0;                // the sum of "Size"
    };
    Totals Stats() const;

    // Throws Failure with what went wrong and SQLite's message; a lock that did not clear says so.
    [[noreturn]] void Fail(const QString& what) const;

private:
    void CheckTables() const;

    QString file_;
    sqlite3* db_ = nullptr;
    bool inTransaction_ = false;
};

} // namespace cli
