// The importance tools when a record cannot take its new level: the run stops at that record with the
// error shown by the default error handler, every record before it keeps its new level, it and the
// records after it keep theirs, and no count is shown; the same whether the changes were gathered or
// written at once. The same holds when the levels cannot be saved,
// when FILE lacks "Importance", and for stored levels at the ends of the whole-number range.
#include "platform/Application.h"
#include "shell/Main.h"
#include "store/Connection.h"
#include "support/CatalogueFixture.h"
#include "support/FailingDisk.h"
#include "support/ScriptedServices.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <gtest/gtest.h>
#include <limits>
#include <tuple>

namespace {

using testsupport::TempCatalogue;

class ImportanceFailure : public ::testing::Test {
protected:
    void TearDown() override {
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (Application)
            Application->OnHint = nullptr;
    }
    // `count` archives at `level`, in one transaction.
    void AddArchives(int count, int level) {
        const qint64 c = cat.AddCategory(cat.AddTopic("Games"), "Arcade");
        testsupport::RawDb db = cat.Open();
        db.Exec("BEGIN");
        for (int i = 1; i <= count; ++i)
            db.Insert("INSERT INTO FILE (\"Catagory ID\", \"Archive Name\", \"Importance\") VALUES (?, ?, ?)",
                      {c, QString("arc%1.zip").arg(i), qint64(level)});
        db.Exec("COMMIT");
    }
    void Make() {
        Application->Dispatch([&] { form = CreateForm<TMainForm>(); });
        ASSERT_TRUE(form);
    }
    void Tool(const QString& mode, int level) {
        services->Dialogs.clear();
        services->Answers.push_back(mrYes);
        Application->Dispatch([&] { form->UpdateImportance(mode, level); });
    }
    std::vector<QVariant> Levels() const {
        std::vector<QVariant> levels;
        for (const auto& row : cat.Rows("SELECT \"Importance\" FROM FILE ORDER BY \"File ID\""))
            levels.push_back(row[0]);
        return levels;
    }
    // The confirmation, then the one error; no count.
    void ExpectStoppedWith(const QString& message) {
        ASSERT_EQ(services->Dialogs.size(), 2u) << services->Dialogs.back().Text.toStdString();
        EXPECT_EQ(services->Dialogs[0].Type, mtConfirmation);
        EXPECT_EQ(services->Dialogs[1].Type, mtError);
        EXPECT_TRUE(services->Dialogs[1].Text.contains(message)) << services->Dialogs[1].Text.toStdString();
        for (const auto& d : services->Dialogs)
            EXPECT_FALSE(d.Text.contains("archives updated"));
        EXPECT_FALSE(form->Table3->Active());
    }

    TempCatalogue cat;
    ScopedScriptedServices services;
    QPointer<TMainForm> form;
};

TEST_F(ImportanceFailure, ARecordTheDatabaseRefusesStopsTheRunThere) {
    // Used to show "200 archives updated" with records 65 to 99 at their old level.
    AddArchives(200, 3);
    cat.Exec("CREATE TRIGGER refuse BEFORE UPDATE ON FILE WHEN OLD.\"File ID\" = 100 "
             "BEGIN SELECT RAISE(ABORT, 'archive 100 is locked'); END");
    Make();
    services->ExpectError("archive 100 is locked");
    Tool("shiftup", 0);
    ExpectStoppedWith("archive 100 is locked");
    const std::vector<QVariant> levels = Levels();
    ASSERT_EQ(levels.size(), 200u);
    for (size_t i = 0; i < levels.size(); ++i)
        ASSERT_EQ(levels[i].toLongLong(), i < 99 ? 2 : 3) << "File ID " << i + 1;
}

TEST_F(ImportanceFailure, LevelsThatCannotBeSavedShowNoCount) {
    // Used to lose the failure when the table closed, and show the count.
    AddArchives(5, 3);
    Make();
    TTable topics; // keeps the catalogue open, so that nothing but the save needs the disk
    topics.SetDatabaseName(TempCatalogue::DatabaseName());
    topics.SetTableName("TOPIC");
    topics.Open();
    services->ExpectError("Cannot save the changes to c:\\download");
    {
        testsupport::FullDisk full;
        Tool("purge", 1);
    }
    ExpectStoppedWith("Cannot save the changes to c:\\download");
    EXPECT_EQ(Levels(), std::vector<QVariant>(5, qint64(3)));
    // With room on the disk again the tool runs as usual.
    Tool("purge", 1);
    ASSERT_EQ(services->Dialogs.size(), 2u);
    EXPECT_EQ(services->Dialogs[1].Text, "5 archives updated");
    EXPECT_EQ(Levels(), std::vector<QVariant>(5, qint64(1)));
}

TEST_F(ImportanceFailure, AFileTableWithoutImportanceFailsTheRun) {
    // Used to say "3 archives updated" and write nothing.
    AddArchives(3, 2);
    cat.Exec("ALTER TABLE FILE DROP COLUMN \"Importance\"");
    Make();
    services->ExpectError("Field 'Importance' not found");
    Tool("purge", 1);
    ExpectStoppedWith("Field 'Importance' not found");
}

// A refused archive among more than a batch of gathered changes (Connection::GatherLimit), refused by a
// CHECK constraint of FILE (the changes are gathered and written together) or by a trigger (each is
// written at once): either way the run stops at that archive, the same levels are kept, and the error
// is shown without a count.
constexpr int Limit = dbengine::Connection::GatherLimit;
constexpr int ManyArchives = Limit + 100;

struct RefusedBy {
    const char* name;
    bool check;
};
struct ToolRun {
    const char* name;
    const char* mode;
    int level;
    qint64 moved; // where a level 3 goes
};
struct RefusedPlace {
    const char* name;
    qint64 id;
};

class RefusedArchive : public ImportanceFailure,
                       public ::testing::WithParamInterface<std::tuple<RefusedBy, ToolRun, RefusedPlace>> {};

TEST_P(RefusedArchive, StopsTheRunThereWithTheErrorAndNoCount) {
    const auto& [by, run, place] = GetParam();
    AddArchives(ManyArchives, 3);
    if (by.check)
        cat.AddCheckConstraint("FILE", "locked", QString("\"File ID\" <> %1 OR \"Importance\" = 3").arg(place.id));
    else
        cat.Exec(QString("CREATE TRIGGER refuse BEFORE UPDATE ON FILE WHEN NEW.\"File ID\" = %1 AND "
                         "NEW.\"Importance\" <> 3 BEGIN SELECT RAISE(ABORT, 'locked'); END")
                     .arg(place.id));
    const QString message = by.check ? "Cannot change a record of table 'FILE': CHECK constraint failed: locked"
                                     : "Cannot change a record of table 'FILE': locked";
    Make();
    services->ExpectError(message);
    Tool(run.mode, run.level);
    ExpectStoppedWith(message);
    const std::vector<QVariant> levels = Levels();
    ASSERT_EQ(levels.size(), size_t(ManyArchives));
    int wrong = 0;
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i].toLongLong() != (qint64(i) + 1 < place.id ? run.moved : 3) && ++wrong <= 5)
            ADD_FAILURE() << "File ID " << i + 1 << " at level " << levels[i].toLongLong();
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedArchive,
    ::testing::Combine(::testing::Values(RefusedBy{"Check", true}, RefusedBy{"Trigger", false}),
                       ::testing::Values(ToolRun{"Purge", "purge", 1, 1}, ToolRun{"ShiftUp", "shiftup", 0, 2}),
                       ::testing::Values(RefusedPlace{"First", 1}, RefusedPlace{"BeforeTheLastOfABatch", Limit - 1},
                                         RefusedPlace{"LastOfABatch", Limit}, RefusedPlace{"AfterABatch", Limit + 1},
                                         RefusedPlace{"Last", ManyArchives})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name + "_" +
               std::get<2>(info.param).name;
    });

struct RangeCase {
    const char* name;
    const char* mode;
    qint64 stored;
    const char* message;
};

class LevelAtTheEndOfTheRange : public ImportanceFailure, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(LevelAtTheEndOfTheRange, StopsTheRunWithARangeErrorNamingIt) {
    // Used to overflow (undefined), and then to name a wrapped value.
    const RangeCase& c = GetParam();
    AddArchives(3, 2);
    cat.Exec(QString("UPDATE FILE SET \"Importance\" = %1 WHERE \"File ID\" = 2").arg(c.stored));
    Make();
    services->ExpectError(c.message);
    Tool(c.mode, 0);
    ExpectStoppedWith(c.message);
    const qint64 moved = QString(c.mode) == "shiftup" ? 1 : 3;
    EXPECT_EQ(Levels(), (std::vector<QVariant>{moved, c.stored, qint64(2)}));
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelAtTheEndOfTheRange,
                         ::testing::Values(RangeCase{"LowestUp", "shiftup", std::numeric_limits<qint64>::min(),
                                                     "Range check error: the level -9223372036854775808 cannot be "
                                                     "moved up one level"},
                                           RangeCase{"HighestDown", "shiftdown", std::numeric_limits<qint64>::max(),
                                                     "Range check error: the level 9223372036854775807 cannot be "
                                                     "moved down one level"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
