/*
 * Exercises a data-bound grid against a real catalogue file: rows are written through plain
 * SQLite, a table opens over them, and a data source links that table to the grid. The tests then
 * push from one side and look at the other: moving the dataset must move the grid, while keys,
 * clicks and model edits in the grid must move or change the dataset. What reaches the screen is
 * checked on grabbed images, and what reaches the file by SQL queries. Grid rows and columns count
 * from 0 but record numbers from 1, so row 5 is record 6.
 */
#include "store/RxDBGrid.h"

#include "platform/Application.h"
#include "platform/Menus.h"
#include "store/Catalogue.h"
#include "store/DB.h"
#include "support/CatalogueFixture.h"
#include "support/ModelCheck.h"
#include "support/ScriptedServices.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>

namespace {

// A catalogue in a temporary directory, filled and read back with the sqlite3 C API alone.
class RawCatalogue : public testsupport::TempCatalogue {
public:
    // `count` archives under one category: archive N (from 1) is named "aNNNNNN.zip", has importance
    // (N-1)%3+1, size N and the description "description N".
    void AddArchives(int count) {
        // A single transaction spans the whole loop, because without it SQLite would commit each
        // insert by itself, which is far too slow for the test that asks for 100,000 rows.
        testsupport::RawDb db(File());
        db.Exec(QStringLiteral("BEGIN"));
        sqlite3_stmt* st = nullptr;
        // A failed ASSERT returns from this method alone, so the calling test carries on with
        // whatever rows are there.
        ASSERT_EQ(sqlite3_prepare_v2(db.Handle(),
                                     "INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", \"Archive Storage\", "
                                     "\"Size\", \"Date\", \"Description\", \"Importance\") VALUES (1, ?, ?, ?, "
                                     "'1998-05-17', ?, ?)",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        for (int i = 1; i <= count; ++i) {
            // The number is padded to six digits, so 42 gives "a000042.zip"; the cell parameter
            // test cuts these digits out again to learn which record was drawn.
            const QByteArray name = QStringLiteral("a%1.zip").arg(i, 6, 10, QLatin1Char('0')).toUtf8();
            const QByteArray desc = QStringLiteral("description %1").arg(i).toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy. The binding survives the reset
            // below, whereas the byte array dies at the end of the iteration. The storage path is
            // a literal and can be bound without a copy.
            sqlite3_bind_text(st, 1, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, "c:\\arc\\", -1, SQLITE_STATIC);
            sqlite3_bind_int64(st, 3, i);
            sqlite3_bind_text(st, 4, desc.constData(), -1, SQLITE_TRANSIENT);
            // Importance cycles 1, 2, 3, 1 and so on: archive 3 gets 2%3+1 = 3 and archive 4 gets
            // 3%3+1 = 1.
            sqlite3_bind_int(st, 5, (i - 1) % 3 + 1);
            ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
            // A stepped statement must be reset before new values can be bound to it for the next
            // archive.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        db.Exec(QStringLiteral("COMMIT"));
    }
    QString Text(const char* sql) const { return Scalar(QString::fromUtf8(sql)).toString(); }
};

// The archive table as the Archive View declares it: six shown fields, two hidden ones.
void DeclareArchiveFields(TTable& table) {
    // The order of the AddField calls fixes the column numbers the tests use: 0 name, 1 storage, 2
    // size, 3 date, 4 description, 5 importance. The two hidden fields get no column, but can
    // still be read by name.
    table.SetDatabaseName(QString::fromLatin1(CatalogueDatabaseName));
    table.SetTableName(QStringLiteral("FILE.DB"));
    table.AddField<TStringField>(QStringLiteral("Archive Name")).SetDisplayWidth(20);
    table.AddField<TStringField>(QStringLiteral("Archive Storage")).SetDisplayWidth(25);
    table.AddField<TLargeintField>(QStringLiteral("Size"));
    table.AddField<TDateField>(QStringLiteral("Date"));
    table.AddField<TMemoField>(QStringLiteral("Description")).SetDisplayWidth(20);
    table.AddField<TSmallintField>(QStringLiteral("Importance")).SetDisplayWidth(10);
    table.AddField<TIntegerField>(QStringLiteral("File ID")).SetVisible(false);
    table.AddField<TIntegerField>(QStringLiteral("Catagory ID")).SetVisible(false);
}

// Holds one window with the grid and a line edit, plus a table and data source over a temporary
// catalogue. The grid starts detached, so a test can set handlers, fonts or options first and then
// call Open.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.resize(500, 300);
        auto* layout = new QVBoxLayout(&window_);
        grid_ = new TRxDBGrid(&window_);
        grid_->SetName(QStringLiteral("RxDBGrid1"));
        layout->addWidget(grid_);
        // A second widget that accepts focus, so that tests can take the focus away from the grid.
        other_ = new QLineEdit(&window_);
        layout->addWidget(other_);
        DeclareArchiveFields(table_);
        source_.SetDataSet(&table_);
    }
    // The data source and table are declared after the window and so are destroyed before it and
    // the grid it owns. Detaching here keeps the grid from holding a pointer to a dead source.
    void TearDown() override { grid_->SetDataSource(nullptr); }
    // The rows are written before the table opens, and the grid is attached last, to a dataset
    // that is already open on its first record.
    void Open(int archives) {
        catalogue_.AddArchives(archives);
        table_.Open();
        grid_->SetDataSource(&source_);
    }
    // Window activation and focus arrive asynchronously, so both are waited for. Tests that send
    // keys or expect a highlighted cell need this rather than a bare show().
    void ShowFocused() {
        window_.show();
        QApplication::setActiveWindow(&window_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        grid_->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return grid_->hasFocus(); }));
    }
    // Paints the grid once, so that every cell on screen is drawn.
    QImage Draw() { return grid_->viewport()->grab().toImage(); }
    // The point is in viewport coordinates, so mouse events aimed at it must go to
    // grid_->viewport() and not to the grid itself.
    QPoint CellCentre(int row, int column) const {
        return grid_->visualRect(grid_->model()->index(row, column)).center();
    }

    // Members are destroyed in reverse order: the table goes before the catalogue whose file it
    // has open, and the scripted services outlast everything else here.
    ScopedScriptedServices services_;
    RawCatalogue catalogue_;
    QWidget window_;
    TRxDBGrid* grid_ = nullptr;
    QLineEdit* other_ = nullptr;
    TTable table_;
    TDataSource source_;
};

TEST_F(GridTest, ModelStaysConsistentThroughOpenMoveDeleteAndClose) {
    // The checker is attached while the model is still empty, so it watches each change from the
    // first open to the last reattachment.
    testsupport::ModelCheck check(grid_->model());
    Open(7);
    table_.SetRecNo(4);
    Application->Dispatch([&] { table_.Delete(); });
    table_.Refresh();
    table_.Close();
    table_.Open();
    grid_->SetDataSource(nullptr);
    grid_->SetDataSource(&source_);
    check.ExpectClean();
    // Seven archives less the one deleted at record 4.
    EXPECT_EQ(grid_->model()->rowCount(), 6);
}

TEST_F(GridTest, ColumnsAreTheShownFieldsInFieldListOrderWithTheirWidthsAndNames) {
    // The font is set before opening because column widths are measured with it.
    const TFont font{QStringLiteral("System"), 13, fsBold, clBlack};
    grid_->SetFont(font);
    Open(3);
    const char* names[] = {"Archive Name", "Archive Storage", "Size", "Date", "Description", "Importance"};
    ASSERT_EQ(grid_->ColumnCount(), 6);
    ASSERT_EQ(grid_->model()->columnCount(), 6);
    const int charWidth = QFontMetrics(font.ToQFont()).averageCharWidth();
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(grid_->ColumnTitle(c), QString::fromLatin1(names[c]));
        EXPECT_EQ(grid_->model()->headerData(c, Qt::Horizontal).toString(), QString::fromLatin1(names[c]));
        // Addresses are compared: the column must refer to the table's own field object, not to an
        // equal one.
        EXPECT_EQ(grid_->ColumnField(c), &table_.FieldByName(QString::fromLatin1(names[c])));
        // A column is its field's display width times the average character width, plus 4 pixels:
        // at 8 pixels a character, 20 characters give 164.
        EXPECT_EQ(grid_->ColumnWidth(c),
                  table_.FieldByName(QString::fromLatin1(names[c])).DisplayWidth() * charWidth + 4)
            << names[c];
    }
    // The loop takes DisplayWidth() from the field, so it would miss a wrong value there; these
    // lines use the declared numbers instead.
    EXPECT_EQ(grid_->ColumnWidth(0), 20 * charWidth + 4);
    EXPECT_EQ(grid_->ColumnWidth(1), 25 * charWidth + 4);
    EXPECT_EQ(grid_->ColumnWidth(5), 10 * charWidth + 4);
    // The texts are the fields' own: the second record's.
    EXPECT_EQ(grid_->CellText(1, 0), QStringLiteral("a000002.zip"));
    // Row 1 is read while the first record is current, so a cell's text must come from its own row
    // and not from the current record.
    EXPECT_EQ(grid_->CellText(1, 2), QStringLiteral("2"));
    EXPECT_EQ(grid_->CellText(1, 3), DateToStr(QDate(1998, 5, 17)));
    EXPECT_EQ(grid_->CellText(1, 5), QStringLiteral("2"));
}

TEST_F(GridTest, TheIndicatorMarksTheCurrentRecordOnly) {
    Open(5);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    // Counts the black pixels in the band of the indicator column beside one row. The vertical
    // header shares its vertical positions with the grid's rows, so the row's top and height serve
    // for both.
    const auto blackPixels = [this](const QImage& image, int row) {
        const int top = grid_->rowViewportPosition(row);
        int n = 0;
        for (int y = top; y < top + grid_->rowHeight(row); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == QColor(Qt::black);
        return n;
    };
    // The second pass also shows that the mark has left row 0, where the first pass found it.
    for (int current : {1, 4}) {
        table_.SetRecNo(current);
        const QImage image = grid_->verticalHeader()->viewport()->grab().toImage();
        for (int row = 0; row < 5; ++row) {
            if (row == current - 1)
                EXPECT_GT(blackPixels(image, row), 4) << "current " << current;
            else
                EXPECT_EQ(blackPixels(image, row), 0) << "current " << current << " row " << row;
        }
    }
}

// A query's fields exist only once it is open, so a window sets their widths afterwards.
TEST_F(GridTest, WidthsAndVisibilitySetAfterOpeningShowWhenTheGridDraws) {
    Open(3);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    const int charWidth = QFontMetrics(grid_->Font().ToQFont()).averageCharWidth();
    table_.FieldByName(QStringLiteral("Size")).SetDisplayWidth(7);
    // Nothing but this draw stands between the new display width and the check, so painting has to
    // be enough to bring the width in.
    Draw();
    EXPECT_EQ(grid_->ColumnWidth(2), 7 * charWidth + 4);
    table_.FieldByName(QStringLiteral("Date")).SetVisible(false);
    Draw();
    // Hiding a field changes the number of columns; pending events are run so that a change put
    // off until after the paint is counted too.
    QApplication::processEvents();
    ASSERT_EQ(grid_->ColumnCount(), 5);
    // Date was column 3, so Description moves up from 4 into its place, and the width given to
    // Size must survive the change.
    EXPECT_EQ(grid_->ColumnTitle(3), QStringLiteral("Description"));
    EXPECT_EQ(grid_->ColumnWidth(2), 7 * charWidth + 4);
}

TEST_F(GridTest, AMemoFieldShowsAPlaceholderNotItsText) {
    Open(2);
    EXPECT_EQ(grid_->CellText(0, 4), QStringLiteral("(Memo)"));
    EXPECT_EQ(grid_->model()->data(grid_->model()->index(1, 4)).toString(), QStringLiteral("(Memo)"));
    // The placeholder belongs to the grid alone: the field still gives the full text of the
    // current record, the first.
    EXPECT_EQ(table_.FieldByName(QStringLiteral("Description")).AsString(), QStringLiteral("description 1"));
}

TEST_F(GridTest, AUserResizedColumnKeepsItsWidthWhenTheRecordsChange) {
    Open(3);
    // Resizes through the header, as dragging its edge does. Both the refresh and the move below
    // notify the grid, and a width worked out afresh from the declared 25 characters would replace
    // the 77.
    grid_->horizontalHeader()->resizeSection(1, 77);
    table_.Refresh();
    table_.Last();
    EXPECT_EQ(grid_->ColumnWidth(1), 77);
}

TEST_F(GridTest, TheGridFollowsEveryMoveOfTheDataset) {
    Open(10);
    EXPECT_EQ(grid_->CurrentRow(), 0);
    table_.SetRecNo(6);
    EXPECT_EQ(grid_->CurrentRow(), 5);
    table_.Last();
    EXPECT_EQ(grid_->CurrentRow(), 9);
    table_.First();
    table_.Next();
    EXPECT_EQ(grid_->CurrentRow(), 1);
    table_.Close();
    // With no current record the row is -1, which cannot be confused with the first row, 0.
    EXPECT_EQ(grid_->CurrentRow(), -1);
    EXPECT_EQ(grid_->model()->rowCount(), 0);
    // A closed table keeps its declared columns and titles, with no rows.
    EXPECT_EQ(grid_->ColumnCount(), 6);
    EXPECT_EQ(grid_->ColumnTitle(0), QStringLiteral("Archive Name"));
    EXPECT_TRUE(grid_->CellText(0, 0).isEmpty());
}

TEST_F(GridTest, MovingInTheGridMovesTheDataset) {
    Open(10);
    ShowFocused();
    QTest::keyClick(grid_, Qt::Key_Down);
    QTest::keyClick(grid_, Qt::Key_Down);
    // Two steps down from record 1. The field is read as well, to show that the dataset's values
    // moved along with its number.
    EXPECT_EQ(table_.RecNo(), 3);
    EXPECT_EQ(table_.FieldByName(QStringLiteral("Archive Name")).AsString(), QStringLiteral("a000003.zip"));
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, CellCentre(6, 1));
    // The click was on row 6, which is record 7.
    EXPECT_EQ(table_.RecNo(), 7);
    QTest::keyClick(grid_, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(table_.RecNo(), 10);
    QTest::keyClick(grid_, Qt::Key_Up);
    EXPECT_EQ(table_.RecNo(), 9);
    EXPECT_EQ(table_.FieldByName(QStringLiteral("Size")).AsInteger(), 9);
}

// What one call of the cell handler saw. The values are copied during the call, because the table
// stands on another row by the time they are checked.
struct DrawnCell {
    int row;
    QString field;
    qint64 importance;
    QString name;
    bool highlight;
};

TEST_F(GridTest, CellParamsSeeTheDrawnRowsOwnValuesAndTheHighlight) {
    std::vector<DrawnCell> drawn;
    // The handler is not told which row is being drawn; it reads the table's fields, which must
    // therefore hold the drawn row's values for the length of the call.
    grid_->OnGetCellParams = [&](TField* field, TFont& font, TColor& background, bool highlight) {
        const qint64 level = table_.FieldByName(QStringLiteral("Importance")).AsInteger();
        drawn.push_back(
            {-1, field->FieldName(), level, table_.FieldByName(QStringLiteral("Archive Name")).AsString(), highlight});
        if (level == 1)
            background = clRed;
        else if (level == 2)
            background = clYellow;
        // Comes after the importance colours so that the highlight wins in a cell that has both.
        if (highlight) {
            background = clNavy;
            font.Color = clWhite;
        }
    };
    Open(6);
    ShowFocused();
    table_.SetRecNo(3);
    // Showing the window and moving to record 3 may already have painted cells with another
    // current record; these must not mix with the draw under test.
    drawn.clear();
    const QImage image = Draw();
    ASSERT_FALSE(drawn.empty());
    // Every call read its own row: archive N has importance (N-1)%3+1, whatever the current record.
    std::map<QString, int> highlighted;
    for (const DrawnCell& cell : drawn) {
        // "a000003.zip" gives "000003" and so 3. A name that cannot be read gives 0, which the
        // next line stops.
        const int n = cell.name.mid(1, 6).toInt();
        ASSERT_GE(n, 1) << cell.name.toStdString();
        EXPECT_EQ(cell.importance, (n - 1) % 3 + 1) << cell.name.toStdString();
        // Keyed by record and field, so a cell painted twice still counts as one highlighted cell.
        if (cell.highlight)
            ++highlighted[cell.name + u'/' + cell.field];
    }
    // Only the current cell (third record, first column) is drawn highlighted.
    ASSERT_EQ(highlighted.size(), 1u);
    EXPECT_EQ(highlighted.begin()->first, QStringLiteral("a000003.zip/Archive Name"));
    // Drawing read the values of other rows, yet the current record must be where it was before.
    EXPECT_EQ(table_.RecNo(), 3);

    // The colours reach the screen: row 1 red, row 2 yellow, row 3 highlighted in its current cell
    // and the grid's colour in its others.
    const auto pixel = [&](int row, int column) {
        // A point of the cell's background: inside its top left corner, clear of the text.
        const QPoint p = grid_->visualRect(grid_->model()->index(row, column)).topLeft() + QPoint(1, 1);
        // visualRect gives logical pixels while the image holds device pixels; at a ratio of 2 the
        // point (1, 1) is found at (2, 2).
        return image.pixelColor(p * image.devicePixelRatio());
    };
    EXPECT_EQ(pixel(0, 1), QColor(255, 0, 0));
    EXPECT_EQ(pixel(1, 1), QColor(255, 255, 0));
    // Record 3 has importance 3, for which the handler sets no background, so the grid's own
    // colour stays.
    EXPECT_EQ(pixel(2, 1), grid_->Color().ToQColor());
    // Record 4 is back at importance 1: (4-1)%3+1.
    EXPECT_EQ(pixel(3, 2), QColor(255, 0, 0));
    const QColor current = pixel(2, 0);
    EXPECT_EQ(current, QColor(0, 0, 128));

    // Without the focus nothing is highlighted.
    other_->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return other_->hasFocus(); }));
    drawn.clear();
    Draw();
    ASSERT_FALSE(drawn.empty());
    EXPECT_TRUE(std::none_of(drawn.begin(), drawn.end(), [](const DrawnCell& c) { return c.highlight; }));
    // ... unless the grid always shows its selection.
    grid_->SetOptions(DefaultDBGridOptions | dgAlwaysShowSelection);
    drawn.clear();
    Draw();
    // The focus is still in the line edit, so the single highlighted cell is due to the option
    // alone.
    EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(), [](const DrawnCell& c) { return c.highlight; }), 1);
}

TEST_F(GridTest, ADisabledGridShowsItsRowsButNothingSelected) {
    std::vector<bool> highlights;
    grid_->OnGetCellParams = [&](TField*, TFont&, TColor&, bool highlight) { highlights.push_back(highlight); };
    Open(4);
    ShowFocused();
    // Disabled after it got the focus, so that the missing highlight is not just that of a grid
    // which never had it.
    grid_->SetEnabled(false);
    EXPECT_FALSE(grid_->Enabled());
    highlights.clear();
    Draw();
    EXPECT_FALSE(highlights.empty());
    EXPECT_TRUE(std::none_of(highlights.begin(), highlights.end(), [](bool h) { return h; }));
    // A click on a disabled grid moves nothing.
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, CellCentre(2, 0));
    EXPECT_EQ(table_.RecNo(), 1);
}

TEST_F(GridTest, ThePopupMenuOpensOnlyWhileTheGridIsEnabled) {
    TPopupMenu menu;
    menu.Add(new TMenuItem(&menu, QStringLiteral("RunArch"), QStringLiteral("Run / View Archive")));
    grid_->SetPopupMenu(&menu);
    Open(2);
    ShowFocused();
    const QPoint at = CellCentre(0, 0);
    // The disabled case runs first, while the menu has never been shown, so a visible menu could
    // only come from this event.
    for (bool enabled : {false, true}) {
        grid_->SetEnabled(enabled);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid_->viewport()->mapToGlobal(at));
        // sendEvent delivers at once, so the menu's visibility can be checked on the next line
        // without waiting.
        QApplication::sendEvent(grid_->viewport(), &event);
        EXPECT_EQ(menu.Menu()->isVisible(), enabled) << "enabled " << enabled;
        menu.Menu()->hide();
    }
}

TEST_F(GridTest, TitleButtonsMakeTheTitlesPressable) {
    Open(1);
    EXPECT_FALSE(grid_->TitleButtons());
    EXPECT_FALSE(grid_->horizontalHeader()->sectionsClickable());
    grid_->SetTitleButtons(true);
    EXPECT_TRUE(grid_->TitleButtons());
    EXPECT_TRUE(grid_->horizontalHeader()->sectionsClickable());
    // The two ways of drawing a title differ on screen.
    window_.show();
    // Both images are of the same header with the same titles, so a difference can only come from
    // the button style.
    const QImage buttons = grid_->horizontalHeader()->viewport()->grab().toImage();
    grid_->SetTitleButtons(false);
    const QImage flat = grid_->horizontalHeader()->viewport()->grab().toImage();
    EXPECT_NE(buttons, flat);
}

TEST_F(GridTest, WithoutADataSourceTheGridIsEmpty) {
    Open(5);
    ASSERT_EQ(grid_->model()->rowCount(), 5);
    grid_->SetDataSource(nullptr);
    EXPECT_EQ(grid_->DataSource(), nullptr);
    EXPECT_EQ(grid_->model()->rowCount(), 0);
    // Unlike a closed table, which keeps its six declared columns, a missing data source leaves no
    // columns at all.
    EXPECT_EQ(grid_->ColumnCount(), 0);
    EXPECT_EQ(grid_->CurrentRow(), -1);
    // The dataset no longer moves the grid, nor the grid the dataset.
    table_.SetRecNo(3);
    EXPECT_EQ(grid_->CurrentRow(), -1);
    grid_->SetDataSource(&source_);
    EXPECT_EQ(grid_->model()->rowCount(), 5);
    // The table went to record 3 while detached; attaching must take up that position rather than
    // start at row 0.
    EXPECT_EQ(grid_->CurrentRow(), 2);
}

TEST_F(GridTest, OptionsShowTitlesAndIndicatorAndDecideWhatTabDoes) {
    Open(3);
    ShowFocused();
    EXPECT_EQ(grid_->Options(), DefaultDBGridOptions);
    EXPECT_TRUE(grid_->horizontalHeader()->isVisible());
    EXPECT_TRUE(grid_->verticalHeader()->isVisible());
    EXPECT_EQ(grid_->verticalHeader()->width(), grid_->IndicatorWidth());
    // Without dgTabs the Tab key leaves the grid.
    QTest::keyClick(grid_, Qt::Key_Tab);
    EXPECT_TRUE(other_->hasFocus());
    // SetOptions replaces the whole set, so the defaults are repeated to add dgTabs to them.
    grid_->SetOptions(DefaultDBGridOptions | dgTabs);
    grid_->setFocus();
    QTest::keyClick(grid_, Qt::Key_Tab);
    EXPECT_TRUE(grid_->hasFocus());
    // Tab now moves from column 0 to column 1 instead of leaving the grid.
    EXPECT_EQ(grid_->CurrentColumn(), 1);
    // Column lines alone: titles, indicator and column resizing are all off, and the last shows as
    // a Fixed resize mode.
    grid_->SetOptions(dgColLines);
    EXPECT_FALSE(grid_->horizontalHeader()->isVisible());
    EXPECT_FALSE(grid_->verticalHeader()->isVisible());
    EXPECT_EQ(grid_->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
}

TEST_F(GridTest, BorderAndColourAreTheGridsOwn) {
    Open(2);
    EXPECT_EQ(grid_->BorderStyle(), TRxDBGrid::bsSingle);
    EXPECT_NE(grid_->frameShape(), QFrame::NoFrame);
    grid_->SetBorderStyle(TRxDBGrid::bsNone);
    EXPECT_EQ(grid_->frameShape(), QFrame::NoFrame);
    grid_->SetColor(clAqua);
    EXPECT_EQ(grid_->Color(), clAqua);
    const QImage image = Draw();
    // Row 1 is not the current row, so no highlight colour covers the grid's colour at this point.
    const QPoint cell = grid_->visualRect(grid_->model()->index(1, 1)).topLeft() + QPoint(1, 1);
    EXPECT_EQ(image.pixelColor(cell * image.devicePixelRatio()), QColor(0, 255, 255));
    // Below the last row the grid's colour shows too.
    const QPoint below(cell.x(), grid_->rowViewportPosition(1) + grid_->RowHeight() * 3);
    // The two records fill rows 0 and 1, so three row heights below the top of row 1 is past the
    // last of them.
    EXPECT_EQ(image.pixelColor(below * image.devicePixelRatio()), QColor(0, 255, 255));
}

TEST_F(GridTest, NoEditingUnlessAskedForAndNeverWhenReadOnly) {
    Open(3);
    const QModelIndex cell = grid_->model()->index(1, 0);
    EXPECT_FALSE(grid_->model()->flags(cell) & Qt::ItemIsEditable);
    // The model itself must refuse the write: a caller can use setData without looking at the
    // flags.
    EXPECT_FALSE(grid_->model()->setData(cell, QStringLiteral("x.zip")));
    grid_->SetOptions(DefaultDBGridOptions | dgEditing);
    EXPECT_TRUE(grid_->model()->flags(cell) & Qt::ItemIsEditable);
    // A memo cell holds the "(Memo)" placeholder, so it stays closed to editing even with
    // dgEditing set.
    EXPECT_FALSE(grid_->model()->flags(grid_->model()->index(1, 4)) & Qt::ItemIsEditable) << "memo";
    grid_->SetReadOnly(true);
    EXPECT_FALSE(grid_->model()->flags(cell) & Qt::ItemIsEditable);
    grid_->SetReadOnly(false);
    EXPECT_TRUE(grid_->model()->setData(cell, QStringLiteral("renamed.zip")));
    // The file is queried only after the command boundary has run, so the test relies on the edit
    // being stored by then.
    RunCommandBoundary();
    EXPECT_EQ(catalogue_.Text("SELECT \"Archive Name\" FROM \"FILE\" WHERE \"File ID\" = 2"),
              QStringLiteral("renamed.zip"));
    // Editing row 1 made its record current; the table was on record 1 before.
    EXPECT_EQ(table_.RecNo(), 2);
}

TEST_F(GridTest, CtrlDeleteAsksFirstAndDeletesOnlyOnOk) {
    grid_->SetOptions(DefaultDBGridOptions | dgEditing);
    Open(3);
    ShowFocused();
    table_.SetRecNo(2);
    // One answer for each of the two dialogs expected, used in order: the first press is
    // cancelled, the second confirmed.
    services_->Answers = {mrCancel, mrOk};
    QTest::keyClick(grid_, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(catalogue_.Text("SELECT COUNT(*) FROM \"FILE\""), QStringLiteral("3"));
    QTest::keyClick(grid_, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(catalogue_.Text("SELECT COUNT(*) FROM \"FILE\""), QStringLiteral("2"));
    EXPECT_EQ(catalogue_.Text("SELECT COUNT(*) FROM \"FILE\" WHERE \"File ID\" = 2"), QStringLiteral("0"));
    // Both presses asked, including the one that deleted nothing.
    ASSERT_EQ(services_->Dialogs.size(), 2u);
    EXPECT_EQ(services_->Dialogs[0].Text, QStringLiteral("Delete record?"));
    EXPECT_EQ(grid_->model()->rowCount(), 2);
    // A read-only grid deletes nothing and asks nothing.
    grid_->SetReadOnly(true);
    QTest::keyClick(grid_, Qt::Key_Delete, Qt::ControlModifier);
    // Still two dialogs after the third press, for which no answer was scripted.
    EXPECT_EQ(services_->Dialogs.size(), 2u);
}

TEST_F(GridTest, DoubleClickRunsTheHandler) {
    int clicks = 0;
    grid_->OnDblClick = [&] { ++clicks; };
    Open(3);
    ShowFocused();
    QTest::mouseDClick(grid_->viewport(), Qt::LeftButton, {}, CellCentre(1, 1));
    // A simulated double click sends several mouse events, but the handler must run once for all
    // of them.
    EXPECT_EQ(clicks, 1);
    // The double click also makes the clicked row current: row 1 is record 2.
    EXPECT_EQ(table_.RecNo(), 2);
}

// A grid over 100,000 records opens and draws reading only the rows it shows.
TEST_F(GridTest, AHundredThousandRecordsShowAtOnceReadingOnlyTheDrawnRows) {
    int cellParams = 0;
    grid_->OnGetCellParams = [&](TField*, TFont&, TColor&, bool) { ++cellParams; };
    Open(100000);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    // Opening and first showing the grid have read rows already; the count starts afresh so that
    // it covers the next draw alone.
    grid_->ResetRowsRead();
    Draw();
    EXPECT_EQ(grid_->model()->rowCount(), 100000);
    // The division drops a partly shown row, and the 2 allows for cut rows at the edges: a
    // viewport of 200 pixels with rows of 24 gives 8 + 2 = 10.
    const int visibleRows = grid_->viewport()->height() / grid_->RowHeight() + 2;
    ASSERT_FALSE(grid_->RowsRead().empty());
    EXPECT_LE(int(grid_->RowsRead().size()), visibleRows);
    // The view is at the top, so the highest row read must also be below the limit; a small count
    // alone would allow a few rows from far down.
    EXPECT_LT(*grid_->RowsRead().rbegin(), visibleRows);
    EXPECT_GT(cellParams, 0);

    // Far down the table only the rows around the new current record are read.
    grid_->ResetRowsRead();
    // Record 75000 is row 74999, and the grid has to scroll there to show it.
    table_.SetRecNo(75000);
    Draw();
    EXPECT_EQ(grid_->CurrentRow(), 74999);
    ASSERT_FALSE(grid_->RowsRead().empty());
    EXPECT_LE(int(grid_->RowsRead().size()), visibleRows);
    // The current row may sit anywhere in the view, so the limit applies to both sides: with 10
    // visible rows, 74989 to 75009.
    EXPECT_GE(*grid_->RowsRead().begin(), 74999 - visibleRows);
    EXPECT_LE(*grid_->RowsRead().rbegin(), 74999 + visibleRows);
    // Asked last, because reading a cell's text could itself add to the rows counted above.
    EXPECT_EQ(grid_->CellText(74999, 0), QStringLiteral("a075000.zip"));
}

} // namespace
