// The connection's gathered changes (Connection.h). They are written inside a savepoint: by key range
// where the gathered keys lie close together (one UPDATE, the values as parameters when all records take
// the same ones, else from two SQL functions of this connection that give each record's), else as one
// UPDATE per set of equal values for up to GatherSlots keys.
// When SQLite refuses any of it, or fewer records change than were gathered, it is undone and written
// again one record at a time, so that the refusal falls on the record it belongs to.
#include "store/Connection.h"
#include "store/Sql.h"

#include <algorithm>
#include <cstring>

namespace dbengine {

namespace {

// At most this many sets of equal values are written as sets; records of more varied values are
// written one at a time.
constexpr size_t MaxValueSets = 16;

// The key range is read whole: it is used while it holds no more than this many keys for each one
// gathered.
constexpr qint64 RangeSpread = 4;

bool SameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a.typeId() == b.typeId() && a == b;
}

const char* const CannotChange = "Cannot change a record of table '%1'";

} // namespace

void Connection::RegisterGatherFunctions() {
    // Only statements of this connection call them, never a trigger or a view of the file.
    const int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
    sqlite3_create_function_v2(db_, "coffervale_gathered_row", 1, flags, this, &Connection::GatheredRowFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db_, "coffervale_gathered_value", 2, flags, this, &Connection::GatheredValueFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db_, "coffervale_take", -1, flags, this, &Connection::TakeFunction, nullptr, nullptr,
                               nullptr);
}

void Connection::TakeFunction(sqlite3_context* c, int n, sqlite3_value** v) {
    auto* self = static_cast<Connection*>(sqlite3_user_data(c));
    if (!self->sink_) {
        sqlite3_result_error(c, "no rows are being taken", -1);
        return;
    }
    try {
        self->sink_->Row(v, n);
    } catch (const std::exception&) {
        // Goes on to the caller of TakeRows once SQLite has stopped the statement.
        self->sinkFailure_ = std::current_exception();
        sqlite3_result_error(c, "the rows could not be taken", -1);
        return;
    }
    sqlite3_result_int(c, 1);
}

bool Connection::TakeRows(sqlite3_stmt* s, RowSink& sink) {
    struct Taking {
        Connection& c;
        RowSink* before;
        ~Taking() { c.sink_ = before; }
    } taking{*this, std::exchange(sink_, &sink)};
    sinkFailure_ = nullptr;
    const int rc = sqlite3_step(s);
    if (sinkFailure_)
        std::rethrow_exception(std::exchange(sinkFailure_, nullptr));
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// The place of the key among those being written. The range is read in key order, so the search
// starts where the last one ended.
std::optional<size_t> Connection::FindWriting(qint64 key) {
    const std::vector<qint64>& keys = writing_->keys;
    size_t at = writingAt_;
    if (at >= keys.size() || keys[at] > key)
        at = size_t(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
    else
        while (at < keys.size() && keys[at] < key)
            ++at;
    writingAt_ = at;
    if (at < keys.size() && keys[at] == key)
        return at;
    return std::nullopt;
}

// coffervale_gathered_row(key): 1 when the record is to be changed; a record gathered to be checked
// is counted as there.
void Connection::GatheredRowFunction(sqlite3_context* c, int, sqlite3_value** v) {
    auto* self = static_cast<Connection*>(sqlite3_user_data(c));
    if (!self->writing_) {
        sqlite3_result_error(c, "no changes are being written", -1);
        return;
    }
    const std::optional<size_t> at = self->FindWriting(sqlite3_value_int64(v[0]));
    bool change = false;
    if (at) {
        change = self->writing_->valueRow[*at] >= 0;
        if (!change)
            ++self->checksSeen_;
    }
    sqlite3_result_int(c, change ? 1 : 0);
}

// coffervale_gathered_value(key, i): the record's i-th value as gathered.
void Connection::GatheredValueFunction(sqlite3_context* c, int, sqlite3_value** v) {
    auto* self = static_cast<Connection*>(sqlite3_user_data(c));
    const std::optional<size_t> at = self->writing_ ? self->FindWriting(sqlite3_value_int64(v[0])) : std::nullopt;
    const int column = sqlite3_value_int(v[1]);
    if (!at || self->writing_->valueRow[*at] < 0 || column < 0 || column >= self->writing_->shape->Values()) {
        sqlite3_result_error(c, "no change is gathered for the record", -1);
        return;
    }
    ResultValue(c, self->writing_->values[size_t(self->writing_->valueRow[*at] + column)]);
}

bool Connection::Gatherable(const std::shared_ptr<const GatherShape>& shape) {
    if (const auto it = gatherable_.find(shape); it != gatherable_.end())
        return it->second;
    // A trigger (or a foreign key's action) runs as a program of the statement: its writes would come
    // in another order, so such a table's changes are written one by one.
    sqlite3_stmt* s = nullptr;
    const QByteArray explain = "EXPLAIN " + shape->setSql;
    if (sqlite3_prepare_v2(db_, explain.constData(), int(explain.size()), &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        Fail(QString::fromLatin1(CannotChange).arg(shape->table));
    }
    bool gatherable = true;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const char* op = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        if (op && (std::strcmp(op, "Program") == 0 || std::strcmp(op, "VUpdate") == 0))
            gatherable = false;
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE)
        Fail(QString::fromLatin1(CannotChange).arg(shape->table));
    gatherable_.emplace(shape, gatherable);
    return gatherable;
}

bool Connection::Gather(const std::shared_ptr<const GatherShape>& shape, qint64 key, const FieldValues& values) {
    if (gathered_.shape && (gathered_.shape != shape || key <= gathered_.keys.back()))
        WriteGathered();
    StartWrite();
    if (!Gatherable(shape))
        return false;
    gathered_.shape = shape;
    if (gathered_.keys.empty()) {
        // A batch holds up to GatherLimit keys: room for them at once, not grown step by step.
        gathered_.keys.reserve(size_t(GatherLimit));
        gathered_.valueRow.reserve(size_t(GatherLimit));
        gathered_.values.reserve(size_t(GatherLimit) * values.size());
    }
    gathered_.keys.push_back(key);
    gathered_.valueRow.push_back(int(gathered_.values.size()));
    for (const auto& [field, value] : values)
        gathered_.values.push_back(value);
    ++gathered_.changes;
    if (gathered_.keys.size() >= size_t(GatherLimit))
        WriteGathered();
    return true;
}

bool Connection::GatherCheck(const QString& table, qint64 key) {
    if (!gathered_.shape || !SameTable(table) || key <= gathered_.keys.back())
        return false;
    gathered_.keys.push_back(key);
    gathered_.valueRow.push_back(-1);
    if (gathered_.keys.size() >= size_t(GatherLimit))
        WriteGathered();
    return true;
}

void Connection::BeforeReadingKeys(const QString& table, const QString& orderColumn) {
    if (!gathered_.shape || !SameTable(table))
        return;
    for (const QString& column : gathered_.shape->columns)
        if (column.compare(orderColumn, Qt::CaseInsensitive) == 0) {
            WriteGathered();
            return;
        }
}

void Connection::WriteGathered() {
    if (!gathered_.shape)
        return;
    // Taken out first: whatever happens, the gathered changes are written once.
    const Gathered batch = std::exchange(gathered_, Gathered{});
    const GatherShape& shape = *batch.shape;
    const char* const what = "Cannot change the records of %1: %2";
    Exec("SAVEPOINT gathered", what);
    bool whole = false;
    try {
        const qint64 span = batch.keys.back() - batch.keys.front();
        whole = span >= 0 && span / RangeSpread < qint64(batch.keys.size()) ? WriteRange(batch) : WriteSets(batch);
    } catch (const EDatabaseError&) {
        // Written again below, one record at a time, where the failure is the error of its record.
        whole = false;
    }
    if (!inTransaction_ || sqlite3_get_autocommit(db_)) {
        // SQLite undid the whole transaction (a full disk, an I/O error), as the same failure of one
        // record's write would.
        Fail(QString::fromLatin1(CannotChange).arg(shape.table));
    }
    if (whole) {
        Exec("RELEASE gathered", what);
        return;
    }
    Exec("ROLLBACK TO gathered", what);
    Exec("RELEASE gathered", what);
    AllTablesChanged();
    WriteOneByOne(batch);
}

bool Connection::WriteRange(const Gathered& batch) {
    // Records that all take the same values take them as parameters.
    const size_t n = size_t(batch.shape->Values());
    int first = -1;
    bool same = true;
    for (size_t r = 0; r < batch.keys.size() && same; ++r) {
        const int row = batch.valueRow[r];
        if (row < 0)
            continue;
        if (first < 0)
            first = row;
        else
            same = std::equal(batch.values.begin() + row, batch.values.begin() + row + std::ptrdiff_t(n),
                              batch.values.begin() + first, SameValue);
    }
    // Keys that are every whole number of their range, all changed alike, leave no other record in it:
    // the range is written without asking which of its records were gathered.
    const bool everyKey = same && batch.changes == batch.keys.size() &&
                          batch.keys.back() - batch.keys.front() + 1 == qint64(batch.keys.size());
    sqlite3_stmt* const s = Prepare(everyKey ? batch.shape->rangeAllSql
                                    : same   ? batch.shape->rangeOneSql
                                             : batch.shape->rangeSql);
    struct Writing {
        Connection& c;
        ~Writing() { c.writing_ = nullptr; }
    } writing{*this};
    writing_ = &batch;
    writingAt_ = 0;
    checksSeen_ = 0;
    StatementUse use(s);
    sqlite3_bind_int64(s, 1, batch.keys.front());
    sqlite3_bind_int64(s, 2, batch.keys.back());
    if (same && first >= 0)
        for (size_t v = 0; v < n; ++v)
            BindValue(s, int(v + 3), batch.values[size_t(first) + v]);
    if (sqlite3_step(s) != SQLITE_DONE)
        return false;
    return size_t(sqlite3_changes64(db_)) == batch.changes &&
           (everyKey || checksSeen_ == batch.keys.size() - batch.changes);
}

// Each set of equal values with its keys, GatherSlots keys a statement (the last one's unused places
// name its last key again); the records only checked are looked up one by one.
bool Connection::WriteSets(const Gathered& batch) {
    const GatherShape& shape = *batch.shape;
    const size_t n = size_t(shape.Values());
    const auto valuesOf = [&](size_t r) { return batch.values.begin() + std::ptrdiff_t(batch.valueRow[r]); };
    std::vector<size_t> setOf(batch.keys.size());
    std::vector<size_t> firstOf; // the first record of each set
    for (size_t r = 0; r < batch.keys.size(); ++r) {
        if (batch.valueRow[r] < 0) {
            if (!Exists(shape, batch.keys[r]))
                return false;
            continue;
        }
        size_t set = 0;
        for (; set < firstOf.size(); ++set)
            if (std::equal(valuesOf(r), valuesOf(r) + std::ptrdiff_t(n), valuesOf(firstOf[set]), SameValue))
                break;
        if (set == firstOf.size()) {
            if (firstOf.size() == MaxValueSets)
                return false;
            firstOf.push_back(r);
        }
        setOf[r] = set;
    }
    sqlite3_stmt* const s = Prepare(shape.setSql);
    size_t changed = 0;
    std::vector<qint64> setKeys;
    for (size_t set = 0; set < firstOf.size(); ++set) {
        setKeys.clear();
        for (size_t r = 0; r < batch.keys.size(); ++r)
            if (batch.valueRow[r] >= 0 && setOf[r] == set)
                setKeys.push_back(batch.keys[r]);
        for (size_t from = 0; from < setKeys.size(); from += size_t(GatherSlots)) {
            StatementUse use(s);
            for (size_t v = 0; v < n; ++v)
                BindValue(s, int(v + 1), *(valuesOf(firstOf[set]) + std::ptrdiff_t(v)));
            const size_t count = std::min(setKeys.size() - from, size_t(GatherSlots));
            for (size_t k = 0; k < size_t(GatherSlots); ++k)
                sqlite3_bind_int64(s, int(n + 1 + k), setKeys[from + std::min(k, count - 1)]);
            if (sqlite3_step(s) != SQLITE_DONE)
                return false;
            changed += size_t(sqlite3_changes64(db_));
        }
    }
    return changed == batch.changes;
}

bool Connection::Exists(const GatherShape& shape, qint64 key) {
    sqlite3_stmt* const exists = Prepare(shape.existsSql);
    StatementUse use(exists);
    sqlite3_bind_int64(exists, 1, key);
    const int rc = sqlite3_step(exists);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        Fail(QStringLiteral("Cannot read table '%1'").arg(shape.table));
    return rc == SQLITE_ROW;
}

void Connection::WriteOneByOne(const Gathered& batch) {
    const GatherShape& shape = *batch.shape;
    const size_t n = size_t(shape.Values());
    sqlite3_stmt* const s = Prepare(shape.rowSql);
    for (size_t r = 0; r < batch.keys.size(); ++r) {
        if (batch.valueRow[r] >= 0) {
            StatementUse use(s);
            for (size_t v = 0; v < n; ++v)
                BindValue(s, int(v + 1), batch.values[size_t(batch.valueRow[r]) + v]);
            sqlite3_bind_int64(s, int(n + 1), batch.keys[r]);
            StepWrite(s, CannotChange, shape.table);
            if (sqlite3_changes(db_) != 0)
                continue;
        }
        if (!Exists(shape, batch.keys[r]))
            throw EDatabaseError(QStringLiteral("Record not found"));
    }
}

} // namespace dbengine
