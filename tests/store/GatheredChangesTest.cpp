// A table object that gathers the changes it posts (TTable::SetChangesGathered), walked record by record
// the way the importance tools walk FILE: every record ends as it was posted, another program sees none
// of it before the commit, reads through the engine see the changes at once, and a record the database
// refuses (a CHECK constraint, a trigger, a record another program deleted, a full disk) stops the run
// at that record, the records before it keeping their changes and it and the ones after it keeping
// their old values, exactly as when each change is written at once.
#include "platform/Application.h"
#include "store/Connection.h"
#include "store/DB.h"
#include "support/CatalogueFixture.h"
#include "support/FailingDisk.h"
#include "support/ScriptedServices.h"

#include <QDate>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using testsupport::RawDb;
using testsupport::TempCatalogue;

namespace {

constexpr int Limit = dbengine::Connection::GatherLimit;

// What one turn of the loop sets on the current record (nothing: it is posted unchanged).
using SetFields = std::function<void(TTable& file, qint64 id)>;
// A record's stored value of a column as the loop leaves it, by File ID.
using StoredValue = std::function<QVariant(qint64 id)>;

// Where a loop over the records stopped.
struct Walk {
    int posted = 0; // posts that returned
    QString error;  // the first error; null: none
    QString where;  // "Post <File ID>", "Close", or "after Post <File ID>" (a read between posts)
};

std::ostream& operator<<(std::ostream& os, const Walk& w) {
    return os << w.posted << " posted, " << (w.error.isNull() ? "no error" : w.error.toStdString()) << " at "
              << w.where.toStdString();
}

// The level a seeded archive has: 1, 2 and 3 in turn.
qint64 SeededLevel(qint64 id) {
    return 1 + id % 3;
}

// Shift UP as the main window runs it: a level that is not 1 goes up one; a record at 1 is posted as it is.
void ShiftUp(TTable& file, qint64) {
    TField& importance = file.FieldByName("Importance");
    const QString level = importance.AsString();
    if (level != "1")
        importance.SetAsString(QString::number(level.toLongLong() - 1));
}

qint64 ShiftedUp(qint64 level) {
    return level == 1 ? 1 : level - 1;
}

class GatheredChanges : public ::testing::Test {
protected:
    void SetUp() override { category = cat.AddCategory(cat.AddTopic("Games"), "Arcade"); }

    // `count` archives with the File IDs step, 2 step, ..., each at SeededLevel, in one category.
    void Seed(int count, qint64 step = 1) { Seed(cat, count, step); }
    static void Seed(TempCatalogue& where, int count, qint64 step = 1) {
        const qint64 category = where.AddCategory(where.AddTopic("Bulk"), "Arcade");
        RawDb db = where.Open();
        db.Exec("BEGIN");
        for (int i = 1; i <= count; ++i) {
            const qint64 id = i * step;
            db.Insert("INSERT INTO FILE (\"File ID\", \"Catagory ID\", \"Archive Name\", \"Size\", \"Date\", "
                      "\"Description\", \"Importance\") VALUES (?, ?, ?, ?, '1998-05-17', 'seeded', ?)",
                      {id, category, QString("arc%1.zip").arg(id), id * 10, SeededLevel(id)});
        }
        db.Exec("COMMIT");
    }

    // FILE through a table object that gathers its changes, as the main window's Table3 does.
    static void Gathering(TTable& file, const QString& index = QString()) {
        file.SetDatabaseName(TempCatalogue::DatabaseName());
        file.SetTableName("FILE.DB");
        file.SetIndexFieldNames(index);
        file.SetChangesGathered(true);
    }

    // The loop of the importance tools: for each record Edit, set, Post, Next; `after` runs after each
    // post. Stops at the first error and says where it came.
    static Walk PostEach(TTable& file, const SetFields& set,
                         const std::function<void(qint64 id, int posted)>& after = {}) {
        Walk w;
        QString at;
        try {
            for (file.First(); !file.Eof(); file.Next()) {
                const qint64 id = file.FieldByName("File ID").AsInteger();
                file.Edit();
                set(file, id);
                at = QString("Post %1").arg(id);
                file.Post();
                ++w.posted;
                at = QString("after Post %1").arg(id);
                if (after)
                    after(id, w.posted);
            }
        } catch (const EDatabaseError& e) {
            w.error = e.Message();
            w.where = at;
        }
        return w;
    }
    // Closes the table, which commits; its failure is the walk's error unless one came before.
    static void CloseAfter(TTable& file, Walk& w) {
        try {
            file.Close();
        } catch (const EDatabaseError& e) {
            if (!w.error.isNull()) {
                ADD_FAILURE() << "the Close failed too: " << e.Message().toStdString();
                return;
            }
            w.error = e.Message();
            w.where = "Close";
        }
        EXPECT_FALSE(file.Active());
    }

    // Each record's stored value of the column, by an independent read, against what `expected` gives
    // for its File ID; the first few that differ are named.
    ::testing::AssertionResult StoredAs(const QString& column, const StoredValue& expected,
                                        std::optional<qint64> records = std::nullopt) const {
        return StoredAs(cat, column, expected, records);
    }
    static ::testing::AssertionResult StoredAs(const TempCatalogue& where, const QString& column,
                                               const StoredValue& expected, std::optional<qint64> records) {
        const auto rows = where.Rows(QString("SELECT \"File ID\", \"%1\" FROM FILE ORDER BY 1").arg(column));
        if (records && qint64(rows.size()) != *records)
            return ::testing::AssertionFailure() << rows.size() << " records, not " << *records;
        int wrong = 0;
        std::string first;
        for (const auto& row : rows) {
            const QVariant want = expected(row[0].toLongLong());
            if (row[1] == want && row[1].isNull() == want.isNull())
                continue;
            if (++wrong <= 5)
                first += " File ID " + std::to_string(row[0].toLongLong()) + " holds " +
                         row[1].toString().toStdString() + " (" + (row[1].isNull() ? "null" : row[1].typeName()) +
                         "), not " + want.toString().toStdString() + ";";
        }
        if (wrong)
            return ::testing::AssertionFailure() << wrong << " of " << rows.size() << " records differ:" << first;
        return ::testing::AssertionSuccess();
    }

    ScopedScriptedServices services;
    TempCatalogue cat;
    qint64 category = 0;
};

// ---------------------------------------------------------------------------------------------------
// Many records: more than two batches and not a multiple of one.

constexpr int Many = 2 * Limit + 2050;

struct LoopCase {
    const char* name;
    qint64 step;        // between the File IDs: 1 dense, 5 far apart (every 5th key)
    const char* column; // the column the loop sets
    SetFields set;
    StoredValue stored; // by File ID, from the seeded values
};

class ManyRecords : public GatheredChanges, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(ManyRecords, EveryRecordEndsAsPostedAndNothingIsSeenElsewhereBeforeTheClose) {
    const LoopCase& c = GetParam();
    Seed(Many, c.step);
    const auto seeded = cat.Rows(QString("SELECT \"File ID\", \"%1\" FROM FILE ORDER BY 1").arg(c.column));
    std::vector<QVariant> before;
    for (const auto& row : seeded)
        before.push_back(row[1]);
    const auto unchanged = [&](qint64 id) { return before[size_t(id / c.step - 1)]; };
    TTable file;
    Gathering(file);
    file.Open();
    // Another program reads the file while the loop runs: it sees the file as it was, a batch written or not.
    RawDb other = cat.Open();
    Walk w = PostEach(file, c.set, [&](qint64, int posted) {
        if (posted == Limit + 10) {
            EXPECT_TRUE(StoredAs(c.column, unchanged)) << "after a batch was written";
        }
    });
    EXPECT_TRUE(w.error.isNull()) << w;
    EXPECT_EQ(w.posted, Many);
    EXPECT_EQ(other.Scalar("SELECT count(*) FROM FILE").toLongLong(), Many);
    EXPECT_TRUE(StoredAs(c.column, unchanged)) << "before the Close";
    CloseAfter(file, w);
    EXPECT_TRUE(w.error.isNull()) << w;
    EXPECT_TRUE(StoredAs(c.column, c.stored, Many));
    EXPECT_EQ(cat.IntegrityCheck(), "ok");
}

void Purge2(TTable& file, qint64) {
    file.FieldByName("Importance").SetAsString("2");
}

// A value of its own for every record: more sets of equal values than are written together.
void OwnSize(TTable& file, qint64 id) {
    file.FieldByName("Size").SetAsString(QString::number(5'000'000'000 + id));
}

// Text that is not ASCII, typed for every third record; every other third emptied (no value).
void OwnDescription(TTable& file, qint64 id) {
    if (id % 3 == 0)
        file.FieldByName("Description").SetAsString(QString::fromUtf8("Überarbeitet № %1 – ‘Kopie’").arg(id));
    else if (id % 3 == 1)
        file.FieldByName("Description").SetAsString(QString());
}

QVariant OwnDescriptionStored(qint64 id) {
    if (id % 3 == 0)
        return QString::fromUtf8("Überarbeitet № %1 – ‘Kopie’").arg(id);
    if (id % 3 == 1)
        return QVariant();
    return QString("seeded");
}

// Dates in the short date format, stored as ISO text.
void OwnDate(TTable& file, qint64 id) {
    file.FieldByName("Date").SetAsString(QDate(1990, 1, 1).addDays(id % 4000).toString("M/d/yy"));
}

const LoopCase LoopCases[] = {
    {"DenseShiftUp", 1, "Importance", ShiftUp, [](qint64 id) { return QVariant(ShiftedUp(SeededLevel(id))); }},
    {"FarApartShiftUp", 5, "Importance", ShiftUp, [](qint64 id) { return QVariant(ShiftedUp(SeededLevel(id))); }},
    {"DensePurge", 1, "Importance", Purge2, [](qint64) { return QVariant(qint64(2)); }},
    {"FarApartPurge", 5, "Importance", Purge2, [](qint64) { return QVariant(qint64(2)); }},
    {"DenseSizesOfTheirOwn", 1, "Size", OwnSize, [](qint64 id) { return QVariant(qint64(5'000'000'000 + id)); }},
    {"FarApartSizesOfTheirOwn", 5, "Size", OwnSize, [](qint64 id) { return QVariant(qint64(5'000'000'000 + id)); }},
    {"DenseDescriptionsTextAndNone", 1, "Description", OwnDescription, OwnDescriptionStored},
    {"FarApartDescriptionsTextAndNone", 5, "Description", OwnDescription, OwnDescriptionStored},
    {"DenseDates", 1, "Date", OwnDate,
     [](qint64 id) { return QVariant(QDate(1990, 1, 1).addDays(id % 4000).toString(Qt::ISODate)); }},
};

INSTANTIATE_TEST_SUITE_P(Loops, ManyRecords, ::testing::ValuesIn(LoopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------
// A record the database refuses.

enum class Refusal { Check, Trigger };

struct RefusedCase {
    const char* name;
    qint64 refused; // the File ID of the record that may not change
    bool shiftUp;   // Shift UP over mixed levels; else a purge of every level 3 to 1
};

class RefusedRecord : public GatheredChanges, public ::testing::WithParamInterface<RefusedCase> {
protected:
    // Seeds Many archives in the catalogue, refuses the change of the case's record by a CHECK constraint
    // of FILE or by a trigger, runs the loop and closes. Gives where it stopped; `levels` are the levels
    // stored then, by an independent read.
    Walk Run(TempCatalogue& where, Refusal refusal, std::vector<qint64>& levels) {
        const RefusedCase& c = GetParam();
        Seed(where, Many);
        if (!c.shiftUp)
            where.Exec("UPDATE FILE SET \"Importance\" = 3");
        where.Exec(QString("UPDATE FILE SET \"Importance\" = 3 WHERE \"File ID\" = %1").arg(c.refused));
        if (refusal == Refusal::Check)
            where.AddCheckConstraint("FILE", "locked",
                                     QString("\"File ID\" <> %1 OR \"Importance\" = 3").arg(c.refused));
        else
            where.Exec(QString("CREATE TRIGGER refuse BEFORE UPDATE ON FILE WHEN OLD.\"File ID\" = %1 AND "
                               "NEW.\"Importance\" IS NOT 3 BEGIN SELECT RAISE(ABORT, 'locked'); END")
                           .arg(c.refused));
        seeded = Levels(where);
        TTable file;
        Gathering(file);
        file.Open();
        Walk w = PostEach(file, c.shiftUp ? SetFields(ShiftUp) : SetFields([](TTable& t, qint64) {
                              t.FieldByName("Importance").SetAsString("1");
                          }));
        if (!w.error.isNull() && w.where != "Close") {
            // The table shows what is stored: the refused record and those after it as they were.
            file.Cancel();
            for (const qint64 id : {c.refused - 1, c.refused, c.refused + 1}) {
                if (id < 1 || id > Many)
                    continue;
                EXPECT_TRUE(file.FindKey(id)) << "File ID " << id;
                EXPECT_EQ(file.FieldByName("Importance").AsInteger(), Expected(id)) << "File ID " << id;
            }
        }
        CloseAfter(file, w);
        levels = Levels(where);
        return w;
    }
    static std::vector<qint64> Levels(const TempCatalogue& where) {
        std::vector<qint64> levels;
        for (const auto& row : where.Rows("SELECT \"Importance\" FROM FILE ORDER BY \"File ID\""))
            levels.push_back(row[0].toLongLong());
        return levels;
    }
    // The record's level once the run stopped: moved before the refused record, as it was from there on.
    qint64 Expected(qint64 id) const {
        const qint64 was = seeded[size_t(id - 1)];
        if (id >= GetParam().refused)
            return was;
        return GetParam().shiftUp ? ShiftedUp(was) : 1;
    }
    std::vector<qint64> seeded;
};

// Gathered changes are written when a batch is full, so a refusal comes at the post that filled the
// batch the refused record is in, or at the Close for the last batch.
QString WhereTheBatchIsWritten(qint64 refused) {
    const qint64 full = (refused + Limit - 1) / Limit * Limit;
    return full <= Many ? QString("Post %1").arg(full) : QString("Close");
}

TEST_P(RefusedRecord, ByACheckConstraintOrATrigger_TheRunStopsThereWithTheSameLevelsKept) {
    const qint64 refused = GetParam().refused;
    std::vector<qint64> checked, triggered;
    {
        TempCatalogue own;
        const Walk w = Run(own, Refusal::Check, checked);
        EXPECT_EQ(w.error, "Cannot change a record of table 'FILE': CHECK constraint failed: locked") << w;
        EXPECT_EQ(w.where, WhereTheBatchIsWritten(refused)) << w;
        EXPECT_TRUE(StoredAs(
            own, "Importance", [&](qint64 id) { return QVariant(Expected(id)); }, Many));
        EXPECT_EQ(own.IntegrityCheck(), "ok");
    }
    {
        // A table whose writes fire a trigger writes each change at once: the refusal is its own post's.
        TempCatalogue own;
        const Walk w = Run(own, Refusal::Trigger, triggered);
        EXPECT_EQ(w.error, "Cannot change a record of table 'FILE': locked") << w;
        EXPECT_EQ(w.where, QString("Post %1").arg(refused)) << w;
        EXPECT_EQ(w.posted, refused - 1);
        EXPECT_TRUE(StoredAs(
            own, "Importance", [&](qint64 id) { return QVariant(Expected(id)); }, Many));
    }
    EXPECT_EQ(checked, triggered);
}

const RefusedCase RefusedCases[] = {
    {"TheFirstRecord", 1, false},
    {"InsideTheFirstBatch", 1777, true},
    {"BeforeTheLastOfABatch", Limit - 1, true},
    {"TheLastOfABatch", Limit, false},
    {"TheFirstOfTheNextBatch", Limit + 1, true},
    {"InTheLastBatch", 2 * Limit + 1000, true},
    {"TheLastRecord", Many, false},
};

INSTANTIATE_TEST_SUITE_P(Records, RefusedRecord, ::testing::ValuesIn(RefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
