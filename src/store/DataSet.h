#pragma once
// The common base of TTable and TQuery: opening and closing, walking the records, editing, posting and
// deleting, the field list, and the data sources that follow it.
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
// record first when a field was set (a master's link value alone does not count), else cancels it.
// Close drops a pending record.
//
// Writes. Post and Delete write at once, inside the command's transaction: an error of the database
// (a refused value, a read-only file) is the error of that Post or Delete, and the record stays in its
// state. Posting a record that another table object deleted meanwhile fails with "Record not found".
// Closing a dataset commits what its database file was given so far, and throws when that fails.

#include "store/DBTypes.h"
#include "store/DataSource.h"
#include "store/Field.h"

#include <QString>
#include <QVariant>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TDataSet {
public:
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // The database's name; "c:\download" for the catalogue (see Database.h for how it names a file).
    const QString& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const QString& name);

    void Open();
    void Close();
    bool Active() const;
    TDataSetState State() const;

    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;
    // The number of records; a query whose result is only partly read counts the rest (see Query.h).
    int RecordCount() const;
    // The records a grid shows now: for a query whose result is read as it is needed, those read so
    // far (AllRecordsFetched tells whether that is all); for any other dataset every record.
    int FetchedRecordCount() const;
    bool AllRecordsFetched() const;
    // Reads up to `count` more records of a result read as it is needed. When the result cannot be read
    // further (a step of its statement failed) the records read before that stay, and it throws; so do
    // moves past them.
    void FetchMore(int count);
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
    // What a derived class's destructor runs: closes without committing (the command boundary commits
    // what the dataset wrote) and lets go of the data sources.
    void CloseForDestruction() noexcept;
    friend class TField;
    friend class TDataSource;
    friend class TDataLink;

private:
    QString databaseName_;
};

// What CancelOnFailure does when the work failed: cancels the record. Should cancelling fail too, that
// failure is shown by the default error handler and the first one still goes on.
void CancelAfterFailure(TDataSet& dataSet) noexcept;

// Runs `work` on the record being inserted or edited in the dataset (setting its fields, asking the
// user, posting it). When the work fails, the record is cancelled before the error goes on to the
// caller: the dataset shows what is stored again, and no later move of it or of its master posts a
// record that the user was told could not be saved.
template <class F> void CancelOnFailure(TDataSet& dataSet, F&& work) {
    try {
        std::forward<F>(work)();
    } catch (const std::exception&) {
        CancelAfterFailure(dataSet);
        throw;
    }
}
