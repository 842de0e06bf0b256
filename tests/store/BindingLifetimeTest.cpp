// One lifetime rule for everything bound to a data source: when either side goes, the binding goes.
// A data source destroyed first leaves its grids, edits and detail tables following nothing (and
// told so); a dataset destroyed first leaves its data sources without a dataset, and what follows
// them is told the same way; controls destroyed first simply leave. Windows need no teardown of their
// own, whatever order their tables, data sources and controls go in.
#include "store/DBCtrls.h"
#include "store/RxDBGrid.h"
#include "support/CatalogueFixture.h"

#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using testsupport::TempCatalogue;

namespace {

class BindingLifetime : public ::testing::Test {
protected:
    void SetUp() override {
        const qint64 topic = cat.AddTopic("t");
        const qint64 c = cat.AddCategory(topic, "c");
        for (const char* name : {"a.zip", "b.zip", "c.zip"})
            cat.AddArchive(c, name);
        table = std::make_unique<TTable>();
        table->SetDatabaseName(TempCatalogue::DatabaseName());
        table->SetTableName("FILE.DB");
        source = std::make_unique<TDataSource>(table.get());
        window.resize(400, 300);
        auto* layout = new QVBoxLayout(&window);
        grid = new TRxDBGrid(&window);
        edit = new TDBEdit(&window);
        memo = new TDBMemo(&window);
        layout->addWidget(grid);
        layout->addWidget(edit);
        layout->addWidget(memo);
        grid->SetDataSource(source.get());
        edit->SetDataSource(source.get());
        edit->SetDataField("Archive Name");
        memo->SetDataSource(source.get());
        memo->SetDataField("Description");
        window.show();
        table->Open();
        ASSERT_EQ(grid->ColumnCount(), 8);
        ASSERT_EQ(edit->Text(), "a.zip");
    }
    // Nothing shows a record any more, and drawing reads nothing.
    void ExpectFollowingNothing() {
        EXPECT_EQ(grid->ColumnCount(), 0);
        EXPECT_EQ(grid->model()->rowCount(), 0);
        EXPECT_EQ(grid->ColumnField(0), nullptr);
        EXPECT_EQ(edit->Field(), nullptr);
        EXPECT_EQ(edit->Text(), "");
        EXPECT_EQ(edit->text(), "");
        EXPECT_EQ(memo->Field(), nullptr);
        window.grab();
    }

    TempCatalogue cat;
    std::unique_ptr<TTable> table;
    std::unique_ptr<TDataSource> source;
    QWidget window;
    TRxDBGrid* grid = nullptr;
    TDBEdit* edit = nullptr;
    TDBMemo* memo = nullptr;
};

TEST_F(BindingLifetime, ADataSourceThatGoesFirstLetsItsControlsGo) {
    // The controls used to keep the fields of a dataset they no longer reached.
    source.reset();
    EXPECT_EQ(grid->DataSource(), nullptr);
    EXPECT_EQ(edit->DataSource(), nullptr);
    ExpectFollowingNothing();
    table->Next(); // nobody left to tell
    table.reset();
    window.grab();
}

TEST_F(BindingLifetime, ADatasetThatGoesFirstLeavesItsDataSourceEmpty) {
    // The controls used to keep the destroyed dataset's fields.
    table.reset();
    EXPECT_EQ(source->DataSet(), nullptr);
    EXPECT_EQ(grid->DataSource(), source.get());
    ExpectFollowingNothing();
    source.reset();
    window.grab();
}

TEST_F(BindingLifetime, ControlsThatGoFirstLeaveTheirDataSource) {
    delete grid;
    delete edit;
    delete memo;
    table->Next();
    table->Close();
    table->Open();
    source.reset();
    table.reset();
}

TEST_F(BindingLifetime, ADetailWhoseMastersDatasetGoesHoldsNoRecords) {
    TTable categories;
    categories.SetDatabaseName(TempCatalogue::DatabaseName());
    categories.SetTableName("CATAGORY");
    auto topics = std::make_unique<TTable>();
    topics->SetDatabaseName(TempCatalogue::DatabaseName());
    topics->SetTableName("TOPIC");
    TDataSource topicSource(topics.get());
    categories.SetIndexFieldNames("Topic ID");
    categories.SetMasterSource(&topicSource);
    categories.SetMasterFields("Topic ID");
    topics->Open();
    categories.Open();
    ASSERT_EQ(categories.RecordCount(), 1);
    topics.reset();
    EXPECT_EQ(categories.RecordCount(), 0);
    EXPECT_TRUE(categories.Eof());
}

} // namespace
