#include "store/Sql.h"

#include <QDate>

namespace dbengine {

QByteArray QuoteName(const QString& name) {
    QByteArray out = name.toUtf8();
    out.replace('"', "\"\"");
    out.prepend('"');
    out.append('"');
    return out;
}

void BindValue(sqlite3_stmt* s, int i, const QVariant& value) {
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
