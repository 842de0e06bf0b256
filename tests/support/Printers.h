#pragma once
// How GoogleTest prints Qt's values in a failure message: a failing EXPECT_EQ on two QStrings shows the
// two texts, not two byte dumps. The build includes this header first in every test source, so every
// test prints these types the same way.

#include <QDate>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>
#include <ostream>

// A text in double quotes, as UTF-8; a null text as QString().
inline void PrintTo(const QString& text, std::ostream* os) {
    if (text.isNull())
        *os << "QString()";
    else
        *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QDate& date, std::ostream* os) {
    if (date.isValid())
        *os << date.toString(Qt::ISODate).toStdString();
    else
        *os << "QDate(invalid)";
}

inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "QPoint(" << p.x() << ", " << p.y() << ")";
}

inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << "QSize(" << s.width() << " x " << s.height() << ")";
}

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

// The type and the value: QVariant(qlonglong 42), QVariant(QString "abc"), a null one as QVariant().
inline void PrintTo(const QVariant& v, std::ostream* os) {
    if (!v.isValid() || v.isNull()) {
        *os << "QVariant(";
        if (v.isValid())
            *os << v.typeName() << " null";
        *os << ")";
        return;
    }
    *os << "QVariant(" << v.typeName() << " ";
    if (v.typeId() == QMetaType::QString)
        PrintTo(v.toString(), os);
    else if (v.typeId() == QMetaType::QDate)
        PrintTo(v.toDate(), os);
    else if (v.canConvert<QString>())
        *os << v.toString().toStdString();
    else
        *os << "?";
    *os << ")";
}
