/*
 * Carries values and names from Qt to SQLite and opens connections that have already run one
 * statement. BindValue and ResultValue each hand PutValue a small local adapter with the same four
 * methods, so the choice of SQL type for a value is made once and holds for both.
 */
#include "store/Sql.h"

#include <QDate>

namespace dbengine {

QString Utf8(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

sqlite3* OpenAndProbe(const QByteArray& name, int flags, QString& error, int busyTimeoutMs, const char* probe) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(name.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        error = db ? Utf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        // A failed open can still leave a handle to release; closing null does nothing. The
        // message is copied first because it belongs to the handle.
        sqlite3_close(db);
        return nullptr;
    }
    if (busyTimeoutMs > 0)
        sqlite3_busy_timeout(db, busyTimeoutMs);
    char* err = nullptr;
    if (sqlite3_exec(db, probe, nullptr, nullptr, &err) != SQLITE_OK) {
        error = err ? Utf8(err) : Utf8(sqlite3_errmsg(db));
        sqlite3_free(err);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

QByteArray QuoteName(const QString& name) {
    QByteArray out = name.toUtf8();
    // Inner quotes are doubled before the outer ones are added, which would otherwise be doubled
    // too: a"b becomes "a""b".
    out.replace('"', "\"\"");
    out.prepend('"');
    out.append('"');
    return out;
}

namespace {

// How a value goes to SQLite, as a parameter or as a function's result.
template <class Put> void PutValue(const QVariant& value, Put&& put) {
    // A whole number, what nearly every write binds, straight from where the variant keeps it.
    if (value.typeId() == QMetaType::LongLong) {
        put.Int(*static_cast<const qlonglong*>(value.constData()));
        return;
    }
    // Without this test an empty variant would reach the default case and go in as empty text
    // instead of NULL.
    if (value.isNull() || !value.isValid()) {
        put.Null();
        return;
    }
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        put.Int(value.toLongLong());
        return;
    case QMetaType::QDate:
        put.Text(value.toDate().toString(Qt::ISODate).toUtf8());
        return;
    case QMetaType::Double:
        put.Real(value.toDouble());
        return;
    default:
        put.Text(value.toString().toUtf8());
        return;
    }
}

} // namespace

void BindValue(sqlite3_stmt* s, int i, const QVariant& value) {
    struct Bind {
        sqlite3_stmt* s;
        int i;
        void Int(qint64 v) { sqlite3_bind_int64(s, i, v); }
        void Null() { sqlite3_bind_null(s, i); }
        void Real(double v) { sqlite3_bind_double(s, i, v); }
        // SQLITE_TRANSIENT makes SQLite copy the bytes now: the array is a temporary of PutValue,
        // gone before the statement is stepped.
        void Text(const QByteArray& t) { sqlite3_bind_text(s, i, t.constData(), int(t.size()), SQLITE_TRANSIENT); }
    };
    PutValue(value, Bind{s, i});
}

void ResultValue(sqlite3_context* c, const QVariant& value) {
    struct Result {
        sqlite3_context* c;
        void Int(qint64 v) { sqlite3_result_int64(c, v); }
        void Null() { sqlite3_result_null(c); }
        void Real(double v) { sqlite3_result_double(c, v); }
        // Copied here too, since SQLite reads the result after the temporary has been destroyed.
        void Text(const QByteArray& t) { sqlite3_result_text(c, t.constData(), int(t.size()), SQLITE_TRANSIENT); }
    };
    PutValue(value, Result{c});
}

} // namespace dbengine
