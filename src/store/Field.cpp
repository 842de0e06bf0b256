/*
 * Converts field values between text, numbers, dates and the form stored in a column. Reads hold
 * no value here: they go to the owning dataset, which picks the pending or stored value of the
 * current record. Setters likewise only hand a pending text or value to the dataset. TryConvert
 * holds the rules for text; Convert turns its failure into an exception, and ConvertValue sends
 * what is not already of the field's kind through Convert.
 */
#include "store/Field.h"

#include "store/DataSetImpl.h"

#include <QDate>
#include <QLocale>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using dbengine::RowStore;

QString RangeMessage(const QString& shown, const QString& fieldName, qint64 lo, qint64 hi) {
    // One arg call fills all four places in a single pass, so a '%3' inside a field name is not
    // taken for a place marker.
    return QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
        .arg(shown, fieldName, QString::number(lo), QString::number(hi));
}

// Kinds other than the 16-bit and 32-bit ones keep the full 64-bit range.
void Bounds(TFieldType kind, qint64& lo, qint64& hi) {
    lo = std::numeric_limits<qint64>::min();
    hi = std::numeric_limits<qint64>::max();
    if (kind == ftSmallint) {
        lo = -32768;
        hi = 32767;
    } else if (kind == ftInteger) {
        lo = std::numeric_limits<qint32>::min();
        hi = std::numeric_limits<qint32>::max();
    }
}

// A stored real as a whole number: only whole values within 64 bits, else an error naming the value.
qint64 WholeNumber(double v) {
    const QString shown = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!std::isfinite(v) || v != std::trunc(v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(shown));
    // 2^63 is exactly representable; every whole double below it in magnitude converts.
    if (v < -9223372036854775808.0 || v >= 9223372036854775808.0)
        throw ERangeError(QStringLiteral("%1 is out of the range of whole numbers").arg(shown));
    // Casting a double outside the 64-bit range is undefined, so the check above must come first.
    // It lets -2^63 through, which fits, and stops 2^63, which is one too many.
    return static_cast<qint64>(v);
}

} // namespace

TField::TField(TDataSet& dataSet, QString fieldName, TFieldType type, int size)
    : dataSet_(dataSet), name_(std::move(fieldName)), type_(type), size_(size) {}

int TField::Index() const {
    return index_;
}

std::unique_ptr<TField> MakeField(TDataSet& ds, const QString& name, TFieldType kind, int size) {
    switch (kind) {
    case ftSmallint:
        return std::make_unique<TSmallintField>(ds, name);
    case ftInteger:
        return std::make_unique<TIntegerField>(ds, name);
    case ftLargeint:
        return std::make_unique<TLargeintField>(ds, name);
    case ftDate:
        return std::make_unique<TDateField>(ds, name);
    case ftMemo:
        return std::make_unique<TMemoField>(ds, name, size > 0 ? size : 240);
    // Any kind not listed becomes a string field, with 255 characters when the column gives no
    // size.
    default:
        return std::make_unique<TStringField>(ds, name, size > 0 ? size : 255);
    }
}

QString WidestDateText() {
    return DateToStr(QDate(2000, 12, 28));
}

int TField::DisplayWidth() const {
    if (displayWidth_ > 0)
        return displayWidth_;
    // The integer widths fit the longest value with its sign: -32768 takes 6 characters,
    // -2147483648 takes 11, and the lowest 64-bit number takes 20.
    switch (type_) {
    case ftSmallint:
        return 6;
    case ftInteger:
        return 11;
    case ftLargeint:
        return 20;
    case ftDate:
        // The format's widest date, and room for digits that are wider than the font's average character.
        return int(WidestDateText().size()) + 2;
    case ftMemo:
        return 10;
    default:
        return size_ > 0 ? size_ : 20;
    }
}

QVariant TField::Value() const {
    return dataSet_.d->FieldValue(*this);
}

bool TField::IsNull() const {
    return Value().isNull();
}

QString TField::AsString() const {
    return dataSet_.d->FieldText(*this);
}

bool TField::IsTruncated() const {
    return dataSet_.d->FieldTextCut(*this);
}

qint64 TField::AsInteger() const {
    // Shortcut for stored integers, without building a QVariant: a tag byte, then the eight bytes
    // of the number. They are copied with memcpy because the address after the tag need not be
    // aligned. A pending value or another tag takes the longer way below.
    if (const char* p = dataSet_.d->StoredCell(*this); p && *p == RowStore::Int) {
        qint64 v;
        std::memcpy(&v, p + 1, sizeof v);
        return v;
    }
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return v.toLongLong();
    case QMetaType::Double:
        // A stored 3.0 gives 3, while 3.5 throws.
        return WholeNumber(v.toDouble());
    case QMetaType::QDate:
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(DateToStr(v.toDate())));
    default:
        return StrToInt(v.toString());
    }
}

void TField::SetAsString(const QString& text) {
    dataSet_.d->SetPending(*this, TDataSet::Impl::Pending{TDataSet::Impl::Pending::Text, text, QVariant()});
}

void TField::SetAsInteger(qint64 value) {
    dataSet_.d->SetPending(*this, TDataSet::Impl::Pending{TDataSet::Impl::Pending::Value, QString(), value});
}

bool TField::TryConvert(const QString& text, QVariant& value, QString* error) const {
    // Comes before the type switch, so empty text means null for strings and memos too, not an
    // empty string.
    if (text.isEmpty()) {
        value = QVariant();
        return true;
    }
    switch (type_) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint: {
        qint64 v = 0;
        if (!TryStrToInt(text, v)) {
            if (error)
                *error = QStringLiteral("'%1' is not a valid integer value").arg(text);
            return false;
        }
        qint64 lo, hi;
        // The column's kind, when known, wins over the field's own. An integer field over a 16-bit
        // column refuses 40000, naming the range -32768 to 32767.
        Bounds(rangeType_ != ftUnknown ? rangeType_ : type_, lo, hi);
        if (v < lo || v > hi) {
            if (error)
                *error = RangeMessage(text.trimmed(), name_, lo, hi);
            return false;
        }
        value = v;
        return true;
    }
    case ftDate: {
        QDate date;
        if (!TryStrToDate(text, date)) {
            if (error)
                *error = QStringLiteral("'%1' is not a valid date").arg(text);
            return false;
        }
        value = date;
        return true;
    }
    case ftString:
        // A size of 0 means no limit.
        value = size_ > 0 ? CutText(text, size_) : text;
        return true;
    // Memo text is kept whole; its size is not applied here.
    default:
        value = text;
        return true;
    }
}

QVariant TField::Convert(const QString& text) const {
    QVariant value;
    QString error;
    // ConvertValue calls this virtual method, so an override takes effect there as well;
    // TryConvert is not virtual and does not reach an override.
    if (!TryConvert(text, value, &error))
        throw EConvertError(error);
    return value;
}

QVariant TField::ConvertValue(const QVariant& value) const {
    if (value.isNull() || !value.isValid())
        return {};
    // Text set as a value follows the same rules as typed text, including null for empty and the
    // cut to size.
    if (value.typeId() == QMetaType::QString)
        return Convert(value.toString());
    switch (type_) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint: {
        if (value.typeId() == QMetaType::QDate)
            return Convert(DateToStr(value.toDate()));
        // A double must be whole before its range is looked at: 12.0 goes on as 12, 12.5 throws in
        // WholeNumber.
        const qint64 v = value.typeId() == QMetaType::Double ? WholeNumber(value.toDouble()) : value.toLongLong();
        qint64 lo, hi;
        Bounds(rangeType_ != ftUnknown ? rangeType_ : type_, lo, hi);
        if (v < lo || v > hi)
            throw EConvertError(RangeMessage(QString::number(v), name_, lo, hi));
        return v;
    }
    case ftDate:
        if (value.typeId() == QMetaType::QDate)
            return value;
        return Convert(value.toString());
    // Numbers and dates meant for a text field are turned into text first, then cut like any
    // other.
    default:
        return Convert(value.toString());
    }
}
