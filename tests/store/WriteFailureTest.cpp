// A write fails where it was made: a Post, Append or Delete that the database refuses fails at that
// call, with the database's message, and what the command wrote before it is kept; a save (commit) that
// fails throws where it happens (a closing table, the boundary before a dialog, the end of the command)
// and nothing says it was done. A record that another table object deleted cannot be posted, and a new
// record that holds only its master's link value is dropped when the table moves away.
#include "platform/Application.h"
#include "platform/Services.h"
#include "store/DB.h"
#include "support/CatalogueFixture.h"
#include "support/FailingDisk.h"
#include "support/ScriptedServices.h"

#include <gtest/gtest.h>
#include <optional>

using testsupport::FullDisk;
using testsupport::TempCatalogue;

namespace {

class WriteFailure : public ::testing::Test {
protected:
    void SetUp() override {
        category = cat.AddCategory(cat.AddTopic("t"), "c");
        testsupport::RawDb db = cat.Open();
        db.Exec("BEGIN");
        for (int i = 1; i <= 200; ++i)
            db.Insert("INSERT INTO FILE (\"Catagory ID\", \"Archive Name\", \"Size\", \"Importance\") "
                      "VALUES (?, ?, ?, 3)",
                      {category, QString("a%1.zip").arg(i), qint64(i)});
        db.Exec("COMMIT");
        file.SetDatabaseName(TempCatalogue::DatabaseName());
        file.SetTableName("FILE.DB");
    }
    // The File IDs of the archives at a level, as an independent read gives them.
    std::vector<qint64> AtLevel(int level) const {
        std::vector<qint64> ids;
        for (const auto& r : cat.Rows("SELECT \"File ID\" FROM FILE WHERE \"Importance\" = ? ORDER BY 1", {level}))
            ids.push_back(r[0].toLongLong());
        return ids;
    }
    static std::vector<qint64> Range(qint64 from, qint64 to) {
        std::vector<qint64> ids;
        for (qint64 i = from; i <= to; ++i)
            ids.push_back(i);
        return ids;
    }

    ScopedScriptedServices services;
    TempCatalogue cat;
    qint64 category = 0;
    TTable file;
};

TEST_F(WriteFailure, ARefusedPostFailsAtThatPost_AndTheRecordsBeforeItKeepTheirNewValues) {
    // Used to be gathered and run later: the refusal came up at another record's post, and records
    // 65 to 99 lost their new level.
    cat.Exec("CREATE TRIGGER refuse BEFORE UPDATE ON FILE WHEN OLD.\"File ID\" = 100 "
             "BEGIN SELECT RAISE(ABORT, 'refused by the catalogue''s rule'); END");
    file.Open();
    int posted = 0;
    try {
        for (file.First(); !file.Eof(); file.Next()) {
            file.Edit();
            file.FieldByName("Importance").SetAsString("1");
            file.Post();
            ++posted;
        }
        FAIL() << "every post went through";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("refused by the catalogue's rule")) << e.Message().toStdString();
    }
    EXPECT_EQ(posted, 99);
    EXPECT_EQ(file.State(), dsEdit) << "the refused record stays in edit mode";
    EXPECT_EQ(file.FieldByName("File ID").AsInteger(), 100);
    file.Close();
    EXPECT_EQ(AtLevel(1), Range(1, 99));
    EXPECT_EQ(AtLevel(3), Range(100, 200));
}

TEST_F(WriteFailure, ARefusedAppendOrDeleteFailsAtThatCall_AndChangesNothing) {
    cat.Exec("CREATE TRIGGER no_insert BEFORE INSERT ON FILE WHEN NEW.\"Archive Name\" = 'refused.zip' "
             "BEGIN SELECT RAISE(ABORT, 'no such name'); END");
    cat.Exec("CREATE TRIGGER no_delete BEFORE DELETE ON FILE WHEN OLD.\"File ID\" = 3 "
             "BEGIN SELECT RAISE(ABORT, 'archive 3 stays'); END");
    file.Open();
    file.Append();
    file.FieldByName("Archive Name").SetAsString("refused.zip");
    EXPECT_THROW(file.Post(), EDatabaseError);
    EXPECT_EQ(file.State(), dsInsert);
    file.Cancel();
    file.SetRecNo(3);
    try {
        file.Delete();
        FAIL() << "deleted";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("archive 3 stays")) << e.Message().toStdString();
    }
    EXPECT_EQ(file.RecordCount(), 200);
    EXPECT_EQ(file.FieldByName("File ID").AsInteger(), 3);
    file.Close();
    EXPECT_EQ(cat.Count("FILE"), 200);
}

TEST_F(WriteFailure, ASaveThatFailsBeforeADialogThrows_AndTheDialogNeverOpens) {
    // Used to report the failed save and then show the success message all the same.
    services->ExpectError("Cannot save the changes to c:\\download");
    file.Open();
    Application->Dispatch([&] {
        file.Edit();
        file.FieldByName("Importance").SetAsString("1");
        file.Post();
        FullDisk full;
        MessageDlg("1 archive updated", mtInformation, mbOK);
    });
    ASSERT_EQ(services->Dialogs.size(), 1u) << services->Dialogs.back().Text.toStdString();
    EXPECT_EQ(services->Dialogs[0].Type, mtError);
    EXPECT_TRUE(services->Dialogs[0].Text.contains("Cannot save the changes to c:\\download"))
        << services->Dialogs[0].Text.toStdString();
    EXPECT_EQ(AtLevel(3).size(), 200u) << "nothing of the failed save was kept";
    // The next command saves as usual.
    Application->Dispatch([&] {
        file.Edit();
        file.FieldByName("Importance").SetAsString("2");
        file.Post();
    });
    EXPECT_EQ(AtLevel(2).size(), 1u);
}

TEST_F(WriteFailure, ClosingATableThatCannotSaveThrows) {
    // Used to be swallowed when the table closed.
    file.Open();
    file.Edit();
    file.FieldByName("Importance").SetAsString("1");
    file.Post();
    {
        FullDisk full;
        try {
            file.Close();
            FAIL() << "closed as if saved";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains("Cannot save the changes")) << e.Message().toStdString();
        }
    }
    EXPECT_FALSE(file.Active());
    EXPECT_EQ(AtLevel(3).size(), 200u);
    file.Open();
    EXPECT_EQ(file.FieldByName("Importance").AsString(), "3") << "what was not saved is not shown either";
}

TEST_F(WriteFailure, ASaveThatFailsAtTheEndOfTheCommandIsReported) {
    services->ExpectError("Cannot save the changes to c:\\download");
    file.Open();
    std::optional<FullDisk> full;
    Application->Dispatch([&] {
        file.Edit();
        file.FieldByName("Importance").SetAsString("1");
        file.Post();
        full.emplace();
    });
    full.reset();
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(services->Dialogs[0].Type, mtError);
    EXPECT_EQ(AtLevel(3).size(), 200u);
}

TEST_F(WriteFailure, ADestroyedTableKeepsWhatItPosted) {
    Application->Dispatch([&] {
        TTable temporary;
        temporary.SetDatabaseName(TempCatalogue::DatabaseName());
        temporary.SetTableName("FILE");
        temporary.Open();
        temporary.Edit();
        temporary.FieldByName("Importance").SetAsString("2");
        temporary.Post();
    }); // destroyed open, mid-command: the command's end saves what it posted
    EXPECT_EQ(AtLevel(2), (std::vector<qint64>{1}));
}

TEST_F(WriteFailure, PostingARecordThatAnotherTableDeletedFails) {
    // Used to change nothing and report success.
    TTable other;
    other.SetDatabaseName(TempCatalogue::DatabaseName());
    other.SetTableName("FILE");
    file.Open();
    other.Open();
    file.SetRecNo(2);
    other.SetRecNo(2);
    other.Delete();
    for (const bool changed : {true, false}) {
        SCOPED_TRACE(changed ? "a field set" : "nothing set");
        file.Edit();
        if (changed)
            file.FieldByName("Importance").SetAsString("1");
        try {
            file.Post();
            FAIL() << "posted";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "Record not found");
        }
        EXPECT_EQ(file.State(), dsEdit);
        file.Cancel();
    }
    file.Close();
    other.Close();
    EXPECT_EQ(cat.Count("FILE"), 199);
    EXPECT_TRUE(cat.Rows("SELECT 1 FROM FILE WHERE \"File ID\" = 2").empty());
    EXPECT_EQ(AtLevel(1).size(), 0u);
}

TEST_F(WriteFailure, ANewRecordHoldingOnlyItsMastersValueIsDroppedWhenTheTableMovesAway) {
    // Used to store a blank category.
    const qint64 second = cat.AddTopic("second");
    cat.AddCategory(second, "kept");
    for (const bool linkFieldInList : {true, false}) {
        SCOPED_TRACE(linkFieldInList ? "link field in the list" : "link field not in the list");
        TTable topics, categories;
        TDataSource topicSource(&topics);
        for (TTable* t : {&topics, &categories})
            t->SetDatabaseName(TempCatalogue::DatabaseName());
        topics.SetTableName("TOPIC");
        categories.SetTableName("CATAGORY");
        categories.SetIndexFieldNames("Topic ID");
        categories.SetMasterSource(&topicSource);
        categories.SetMasterFields("Topic ID");
        categories.AddField<TStringField>("Catagory Name");
        if (linkFieldInList)
            categories.AddField<TIntegerField>("Topic ID");
        topics.Open();
        categories.Open();
        struct Move {
            const char* what;
            std::function<void()> act;
        };
        const Move moves[] = {{"the table itself", [&] { categories.First(); }},
                              {"the master", [&] { topics.Next(); }}};
        for (const Move& m : moves) {
            SCOPED_TRACE(m.what);
            topics.First();
            categories.Append();
            m.act();
            EXPECT_EQ(categories.State(), dsBrowse);
        }
        topics.Close();
        categories.Close();
        EXPECT_EQ(cat.Count("CATAGORY"), 2);
    }
}

} // namespace
