// The item model behind the data grid, checked by Qt's model tester while the table under it changes:
// its master moves, records are appended, edited, deleted and cancelled, another program writes to the
// catalogue and the table is refreshed, its index changes, it closes and opens again, a field is hidden.
// After every step the model matches the table as an independent read of the catalogue gives it.
#include "platform/Application.h"
#include "store/DB.h"
#include "store/RxDBGrid.h"
#include "support/CatalogueFixture.h"
#include "support/ModelCheck.h"
#include "support/ScriptedServices.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using testsupport::ModelCheck;
using testsupport::TempCatalogue;

class GridModel : public ::testing::Test {
protected:
    void SetUp() override {
        topic_ = catalogue_.AddTopic(QStringLiteral("Games"));
        // A category of a later topic made first, so that key order and topic order differ.
        tools_ = catalogue_.AddCategory(catalogue_.AddTopic(QStringLiteral("Utilities")), QStringLiteral("Tools"));
        arcade_ = catalogue_.AddCategory(topic_, QStringLiteral("Arcade"));
        empty_ = catalogue_.AddCategory(topic_, QStringLiteral("Empty"));
        puzzle_ = catalogue_.AddCategory(topic_, QStringLiteral("Puzzle"));
        for (const char* name : {"pong.zip", "asteroids.zip", "defender.zip"})
            catalogue_.AddArchive(arcade_, QString::fromLatin1(name));
        for (const char* name : {"tetris.zip", "lines.zip", "sokoban.zip", "columns.zip", "klotski.zip"})
            catalogue_.AddArchive(puzzle_, QString::fromLatin1(name));

        // As the Archive View links them: the archives of the current category.
        for (TTable* t : {&categories_, &files_})
            t->SetDatabaseName(TempCatalogue::DatabaseName());
        categories_.SetTableName(QStringLiteral("CATAGORY.DB"));
        files_.SetTableName(QStringLiteral("FILE.DB"));
        files_.AddField<TStringField>(QStringLiteral("Archive Name")).SetDisplayWidth(20);
        files_.AddField<TStringField>(QStringLiteral("Archive Storage")).SetDisplayWidth(25);
        files_.AddField<TSmallintField>(QStringLiteral("Importance"));
        files_.AddField<TIntegerField>(QStringLiteral("Catagory ID")).SetVisible(false);
        files_.AddField<TIntegerField>(QStringLiteral("File ID")).SetVisible(false);
        files_.SetIndexFieldNames(QStringLiteral("Catagory ID"));
        files_.SetMasterSource(&categorySource_);
        files_.SetMasterFields(QStringLiteral("Catagory ID"));

        window_.resize(500, 300);
        grid_ = new TRxDBGrid(&window_);
        grid_->SetBounds(0, 0, 500, 300);
        window_.show();
    }
    void TearDown() override { grid_->SetDataSource(nullptr); }

    QAbstractItemModel* Model() const { return grid_->model(); }

    // The texts the grid's model shows in the column of a field, row by row.
    QStringList Shown(const QString& field = QStringLiteral("Archive Name")) const {
        int column = 0;
        while (column < Model()->columnCount() && Model()->headerData(column, Qt::Horizontal).toString() != field)
            ++column;
        QStringList texts;
        for (int r = 0; r < Model()->rowCount(); ++r)
            texts << Model()->data(Model()->index(r, column)).toString();
        return texts;
    }
    // The archive names of a category as the catalogue holds them, in key order.
    QStringList Stored(qint64 category) const {
        QStringList names;
        for (const auto& row : catalogue_.Rows(QStringLiteral("SELECT \"Archive Name\" FROM \"FILE\" WHERE "
                                                              "\"Catagory ID\" = ? ORDER BY \"File ID\""),
                                               {category}))
            names << row[0].toString();
        return names;
    }
    void GoToCategory(qint64 id) { ASSERT_TRUE(categories_.FindKey({QVariant(id)})); }
    // Runs a step the way a window's handler runs, so that what it writes is committed after it.
    template <class F> void Step(F&& step) {
        Application->Dispatch(std::forward<F>(step));
        QApplication::processEvents();
    }

    ScopedScriptedServices services_;
    TempCatalogue catalogue_;
    qint64 topic_ = 0, tools_ = 0, arcade_ = 0, empty_ = 0, puzzle_ = 0;
    TTable categories_, files_;
    TDataSource categorySource_{&categories_}, fileSource_{&files_};
    QWidget window_;
    TRxDBGrid* grid_ = nullptr;
};

TEST_F(GridModel, StaysConsistentWhileTheMasterMovesAndRecordsComeAndGo) {
    ModelCheck check(Model());
    grid_->SetDataSource(&fileSource_);
    EXPECT_EQ(Model()->rowCount(), 0) << "closed tables show no rows";
    EXPECT_EQ(Model()->columnCount(), 3) << "the shown fields of the declared list";

    Step([&] {
        categories_.Open();
        files_.Open();
    });
    check.ExpectClean();
    EXPECT_EQ(Model()->rowCount(), 0) << "the first category, Tools, holds no archive";

    // The master moves: to categories with archives, to one without, and back.
    for (const qint64 category : {arcade_, empty_, puzzle_, arcade_, puzzle_}) {
        SCOPED_TRACE(category);
        Step([&] { GoToCategory(category); });
        check.ExpectClean();
        EXPECT_EQ(Shown(), Stored(category));
    }

    // A record appended and posted comes last.
    Step([&] {
        files_.Append();
        files_.FieldByName(QStringLiteral("Archive Name")).SetAsString(QStringLiteral("blocks.zip"));
        files_.FieldByName(QStringLiteral("Importance")).SetAsString(QStringLiteral("2"));
        files_.Post();
    });
    check.ExpectClean();
    EXPECT_EQ(Shown(), Stored(puzzle_));
    EXPECT_EQ(Shown().size(), 6);
    EXPECT_EQ(Shown().last(), QStringLiteral("blocks.zip"));

    // An append abandoned leaves the rows as they were.
    Step([&] {
        files_.Append();
        files_.FieldByName(QStringLiteral("Archive Name")).SetAsString(QStringLiteral("never.zip"));
        files_.Cancel();
    });
    check.ExpectClean();
    EXPECT_EQ(Shown(), Stored(puzzle_));

    // An edit of a shown field.
    Step([&] {
        files_.First();
        files_.Edit();
        files_.FieldByName(QStringLiteral("Archive Name")).SetAsString(QStringLiteral("tetris2.zip"));
        files_.Post();
    });
    check.ExpectClean();
    EXPECT_EQ(Shown(), Stored(puzzle_));
    EXPECT_EQ(Shown().first(), QStringLiteral("tetris2.zip"));

    // Deleting the last record, then every other one, down to no rows.
    Step([&] {
        files_.Last();
        files_.Delete();
    });
    check.ExpectClean();
    EXPECT_EQ(Shown(), Stored(puzzle_));
    Step([&] {
        while (files_.RecordCount() > 0) {
            files_.First();
            files_.Delete();
        }
    });
    check.ExpectClean();
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_TRUE(Stored(puzzle_).isEmpty());
}

TEST_F(GridModel, StaysConsistentWhenAnotherProgramWritesAndTheTableIsRefreshed) {
    ModelCheck check(Model());
    Step([&] {
        categories_.Open();
        files_.Open();
        GoToCategory(arcade_);
    });
    grid_->SetDataSource(&fileSource_);
    EXPECT_EQ(Shown(), Stored(arcade_));

    // Written beside the engine: two more archives and one fewer.
    catalogue_.AddArchive(arcade_, QStringLiteral("galaga.zip"));
    catalogue_.AddArchive(arcade_, QStringLiteral("berzerk.zip"));
    catalogue_.Exec(QStringLiteral("DELETE FROM \"FILE\" WHERE \"Archive Name\" = 'pong.zip'"));
    Step([&] { files_.Refresh(); });
    check.ExpectClean();
    EXPECT_EQ(Shown(), Stored(arcade_));
    EXPECT_EQ(Shown(), (QStringList{"asteroids.zip", "defender.zip", "galaga.zip", "berzerk.zip"}));

    // Every archive of the category gone behind the table's back.
    catalogue_.Exec(QStringLiteral("DELETE FROM \"FILE\" WHERE \"Catagory ID\" = %1").arg(arcade_));
    Step([&] { files_.Refresh(); });
    check.ExpectClean();
    EXPECT_EQ(Model()->rowCount(), 0);
}

TEST_F(GridModel, StaysConsistentThroughIndexChangesClosingAndHiddenFields) {
    ModelCheck check(Model());
    grid_->SetDataSource(&categorySource_);
    Step([&] { categories_.Open(); });
    check.ExpectClean();
    EXPECT_EQ(Shown("Catagory Name"), (QStringList{"Tools", "Arcade", "Empty", "Puzzle"})) << "key order";
    const int columns = Model()->columnCount();
    EXPECT_EQ(columns, 3) << "every field of CATAGORY";

    // Another index: the same categories, grouped by topic.
    Step([&] { categories_.SetIndexFieldNames(QStringLiteral("Topic ID")); });
    check.ExpectClean();
    EXPECT_EQ(Shown("Catagory Name"), (QStringList{"Arcade", "Empty", "Puzzle", "Tools"}));

    // Closed, the grid shows no rows and, the table having no declared fields, no columns; opened
    // again, every one. The grid used to keep columns on the fields freed by the close and draw them.
    Step([&] { categories_.Close(); });
    check.ExpectClean();
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_EQ(Model()->columnCount(), 0);
    grid_->horizontalHeader()->repaint();
    Step([&] { categories_.Open(); });
    check.ExpectClean();
    EXPECT_EQ(Model()->rowCount(), 4);

    // A field hidden at run time takes its column away when the grid is next drawn.
    categories_.FieldByName(QStringLiteral("Topic ID")).SetVisible(false);
    grid_->viewport()->repaint();
    QApplication::processEvents();
    check.ExpectClean();
    EXPECT_EQ(Model()->columnCount(), columns - 1);

    // Another data source, then none.
    Step([&] { files_.Open(); });
    grid_->SetDataSource(&fileSource_);
    check.ExpectClean();
    EXPECT_EQ(Model()->columnCount(), 3);
    EXPECT_EQ(Shown(), Stored(arcade_));
    grid_->SetDataSource(nullptr);
    check.ExpectClean();
    EXPECT_EQ(Model()->rowCount(), 0);
}

} // namespace
