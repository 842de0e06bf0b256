// The Search window: its design, the four fields searched with texts that are wildcards, quotes or
// nothing, archives whose category or topic is missing, the importance colours and the highlighted
// cell, the resize, a failed query, and results of 100,000 rows read to their end, also while the
// catalogue is written.
#include "archives/Search.h"

#include "platform/Application.h"
#include "platform/Forms.h"
#include "shell/Main.h"
#include "support/CatalogueFixture.h"
#include "support/Frame.h"
#include "support/ScriptedServices.h"
#include "support/Wait.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

using testsupport::TempCatalogue;

// Games (Dos): doom.zip (1), o'brien.zip (2), pac_man.zip (3, no description)
// Tools (Disk): defrag.exe (3, "100% safe")
// never listed: orphan.zip (its category is missing), lost.zip (its category's topic is missing)
class SearchCatalogue : public TempCatalogue {
public:
    SearchCatalogue() {
        const qint64 games = AddTopic(QStringLiteral("Games"));
        const qint64 tools = AddTopic(QStringLiteral("Tools"));
        const qint64 dos = AddCategory(games, QStringLiteral("Dos"));
        const qint64 disk = AddCategory(tools, QStringLiteral("Disk"));
        // No topic has the id 999, so this category exists but leads nowhere; 888 below is a
        // category id that does not exist either.
        const qint64 homeless = AddCategory(999, QStringLiteral("Homeless"));
        AddArchive(dos, QStringLiteral("doom.zip"), QStringLiteral("c:\\games\\"), 1200, QDate(1995, 6, 1),
                   QStringLiteral("id software"), 1);
        // 5368709120 is 5 times 2 to the power of 30, more than 32 bits hold, so the size column
        // has to show it uncut.
        AddArchive(dos, QStringLiteral("o'brien.zip"), QStringLiteral("c:\\games\\irish\\"), 5368709120LL,
                   QDate(1997, 2, 3), QStringLiteral("it's a quote"), 2);
        // The null text is stored as no description at all. The pattern %% matches even an empty
        // text, so this archive can be left out of a description search only because its column is
        // null.
        AddArchive(dos, QStringLiteral("pac_man.zip"), QStringLiteral("c:\\games\\"), 300, QDate(1998, 9, 9), QString(),
                   3);
        AddArchive(disk, QStringLiteral("defrag.exe"), QStringLiteral("d:\\tools\\"), 40, QDate(1999, 1, 2),
                   QStringLiteral("100% safe"), 3);
        AddArchive(888, QStringLiteral("orphan.zip"), QStringLiteral("c:\\games\\"), 1, QDate(1998, 1, 1),
                   QStringLiteral("no category"), 1);
        AddArchive(homeless, QStringLiteral("lost.zip"), QStringLiteral("c:\\games\\"), 1, QDate(1998, 1, 1),
                   QStringLiteral("no topic"), 1);
    }
};

// The Search window is an MDI child, so the frame is made first and the form inside it. Resetting
// the frame in TearDown takes the window with it, and the QPointer only watches.
class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = testsupport::MakeMdiFrame();
        form = CreateForm<TSearchForm>();
        // A fatal failure in SetUp keeps the test body from running, so the tests may use form
        // without checking it.
        ASSERT_TRUE(form);
        QApplication::processEvents();
    }
    void TearDown() override { frame.reset(); }

    // Chooses the item and the text, and clicks "Search".
    void Search(int item, const QString& text) {
        // Item -1 means that no field is chosen. The search has finished when Click returns, so
        // the callers look at the result straight away.
        form->SCombo->SetItemIndex(item);
        form->SFor->SetText(text);
        form->BitBtn1->Click();
    }
    // The archive names of the result, in the order of its rows.
    QStringList Names() const {
        QStringList names;
        // This moves the query and leaves it at its end, so a test that cares about the current
        // row has to look at it before calling Names. Reading to the end also makes the query
        // fetch every row.
        TQuery& q = *form->Query1;
        for (q.First(); !q.Eof(); q.Next())
            names << q.FieldByName(QStringLiteral("Archive Name")).AsString();
        return names;
    }
    TRxDBGrid& Grid() const { return *form->RxDBGrid1; }

    ScopedScriptedServices services;
    SearchCatalogue cat;
    std::unique_ptr<TForm> frame;
    QPointer<TSearchForm> form;
};

TEST_F(SearchTest, Window_HasItsDesignAndStartsEmpty) {
    EXPECT_EQ(QStringLiteral("Search"), form->Caption());
    EXPECT_EQ(fsMDIChild, form->FormStyle());
    EXPECT_EQ(591, form->Width());
    EXPECT_EQ(378, form->Height());
    EXPECT_EQ(QStringLiteral("System"), form->Font().Name);
    EXPECT_EQ(13, form->Font().Height);
    // The place depends on the size of the frame, so it is computed from the frame's client area
    // and not written as fixed numbers.
    EXPECT_EQ(ChildPlacement(frame->ClientWidth(), frame->ClientHeight(), 591, 378), QPoint(form->Left(), form->Top()));
    const struct {
        const char* name;
        QRect rect;
    } places[] = {
        {"SCombo", {8, 24, 185, 24}},     {"SFor", {208, 24, 241, 24}}, {"BitBtn1", {472, 15, 97, 41}},
        {"RxDBGrid1", {8, 72, 569, 177}}, {"memo", {8, 256, 569, 89}},
    };
    for (const auto& p : places) {
        auto* w = form->findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(nullptr, w) << p.name;
        EXPECT_EQ(p.rect, w->geometry()) << p.name;
    }
    EXPECT_EQ(QStringLiteral("Search by"), form->Label1->Caption());
    EXPECT_EQ(QPoint(8, 0), form->Label1->pos());
    EXPECT_EQ(QStringLiteral("Search for"), form->Label2->Caption());
    EXPECT_EQ(QPoint(208, 0), form->Label2->pos());
    EXPECT_EQ(QStringLiteral("Search"), form->BitBtn1->Caption());
    EXPECT_EQ(QSize(32, 32), form->BitBtn1->Glyph().size());

    EXPECT_EQ(csDropDownList, form->SCombo->Style());
    EXPECT_FALSE(form->SCombo->isEditable()) << "a choice from the list only";
    EXPECT_EQ(16, form->SCombo->ItemHeight());
    EXPECT_EQ((QStringList{QStringLiteral("Archive Name"), QStringLiteral("Archive Storage"),
                           QStringLiteral("Archive Description"), QStringLiteral("Archive Importance")}),
              form->SCombo->Items());
    // No field is chosen at the start, which is the state that makes a search ask for one.
    EXPECT_EQ(-1, form->SCombo->ItemIndex());
    EXPECT_TRUE(form->SCombo->Text().isEmpty());

    EXPECT_TRUE(Grid().ReadOnly());
    EXPECT_EQ(DefaultDBGridOptions, Grid().Options());
    EXPECT_TRUE(form->memo->ReadOnly());
    EXPECT_FALSE(form->Query1->Active());
    EXPECT_EQ(0, Grid().model()->rowCount());
    EXPECT_TRUE(form->memo->Text().isEmpty());
    EXPECT_TRUE(services->Dialogs.empty());
}

// Five Tabs from the field list have to lead back to it. The button comes after the grid, although
// it stands above it on screen.
TEST_F(SearchTest, TabOrder) {
    QApplication::setActiveWindow(frame.get());
    form->SCombo->setFocus();
    ASSERT_TRUE(testsupport::WaitFor([this] { return form->SCombo->hasFocus(); }));
    for (QWidget* next : std::vector<QWidget*>{form->SFor, form->RxDBGrid1, form->BitBtn1, form->memo, form->SCombo}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(next, testsupport::FocusedControl(form)) << next->objectName().toStdString();
    }
}

TEST_F(SearchTest, NoFieldChosen_ButtonAndEnterShowTheMessageAndLeaveTheResult) {
    form->SFor->SetText(QStringLiteral("zip"));
    form->BitBtn1->Click();
    QTest::keyClick(form->SFor, Qt::Key_Return);
    // One message from the button and one from Enter; neither may open the query.
    ASSERT_EQ(2u, services->Dialogs.size());
    for (const auto& d : services->Dialogs) {
        EXPECT_EQ(QStringLiteral("Select Search By first"), d.Text);
        EXPECT_EQ(mtInformation, d.Type);
        EXPECT_EQ(mbOK, d.Buttons);
    }
    EXPECT_FALSE(form->Query1->Active());
    // After a search the result stays as it was.
    Search(0, QStringLiteral("doom"));
    ASSERT_EQ(1, Grid().model()->rowCount());
    // Choosing no field again after a successful search: the refusal has to come before the query
    // is closed, or the row of "doom" would be lost.
    form->SCombo->SetItemIndex(-1);
    form->BitBtn1->Click();
    EXPECT_EQ(3u, services->Dialogs.size());
    EXPECT_EQ(1, Grid().model()->rowCount());
    EXPECT_EQ(QStringList{QStringLiteral("doom.zip")}, Names());
}

TEST_F(SearchTest, EnterInTheSearchText_RunsTheSearch) {
    form->SCombo->SetItemIndex(0);
    form->SFor->SetText(QStringLiteral("doom"));
    QTest::keyClick(form->SFor, Qt::Key_A);
    EXPECT_FALSE(form->Query1->Active()) << "other keys are left to the edit";
    EXPECT_EQ(QStringLiteral("dooma"), form->SFor->Text());
    form->SFor->SetText(QStringLiteral("doom"));
    // Key_Enter is the key on the number pad. The main Return key is covered by the test without a
    // chosen field.
    QTest::keyClick(form->SFor, Qt::Key_Enter);
    ASSERT_TRUE(form->Query1->Active());
    EXPECT_EQ(QStringList{QStringLiteral("doom.zip")}, Names());
    EXPECT_TRUE(services->Dialogs.empty());
}

struct SearchCase {
    const char* label;
    // The index in the field list, used both to choose the field and to look up the column
    // expected in the query.
    int item;
    const char* text;
    std::vector<const char*> names; // in File ID order
};

// SearchTest already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in Test a second time.
class SearchFields : public SearchTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchFields, ListEveryArchiveWhoseFieldContainsTheText) {
    const SearchCase& c = GetParam();
    Search(c.item, QString::fromUtf8(c.text));
    ASSERT_TRUE(form->Query1->Active());
    QStringList expected;
    for (const char* name : c.names)
        expected << QString::fromUtf8(name);
    // Both lists are sorted before they are compared, so the cases check which archives are found
    // and not their order.
    QStringList names = Names();
    names.sort();
    expected.sort();
    EXPECT_EQ(expected, names);
    // Names has read the result to its end by now, so the grid's count covers all its rows and not
    // only those fetched for the first screen.
    EXPECT_EQ(int(c.names.size()), Grid().model()->rowCount());
    EXPECT_TRUE(services->Dialogs.empty()) << "an empty result shows no message";
    // The query's compared field is the chosen item's, the text only the parameter's value.
    const QString text = form->Query1->SQL().Text();
    // The columns in the order of the field list. The list says "Archive Description" and "Archive
    // Importance" where the columns are called Description and Importance.
    const char* fields[] = {"Archive Name", "Archive Storage", "Description", "Importance"};
    EXPECT_TRUE(text.contains(QStringLiteral("\"file\".\"%1\" like :sfor").arg(QString::fromLatin1(fields[c.item]))));
    // An empty text is contained in every string, so the second condition leaves it out. A new
    // case needs a text that the query does not contain for its own reasons, such as a column
    // name.
    EXPECT_FALSE(text.contains(QString::fromUtf8(c.text)) && *c.text) << "the search text is never in the query";
    EXPECT_EQ(QStringLiteral("%") + QString::fromUtf8(c.text) + QStringLiteral("%"),
              form->Query1->ParamByName(QStringLiteral("sfor")).Value().toString());
}

// The text stands between two % signs and keeps its own wildcards. "d%m" becomes %d%m%, which
// finds doom.zip, and "o_b" finds o'brien.zip because _ stands for the quote. "zip' or '1'='1"
// stays plain data and finds nothing. The importance is compared as text, so "1" finds level 1 and
// an empty text finds every level.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchFields,
    ::testing::Values(
        SearchCase{"NameZip", 0, "zip", {"doom.zip", "o'brien.zip", "pac_man.zip"}},
        SearchCase{"NameQuote", 0, "'", {"o'brien.zip"}},
        SearchCase{"NameQuoteChangesNothing", 0, "zip' or '1'='1", {}},
        SearchCase{"NamePercentIsAnyRun", 0, "d%m", {"doom.zip"}},
        SearchCase{"NamePercentAlone", 0, "%", {"doom.zip", "o'brien.zip", "pac_man.zip", "defrag.exe"}},
        SearchCase{"NameUnderscoreIsAnyOneCharacter", 0, "o_b", {"o'brien.zip"}},
        SearchCase{"NameUnderscoreAlone", 0, "_", {"doom.zip", "o'brien.zip", "pac_man.zip", "defrag.exe"}},
        SearchCase{"NameEmpty", 0, "", {"doom.zip", "o'brien.zip", "pac_man.zip", "defrag.exe"}},
        SearchCase{"NameNothing", 0, "quake", {}},
        SearchCase{"StorageGames", 1, "games", {"doom.zip", "o'brien.zip", "pac_man.zip"}},
        SearchCase{"StorageBackslash", 1, "irish\\", {"o'brien.zip"}},
        SearchCase{"StorageEmpty", 1, "", {"doom.zip", "o'brien.zip", "pac_man.zip", "defrag.exe"}},
        SearchCase{"DescriptionQuote", 2, "it's", {"o'brien.zip"}},
        SearchCase{"DescriptionPercent", 2, "100%", {"defrag.exe"}},
        SearchCase{"DescriptionEmptyLeavesOutNoDescription", 2, "", {"doom.zip", "o'brien.zip", "defrag.exe"}},
        SearchCase{"ImportanceOne", 3, "1", {"doom.zip"}},
        SearchCase{"ImportanceThree", 3, "3", {"pac_man.zip", "defrag.exe"}},
        SearchCase{"ImportanceEmpty", 3, "", {"doom.zip", "o'brien.zip", "pac_man.zip", "defrag.exe"}},
        SearchCase{"ImportanceNoSuchLevel", 3, "4", {}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.label); });

TEST_F(SearchTest, ARowHoldsTheTopicAndCategoryAndTheArchivesFields) {
    Search(0, QStringLiteral("brien"));
    ASSERT_EQ(1, Grid().model()->rowCount());
    const char* titles[] = {"Topic Name", "Catagory Name", "Archive Name", "Archive Storage",
                            "Size",       "Date",          "Description",  "Importance"};
    // The null leaves the description cell unchecked; its text is checked in the memo instead. The
    // date is the 3rd of February 1997, shown as month, day and two-digit year.
    const char* cells[] = {"Games", "Dos", "o'brien.zip", "c:\\games\\irish\\", "5368709120", "2/3/97", nullptr, "2"};
    ASSERT_EQ(8, Grid().ColumnCount());
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(QString::fromLatin1(titles[c]), Grid().ColumnTitle(c));
        if (cells[c]) {
            EXPECT_EQ(QString::fromLatin1(cells[c]), Grid().CellText(0, c)) << titles[c];
        }
    }
    // The first four columns are the text columns for topic, category, name and storage.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(20, Grid().ColumnField(c)->DisplayWidth()) << titles[c];
    EXPECT_EQ(QStringLiteral("it's a quote"), form->memo->Text()) << "the memo shows the whole description";
}

// The grid counts its rows from 0 and RecNo from 1, so row 1 of the grid is record 2. The expected
// descriptions are read from the query and not written out, so the test does not depend on the
// order of the rows.
TEST_F(SearchTest, FirstRowIsCurrentAndTheMemoFollowsTheCurrentRow) {
    Search(0, QStringLiteral("zip"));
    ASSERT_EQ(3, Grid().model()->rowCount());
    EXPECT_EQ(0, Grid().CurrentRow());
    EXPECT_EQ(1, form->Query1->RecNo());
    const QString first = form->Query1->FieldByName(QStringLiteral("Description")).AsString();
    EXPECT_EQ(first, form->memo->Text());
    // The middle of a cell in the second row, in the viewport's coordinates, where the grid
    // receives its mouse events.
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, Grid().visualRect(Grid().model()->index(1, 0)).center());
    EXPECT_EQ(2, form->Query1->RecNo());
    EXPECT_EQ(form->Query1->FieldByName(QStringLiteral("Description")).AsString(), form->memo->Text());
    // An empty result: an empty grid and an empty memo.
    Search(0, QStringLiteral("nothing"));
    EXPECT_EQ(0, Grid().model()->rowCount());
    EXPECT_TRUE(form->memo->Text().isEmpty());
    EXPECT_TRUE(form->Query1->Eof());
}

TEST_F(SearchTest, RowsAreColouredByImportanceAndTheHighlightedCellInHighlightColours) {
    Search(3, QStringLiteral("")); // doom (1), o'brien (2), pac_man (3), defrag (3) in File ID order
    TQuery& q = *form->Query1;
    ASSERT_EQ(4, q.RecordCount());
    for (int row = 0; row < 4; ++row) {
        // While this object lives, the query's fields give the values of this row and not of the
        // current one. The handler reads the level the same way, so it has to be called inside the
        // scope.
        const TDataSet::TActiveRowScope scope(q, row);
        const qint64 level = q.FieldByName(QStringLiteral("Importance")).AsInteger();
        const TColor expected = level == 1 ? clRed : level == 2 ? clYellow : clWindow;
        for (int column : {0, 4, 7}) {
            for (bool highlight : {false, true}) {
                // The handler changes the font and background it is given, so each call starts
                // with fresh ones and cannot inherit the colours of the call before.
                TFont font = Grid().Font();
                TColor background = clWindow;
                form->RxDBGrid1GetCellParams(Grid().ColumnField(column), font, background, highlight);
                EXPECT_EQ(highlight ? clHighlight : expected, background) << row << " " << column;
                // The text colour changes only for the highlighted cell; the importance affects
                // the background alone.
                EXPECT_EQ(highlight ? clHighlightText : Grid().Font().Color, font.Color) << row << " " << column;
            }
        }
    }
    // On screen: the focused grid draws its current cell highlighted, every other cell in its row's colour.
    QApplication::setActiveWindow(frame.get());
    Grid().setFocus();
    ASSERT_TRUE(testsupport::WaitFor([this] { return Grid().hasFocus(); }));
    const QImage image = Grid().viewport()->grab().toImage();
    const auto pixel = [&](int row, int column) {
        const QPoint p = Grid().visualRect(Grid().model()->index(row, column)).center() + QPoint(0, -3);
        // The cell's position is in logical units and the image in device pixels. At a ratio of 2,
        // the point (10, 5) is the pixel (20, 10).
        return image.pixelColor(p * image.devicePixelRatio());
    };
    int levelOf[4];
    for (int row = 0; row < 4; ++row) {
        const TDataSet::TActiveRowScope scope(q, row);
        levelOf[row] = int(q.FieldByName(QStringLiteral("Importance")).AsInteger());
    }
    // The next checks expect red in the first row, so they make sense only if the archive of level
    // 1 comes first.
    ASSERT_EQ(1, levelOf[0]);
    // The current cell is highlighted, while its neighbour in the same row keeps the red of level
    // 1.
    EXPECT_EQ(clHighlight.ToQColor(), pixel(0, 0));
    EXPECT_EQ(QColor(255, 0, 0), pixel(0, 1));
    for (int row = 1; row < 4; ++row) {
        const QColor expected = levelOf[row] == 2 ? QColor(255, 255, 0) : Grid().Color().ToQColor();
        EXPECT_EQ(expected, pixel(row, 0)) << row;
        EXPECT_EQ(expected, pixel(row, 2)) << row;
    }
}

// The extra 40 in each direction goes to the grid: 569 by 177 becomes 609 by 217. The memo grows
// only in width and moves down from 256 to 296; the other controls stay where they are.
TEST_F(SearchTest, GrowingByFortyAndBackMovesOnlyTheGridAndTheMemo) {
    const auto geometry = [this](const char* name) {
        return form->findChild<QWidget*>(QString::fromLatin1(name))->geometry();
    };
    form->SetWidth(591 + 40);
    form->SetHeight(378 + 40);
    QApplication::processEvents();
    EXPECT_EQ(QRect(8, 72, 609, 217), geometry("RxDBGrid1"));
    EXPECT_EQ(QRect(8, 296, 609, 89), geometry("memo"));
    EXPECT_EQ(QRect(8, 24, 185, 24), geometry("SCombo"));
    EXPECT_EQ(QRect(208, 24, 241, 24), geometry("SFor"));
    EXPECT_EQ(QRect(472, 15, 97, 41), geometry("BitBtn1"));
    EXPECT_EQ(QPoint(8, 0), form->Label1->pos());
    // The remembered client size has to match the real one after each resize; a stale value would
    // put the next resize out by the difference.
    EXPECT_EQ(form->ClientWidth(), form->LastClientWidth);
    EXPECT_EQ(form->ClientHeight(), form->LastClientHeight);
    form->SetWidth(591);
    form->SetHeight(378);
    QApplication::processEvents();
    EXPECT_EQ(QRect(8, 72, 569, 177), geometry("RxDBGrid1"));
    EXPECT_EQ(QRect(8, 256, 569, 89), geometry("memo"));
    // Shrunk below its controls and grown back, the window comes back to its design.
    form->SetWidth(200);
    form->SetHeight(150);
    QApplication::processEvents();
    EXPECT_EQ(0, form->RxDBGrid1->Height());
    form->SetWidth(591);
    form->SetHeight(378);
    QApplication::processEvents();
    EXPECT_EQ(QRect(8, 72, 569, 177), geometry("RxDBGrid1"));
    EXPECT_EQ(QRect(8, 256, 569, 89), geometry("memo"));
}

// Notes the screen's pointer each time the query opens or closes.
class CursorProbe : public TDataLink {
public:
    // One entry for each opening or closing, in the order they happen, so the vector shows when
    // the pointer changed as well as to what.
    std::vector<TCursor> Seen;
    void ActiveChanged() override { Seen.push_back(Screen->Cursor()); }
};

TEST_F(SearchTest, TheHourglassShowsWhileTheQueryRunsAndTheArrowAfter) {
    Search(0, QStringLiteral("zip"));
    CursorProbe probe;
    // Attached after the first search, so that the second one has an open result to close and the
    // probe sees both changes.
    probe.SetDataSource(form->DataSource4.get());
    Search(0, QStringLiteral("doom"));
    // The old result closes before the hourglass; the new one opens under it.
    EXPECT_EQ((std::vector<TCursor>{crDefault, crHourGlass}), probe.Seen);
    EXPECT_EQ(crDefault, Screen->Cursor());
    // No override pointer may remain; one left behind would keep the hourglass over the whole
    // application.
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
}

TEST_F(SearchTest, FailedQuery_RestoresTheArrowAndLeavesTheGridEmptyUntilASearchSucceeds) {
    Search(0, QStringLiteral("zip"));
    ASSERT_EQ(3, Grid().model()->rowCount());
    // The search still names the table FILE, so SQLite refuses it. Renaming the table back below
    // makes the same window work again.
    cat.Exec(QStringLiteral("ALTER TABLE \"FILE\" RENAME TO \"FILE_AWAY\""));
    services->ExpectError(QStringLiteral("no such table"));
    Search(0, QStringLiteral("zip"));
    ASSERT_EQ(1u, services->Dialogs.size());
    EXPECT_EQ(mtError, services->Dialogs[0].Type);
    EXPECT_EQ(crDefault, Screen->Cursor()) << "the normal pointer again";
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
    EXPECT_FALSE(form->Query1->Active()) << "the query stays closed";
    // The three rows of the earlier search are gone: the old result is closed before the new query
    // is tried.
    EXPECT_EQ(0, Grid().model()->rowCount());
    EXPECT_TRUE(form->memo->Text().isEmpty());
    cat.Exec(QStringLiteral("ALTER TABLE \"FILE_AWAY\" RENAME TO \"FILE\""));
    Search(0, QStringLiteral("zip"));
    EXPECT_EQ(3, Grid().model()->rowCount());
    EXPECT_EQ(crDefault, Screen->Cursor());
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
}

// Close only schedules the deletion of the window, so the posted deletions have to be sent before
// the pointer can be null.
TEST_F(SearchTest, ClosingFreesTheWindow) {
    Search(0, QStringLiteral("zip"));
    form->Close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

// ---------- a result of 100,000 rows ----------

class SearchLargeTest : public ::testing::Test {
protected:
    static constexpr int Rows = 100000;
    void SetUp() override {
        cat.AddManyArchives(Rows, 10); // arc<i>.zip, importance 1 + i % 3, "bulk archive"
        frame = testsupport::MakeMdiFrame();
        form = CreateForm<TSearchForm>();
        ASSERT_TRUE(form);
        QApplication::processEvents();
        // Item 2 is the description with an empty text. Every bulk archive has a description, so
        // all 100,000 rows are in the result.
        form->SCombo->SetItemIndex(2);
        form->SFor->SetText(QString());
        form->BitBtn1->Click();
        ASSERT_TRUE(form->Query1->Active());
    }
    void TearDown() override { frame.reset(); }

    // The number of the archive a row holds: i of arc<i>.zip.
    static int ArchiveNumber(const TField& name) { return name.AsString().mid(3).section(u'.', 0, 0).toInt(); }

    ScopedScriptedServices services;
    TempCatalogue cat;
    std::unique_ptr<TForm> frame;
    QPointer<TSearchForm> form;
};

// The result is fetched in blocks as it is needed. The test checks the state after the first
// screen, then jumps to the end, and last walks through all rows to see that fetching in blocks
// neither skips nor repeats one.
TEST_F(SearchLargeTest, ScrolledToItsEndEveryRowIsReadOnce) {
    TQuery& q = *form->Query1;
    TRxDBGrid& grid = *form->RxDBGrid1;
    // Drawing the viewport makes the grid read the rows it shows; what was read is checked below.
    grid.viewport()->grab();
    // The grid shows the rows read so far; the query counts the rest without reading them.
    EXPECT_LT(grid.model()->rowCount(), Rows);
    // There must be more rows than fit on the screen, or the grid could not be scrolled towards
    // the rest.
    EXPECT_GT(grid.model()->rowCount(), grid.viewport()->height() / grid.RowHeight());
    EXPECT_EQ(Rows, q.RecordCount());
    EXPECT_EQ(grid.model()->rowCount(), q.FetchedRecordCount());
    EXPECT_EQ(0, grid.CurrentRow()) << "the first row is current";
    EXPECT_EQ(1, q.RecNo());
    EXPECT_EQ(QStringLiteral("bulk archive"), form->memo->Text());
    // Far fewer than the rows fetched: reading each fetched row for the drawing would make large
    // results slow.
    EXPECT_LT(grid.RowsRead().size(), 100u) << "the grid reads only the rows it draws";
    {
        TFont font = grid.Font();
        TColor background = clWindow;
        const TDataSet::TActiveRowScope scope(q, 0);
        const qint64 level = q.FieldByName(QStringLiteral("Importance")).AsInteger();
        form->RxDBGrid1GetCellParams(grid.ColumnField(0), font, background, false);
        EXPECT_EQ(level == 1 ? clRed : level == 2 ? clYellow : clWindow, background);
    }

    // The end of the grid: Ctrl+End moves the query to its last row.
    QApplication::setActiveWindow(frame.get());
    grid.setFocus();
    ASSERT_TRUE(testsupport::WaitFor([&] { return grid.hasFocus(); }));
    // Jumping to the last row makes the query fetch everything before it, so the grid's count
    // becomes the full 100,000.
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Rows, grid.model()->rowCount());
    EXPECT_EQ(Rows - 1, grid.CurrentRow());
    EXPECT_EQ(Rows, q.RecNo());
    grid.viewport()->grab();
    EXPECT_TRUE(grid.RowsRead().count(Rows - 1)) << "the last row is drawn";
    EXPECT_EQ(QStringLiteral("bulk archive"), form->memo->Text());
    // Standing on the last row is not yet the end; Eof is set only by the attempt to go past it.
    q.Next();
    EXPECT_TRUE(q.Eof());

    // Walking the result from the first row to the end gives every archive once.
    std::vector<char> seen(Rows, 0);
    int walked = 0;
    // Looked up once: the same field object gives the value of whichever row is current, so the
    // loop does not search it by name 100,000 times.
    TField& name = q.FieldByName(QStringLiteral("Archive Name"));
    for (q.First(); !q.Eof(); q.Next()) {
        const int n = ArchiveNumber(name);
        // The number is used as an index in the next line, so a name that is not of the expected
        // form has to stop the test here.
        ASSERT_TRUE(n >= 0 && n < Rows) << name.AsString().toStdString();
        ++seen[size_t(n)];
        ++walked;
    }
    EXPECT_EQ(Rows, walked);
    // Counts the places that hold exactly 1. An archive left out has 0 and one read twice has 2,
    // and either would bring the count below 100,000.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), Rows) << "every row once, none twice";
}

// The query is left open in the middle of its result while two other writers change the table.
// Neither may be blocked by the open reader, and the reader has to go on without an error, a gap
// or a repeated row.
TEST_F(SearchLargeTest, AWriteWhileTheResultIsPartlyReadNeitherBlocksNorFailsNorCorrupts) {
    TQuery& q = *form->Query1;
    TField& name = q.FieldByName(QStringLiteral("Archive Name"));
    TField& level = q.FieldByName(QStringLiteral("Importance"));
    std::vector<char> seen(Rows, 0);
    // Reads the first 50 rows and stops on the 51st, which leaves most of the result unread.
    for (int i = 0; i < 50; ++i) {
        ++seen[size_t(ArchiveNumber(name))];
        q.Next();
    }
    // The importance tool sets every archive to level 2 while the Search window is open.
    auto main = std::make_unique<TMainForm>();
    // The importance tool asks before it changes anything, so the answer has to be queued first.
    services->Answers.push_back(mrYes);
    ASSERT_TRUE(Application->DispatchCompleted([&] { main->UpdateImportance(QStringLiteral("purge"), 2); }));
    ASSERT_FALSE(services->Dialogs.empty());
    EXPECT_EQ(QStringLiteral("100000 archives updated"), services->Dialogs.back().Text);
    // Another program writes too, without waiting for a lock.
    {
        // A separate connection to the same file, closed at the end of the block, before the
        // reading goes on.
        testsupport::RawDb raw(cat.File());
        // With no waiting time, a lock held by the open query makes the update fail at once, where
        // a longer time could hide it.
        sqlite3_busy_timeout(raw.Handle(), 0);
        raw.Exec(QStringLiteral("UPDATE \"FILE\" SET \"Description\" = 'changed' WHERE \"File ID\" = 99999"));
    }
    // The rest of the result reads to its end, every row once, each with its old or its new level.
    int walked = 50;
    // Goes on from the current row without First, because the first 50 rows are already marked in
    // seen and counted in walked.
    for (; !q.Eof(); q.Next()) {
        const int n = ArchiveNumber(name);
        ASSERT_TRUE(n >= 0 && n < Rows);
        ++seen[size_t(n)];
        const qint64 l = level.AsInteger();
        // A row fetched before the update still has its old level and one fetched later may have
        // the new one. Archive 5 started with 1 + 5 % 3 = 3, so it may read 3 or 2 but not 1.
        EXPECT_TRUE(l == 2 || l == 1 + n % 3) << n << ": " << l;
        ++walked;
    }
    EXPECT_EQ(Rows, walked);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), Rows);
    EXPECT_EQ(QStringLiteral("ok"), cat.IntegrityCheck());
    // The second writer changed only a description, so all rows keep the level 2 the tool gave
    // them.
    EXPECT_EQ(Rows, cat.Scalar(QStringLiteral("SELECT count(*) FROM \"FILE\" WHERE \"Importance\" = 2")).toLongLong());
    EXPECT_EQ(QStringLiteral("changed"),
              cat.Scalar(QStringLiteral("SELECT \"Description\" FROM \"FILE\" WHERE \"File ID\" = 99999")).toString());
    // The next search shows the new values.
    form->BitBtn1->Click();
    // The field references taken at the start of the test are used again here, after the query has
    // been closed and opened by the new search.
    q.First();
    EXPECT_EQ(2, level.AsInteger());
}

} // namespace

// ---------- with and without the substring index ----------

namespace {

struct IndexCase {
    const char* label;
    int item;
    const char* text; // UTF-8, typed key by key
    // Whether the query is expected to go through the index. The result has to be the same either
    // way; this only makes sure that each case really takes the path it is meant to test.
    bool throughIndex;
};
void PrintTo(const IndexCase& c, std::ostream* os) {
    *os << c.label;
}

// The catalogue of the Search window's tests, and names in letters of both cases, letters LIKE folds and
// letters it does not, and 150 archives of one name, so that the result is read in several blocks.
class SearchIndexed : public SearchTest, public ::testing::WithParamInterface<IndexCase> {
protected:
    void SetUp() override {
        // Has to come first, since it makes the frame and the form. The rows added afterwards are
        // still found, because no search has run yet.
        SearchTest::SetUp();
        const qint64 more = cat.AddCategory(cat.AddTopic(QStringLiteral("More")), QStringLiteral("Names"));
        // SQLite's LIKE ignores case only for the letters A to Z. So "crè" finds Crème.zip but not
        // CRÈME.ZIP, whose È is a different letter to it, and the index must not widen the result.
        for (const char* name : {"Crème.zip", "CRÈME.ZIP", "İstanbul.zip", "istanbul.zip", "ÉCOLE.zip", "école.zip",
                                 "Sokoban.ZIP", "pac%man.zip"})
            cat.AddArchive(more, QString::fromUtf8(name), QStringLiteral("/mnt/CD-ROM/"), 7, QDate(2001, 1, 1),
                           QStringLiteral("more"), 2);
        // The names run from sokoban-000.zip to sokoban-149.zip. The padding keeps them of equal
        // length, and the sizes and levels vary, so a row out of place shows in the comparison.
        for (int i = 0; i < 150; ++i)
            cat.AddArchive(more, QStringLiteral("sokoban-%1.zip").arg(i, 3, 10, QLatin1Char('0')),
                           QStringLiteral("/games/sokoban/"), i, QDate(2002, 2, 2), QString(), 1 + i % 3);
        cat.FoldSearchIndex(); // as the windows' own writes leave it
    }
    // Chooses the item, types the text key by key and presses Enter, as a user searches.
    void TypeAndSearch() {
        form->SCombo->SetItemIndex(GetParam().item);
        // Selecting and deleting the old text is needed because the test calls this twice in the
        // same window; otherwise the second text would be added to the first.
        QTest::keyClick(form->SFor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form->SFor, Qt::Key_Delete);
        for (const QChar c : QString::fromUtf8(GetParam().text)) {
            // keyClicks maps characters to ordinary keys, which works for ASCII. Other letters are
            // sent as a key event that carries the letter as its text.
            if (c.unicode() < 128)
                QTest::keyClicks(form->SFor, QString(c));
            else
                QTest::sendKeyEvent(QTest::Click, form->SFor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        // A failed assertion here returns from this function only, and the test that called it
        // goes on with the old result.
        ASSERT_EQ(form->SFor->Text(), QString::fromUtf8(GetParam().text));
        QTest::keyClick(form->SFor, Qt::Key_Return);
        ASSERT_TRUE(form->Query1->Active());
    }
    // What the grid shows (the first screen, cell by cell) and then every row of the result, field by field.
    QStringList Grid() {
        // Hides the base class's Grid(), which returns the control, so the control is reached
        // through the form here. The screen part has to come before the walk, because the walk
        // fetches the remaining rows and the grid would then list them too.
        QStringList shown;
        form->RxDBGrid1->viewport()->grab();
        for (int row = 0; row < form->RxDBGrid1->model()->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < form->RxDBGrid1->ColumnCount(); ++column)
                cells << form->RxDBGrid1->CellText(row, column);
            shown << cells.join(QLatin1Char('|'));
        }
        // Separates the two parts, so a row missing from one and added to the other cannot make
        // two lists look equal.
        shown << QStringLiteral("--- every row:");
        TQuery& q = *form->Query1;
        // The query stands at its end afterwards, so the list can be taken again only after a new
        // search has been run.
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList fields;
            for (int i = 0; i < q.FieldCount(); ++i)
                fields << q.Fields(i).AsString();
            shown << fields.join(QLatin1Char('|'));
        }
        return shown;
    }
    // The path is read off the query's own text, since the two paths are meant to give the same
    // rows.
    bool ThroughIndex() const { return form->Query1->SQL().Text().contains(QStringLiteral("match :sindex")); }
};

TEST_P(SearchIndexed, TheGridIsTheSameWithTheIndexAndWithout) {
    TypeAndSearch();
    EXPECT_EQ(ThroughIndex(), GetParam().throughIndex);
    // Kept before the index is dropped, as the reference for the search without it. The comparison
    // includes the order of the rows as well as their fields.
    const QStringList with = Grid();
    EXPECT_TRUE(services->Dialogs.empty());

    // The window stays open while the index disappears, so the next search has to notice this by
    // itself and not rely on what it found earlier.
    cat.DropSearchIndex();
    TypeAndSearch();
    EXPECT_FALSE(ThroughIndex()) << "a catalogue without the index searches as it always did";
    EXPECT_EQ(Grid(), with);
    // The index was just dropped, so anything counted here would have been created by the search.
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'SEARCH%'")), 0)
        << "the window never makes the index";
}

// A name or storage goes through the index when a run between wildcards has at least three
// characters. "o_b" and "d%m" have runs of one and "om" has two, so they do not; "pac_man" and
// "doo%zip" have runs of three and do. Characters count, not bytes: "é" is two bytes in UTF-8 but
// one character. Description and importance searches do without the index even when the text is
// long enough, as "it's" is.
INSTANTIATE_TEST_SUITE_P(
    Texts, SearchIndexed,
    ::testing::Values(IndexCase{"NameZip", 0, "zip", true}, IndexCase{"NameZipInCapitals", 0, "ZIP", true},
                      IndexCase{"NameTwoLetters", 0, "om", false}, IndexCase{"NameQuote", 0, "o'b", true},
                      IndexCase{"NameQuoteChangesNothing", 0, "zip' or '1'='1", true},
                      IndexCase{"NameUnderscoreBetweenTwo", 0, "o_b", false},
                      IndexCase{"NameUnderscoreBesideThree", 0, "pac_man", true},
                      IndexCase{"NamePercentBetweenShortRuns", 0, "d%m", false},
                      IndexCase{"NamePercentBetweenRuns", 0, "doo%zip", true},
                      IndexCase{"NameManyRows", 0, "sokoban", true},
                      IndexCase{"NameManyRowsInCapitals", 0, "SOKOBAN-1", true},
                      IndexCase{"NameAccentedNotFoldedByLike", 0, "crè", true},
                      IndexCase{"NameAccentedCapital", 0, "CRÈ", true}, IndexCase{"NameDottedCapitalI", 0, "İst", true},
                      IndexCase{"NameDotlessSmallI", 0, "ıst", true}, IndexCase{"NameOneAccented", 0, "é", false},
                      IndexCase{"NameCapitalEAcute", 0, "ÉCO", true}, IndexCase{"NameEmpty", 0, "", false},
                      IndexCase{"StorageGames", 1, "games", true}, IndexCase{"StorageBackslash", 1, "irish\\", true},
                      IndexCase{"StorageCapitals", 1, "CD-ROM", true}, IndexCase{"StorageEmpty", 1, "", false},
                      IndexCase{"DescriptionQuote", 2, "it's", false}, IndexCase{"ImportanceOne", 3, "1", false}),
    [](const ::testing::TestParamInfo<IndexCase>& info) {
        std::string name;
        // GoogleTest accepts only letters, digits and underscores in these names, so other
        // characters are dropped; two labels must not become equal by that. The cast is needed
        // because isalnum is undefined for negative char values.
        for (const char* p = info.param.label; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

} // namespace
