#pragma once
// Test catalogues: a fresh catalogue in a temporary directory, seeded and checked with SQL of the
// test's own over an independent sqlite3 connection (never through the engine under test).
//
//   TempCatalogue cat;                       // <tmp>/download/coffervale.db; "c:\download" resolves there
//   const qint64 t = cat.AddTopic("Games");
//   const qint64 c = cat.AddCategory(t, "Arcade");
//   cat.AddArchive(c, "pong.zip");
//   ... drive the engine or a window; then make it commit:
//   RunCommandBoundary();                    // or run the handler through Application->Dispatch
//   EXPECT_EQ(cat.Count("FILE"), 1);
//   auto rows = cat.Rows("SELECT \"Archive Name\" FROM \"FILE\" WHERE \"Catagory ID\" = ?", {c});
//
// Every helper throws std::runtime_error with SQLite's message when something fails, which fails the
// test that called it.

#include "platform/Application.h"
#include "store/Catalogue.h"
#include "store/SearchIndex.h"

#include <QDate>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <initializer_list>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

using Row = std::vector<QVariant>;

// An independent connection to a catalogue file. Values come back as qint64 (whole numbers), QString
// (texts), double, or a null QVariant.
class RawDb {
public:
    // Opens the file with SQLite's open flags: for reading and writing, or (SQLITE_OPEN_CREATE added) made
    // when it is not there.
    explicit RawDb(const QString& file, int flags = SQLITE_OPEN_READWRITE) {
        if (sqlite3_open_v2(file.toUtf8().constData(), &db_, flags, nullptr) != SQLITE_OK) {
            const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw std::runtime_error("cannot open " + file.toStdString() + ": " + msg);
        }
        sqlite3_busy_timeout(db_, 5000);
    }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    sqlite3* Handle() const { return db_; }

    void Exec(const QString& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string msg = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(msg + " in: " + sql.toStdString());
        }
    }

    // Runs one statement with ? parameters bound in order; gives every row.
    std::vector<Row> Rows(const QString& sql, std::initializer_list<QVariant> params = {}) {
        return RowsOf(sql, std::vector<QVariant>(params));
    }
    std::vector<Row> RowsOf(const QString& sql, const std::vector<QVariant>& params) {
        sqlite3_stmt* s = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql.toStdString());
        int i = 0;
        for (const QVariant& p : params) {
            ++i;
            if (p.isNull())
                sqlite3_bind_null(s, i);
            else if (p.typeId() == QMetaType::LongLong || p.typeId() == QMetaType::Int)
                sqlite3_bind_int64(s, i, p.toLongLong());
            else if (p.typeId() == QMetaType::Double)
                sqlite3_bind_double(s, i, p.toDouble());
            else if (p.typeId() == QMetaType::QDate) {
                const QByteArray iso = p.toDate().toString(Qt::ISODate).toUtf8();
                sqlite3_bind_text(s, i, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
            } else {
                const QByteArray v = p.toString().toUtf8();
                sqlite3_bind_text(s, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            }
        }
        std::vector<Row> rows;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            Row row;
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                switch (sqlite3_column_type(s, c)) {
                case SQLITE_NULL:
                    row.emplace_back();
                    break;
                case SQLITE_INTEGER:
                    row.emplace_back(qint64(sqlite3_column_int64(s, c)));
                    break;
                case SQLITE_FLOAT:
                    row.emplace_back(sqlite3_column_double(s, c));
                    break;
                default:
                    row.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                                       sqlite3_column_bytes(s, c)));
                }
            }
            rows.push_back(std::move(row));
        }
        const std::string msg = sqlite3_errmsg(db_);
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(msg + " in: " + sql.toStdString());
        return rows;
    }

    // The first column of the first row (a null QVariant when there is no row).
    QVariant Scalar(const QString& sql, std::initializer_list<QVariant> params = {}) {
        const auto rows = Rows(sql, params);
        return rows.empty() || rows[0].empty() ? QVariant() : rows[0][0];
    }

    // Inserts and gives the new row's key.
    qint64 Insert(const QString& sql, std::initializer_list<QVariant> params) {
        Rows(sql, params);
        return sqlite3_last_insert_rowid(db_);
    }

private:
    sqlite3* db_ = nullptr;
};

// A fresh, empty catalogue in a temporary directory, with drive c: pointed at that directory so that
// the database name "c:\download" names it. Puts the previous drive c: back when it goes.
class TempCatalogue {
public:
    TempCatalogue() {
        if (!tmp_.isValid())
            throw std::runtime_error("cannot make a temporary directory");
        CreateCatalogue(Directory());
        const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
        previousRoot_ = DriveRoot() == home ? QString() : DriveRoot();
        SetDriveRoot(tmp_.path());
    }
    // Puts back the drive root that was in force before (catalogues may nest in a test).
    ~TempCatalogue() { SetDriveRoot(previousRoot_); }
    TempCatalogue(const TempCatalogue&) = delete;
    TempCatalogue& operator=(const TempCatalogue&) = delete;

    // The drive root (what "c:" means while the catalogue lives).
    QString Root() const { return tmp_.path(); }
    // The database directory, <root>/download.
    QString Directory() const { return tmp_.path() + QStringLiteral("/download"); }
    // The database file.
    QString File() const { return Directory() + QLatin1Char('/') + QLatin1String(CatalogueFileName); }
    // The database name that the windows use.
    static QString DatabaseName() { return QString::fromLatin1(CatalogueDatabaseName); }

    // An independent connection, opened for each use and closed after it.
    RawDb Open() const { return RawDb(File()); }

    void Exec(const QString& sql) { Open().Exec(sql); }
    std::vector<Row> Rows(const QString& sql, std::initializer_list<QVariant> params = {}) const {
        return Open().Rows(sql, params);
    }
    QVariant Scalar(const QString& sql, std::initializer_list<QVariant> params = {}) const {
        return Open().Scalar(sql, params);
    }
    // Number of records of a table (TOPIC, CATAGORY, FILE).
    qint64 Count(const QString& table) const {
        return Scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)).toLongLong();
    }
    QString IntegrityCheck() const { return Scalar(QStringLiteral("PRAGMA integrity_check")).toString(); }

    // The tables of the substring index (FTS5) that coffervale-mkcat makes with a catalogue.
    static QStringList SearchIndexTables() {
        return {QStringLiteral("SEARCH_Archive Name"), QStringLiteral("SEARCH_Archive Storage"),
                QStringLiteral("SEARCH_Entry Path")};
    }
    // FTS5's own check of each index table against the table it indexes ("integrity-check" with rank 1,
    // for an index of external content): "ok", or what it found, table by table.
    QString SearchIndexCheck() const {
        RawDb db(File());
        QStringList problems;
        for (const QString& table : SearchIndexTables()) {
            const QString quoted = QLatin1Char('"') + table + QLatin1Char('"');
            char* err = nullptr;
            const QByteArray sql =
                QStringLiteral("INSERT INTO %1 (%1, rank) VALUES ('integrity-check', 1)").arg(quoted).toUtf8();
            if (sqlite3_exec(db.Handle(), sql.constData(), nullptr, nullptr, &err) != SQLITE_OK)
                problems << table + QStringLiteral(": ") + QString::fromUtf8(err ? err : "?");
            sqlite3_free(err);
        }
        return problems.isEmpty() ? QStringLiteral("ok") : problems.join(QStringLiteral("; "));
    }
    // Folds the changes noted for the substring index into it, as Coffervale's writers do before they
    // commit (the records the test wrote with its own SQL are another program's changes until then).
    void FoldSearchIndex() {
        RawDb db(File());
        db.Exec(QStringLiteral("BEGIN IMMEDIATE"));
        searchindex::FoldChanges(db.Handle());
        db.Exec(QStringLiteral("COMMIT"));
    }
    // Takes the substring index away, as a catalogue made before there was one is: its triggers, then
    // its tables.
    void DropSearchIndex() {
        RawDb db(File());
        db.Exec(QStringLiteral("BEGIN"));
        for (const auto& row : db.Rows(QStringLiteral(
                 "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'SEARCH\\_%' ESCAPE '\\'")))
            db.Exec(QStringLiteral("DROP TRIGGER \"%1\"").arg(row[0].toString()));
        for (const QString& table : SearchIndexTables() + QStringList{QStringLiteral("SEARCH_FILE Changes"),
                                                                      QStringLiteral("SEARCH_CONTENT Changes")})
            db.Exec(QStringLiteral("DROP TABLE \"%1\"").arg(table));
        db.Exec(QStringLiteral("COMMIT"));
    }

    // Makes a table anew with a CHECK constraint of its own, as another tool may have made the file: the
    // same columns, records, key sequence, indexes and triggers, and CONSTRAINT "name" CHECK (check) at
    // the end of its definition. The records must all meet the check.
    void AddCheckConstraint(const QString& table, const QString& name, const QString& check) {
        RawDb db(File());
        db.Exec(QStringLiteral("BEGIN IMMEDIATE"));
        QString create =
            db.Scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"), {table})
                .toString();
        const qsizetype end = create.lastIndexOf(QLatin1Char(')'));
        if (end < 0)
            throw std::runtime_error("no definition of table " + table.toStdString());
        create.insert(end, QStringLiteral(", CONSTRAINT \"%1\" CHECK (%2)").arg(name, check));
        std::vector<QString> dependents; // its indexes and triggers, made again once it is there
        for (const auto& row : db.Rows(QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type IN "
                                                      "('index', 'trigger') AND sql IS NOT NULL ORDER BY rowid"),
                                       {table}))
            dependents.push_back(row[0].toString());
        const QVariant sequence = db.Scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {table});
        const QString quoted = QLatin1Char('"') + table + QLatin1Char('"');
        const QString old = QLatin1Char('"') + table + QStringLiteral(" before\"");
        db.Exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted, old));
        db.Exec(create);
        db.Exec(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(quoted, old));
        db.Exec(QStringLiteral("DROP TABLE %1").arg(old));
        for (const QString& sql : dependents)
            db.Exec(sql);
        db.Rows(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {table});
        if (!sequence.isNull())
            db.Rows(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), {table, sequence});
        db.Exec(QStringLiteral("COMMIT"));
    }

    qint64 AddTopic(const QString& name) {
        return Open().Insert(QStringLiteral("INSERT INTO \"TOPIC\" (\"Topic Name\") VALUES (?)"), {name});
    }
    qint64 AddCategory(qint64 topicId, const QString& name) {
        return Open().Insert(QStringLiteral("INSERT INTO \"CATAGORY\" (\"Topic ID\", \"Catagory Name\") VALUES (?, ?)"),
                             {topicId, name});
    }
    qint64 AddArchive(qint64 categoryId, const QString& name, const QString& storage = QStringLiteral("c:\\arc\\"),
                      qint64 size = 1000, const QDate& date = QDate(1997, 3, 4), const QString& description = QString(),
                      int importance = 3) {
        return Open().Insert(
            QStringLiteral("INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", \"Archive Storage\", \"Size\", "
                           "\"Date\", \"Description\", \"Importance\") VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {categoryId, name, storage, size, date.isValid() ? QVariant(date) : QVariant(),
             description.isNull() ? QVariant() : QVariant(description), qint64(importance)});
    }

    // Fills FILE with `count` archives spread over `categories` categories of one topic, in one
    // transaction: archive i is "arc<i>.zip" in category (i % categories), importance 1 + i % 3.
    // Gives the categories' IDs.
    std::vector<qint64> AddManyArchives(int count, int categories = 10) {
        RawDb db(File());
        db.Exec(QStringLiteral("BEGIN"));
        const qint64 topic =
            db.Insert(QStringLiteral("INSERT INTO \"TOPIC\" (\"Topic Name\") VALUES (?)"), {QStringLiteral("Bulk")});
        std::vector<qint64> ids;
        for (int c = 0; c < categories; ++c)
            ids.push_back(
                db.Insert(QStringLiteral("INSERT INTO \"CATAGORY\" (\"Topic ID\", \"Catagory Name\") VALUES (?, ?)"),
                          {topic, QStringLiteral("cat%1").arg(c)}));
        sqlite3_stmt* s = nullptr;
        const char* sql = "INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", \"Archive Storage\", \"Size\", "
                          "\"Date\", \"Description\", \"Importance\") VALUES (?, ?, 'c:\\bulk\\', ?, '1998-05-17', "
                          "'bulk archive', ?)";
        if (sqlite3_prepare_v2(db.Handle(), sql, -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db.Handle()));
        for (int i = 0; i < count; ++i) {
            const QByteArray name = QStringLiteral("arc%1.zip").arg(i).toUtf8();
            sqlite3_bind_int64(s, 1, ids[size_t(i % categories)]);
            sqlite3_bind_text(s, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 3, 1000 + i);
            sqlite3_bind_int(s, 4, 1 + i % 3);
            if (sqlite3_step(s) != SQLITE_DONE) {
                const std::string msg = sqlite3_errmsg(db.Handle());
                sqlite3_finalize(s);
                throw std::runtime_error(msg);
            }
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        db.Exec(QStringLiteral("COMMIT"));
        return ids;
    }

private:
    QTemporaryDir tmp_;
    QString previousRoot_;
};

// Makes the engine commit what it wrote, as the end of a command does.
inline void EndCommand() {
    RunCommandBoundary();
}

} // namespace testsupport
