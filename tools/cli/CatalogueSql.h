#pragma once
// All of coffervale-cli's SQL: its own connection to the catalogue file and the statements of every
// subcommand. Identifiers are written in double quotes and every value is bound as a parameter.
//
// The connection follows the engine's rules: the file is opened, never created; writes use WAL with
// synchronous NORMAL; a lock held by another program (the windows in the middle of a command) is waited
// for up to LockWaitMs, and then the write fails with a message that says so. Reading commands open the
// file read-only, so they cannot change it; a catalogue this user may not write is read as the windows
// read it (store/ReadOnlyFile.h), and refused for writing with the read-only message.

#include "catalogue/SqlStatement.h"
#include "store/ReadOnlyFile.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace cli {

class CatalogueDb;
class Failure;

// A whole number of 128 bits, for sums that may pass 2^63.
__extension__ typedef __int128 WideInt;

// One prepared statement on the catalogue (catalogue::SqlStatement), whose failures are told as the
// companion tells them (CatalogueDb::Fail): Failure, with the file's name and a lock that did not clear.
class Statement : public catalogue::SqlStatement {
public:
    Statement(const CatalogueDb& db, const char* sql);
    Statement(const CatalogueDb& db, const QByteArray& sql) : Statement(db, sql.constData()) {}

    // True on a row, false when done. Throws Failure on an error.
    bool Step();

private:
    const CatalogueDb& db_;
};

class CatalogueDb {
public:
    enum Mode { ReadOnly, ReadWrite };
    static constexpr int LockWaitMs = 5000;

    // Opens the catalogue file and checks that it has the three tables with their fields. Throws Failure;
    // for writing, the read-only message when this user may not write the catalogue.
    CatalogueDb(const QString& file, Mode mode);
    // Throws Failure with the read-only message when this user may not write the catalogue file.
    static void RefuseReadOnly(const QString& file);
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

    struct Totals {
        qint64 topics = 0;
        qint64 categories = 0;
        qint64 archives = 0;
        qint64 perLevel[3] = {0, 0, 0}; // levels 1, 2, 3
        qint64 otherLevel = 0;          // any other value, or none
        // The sum of "Size", exact: whole numbers are added in 128 bits (a catalogue's sizes may add up
        // past 2^63); sizes that are not whole numbers (written by other tools) as SQLite's total() reads
        // them, rounded to a byte.
        WideInt size = 0;
    };
    Totals Stats() const;

    // Throws Failure with what went wrong and SQLite's message; a lock that did not clear says so.
    [[noreturn]] void Fail(const QString& what) const;
    // The Failure for an error of the catalogue work on this connection: the same words as Fail's.
    Failure FailureOf(const catalogue::SqlError& error, const QString& what) const;

private:
    void CheckTables() const;

    QString file_;
    sqlite3* db_ = nullptr;
    std::shared_ptr<dbengine::PrivateCopy> copy_; // a private copy read instead of the file, if one is
    bool inTransaction_ = false;
};

} // namespace cli
