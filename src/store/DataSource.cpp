/*
 * Ties links, data sources and datasets together through non-owning pointers kept on both sides.
 * Each rebinding or destructor here undoes both halves: the pointer and the entry in the other
 * side's list. When a source changes or loses its dataset, its links get ActiveChanged once the
 * pointers are in their new state. A link that changes its own source gets no such call.
 */
#include "store/DataSource.h"

#include "store/DataSetImpl.h"

#include <algorithm>

TDataLink::~TDataLink() {
    if (dataSource_) {
        auto& v = dataSource_->links_;
        // An entry left here would have the source call a destroyed link.
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        dataSource_ = nullptr;
    }
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == dataSource_)
        return;
    // Asked before either list changes, so a throw leaves the old registration whole.
    if (source && source->DataSet() && source->DataSet()->Active())
        CheckDataSet(*source->DataSet());
    if (dataSource_) {
        auto& v = dataSource_->links_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    dataSource_ = source;
    if (dataSource_)
        dataSource_->links_.push_back(this);
}

TDataSet* TDataLink::DataSet() const {
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

bool TDataLink::Active() const {
    const TDataSet* ds = DataSet();
    return ds && ds->Active();
}

TDataSource::TDataSource(TDataSet* dataSet) {
    SetDataSet(dataSet);
}

TDataSource::~TDataSource() {
    if (dataSet_) {
        auto& v = dataSet_->d->sources;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        dataSet_ = nullptr;
    }
    // Every link is let go first, then told: none of them reaches this source any more.
    const std::vector<TDataLink*> links = std::move(links_);
    links_.clear();
    for (TDataLink* link : links)
        link->dataSource_ = nullptr;
    for (TDataLink* link : links)
        link->ActiveChanged();
}

void TDataSource::DataSetGone() {
    dataSet_ = nullptr;
    // ActiveChanged may add or remove links, which would invalidate iterators; the index is
    // checked against the current size each time.
    for (size_t k = 0; k < links_.size(); ++k)
        links_[k]->ActiveChanged();
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_)
        return;
    // One refusing link throws out of the loop while both datasets' source lists are still
    // untouched.
    if (dataSet && dataSet->Active())
        for (const TDataLink* link : links_)
            link->CheckDataSet(*dataSet);
    if (dataSet_) {
        auto& v = dataSet_->d->sources;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->d->sources.push_back(this);
    // Everything that follows this source now follows another dataset.
    for (size_t k = 0; k < links_.size(); ++k)
        links_[k]->ActiveChanged();
}
