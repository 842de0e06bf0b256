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
// from, each text read as at most its first 255 characters.
//
// The result is read as it is needed: opening reads its first block of rows, moves and grids read on.
// It shows the records as they were when the query opened (writes made meanwhile, here or by another
// program, neither wait for it nor fail; Refresh or opening again shows them). RecordCount counts the
// rest without reading it; a grid shows the rows read so far and reads more as it scrolls. A failure
// while reading on stops the result there: the rows read before it stay, and whatever reads past them
// (Next, Last, RecordCount, FetchMore) throws the database's message.
class TQuery : public TDataSet {
public:
    // Rows read at a time.
    static constexpr int FetchBlock = 64;

    TQuery();
    ~TQuery() override;
    TStrings& SQL(); // changing it closes nothing by itself; give it while closed
    // The parameter :name of the query text (names compare ignoring case); EDatabaseError when the text
    // names no such parameter. Values are kept while the text changes, by name.
    TParam& ParamByName(const QString& name);
};
