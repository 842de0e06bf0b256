#pragma once
// The table engine the windows are written against: table objects, the query, fields, data sources
// and the links through which bound controls and detail tables follow a dataset. It runs on SQLite;
// see DBEngine.cpp for how cursors, values and writes work.
//
// Words and their meaning:
//  - Open makes the first record current; opening an open dataset does nothing.
//  - First, Next, Eof walk the records in index order; Eof is true past the last record and when empty.
//  - Append starts the insert state with a blank record; under a master link the link field takes the
//    master's value. Edit puts the current record in edit mode; on an empty table it starts an insert.
//  - Post writes the pending record (a new one gets its ID) and it stays current. Cancel drops it.
//  - Delete runs BeforeDelete first (the record still current), removes it, and makes the next record
//    current, else the last. An empty dataset refuses: "Cannot perform this operation on an empty dataset".
//  - FindKey goes to the first record whose current-index field equals the value (a number or its
//    text) and returns true; otherwise it returns false and stays.
//  - A master link holds only the records whose index field equals the master's current value and
//    follows every move of the master; it holds none when the master has no record.
//  - DisableControls/EnableControls suspend and resume the bound controls (detail tables still follow).
//  - Refresh re-reads the records, keeping the current one.
//  - FieldByName throws for a missing name; Fields(i) counts from 0 in the object's own field list.
//
// Opening names the database directory (DatabaseName, "c:\download") and creates nothing: a missing
// directory, database file, table, declared field or index fails with an EDatabaseError that names it.
// A window's declared fields are checked against the table: an integer field may sit on any integer
// column (its range is the column's: "Size" is 64-bit whatever the window declares), a string or memo
// field on a VARCHAR or TEXT column, a date field on a DATE column.
//
// Writes. What a table object posts is seen at once by every other table object and query on the same
// file (they share one connection). It reaches the file itself at the next command boundary (the end of
// the dispatched handler, or a modal dialog or window), when a dataset of the file closes, or when
// control returns to the event loop. Tests that read the file independently first end the command:
// run the code through Application->Dispatch, or call RunCommandBoundary() (or CommitDatabases()).

#include "platform/Classes.h"
#include "platform/SysUtils.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TDataSource;
class TDatabase;

// A failure of the table engine; its message is what the default error handler shows.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TFieldType { ftUnknown, ftSmallint, ftInteger, ftLargeint, ftString, ftDate, ftMemo };

// One field of a dataset. Reading gives the value of the dataset's current record (or of the record a
// grid is drawing, see TDataSet::TActiveRowScope); texts set in edit or insert state are kept as text
// and converted to the field's type on post.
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
    // Width in characters that a grid gives the field's column.
    int DisplayWidth() const;
    void SetDisplayWidth(int w) { displayWidth_ = w; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; }

    bool IsNull() const;
    // The value as text: whole numbers in decimal, dates in the short date format, empty for no value
    // and when there is no current record.
    QString AsString() const;
    // The value as a whole number: no value is 0; a text that is not a whole number throws EConvertError.
    qint64 AsInteger() const;
    QVariant Value() const;
    // Setting needs the edit or insert state ("Dataset not in edit or insert mode" otherwise).
    void SetAsString(const QString& text);
    void SetAsInteger(qint64 value);
    void Clear();

    // Converts a text to the value stored for this field: throws EConvertError. Empty text is no value.
    // Whole numbers must lie in the range of the table's column (16, 32 or 64 bits); strings are cut to
    // Size; dates are read in the short date format and kept as QDate.
    virtual QVariant Convert(const QString& text) const;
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
class TMemoField : public TField { // free text; grids show a placeholder
public:
    TMemoField(TDataSet& ds, QString name, int size = 240) : TField(ds, std::move(name), ftMemo, size) {}
};

// What a data source tells the things that follow it. Bound controls are control links: suspended by
// DisableControls. Detail tables are not.
class TDataLink {
public:
    virtual ~TDataLink();
    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const; // the data source's dataset, or null
    bool Active() const;       // the dataset exists and is open
    // True for bound controls (grids, edits), false for detail tables.
    virtual bool IsControlLink() const { return true; }

    // The dataset opened or closed.
    virtual void ActiveChanged() {}
    // The set of records changed (open, refresh, master move, insert, delete, index change): grids reset.
    virtual void DataSetChanged() {}
    // The current record moved, or its values changed (post, cancel).
    virtual void RecordChanged() {}
    // The state changed (browse, edit, insert).
    virtual void StateChanged() {}
    // Before a post: a bound control writes its pending text into its field.
    virtual void UpdateData() {}
    // The dataset is about to suspend its bound controls: a control that put off showing the current
    // record shows it now, so that it keeps showing it while suspended.
    virtual void ControlsSuspending() {}

private:
    friend class TDataSource;
    TDataSource* dataSource_ = nullptr;
};

class TDataSource {
public:
    explicit TDataSource(TDataSet* dataSet = nullptr);
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    TDataSetState State() const;

private:
    friend class TDataLink;
    friend class TDataSet;
    TDataSet* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
};

// Common base of TTable and TQuery.
//
// Notifications to the data links of its data sources: Open sends ActiveChanged then DataSetChanged;
// Close sends ActiveChanged; a move sends RecordChanged; Edit sends StateChanged; Append sends
// StateChanged and RecordChanged (the blank record is current); Post and Cancel send StateChanged and
// RecordChanged (DataSetChanged after a new record was posted); Delete, Refresh and a change of index or
// master send DataSetChanged. Control links get nothing while controls are disabled and ActiveChanged
// then (when open) DataSetChanged when they are enabled again; detail tables get everything. A data
// source given another dataset sends ActiveChanged to its links. TDataLink::SetDataSource sends
// nothing: the link's owner shows the new source's record itself.
//
// Moving (First, Next, Prior, Last, FindKey, RecNo, Refresh) in edit or insert state posts the pending
// record first when a field was set, else cancels it. Close drops a pending record.
class TDataSet {
public:
    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // The database directory; "c:\download" for the catalogue.
    const QString& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const QString& name);

    void Open();
    void Close();
    bool Active() const;
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const;

    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;
    int RecordCount() const;
    // The current record's place, from 1; 0 without a current record. Setting moves there.
    int RecNo() const;
    void SetRecNo(int recNo);

    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void Refresh();

    // The field list: the declared fields, or, when none were declared, every field of the table in the
    // stored order once the dataset is open.
    int FieldCount() const;
    TField& Fields(int index) const;
    TField& FieldByName(const QString& name) const; // EDatabaseError "Field 'x' not found"
    TField* FindField(const QString& name) const;
    // Changes whenever the field objects are made anew (a dataset without a declared list makes its
    // fields when it opens and drops them when it closes): a control that keeps a TField* checks it.
    quint64 FieldListSerial() const;
    // Declares a field of the field list (before opening). Returns it.
    template <class F, class... Args> F& AddField(const QString& name, Args&&... args) {
        auto field = std::make_unique<F>(*this, name, std::forward<Args>(args)...);
        F& ref = *field;
        AddDeclaredField(std::move(field));
        return ref;
    }

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const;

    // Runs before a record is deleted, with it still current. An exception from it stops the delete.
    std::function<void(TDataSet&)> BeforeDelete;

    // The record a field reads now: the current one, or the row of a TActiveRowScope. From 0; -1 none.
    int ActiveRow() const;

    // While a scope lives, field values are read from record `row` (from 0) instead of the current
    // record; nothing moves and nobody is notified. Grids draw rows with it.
    class TActiveRowScope {
    public:
        TActiveRowScope(TDataSet& dataSet, int row);
        ~TActiveRowScope();
        TActiveRowScope(const TActiveRowScope&) = delete;
        TActiveRowScope& operator=(const TActiveRowScope&) = delete;

    private:
        TDataSet& dataSet_;
        int previous_;
    };

    struct Impl;

protected:
    explicit TDataSet(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
    void AddDeclaredField(std::unique_ptr<TField> field);
    friend class TField;
    friend class TDataSource;
    friend class TDataLink;

private:
    QString databaseName_;
};

class TTable : public TDataSet {
public:
    TTable();
    ~TTable() override;

    // "FILE" and "FILE.DB" in any case name table FILE.
    const QString& TableName() const;
    void SetTableName(const QString& name);
    // The index: the one field named, or the key when empty. May change at run time (an open table
    // re-reads its records in the new order, keeping the current one).
    const QString& IndexFieldNames() const;
    void SetIndexFieldNames(const QString& names);
    // The master link: this table's index field matched against the master's field MasterFields.
    TDataSource* MasterSource() const;
    void SetMasterSource(TDataSource* source);
    const QString& MasterFields() const;
    void SetMasterFields(const QString& fields);
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly); // a read-only table refuses every write

    // Goes to the first record whose index field equals the value (a number, or its text); false and
    // no move when there is none. A text that is not a number fails with EConvertError on a numeric index.
    bool FindKey(const QVariant& value);
};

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

// A SELECT over the directory's tables, with :name parameters bound apart from the text. Its rows are
// read-only; the field list is the statement's columns, typed from the tables they come from.
class TQuery : public TDataSet {
public:
    TQuery();
    ~TQuery() override;
    TStrings& SQL(); // changing it closes nothing by itself; give it while closed
    // The parameter :name of the query text (names compare ignoring case); EDatabaseError when the text
    // names no such parameter. Values are kept while the text changes, by name.
    TParam& ParamByName(const QString& name);
};

// Commits what the datasets of every open database wrote so far (what the command boundary does).
void CommitDatabases();
