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
    out.replace('"', "\"\"");
    out.prepend('"');
    out.append('"');
    return out;
}

void BindValue(sqlite3_stmt* s, int i, const QVariant& value) {
    // A whole number, what nearly every write binds, straight from where the variant keeps it.
    if (value.typeId() == QMetaType::LongLong) {
        sqlite3_bind_int64(s, i, *static_cast<const qlonglong*>(value.constData()));
        return;
    }
    if (value.isNull() || !value.isValid()) {
        sqlite3_bind_null(s, i);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        sqlite3_bind_int64(s, i, value.toLongLong());
        return;
    case QMetaType::QDate: {
        const QByteArray iso = value.toDate().toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(s, i, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::Double:
        sqlite3_bind_double(s, i, value.toDouble());
        return;
    default: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(s, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

} // namespace dbengine
