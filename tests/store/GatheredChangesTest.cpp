// A table object that gathers the changes it posts (TTable::SetChangesGathered), walked record by record
// the way the importance tools walk FILE: every record ends as it was posted, another program sees none
// of it before the commit, reads through the engine see the changes at once, and a record the database
// refuses (a CHECK constraint, a trigger, a record another program deleted, a full disk) stops the run
// at that record, the records before it keeping their changes and it and the ones after it keeping
// their old values, exactly as when each change is written at once.
#include "platform/Application.h"
#include "store/Connection.h"
#include "store/DB.h"
#include "store/DBCtrls.h"
#include "support/CatalogueFixture.h"
#include "support/FailingDisk.h"
#include "support/ScriptedServices.h"
#include "support/Typing.h"
#include "support/Wait.h"

#include <QDate>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <map>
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
    QString where;  // "Post <n>", "Close", or "after Post <n>" (a read between posts), n the place in the walk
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

// FILE made anew with a CHECK constraint "locked" that keeps the record with the File ID at level 3, and
// the error a post of another level gets.
void LockAtLevel3(TempCatalogue& where, qint64 id) {
    where.AddCheckConstraint("FILE", "locked", QString("\"File ID\" <> %1 OR \"Importance\" = 3").arg(id));
}
const QString Locked = "Cannot change a record of table 'FILE': CHECK constraint failed: locked";

class GatheredChanges : public ::testing::Test {
protected:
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
    // post. Stops at the first error and says where it came, by the record's place in the walk (from 1).
    static Walk PostEach(TTable& file, const SetFields& set,
                         const std::function<void(qint64 id, int posted)>& after = {}) {
        Walk w;
        QString at;
        try {
            for (file.First(); !file.Eof(); file.Next()) {
                const qint64 id = file.FieldByName("File ID").AsInteger();
                file.Edit();
                set(file, id);
                at = QString("Post %1").arg(w.posted + 1);
                file.Post();
                ++w.posted;
                at = QString("after Post %1").arg(w.posted);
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

void PrintTo(const LoopCase& c, std::ostream* os) {
    *os << c.name;
}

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
    // Another program reads the file while the loop runs (StoredAs reads through a connection of its
    // own): it sees the file as it was, a batch written or not.
    Walk w = PostEach(file, c.set, [&](qint64, int posted) {
        if (posted == Limit + 10) {
            EXPECT_TRUE(StoredAs(c.column, unchanged)) << "after a batch was written";
        }
    });
    EXPECT_TRUE(w.error.isNull()) << w;
    EXPECT_EQ(w.posted, Many);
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

// Text that is not ASCII for every third record; every other third emptied (no value).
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
    qint64 refused; // the place in the walk (from 1) of the record that may not change
    bool shiftUp;   // Shift UP over mixed levels; else a purge of every level 3 to 1
    qint64 step;    // between the File IDs: 1 dense, 5 far apart
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedRecord : public GatheredChanges, public ::testing::WithParamInterface<RefusedCase> {
protected:
    // Seeds Many archives in the catalogue, refuses the change of the case's record by a CHECK constraint
    // of FILE or by a trigger, runs the loop and closes. Gives where it stopped; `levels` are the levels
    // stored then, by an independent read.
    Walk Run(TempCatalogue& where, Refusal refusal, std::vector<qint64>& levels) {
        const RefusedCase& c = GetParam();
        const qint64 refusedId = c.refused * c.step;
        Seed(where, Many, c.step);
        if (!c.shiftUp)
            where.Exec("UPDATE FILE SET \"Importance\" = 3");
        where.Exec(QString("UPDATE FILE SET \"Importance\" = 3 WHERE \"File ID\" = %1").arg(refusedId));
        if (refusal == Refusal::Check)
            LockAtLevel3(where, refusedId);
        else
            where.Exec(QString("CREATE TRIGGER refuse BEFORE UPDATE ON FILE WHEN OLD.\"File ID\" = %1 AND "
                               "NEW.\"Importance\" IS NOT 3 BEGIN SELECT RAISE(ABORT, 'locked'); END")
                           .arg(refusedId));
        seeded = Levels(where);
        TTable file;
        Gathering(file);
        file.Open();
        Walk w = PostEach(file, c.shiftUp ? SetFields(ShiftUp) : SetFields([](TTable& t, qint64) {
                              t.FieldByName("Importance").SetAsString("1");
                          }));
        if (!w.error.isNull() && w.where != "Close") {
            // The post that failed leaves its record in edit mode, as any failed post does; the table
            // shows what is stored: the refused record and those after it as they were, the one whose
            // post failed too.
            EXPECT_EQ(file.State(), dsEdit) << w;
            file.Cancel();
            const qint64 failed = file.FieldByName("File ID").AsInteger();
            EXPECT_EQ(file.FieldByName("Importance").AsInteger(), Expected(failed)) << "File ID " << failed;
            for (const qint64 place : {c.refused - 1, c.refused, c.refused + 1}) {
                if (place < 1 || place > Many)
                    continue;
                const qint64 id = place * c.step;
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
        const qint64 place = id / GetParam().step;
        const qint64 was = seeded[size_t(place - 1)];
        if (place >= GetParam().refused)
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
        EXPECT_EQ(w.error, Locked) << w;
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
    {"TheFirstRecord", 1, false, 1},
    {"InsideTheFirstBatch", 1777, true, 1},
    {"BeforeTheLastOfABatch", Limit - 1, true, 1},
    {"TheLastOfABatch", Limit, false, 1},
    {"TheFirstOfTheNextBatch", Limit + 1, true, 1},
    {"InTheLastBatch", 2 * Limit + 1000, true, 1},
    {"TheLastRecord", Many, false, 1},
    {"FarApartInsideTheFirstBatch", 1777, true, 5},
    {"FarApartInTheLastBatch", 2 * Limit + 1000, false, 5},
};

INSTANTIATE_TEST_SUITE_P(Records, RefusedRecord, ::testing::ValuesIn(RefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------
// Through a bound edit, as the main window sets the level.

class ThroughABoundEdit : public GatheredChanges, public ::testing::WithParamInterface<bool> {};

// A hidden edit (the main window's DBEdit1) reads the field only when its text is asked for, so the
// changes stay gathered until the batch is full; a shown one reads the record again as soon as it is
// posted, so each post is written at once and the refusal is the refused record's own post's. Either
// way the same levels are kept.
TEST_P(ThroughABoundEdit, TheRefusalComesWhereTheChangesAreWritten) {
    const bool shown = GetParam();
    constexpr qint64 refused = 100;
    Seed(Limit + 100);
    cat.Exec("UPDATE FILE SET \"Importance\" = 3");
    LockAtLevel3(cat, refused);
    QWidget form;
    TTable file;
    Gathering(file);
    TDataSource source(&file);
    TDBEdit edit(&form);
    edit.SetDataSource(&source);
    edit.SetDataField("Importance");
    edit.SetVisible(shown);
    if (shown)
        form.show();
    file.Open();
    Walk w = PostEach(file, [&](TTable&, qint64) { edit.SetText("1"); });
    CloseAfter(file, w);
    EXPECT_EQ(w.error, Locked) << w;
    EXPECT_EQ(w.where, QString("Post %1").arg(shown ? refused : Limit)) << w;
    EXPECT_TRUE(StoredAs(
        "Importance", [](qint64 id) { return QVariant(qint64(id < refused ? 1 : 3)); }, Limit + 100));
}

class ShownBoundEdit : public GatheredChanges, public ::testing::WithParamInterface<bool> {};

TEST_P(ShownBoundEdit, APostThatFailsLeavesItsRecordInEditModeWithTheTypedText) {
    // A gathering table under a shown edit: the edit reads the record again as the post ends, so the
    // change is written by the post itself. When the database refuses it the post fails, and its
    // record stays in edit mode with the text the user typed, as when the change is written at once;
    // Cancel then shows what is stored.
    Seed(3);
    cat.Exec("UPDATE FILE SET \"Importance\" = 3");
    LockAtLevel3(cat, 2);
    QWidget form;
    TTable file;
    Gathering(file);
    file.SetChangesGathered(GetParam());
    TDataSource source(&file);
    TDBEdit edit(&form);
    edit.SetDataSource(&source);
    edit.SetDataField("Importance");
    form.show();
    file.Open();
    file.SetRecNo(2);
    file.Edit();
    testsupport::TypeOver(&edit, "1");
    try {
        file.Post();
        ADD_FAILURE() << "posted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), Locked);
    }
    EXPECT_EQ(file.State(), dsEdit);
    EXPECT_EQ(edit.Text(), "1");
    file.Cancel();
    EXPECT_EQ(edit.Text(), "3");
    file.Close();
    EXPECT_TRUE(StoredAs(
        "Importance", [](qint64) { return QVariant(qint64(3)); }, 3));
}

INSTANTIATE_TEST_SUITE_P(Writes, ShownBoundEdit, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Gathered" : "WrittenAtOnce"); });

INSTANTIATE_TEST_SUITE_P(Edits, ThroughABoundEdit, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Shown" : "Hidden"); });

// ---------------------------------------------------------------------------------------------------
// Reads between the posts.

// Datasets of the same file that read while the loop runs. They stay open until the loop's table is
// closed: closing one would commit.
struct Readers {
    TTable other;      // FILE through another table object, opened before the loop
    TTable categories; // CATAGORY
    TTable byKey;      // FILE in key order, opened while the loop runs
    TTable byLevel;    // FILE in the order of "Importance"
    TQuery query;
    Readers() {
        for (TDataSet* d : All())
            d->SetDatabaseName(TempCatalogue::DatabaseName());
        other.SetTableName("FILE");
        byKey.SetTableName("FILE");
        categories.SetTableName("CATAGORY");
        byLevel.SetTableName("FILE");
        byLevel.SetIndexFieldNames("Importance");
    }
    std::vector<TDataSet*> All() { return {&other, &categories, &byKey, &byLevel, &query}; }
    void CloseAll() {
        for (TDataSet* d : All())
            d->Close();
    }
};

struct ReadCase {
    const char* name;
    // Whether what it reads could show the changes posted so far (the records 1 to Posted), which must
    // then be written first.
    bool sees;
    std::function<QString(Readers&, const TempCatalogue&)> read; // what it found
    const char* found;
};

constexpr int Posted = 500;  // posts before the read, all of them gathered
constexpr int Refused = 300; // a record among them the database refuses in the second test
constexpr int Records = Limit + 100;

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadBetweenPosts : public GatheredChanges, public ::testing::WithParamInterface<ReadCase> {
protected:
    void SetUp() override {
        GatheredChanges::SetUp();
        Seed(Records);
        // The records posted before the read at level 3, the others at 2: in the order of the levels the
        // posted ones come last until their change to 1 is seen.
        cat.Exec(QString("UPDATE FILE SET \"Importance\" = CASE WHEN \"File ID\" <= %1 THEN 3 ELSE 2 END").arg(Posted));
        cat.Exec("CREATE INDEX \"FILE_Importance\" ON FILE (\"Importance\")"); // as another tool may add
    }
    static qint64 Seeded(qint64 id) { return id <= Posted ? 3 : 2; }
    // The purge to 1, with the case's read after the post of record Posted.
    Walk Run(QString& found) {
        readers.other.Open();
        readers.other.SetRecNo(Posted / 2);
        EXPECT_EQ(readers.other.FieldByName("Importance").AsString(), "3");
        TTable file;
        Gathering(file);
        file.Open();
        Walk w = PostEach(
            file, [](TTable& t, qint64) { t.FieldByName("Importance").SetAsString("1"); },
            [&](qint64 id, int) {
                if (id == Posted)
                    found = GetParam().read(readers, cat);
            });
        CloseAfter(file, w);
        readers.CloseAll();
        return w;
    }
    Readers readers;
};

TEST_P(ReadBetweenPosts, SeesTheChangesPostedBefore) {
    QString found;
    Walk w = Run(found);
    EXPECT_TRUE(w.error.isNull()) << w;
    EXPECT_EQ(found, GetParam().found);
    EXPECT_TRUE(StoredAs(
        "Importance", [](qint64) { return QVariant(qint64(1)); }, Records));
}

TEST_P(ReadBetweenPosts, ThatMustWriteThemTakesTheRefusalElseItComesWhenTheBatchIsFull) {
    LockAtLevel3(cat, Refused);
    QString found;
    Walk w = Run(found);
    EXPECT_EQ(w.error, Locked) << w;
    if (GetParam().sees) {
        EXPECT_EQ(w.where, QString("after Post %1").arg(Posted)) << w;
    } else {
        EXPECT_EQ(w.where, QString("Post %1").arg(Limit)) << w;
        EXPECT_EQ(found, GetParam().found);
    }
    EXPECT_TRUE(StoredAs(
        "Importance", [](qint64 id) { return QVariant(id < Refused ? 1 : Seeded(id)); }, Records));
}

const ReadCase ReadCases[] = {
    {"AnotherTableReadingAPostedRecordItHadRead", true,
     [](Readers& r, const TempCatalogue&) {
         r.other.SetRecNo(Posted / 2);
         return r.other.FieldByName("Importance").AsString();
     },
     "1"},
    {"AnotherTableFindingAPostedRecord", true,
     [](Readers& r, const TempCatalogue&) {
         return r.other.FindKey(Posted - 1) ? r.other.FieldByName("Importance").AsString() : QString("not found");
     },
     "1"},
    {"AnotherTableOpenedInKeyOrder", true,
     [](Readers& r, const TempCatalogue&) {
         r.byKey.Open();
         return r.byKey.FieldByName("Importance").AsString();
     },
     "1"},
    {"AnotherTableOpenedInTheOrderOfTheChangedField", true,
     [](Readers& r, const TempCatalogue&) {
         r.byLevel.Open();
         const QString first = r.byLevel.FieldByName("File ID").AsString();
         int ones = 0;
         for (; !r.byLevel.Eof() && r.byLevel.FieldByName("Importance").AsString() == "1"; r.byLevel.Next())
             ++ones;
         return QString("File ID %1 first, %2 at level 1").arg(first).arg(ones);
     },
     "File ID 1 first, 500 at level 1"},
    {"AQueryCountingTheChangedField", true,
     [](Readers& r, const TempCatalogue&) {
         r.query.SQL().Add("SELECT count(*) AS n FROM \"FILE\" WHERE \"Importance\" = 1");
         r.query.Open();
         return r.query.FieldByName("n").AsString();
     },
     "500"},
    {"AQueryOfAnotherTable", true,
     [](Readers& r, const TempCatalogue&) {
         r.query.SQL().Add("SELECT count(*) AS n FROM \"CATAGORY\"");
         r.query.Open();
         return r.query.FieldByName("n").AsString();
     },
     "1"},
    {"ClosingAnotherTableOfTheFile", true,
     [](Readers& r, const TempCatalogue& cat) {
         r.categories.Open();
         r.categories.Close(); // commits what the file was given: another program sees it
         return cat.Scalar("SELECT count(*) FROM FILE WHERE \"Importance\" = 1").toString();
     },
     "500"},
    {"AnotherTableReadingARecordNotYetPosted", false,
     [](Readers& r, const TempCatalogue&) {
         r.other.SetRecNo(Posted + 300);
         return r.other.FieldByName("Importance").AsString();
     },
     "2"},
    {"ATableOfAnotherTable", false,
     [](Readers& r, const TempCatalogue&) {
         r.categories.Open();
         return r.categories.FieldByName("Catagory Name").AsString();
     },
     "Arcade"},
};

INSTANTIATE_TEST_SUITE_P(Reads, ReadBetweenPosts, ::testing::ValuesIn(ReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------
// A walk in another order than the keys'.

class WalkInNameOrder : public GatheredChanges {
protected:
    void SetUp() override {
        GatheredChanges::SetUp();
        Seed(Records);
        cat.Exec("UPDATE FILE SET \"Importance\" = 3");
        cat.Exec("CREATE INDEX \"FILE_Archive Name\" ON FILE (\"Archive Name\")");
        // By name: arc1.zip, arc10.zip, arc100.zip, arc1000.zip, ... arc1009.zip, arc101.zip, ...
        const auto names = cat.Rows("SELECT \"File ID\" FROM FILE ORDER BY \"Archive Name\"");
        for (size_t i = 0; i < names.size(); ++i)
            place[names[i][0].toLongLong()] = int(i);
    }
    static void Purge1(TTable& t, qint64) { t.FieldByName("Importance").SetAsString("1"); }
    std::map<qint64, int> place; // each File ID's place in the walk
};

TEST_F(WalkInNameOrder, EveryRecordEndsAsPostedAndReadsSeeThemAll) {
    TTable file, other;
    Gathering(file, "Archive Name");
    other.SetDatabaseName(TempCatalogue::DatabaseName());
    other.SetTableName("FILE");
    file.Open();
    other.Open();
    QString seen;
    Walk w = PostEach(file, Purge1, [&](qint64 id, int) {
        // After arc1000.zip to arc1009.zip comes arc101.zip: a key below those posted just before. The
        // other table reads the row of one of those (in key order, its 1005th record is File ID 1005).
        if (id == 101) {
            other.SetRecNo(1005);
            seen = other.FieldByName("File ID").AsString() + " at " + other.FieldByName("Importance").AsString();
        }
    });
    EXPECT_EQ(seen, "1005 at 1");
    CloseAfter(file, w);
    other.Close();
    EXPECT_TRUE(w.error.isNull()) << w;
    EXPECT_TRUE(StoredAs(
        "Importance", [](qint64) { return QVariant(qint64(1)); }, Records));
}

TEST_F(WalkInNameOrder, ARefusedRecordKeepsTheRecordsPostedBeforeItInThatOrder) {
    constexpr qint64 refused = 1777;
    LockAtLevel3(cat, refused);
    TTable file;
    Gathering(file, "Archive Name");
    file.Open();
    Walk w = PostEach(file, Purge1);
    CloseAfter(file, w);
    EXPECT_EQ(w.error, Locked) << w;
    const int stop = place.at(refused);
    EXPECT_TRUE(StoredAs(
        "Importance", [&](qint64 id) { return QVariant(qint64(place.at(id) < stop ? 1 : 3)); }, Records));
}

// ---------------------------------------------------------------------------------------------------
// A record another program deleted after the table was opened.

struct DeletedCase {
    const char* name;
    int records;
    qint64 deleted;    // its place in the walk, from 1
    bool changed;      // the loop sets its level; else it posts it unchanged
    const char* where; // where "Record not found" comes
    qint64 step = 1;   // between the File IDs: 1 dense, 5 far apart
};

void PrintTo(const DeletedCase& c, std::ostream* os) {
    *os << c.name;
}

class DeletedMeanwhile : public GatheredChanges, public ::testing::WithParamInterface<DeletedCase> {};

TEST_P(DeletedMeanwhile, IsNotFoundAtItsPlace_TheRecordsBeforeItKeepTheirChanges) {
    const DeletedCase& c = GetParam();
    Seed(c.records, c.step);
    cat.Exec("UPDATE FILE SET \"Importance\" = 3");
    TTable file;
    Gathering(file);
    file.Open();
    cat.Exec(QString("DELETE FROM FILE WHERE \"File ID\" = %1").arg(c.deleted * c.step));
    // The keys of the first records were read when the table opened: the deleted one is among them, its
    // fields no longer readable, so it is known by its place.
    qint64 place = 0;
    Walk w = PostEach(file, [&](TTable& t, qint64) {
        if (++place != c.deleted || c.changed)
            t.FieldByName("Importance").SetAsString("1");
    });
    CloseAfter(file, w);
    EXPECT_EQ(w.error, "Record not found") << w;
    EXPECT_EQ(w.where, c.where) << w;
    EXPECT_TRUE(StoredAs(
        "Importance", [&](qint64 id) { return QVariant(qint64(id < c.deleted * c.step ? 1 : 3)); }, c.records - 1));
}

const DeletedCase DeletedCases[] = {
    {"ChangedFirstRecord", Limit + 100, 1, true, "Post 4000"},
    {"UnchangedFirstRecord", Limit + 100, 1, false, "Post 1"},
    {"ChangedInsideABatch", Limit + 100, 100, true, "Post 4000"},
    {"UnchangedInsideABatch", Limit + 100, 100, false, "Post 4000"},
    {"ChangedInTheLastBatch", 300, 200, true, "Close"},
    {"UnchangedInTheLastBatch", 300, 200, false, "Close"},
    {"FarApartChangedInsideABatch", Limit + 100, 100, true, "Post 4000", 5},
    {"FarApartUnchangedInsideABatch", Limit + 100, 100, false, "Post 4000", 5},
};

INSTANTIATE_TEST_SUITE_P(Records, DeletedMeanwhile, ::testing::ValuesIn(DeletedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------
// The table object destroyed part-way, without a Close.

enum class End {
    Command,   // the dispatched handler returns
    Boundary,  // a command boundary outside any handler
    EventLoop, // back in the event loop, nothing else
};

struct DestroyedCase {
    const char* name;
    End end;
    qint64 refused; // the File ID the database refuses; 0 none
};

void PrintTo(const DestroyedCase& c, std::ostream* os) {
    *os << c.name;
}

class DestroyedPartWay : public GatheredChanges, public ::testing::WithParamInterface<DestroyedCase> {};

// Posts past the first batch: a batch is written, the rest still gathered when the table goes.
constexpr int PostedBeforeDestroyed = Limit + 1000;

TEST_P(DestroyedPartWay, TheEndOfTheCommandSavesWhatItGathered) {
    const DestroyedCase& c = GetParam();
    Seed(Many);
    cat.Exec("UPDATE FILE SET \"Importance\" = 3");
    const QString& refusal = Locked;
    if (c.refused) {
        LockAtLevel3(cat, c.refused);
        if (c.end != End::Boundary)
            services->ExpectError(refusal);
    }
    const auto postAndDrop = [] {
        TTable file;
        Gathering(file);
        file.Open();
        file.First();
        for (int posted = 0; posted < PostedBeforeDestroyed; ++posted, file.Next()) {
            file.Edit();
            file.FieldByName("Importance").SetAsString("1");
            file.Post();
        }
    }; // destroyed open
    const qint64 kept = c.refused ? c.refused - 1 : PostedBeforeDestroyed;
    const StoredValue expected = [&](qint64 id) { return QVariant(qint64(id <= kept ? 1 : 3)); };
    switch (c.end) {
    case End::Command:
        Application->Dispatch(postAndDrop);
        break;
    case End::Boundary:
        postAndDrop();
        EXPECT_TRUE(StoredAs(
            "Importance", [](qint64) { return QVariant(qint64(3)); }, Many))
            << "before it";
        try {
            testsupport::EndCommand();
            EXPECT_EQ(c.refused, 0) << "the refusal was not reported";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), refusal);
        }
        break;
    case End::EventLoop:
        postAndDrop();
        EXPECT_TRUE(StoredAs(
            "Importance", [](qint64) { return QVariant(qint64(3)); }, Many))
            << "before it";
        EXPECT_TRUE(testsupport::WaitFor([&] { return bool(StoredAs("Importance", expected, Many)); }));
        if (c.refused) {
            EXPECT_TRUE(testsupport::WaitFor([&] { return services->ExpectedErrors.empty(); }));
        }
        break;
    }
    EXPECT_TRUE(StoredAs("Importance", expected, Many));
    EXPECT_EQ(cat.IntegrityCheck(), "ok");
}

const DestroyedCase DestroyedCases[] = {
    {"AtTheEndOfTheCommand", End::Command, 0},
    {"AtACommandBoundary", End::Boundary, 0},
    {"BackInTheEventLoop", End::EventLoop, 0},
    {"RefusedAtTheEndOfTheCommand", End::Command, Limit + 500},
    {"RefusedAtACommandBoundary", End::Boundary, Limit + 500},
    {"RefusedBackInTheEventLoop", End::EventLoop, Limit + 500},
};

INSTANTIATE_TEST_SUITE_P(Ends, DestroyedPartWay, ::testing::ValuesIn(DestroyedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------
// A full disk.

struct FullDiskCase {
    const char* name;
    bool gathered;
    int description; // characters of each record's description: long ones fill SQLite's cache part-way
    bool spills;     // so the file must be written before the end
};

void PrintTo(const FullDiskCase& c, std::ostream* os) {
    *os << c.name;
}

class DiskFullPartWay : public GatheredChanges, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(DiskFullPartWay, FailsTheRunAndKeepsNothingOfIt) {
    const FullDiskCase& c = GetParam();
    Seed(Many);
    cat.Exec(
        QString("UPDATE FILE SET \"Importance\" = 3, \"Description\" = printf('%.*c', %1, 'x')").arg(c.description));
    TTable file;
    Gathering(file);
    file.SetChangesGathered(c.gathered);
    file.Open();
    std::optional<testsupport::FullDisk> full;
    Walk w = PostEach(
        file, [](TTable& t, qint64) { t.FieldByName("Importance").SetAsString("1"); },
        [&](qint64, int posted) {
            if (posted == 100)
                full.emplace();
        });
    if (!w.error.isNull()) {
        // The table shows what is stored.
        file.Cancel();
        EXPECT_TRUE(file.FindKey(50));
        EXPECT_EQ(file.FieldByName("Importance").AsString(), "3");
    }
    CloseAfter(file, w);
    full.reset();
    ASSERT_FALSE(w.error.isNull()) << w;
    // Whatever failed, the error says that nothing of the run was kept, and nothing was.
    const bool undone = w.error.endsWith("disk I/O error; the changes not yet saved were undone");
    const bool notKept =
        w.error == "Cannot save the changes to c:\\download: disk I/O error; they were not kept" && w.where == "Close";
    EXPECT_TRUE(undone || notKept) << w;
    EXPECT_EQ(w.where == "Close", !c.spills) << w;
    if (c.gathered && w.where != "Close") {
        EXPECT_EQ(w.where.mid(5).toInt() % Limit, 0) << "a gathered write fails where a batch is written: " << w;
    }
    EXPECT_TRUE(StoredAs(
        "Importance", [](qint64) { return QVariant(qint64(3)); }, Many));
    EXPECT_EQ(cat.IntegrityCheck(), "ok");
    // With room again, the run goes through.
    file.Open();
    w = PostEach(file, [](TTable& t, qint64) { t.FieldByName("Importance").SetAsString("1"); });
    CloseAfter(file, w);
    EXPECT_TRUE(w.error.isNull()) << w;
    EXPECT_TRUE(StoredAs(
        "Importance", [](qint64) { return QVariant(qint64(1)); }, Many));
}

const FullDiskCase FullDiskCases[] = {
    {"GatheredAllInTheCache", true, 10, false},
    {"GatheredSpillingPartWay", true, 4000, true},
    {"WrittenAtOnceAllInTheCache", false, 10, false},
    {"WrittenAtOnceSpillingPartWay", false, 4000, true},
};

INSTANTIATE_TEST_SUITE_P(Disks, DiskFullPartWay, ::testing::ValuesIn(FullDiskCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
