#pragma once
// The inner state of a dataset, shared by tables and queries: the field list, the state, the current
// record, the values set but not yet posted, the data sources to tell, and the connection. Tables and
// queries derive from it for what they do differently (Table.cpp, Query.cpp).

#include "store/Connection.h"
#include "store/DataSet.h"
#include "store/DateTexts.h"
#include "store/Field.h"
#include "store/RowStore.h"
#include "store/Schema.h"

#include <QHash>
#include <functional>
#include <memory>
#include <vector>

// A field object of the kind a column has, for a dataset without a declared field list.
std::unique_ptr<TField> MakeField(TDataSet& ds, const QString& name, TFieldType kind, int size);

struct TDataSet::Impl {
    explicit Impl(TDataSet& owner) : self(owner) {}
    virtual ~Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    TDataSet& self;
    std::vector<std::unique_ptr<TField>> declared;
    std::vector<std::unique_ptr<TField>> dynamicFields;
    std::vector<TField*> fields;
    QHash<QString, TField*> byName;      // lower-case name
    QHash<QString, TField*> byExactName; // as declared: found without making a lower-case copy
    quint64 fieldsSerial = 1;

    TDataSetState state = dsInactive;
    bool bof = true;
    bool eof = true;
    int cur = -1;
    int scopeRow = -1;
    std::vector<TDataSource*> sources;
    int disableCount = 0;
    dbengine::ConnectionRef conn;

    struct Pending {
        enum Kind : char { None, Text, Value } kind = None;
        QString text;
        QVariant value;
    };
    std::vector<Pending> pending;
    bool anyPending = false; // some field holds a pending value (the master's link value counts)
    bool fieldsSet = false;  // a field was set since the edit or insert began (the link value does not count)
    std::vector<std::pair<int, QVariant>> postValues; // kept to save allocations
    dbengine::DateTextCache dateTexts;

    // What tables and queries do differently.
    //
    // The records. A dataset may read them as they are needed (a table its keys, a query its result):
    // Fetched() records are known now, all of them once AllFetched(). HasRow reads on until record
    // `row` (from 0) is known, false when there is no such record; Count gives the number of records,
    // reading or counting the rest; FetchMore reads up to `count` records more. Each throws when the
    // records cannot be read that far.
    virtual int Fetched() const = 0;
    virtual bool AllFetched() const = 0;
    virtual bool HasRow(int row) = 0;
    virtual int Count() = 0;
    virtual void FetchMore(int count) = 0;
    // True when a grid shows the records read so far and asks for more as it scrolls (a query's result);
    // false when it shows every record at once.
    virtual bool ShowsAsRead() const { return false; }
    virtual void OpenCursor() = 0; // takes conn; on failure leaves everything as before
    // Forgets the records and hands back the connection (the caller commits or just lets it go).
    virtual dbengine::ConnectionRef CloseCursor() noexcept = 0;
    // Where the stored value of the field in record `row` starts (RowStore encoding); null: no record.
    virtual const char* RawCell(int row, const TField& f) = 0;
    // Throws when the dataset may not be changed (a query, a read-only table, a read-only database).
    virtual void CheckModify() const = 0;
    virtual void StartInsert() {}
    virtual void WriteRecord(const std::vector<std::pair<int, QVariant>>& values, bool insert) = 0;
    virtual void DeleteCurrent() = 0;
    virtual void RefreshCursor() = 0;

    enum class Event { Active, DataSet, Record, State };

    static int IndexOf(const TField& f) { return f.index_; }
    static void SetRangeType(TField& f, TFieldType t) { f.rangeType_ = t; }

    // Calls f(link) for every link of every data source. Links may come and go while they are told: the
    // walk goes by index and reads the vectors afresh.
    template <class F> void ForEachLink(F f) const;
    // A control on screen follows the dataset and is told of its changes.
    bool ControlShown() const;
    void Notify(Event e);
    void UpdateLinksData();
    // Every data link checks that what it follows exists in this dataset (a bound field, say).
    void CheckLinks() const;
    void RebuildNames();
    // The fields for the columns read: each declared field takes the first column of its name in any
    // case (`missing` gives the error for one that has none; `check`, when given, throws for a column
    // the field cannot hold), else a field is made for each column. `fieldColumns` gets each field's
    // column.
    void MatchFields(const std::vector<dbengine::ColumnInfo>& columns, std::vector<int>& fieldColumns,
                     const std::function<QString(const TField&)>& missing,
                     const std::function<void(const TField&, const dbengine::ColumnInfo&)>& check = {});
    void UseDynamicFields(std::vector<std::unique_ptr<TField>> made);
    void DropDynamicFields();
    void ClearPending();
    void CheckActive() const;
    // Before a move: a pending record is posted when a field was set, else dropped.
    void CheckBrowseMode();
    // Makes record `row` current, or the last one when there is no such record (none when empty).
    void SetCurrent(int row);
    bool Empty() { return !HasRow(0); }

    // Closes the dataset's records: no record, no pending values, no fields made at open, and the links
    // told. Hands back the connection (the caller commits or just lets it go).
    dbengine::ConnectionRef Deactivate();

    // Where a field's value is read from now: nowhere (a closed dataset, or a field of a new record that
    // was not set), the value set and not posted (`*p`), the stored value of a record being edited whose
    // field was not set, or the stored value of the record being read.
    enum class Source { None, Pending, Unchanged, Stored };
    Source SourceOf(const TField& f, const Pending*& p) const;
    QVariant FieldValue(const TField& f);
    // The stored value of the field in the record being read, or null.
    const char* Cell(const TField& f);
    // The stored value being read, when no pending value stands in front of it.
    const char* StoredCell(const TField& f);
    // What AsString gives, without building a QVariant for stored values.
    QString FieldText(const TField& f);
    // True when FieldText gives less than the stored text (one longer than 255 characters).
    bool FieldTextCut(const TField& f);
    void SetPending(const TField& f, Pending p);
    // True when posting `text` into the field of the current record would store what is stored already:
    // the text is the one the stored value shows (or converts to the same value as that text does), and
    // what is shown is the whole stored value. Dates outside the two-digit years, texts that are no valid
    // UTF-8 and numbers stored as another type are then kept as they are. `converted` gets the text's
    // value when it was converted on the way (invalid otherwise).
    bool KeepsStored(const TField& f, const QString& text, QVariant& converted);

    static QString VariantText(const QVariant& v);
};
