#pragma once
// The query: a SELECT over the database's tables, with :name parameters bound apart from the text.

#include "platform/Classes.h"
#include "store/DataSet.h"

#include <QString>
#include <QVariant>

class TParam {
public:
    explicit TParam(QString name) : name_(std::move(name)) {}
    const QString& Name() const { return name_; }
    void SetAsString(const QString& v) { value_ = v; }
    void SetAsInteger(qint64 v) { value_ = v; }
    void SetValue(const QVariant& v) { value_ = v; }
    const QVariant& Value() const { return value_; }

private:
    QString name_;
    QVariant value_;
};

// Its rows are read-only; the field list is the statement's columns, typed from the tables they come
// from. The whole result is read when it opens, each text at most its first 255 characters.
class TQuery : public TDataSet {
public:
    TQuery();
    ~TQuery() override;
    TStrings& SQL(); // changing it closes nothing by itself; give it while closed
    // The parameter :name of the query text (names compare ignoring case); EDatabaseError when the text
    // names no such parameter. Values are kept while the text changes, by name.
    TParam& ParamByName(const QString& name);
};
