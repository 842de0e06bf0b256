#pragma once
// One field of a dataset. Reading gives the value of the dataset's current record (or of the record a
// grid is drawing, see TDataSet::TActiveRowScope); texts set in edit or insert state are kept as text
// and converted to the field's type on post.
//
// A text read from a field is at most 255 characters long: a longer stored text (a description another
// program wrote) is read only that far, and shown cut.

#include "store/DBTypes.h"

#include <QString>
#include <QVariant>

class TDataSet;

class TField {
public:
    TField(TDataSet& dataSet, QString fieldName, TFieldType type, int size = 0);
    virtual ~TField() = default;
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const QString& FieldName() const { return name_; }
    TFieldType DataType() const { return type_; }
    int Size() const { return size_; }
    TDataSet& DataSet() const { return dataSet_; }
    // Place in the dataset's field list, from 0.
    int Index() const;

    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    // Width in characters that a grid gives the field's column. Unless set, the type's own: a date
    // field's fits the dates of the short date format in use.
    int DisplayWidth() const;
    void SetDisplayWidth(int w) { displayWidth_ = w; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; }

    bool IsNull() const;
    // The value as text: whole numbers in decimal, dates in the short date format, empty for no value
    // and when there is no current record; texts at most 255 characters.
    QString AsString() const;
    // True when AsString gives only the first 255 characters of a longer stored text (one another program
    // wrote); false for a value set and not posted, and without a current record.
    bool IsTruncated() const;
    // The value as a whole number: no value is 0; a text that is not a whole number throws
    // EConvertError, a number outside the 64-bit range ERangeError, both naming the value.
    qint64 AsInteger() const;
    QVariant Value() const;
    // Setting needs the edit or insert state ("Dataset not in edit or insert mode" otherwise).
    void SetAsString(const QString& text);
    void SetAsInteger(qint64 value);

    // Converts a text to the value stored for this field: throws EConvertError. Empty text is no value.
    // Whole numbers must lie in the range of the table's column (16, 32 or 64 bits); strings are cut to
    // Size (whole characters); dates are read in the short date format and kept as QDate.
    virtual QVariant Convert(const QString& text) const;
    // Like Convert, without throwing: false, with the message Convert would throw, when it does not convert.
    bool TryConvert(const QString& text, QVariant& value, QString* error = nullptr) const;
    // Checks a value set directly (SetAsInteger, SetValue) the same way; returns what is stored.
    QVariant ConvertValue(const QVariant& value) const;

private:
    friend class TDataSet;
    TDataSet& dataSet_;
    QString name_;
    TFieldType type_;
    int size_;
    bool visible_ = true;
    int displayWidth_ = 0; // 0: the type's own width
    bool readOnly_ = false;
    int index_ = -1;                   // place in the field list
    mutable QString shown_;            // the last text AsString gave; its buffer is used again
    TFieldType rangeType_ = ftUnknown; // the column's integer kind; ftUnknown: the field's own
};

class TSmallintField : public TField { // signed 16-bit
public:
    TSmallintField(TDataSet& ds, QString name) : TField(ds, std::move(name), ftSmallint) {}
};
class TIntegerField : public TField { // signed 32-bit
public:
    TIntegerField(TDataSet& ds, QString name) : TField(ds, std::move(name), ftInteger) {}
};
class TLargeintField : public TField { // signed 64-bit; file sizes
public:
    TLargeintField(TDataSet& ds, QString name) : TField(ds, std::move(name), ftLargeint) {}
};
class TStringField : public TField { // up to Size characters
public:
    TStringField(TDataSet& ds, QString name, int size = 255) : TField(ds, std::move(name), ftString, size) {}
};
class TDateField : public TField {
public:
    TDateField(TDataSet& ds, QString name) : TField(ds, std::move(name), ftDate) {}
};
class TMemoField : public TField { // free text; grids show a placeholder; read as its first 255 characters
public:
    TMemoField(TDataSet& ds, QString name, int size = 240) : TField(ds, std::move(name), ftMemo, size) {}
};

// The widest text the short date format in use gives (two-digit days and months, a four-digit year
// where the format shows one).
QString WidestDateText();
