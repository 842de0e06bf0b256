// Bound controls: TDBEdit, TDBMemo and TDBText show the current record's value, follow moves unless the
// controls are suspended, and write a text set in edit or insert state on post.
#include "store/DBCtrls.h"

#include "support/CatalogueFixture.h"

#include <QWidget>
#include <gtest/gtest.h>

using testsupport::TempCatalogue;

namespace {

class DBCtrlsTest : public ::testing::Test {
protected:
    TempCatalogue cat;
    qint64 topic = 0, cat1 = 0, cat2 = 0;
    TTable file;
    TDataSource source{&file};

    void SetUp() override {
        topic = cat.AddTopic("t");
        cat1 = cat.AddCategory(topic, "one");
        cat2 = cat.AddCategory(topic, "two");
        cat.AddArchive(cat1, "a.zip", "c:\\x\\", 10, QDate(1999, 1, 2), "first", 1);
        cat.AddArchive(cat2, "b.zip", "c:\\y\\", 20, QDate(2001, 2, 3), "second", 2);
        cat.AddArchive(cat1, "c.zip", "c:\\z\\", 30, QDate(), QString(), 3);
        file.SetDatabaseName(TempCatalogue::DatabaseName());
        file.SetTableName("FILE.DB");
    }
};

struct Visibility {
    bool visible;
    const char* name;
};

class DBEditFollows : public DBCtrlsTest, public ::testing::WithParamInterface<Visibility> {};

TEST_P(DBEditFollows, ShowsTheCurrentValueAsText_EmptyWithoutARecord) {
    QWidget form;
    TDBEdit name(&form), date(&form), level(&form), size(&form);
    name.SetDataSource(&source);
    name.SetDataField("Archive Name");
    date.SetDataSource(&source);
    date.SetDataField("Date");
    level.SetDataSource(&source);
    level.SetDataField("Importance");
    size.SetDataSource(&source);
    size.SetDataField("Size");
    TDBEdit* edits[] = {&name, &date, &level, &size};
    for (TDBEdit* e : edits)
        e->SetVisible(GetParam().visible);
    form.show();

    EXPECT_EQ(name.Text(), ""); // closed
    file.Open();
    struct Row {
        QString name, date, level, size;
    };
    const Row rows[] = {{"a.zip", "1/2/99", "1", "10"}, {"b.zip", "2/3/01", "2", "20"}, {"c.zip", "", "3", "30"}};
    for (const Row& r : rows) {
        EXPECT_EQ(name.Text(), r.name);
        EXPECT_EQ(date.Text(), r.date);
        EXPECT_EQ(level.Text(), r.level);
        EXPECT_EQ(size.Text(), r.size);
        if (GetParam().visible) {
            EXPECT_EQ(name.text(), r.name); // the widget itself shows it
        }
        file.Next();
    }
    file.Close();
    EXPECT_EQ(name.Text(), "");
    EXPECT_EQ(level.Text(), "");
}

INSTANTIATE_TEST_SUITE_P(Both, DBEditFollows,
                         ::testing::Values(Visibility{true, "Visible"}, Visibility{false, "Hidden"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DBCtrlsTest, TextSetInEditModeIsWrittenOnPost_ConvertedToTheFieldType) {
    TDBEdit level, date, name;
    level.SetDataSource(&source);
    level.SetDataField("Importance");
    date.SetDataSource(&source);
    date.SetDataField("Date");
    name.SetDataSource(&source);
    name.SetDataField("Archive Name");
    file.Open();
    const qint64 id = file.FieldByName("File ID").AsInteger();
    file.Edit();
    level.SetText("2");
    date.SetText("12/31/98");
    name.SetText("");
    file.Post();
    EXPECT_EQ(level.Text(), "2");
    EXPECT_EQ(date.Text(), "12/31/98");
    testsupport::EndCommand();
    const auto row =
        cat.Rows("SELECT \"Importance\", \"Date\", \"Archive Name\" FROM FILE WHERE \"File ID\" = ?", {id});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0].toLongLong(), 2);
    EXPECT_EQ(row[0][1].toString(), "1998-12-31");
    EXPECT_TRUE(row[0][2].isNull()); // empty text empties the field
}

TEST_F(DBCtrlsTest, TextSetInBrowseStateIsNotWritten) {
    TDBEdit level;
    level.SetDataSource(&source);
    level.SetDataField("Importance");
    file.Open();
    level.SetText("2");
    file.Edit();
    EXPECT_EQ(level.Text(), "1"); // edit mode starts from the record
    file.Post();
    testsupport::EndCommand();
    EXPECT_EQ(cat.Scalar("SELECT count(*) FROM FILE WHERE \"Importance\" = 2").toLongLong(), 1);
}

TEST_F(DBCtrlsTest, DisableControlsSuspendsTheEditUntilEnabled) {
    TDBEdit name;
    name.SetDataSource(&source);
    name.SetDataField("Archive Name");
    file.Open();
    EXPECT_EQ(name.Text(), "a.zip");
    file.DisableControls();
    EXPECT_TRUE(file.ControlsDisabled());
    file.Next();
    file.Next();
    EXPECT_EQ(name.Text(), "a.zip");
    file.EnableControls();
    EXPECT_FALSE(file.ControlsDisabled());
    EXPECT_EQ(name.Text(), "c.zip");
}

TEST_F(DBCtrlsTest, HiddenEditThatHasNotReadItsValueYetKeepsTheRecordShownWhenSuspended) {
    TDBEdit name;
    name.SetVisible(false);
    name.SetDataSource(&source);
    name.SetDataField("Archive Name");
    file.Open();
    file.Next();
    file.DisableControls(); // the edit has not been asked for its text since the move
    file.Next();
    EXPECT_EQ(name.Text(), "b.zip");
    file.EnableControls();
    EXPECT_EQ(name.Text(), "c.zip");
}

TEST_F(DBCtrlsTest, MemoAndTextFollowToo) {
    QWidget form;
    TDBMemo memo(&form);
    TDBText text(&form);
    memo.SetDataSource(&source);
    memo.SetDataField("Description");
    text.SetDataSource(&source);
    text.SetDataField("Archive Name");
    form.show();
    file.Open();
    EXPECT_EQ(memo.Text(), "first");
    EXPECT_EQ(memo.toPlainText(), "first");
    EXPECT_EQ(text.Caption(), "a.zip");
    file.Next();
    EXPECT_EQ(memo.Text(), "second");
    EXPECT_EQ(text.Caption(), "b.zip");
    file.Next();
    EXPECT_EQ(memo.Text(), "");
    file.Close();
    EXPECT_EQ(text.Caption(), "");
}

TEST_F(DBCtrlsTest, MemoTextIsWrittenOnPost) {
    TDBMemo memo;
    memo.SetDataSource(&source);
    memo.SetDataField("Description");
    file.Open();
    file.Next();
    const qint64 id = file.FieldByName("File ID").AsInteger();
    file.Edit();
    memo.SetText("a new description");
    file.Post();
    testsupport::EndCommand();
    EXPECT_EQ(cat.Scalar("SELECT \"Description\" FROM FILE WHERE \"File ID\" = ?", {id}).toString(),
              "a new description");
}

TEST_F(DBCtrlsTest, FieldIsTheBoundFieldOrNull) {
    TDBEdit e;
    EXPECT_EQ(e.Field(), nullptr);
    e.SetDataSource(&source);
    e.SetDataField("Archive Name");
    file.Open();
    ASSERT_NE(e.Field(), nullptr);
    EXPECT_EQ(e.Field()->FieldName(), "Archive Name");
    // A field the open table lacks is refused when it is bound (it used to read empty and write
    // nothing); the edit keeps the field it had.
    try {
        e.SetDataField("No Such Field");
        FAIL() << "bound a field the table lacks";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.Message(), "Field 'No Such Field' not found");
    }
    ASSERT_NE(e.Field(), nullptr);
    EXPECT_EQ(e.Field()->FieldName(), "Archive Name");
    EXPECT_EQ(e.Text(), "a.zip");
}

TEST_F(DBCtrlsTest, ADestroyedDataSourceLeavesTheEditEmptyHanded) {
    TDBEdit e;
    {
        TDataSource temporary(&file);
        e.SetDataSource(&temporary);
        e.SetDataField("Archive Name");
        file.Open();
        EXPECT_EQ(e.Text(), "a.zip");
    }
    EXPECT_EQ(e.DataSource(), nullptr);
    EXPECT_EQ(e.Field(), nullptr);
    file.Next(); // nobody left to tell
}

TEST_F(DBCtrlsTest, EditsOnAFormNotShownYetGiveTheirWidgetTheText) {
    QWidget form; // never shown
    TDBEdit shown(&form), hidden(&form);
    hidden.SetVisible(false);
    for (TDBEdit* e : {&shown, &hidden}) {
        e->SetDataSource(&source);
        e->SetDataField("Archive Name");
    }
    file.Open();
    file.Next();
    EXPECT_EQ(shown.text(), "b.zip"); // the widget itself, as a test that finds it by class reads it
    EXPECT_EQ(hidden.Text(), "b.zip");
    hidden.SetVisible(true); // made visible: its widget catches up
    EXPECT_EQ(hidden.text(), "b.zip");
    file.Next();
    EXPECT_EQ(hidden.text(), "c.zip");
}

} // namespace
