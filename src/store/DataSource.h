#pragma once
// Data sources and the links through which bound controls and detail tables follow a dataset.
//
// One lifetime rule holds for every link: when either side goes, the link is let go. A data source
// that is destroyed detaches its links and tells each that it follows nothing now (ActiveChanged with
// no data source); a dataset that is destroyed leaves its data sources without a dataset and tells
// their links the same way; a link that is destroyed leaves its data source. So windows may destroy
// their tables, data sources and controls in any order, without undoing the bindings by hand.

#include "store/DBTypes.h"

#include <vector>

class TDataSet;
class TDataSource;

// What a data source tells the things that follow it. Bound controls are control links: suspended by
// DisableControls. Detail tables are not.
class TDataLink {
public:
    virtual ~TDataLink();
    TDataSource* DataSource() const { return dataSource_; }
    // Follows another data source. When that source's dataset is open, CheckDataSet runs first: a link
    // that cannot follow it throws, and still follows the source it had.
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const; // the data source's dataset, or null
    bool Active() const;       // the dataset exists and is open
    // True for bound controls (grids, edits), false for detail tables.
    virtual bool IsControlLink() const { return true; }
    // True when the link's control shows the current record as it changes (a control on screen): it
    // reads a record as soon as it is posted.
    virtual bool ShowsRecord() const { return false; }

    // The dataset opened or closed, or the link's data source or dataset went.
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
    // Throws EDatabaseError when the link cannot follow the open dataset (a bound field it lacks). A
    // dataset asks each of its links when it opens; a link asks when it is bound to an open dataset.
    virtual void CheckDataSet(const TDataSet& /*dataSet*/) const {}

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
    // Gives the source another dataset; when that one is open, every link checks it first (a link that
    // cannot follow it throws, and the source keeps its dataset).
    void SetDataSet(TDataSet* dataSet);

private:
    friend class TDataLink;
    friend class TDataSet;
    // The dataset went: the source has none now, and its links are told.
    void DataSetGone();
    TDataSet* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
};
