// The frame of the six setup windows: each window's design (places, captions, fonts, colours, columns,
// tab order and first focus, tables), the category list following the topic list, and closing, which
// closes the tables and frees the window.
#include "platform/Glyphs.h"
#include "setup/Acat.h"
#include "setup/Atopic.h"
#include "setup/Dcat.h"
#include "setup/Dtopic.h"
#include "setup/Ecat.h"
#include "setup/Etopic.h"
#include "setup/SetupFixture.h"
#include "support/Wait.h"

#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace setuptest;
using testsupport::WaitFor;

// The tables of a window, whichever it is.
struct WindowTables {
    // Plain pointers borrowed from the window, which owns the objects, so they may be used only
    // while the window exists.
    TTable* Table1;
    TDataSource* DataSource1;
    TTable* Table2;
    TDataSource* DataSource2;
    TTable* Table3; // null: the window has none
};

// Turns the six window types into one function signature, so that a row of Layouts can hold the
// creator as a plain function pointer.
template <class W> TForm* Make() {
    return CreateForm<W>();
}

// The cast is unchecked: the form must really be a W. Each row of Layouts keeps to this by naming
// the same window type in Make and TablesOf.
template <class W> WindowTables TablesOf(TForm* form) {
    auto* w = static_cast<W*>(form);
    TTable* third = nullptr;
    // Decided at compile time for each W. A window type without a Table3 member discards the next
    // line, which an ordinary if would still have to compile, and third stays null.
    if constexpr (requires { w->Table3; })
        third = w->Table3.get();
    return {w->Table1.get(), w->DataSource1.get(), w->Table2.get(), w->DataSource2.get(), third};
}

// A control's object name and its expected geometry: left, top, width and height relative to its
// parent.
struct Place {
    const char* Name;
    QRect Rect;
};

// Only the label's text and top left corner are checked; its size is not part of the case.
struct LabelText {
    const char* Name;
    const char* Text;
    QPoint At;
};

// One window's expected design. The rows of Layouts fill the fields by position, so a field added
// or moved here must be added or moved in all six rows.
struct LayoutCase {
    const char* Name;
    TForm* (*Create)();
    WindowTables (*Tables)(TForm*);
    const char* Caption;
    std::vector<LabelText> Labels;
    std::vector<Place> Controls; // the window's own controls, beyond the frame's
    // Names from Controls that must be hidden. Any placed control not listed here is required not
    // to be.
    std::vector<const char*> Hidden;
    // The edit that carries the topic or category name. "DBEdit1" also tells the list test that
    // this field shows the selected record; "Edit1" is typed into and starts empty.
    const char* NameField;
    // Also tells which list a DBEdit1 follows: clBlue means the topics, clFuchsia the categories.
    TColor NameColour;
    bool NameReadOnly;
    const char* Action;
    int ActionTop;
    // More than one column here marks a deleting window: the table test derives from it which ID
    // fields exist and are visible.
    std::vector<const char*> TopicColumns;
    std::vector<const char*> CatagoryColumns;
    std::vector<const char*> TabOrder; // from the control that has the focus when the window opens
    const char* Table3Name;            // null: no third table
    const char* Table3Index;
    // True when the third table follows the category selected in the second list, through
    // DataSource2 and "Catagory ID".
    bool Table3Linked;
    // The fields the third table must have while still closed; an empty list means it must have
    // none.
    std::vector<const char*> Table3Fields;
};

// Makes failure messages show the case's name, where googletest would otherwise dump the bytes of
// the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.Name;
}

const LabelText Label1 = {"Label1", "Current Topics", {8, 13}};
const LabelText Label2Left = {"Label2", "Topic Catagories", {8, 149}};
// The two edit windows use the name Label2 for the caption of the new name, so the heading of
// their category list is Label4, with the same text and place.
const LabelText Label4Left = {"Label4", "Topic Catagories", {8, 149}};

const LayoutCase Layouts[] = {
    {"AddTopic",
     Make<TAddTopic>,
     TablesOf<TAddTopic>,
     "Add Topic",
     {Label1, Label2Left, {"Label3", "New Topic Name", {216, 14}}},
     {{"Edit1", {216, 32, 193, 24}}, {"Bevel1", {200, 8, 9, 281}}},
     {},
     "Edit1",
     clBlue,
     false,
     "&Add",
     64,
     {"Topic Name"},
     {"Catagory Name"},
     {"BitBtn1", "RxDBGrid1", "RxDBGrid2", "Edit1", "BitBtn2"},
     "TOPIC.DB",
     "",
     false,
     {}},
    {"EditTopic",
     Make<TEditTopic>,
     TablesOf<TEditTopic>,
     "Edit Topic",
     {Label1, Label4Left, {"Label3", "Selected Topic", {216, 14}}, {"Label2", "New Topic Name", {216, 78}}},
     {{"DBEdit1", {216, 32, 193, 24}}, {"Edit1", {216, 96, 193, 24}}},
     {},
     "DBEdit1",
     clBlue,
     true,
     "&Edit",
     128,
     {"Topic Name"},
     {"Catagory Name"},
     {"Edit1", "BitBtn1", "RxDBGrid2", "BitBtn2", "RxDBGrid1", "DBEdit1"},
     nullptr,
     nullptr,
     false,
     {}},
    {"DeleteTopic",
     Make<TDeleteTopic>,
     TablesOf<TDeleteTopic>,
     "Delete Topic",
     {Label1, Label2Left, {"Label3", "Topic to Delete", {216, 14}}},
     {{"DBEdit1", {216, 32, 193, 24}}},
     {},
     "DBEdit1",
     clBlue,
     true,
     "D&elete",
     64,
     {"Topic Name", "Topic ID"},
     {"Catagory Name", "Topic ID", "Catagory ID"},
     {"RxDBGrid1", "RxDBGrid2", "BitBtn1", "BitBtn2", "DBEdit1"},
     "FILE",
     "Catagory ID",
     true,
     {"Catagory ID", "File ID"}},
    {"AddCatagory",
     Make<TAddCatagory>,
     TablesOf<TAddCatagory>,
     "Add Catagory",
     {Label1, Label2Left, {"Label3", "New Catagory Name", {216, 14}}},
     {{"Edit1", {216, 32, 193, 24}}, {"catTopicID", {216, 64, 33, 25}}, {"topTopicName", {216, 96, 89, 25}}},
     {"catTopicID", "topTopicName"},
     "Edit1",
     clFuchsia,
     false,
     "&Add",
     64,
     {"Topic Name"},
     {"Catagory Name"},
     {"RxDBGrid1", "RxDBGrid2", "BitBtn1", "Edit1", "BitBtn2"},
     "CATAGORY",
     "",
     false,
     {}},
    {"EditCatagory",
     Make<TEditCatagory>,
     TablesOf<TEditCatagory>,
     "Edit Catagory",
     {Label1, Label4Left, {"Label3", "Selected Catagory", {216, 14}}, {"Label2", "New Catagory Name", {216, 78}}},
     {{"DBEdit1", {216, 32, 193, 24}}, {"Edit1", {216, 96, 193, 24}}},
     {},
     "DBEdit1",
     clFuchsia,
     true,
     "&Edit",
     128,
     {"Topic Name"},
     {"Catagory Name"},
     {"RxDBGrid1", "DBEdit1", "Edit1", "BitBtn1", "RxDBGrid2", "BitBtn2"},
     nullptr,
     nullptr,
     false,
     {}},
    {"DeleteCatagory",
     Make<TDeleteCatagory>,
     TablesOf<TDeleteCatagory>,
     "Delete Catagory",
     {Label1, Label2Left, {"Label3", "Catagory to Delete", {216, 14}}},
     {{"DBEdit1", {216, 32, 193, 24}}},
     {},
     "DBEdit1",
     clFuchsia,
     true,
     "D&elete",
     64,
     {"Topic Name", "Topic ID"},
     {"Catagory Name", "Topic ID", "Catagory ID"},
     {"BitBtn1", "RxDBGrid1", "RxDBGrid2", "BitBtn2", "DBEdit1"},
     "FILE",
     "Catagory ID",
     true,
     {"Catagory ID", "File ID"}},
};

// The window type is known only at run time, from the case, so the fixture holds the window as a
// TForm and finds its controls by object name.
class SetupLayout : public ::testing::TestWithParam<LayoutCase> {
protected:
    // The records are added before the window is created, because it opens its tables then. The
    // categories alternate between topics (Arcade of Games, Zip of Tools, Puzzle of Games), so the
    // list for Games has to pass over a record that lies between its own two.
    void SetUp() override {
        const qint64 games = cat.AddTopic(QStringLiteral("Games"));
        const qint64 tools = cat.AddTopic(QStringLiteral("Tools"));
        cat.AddCategory(games, QStringLiteral("Arcade"));
        cat.AddCategory(tools, QStringLiteral("Zip"));
        cat.AddCategory(games, QStringLiteral("Puzzle"));
        frame = testsupport::MakeMdiFrame();
        Application->Dispatch([this] { form = GetParam().Create(); });
        ASSERT_FALSE(form.isNull());
        QApplication::processEvents();
    }
    // The frame goes first, then the deletions still queued are carried out, all while the
    // catalogue and the scripted services exist; those are destroyed only with the fixture.
    void TearDown() override {
        frame.reset();
        FreeReleasedWindows();
    }
    // Searches all descendants and gives null when none has both this name and this type, so the
    // tests can also use it to ask whether a control exists.
    template <class T = QWidget> T* Child(const char* name) const {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    TRxDBGrid* Grid(const char* name) const { return Child<TRxDBGrid>(name); }
    std::vector<std::string> Columns(const char* grid) const {
        std::vector<std::string> titles;
        for (int c = 0; c < Grid(grid)->ColumnCount(); ++c)
            titles.push_back(Grid(grid)->ColumnTitle(c).toStdString());
        return titles;
    }

    ScopedScriptedServices services;
    TempCatalogue cat;
    std::unique_ptr<TForm> frame;
    // Becomes null by itself when the window is deleted, which is how the Done test sees that it
    // was freed.
    QPointer<TForm> form;
};

// Comparing vectors of const char* would compare addresses; as std::string the texts are compared.
std::vector<std::string> Strings(const std::vector<const char*>& v) {
    return {v.begin(), v.end()};
}

TEST_P(SetupLayout, TheWindowHasItsDesign) {
    const LayoutCase& c = GetParam();
    EXPECT_EQ(form->Name(), QString::fromLatin1(c.Name));
    EXPECT_EQ(form->Caption(), QString::fromLatin1(c.Caption));
    EXPECT_EQ(form->FormStyle(), fsMDIChild);
    EXPECT_EQ(form->Width(), 423);
    EXPECT_EQ(form->Height(), 322);
    EXPECT_EQ(form->Position(), poScreenCenter);
    EXPECT_EQ(form->Font(), DefaultFont());
    EXPECT_EQ(form->Font().Name, QStringLiteral("System"));
    EXPECT_EQ(form->Font().Height, 13);
    EXPECT_TRUE(form->Visible());
    // Placed centred in the frame's client area.
    EXPECT_EQ(QPoint(form->Left(), form->Top()),
              ChildPlacement(frame->ClientWidth(), frame->ClientHeight(), form->Width(), form->Height()));

    for (const LabelText& l : c.Labels) {
        SCOPED_TRACE(l.Name);
        auto* label = Child<TLabel>(l.Name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->Caption(), QString::fromLatin1(l.Text));
        EXPECT_EQ(label->pos(), l.At);
        EXPECT_TRUE(label->Visible());
    }
    // The four controls common to all windows. Only the action button moves: its top is 64 in the
    // add and delete windows and 128 in the edit windows, below their second edit.
    std::vector<Place> places = {{"RxDBGrid1", {8, 32, 185, 113}},
                                 {"RxDBGrid2", {8, 168, 185, 121}},
                                 {"BitBtn2", {320, c.ActionTop, 89, 41}},
                                 {"BitBtn1", {320, 248, 89, 41}}};
    places.insert(places.end(), c.Controls.begin(), c.Controls.end());
    for (const Place& p : places) {
        SCOPED_TRACE(p.Name);
        QWidget* w = Child(p.Name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), p.Rect);
        // Both names are C strings, so one is made a std::string to compare text, not addresses.
        const bool hidden = std::find_if(c.Hidden.begin(), c.Hidden.end(),
                                         [&](const char* h) { return std::string(h) == p.Name; }) != c.Hidden.end();
        // isHidden tells whether the control itself was hidden, whereas isVisible would also
        // depend on its parents being shown.
        EXPECT_EQ(w->isHidden(), hidden);
    }
    // The vertical line is Add Topic's alone; no other window has a control beyond its design.
    EXPECT_EQ(Child("Bevel1") != nullptr, std::string(c.Name) == "AddTopic");
    if (auto* bevel = Child<TBevel>("Bevel1")) {
        EXPECT_EQ(bevel->Shape(), bsLeftLine);
    }
    // Exact counts catch a control that is in the window but missing from the case, which the
    // lookups by name above would not notice.
    EXPECT_EQ(form->findChildren<TLabel*>().size(), qsizetype(c.Labels.size()));
    EXPECT_EQ(form->findChildren<TBitBtn*>().size(), 2);
    EXPECT_EQ(form->findChildren<TRxDBGrid*>().size(), 2);
    // All the listed controls but the bevel are edits, the hidden ones included: Add Topic gives 2
    // - 1 = 1, Add Catagory 3 - 0 = 3. DBEdit1 is counted too, as findChildren also returns
    // derived types.
    EXPECT_EQ(form->findChildren<TEdit*>().size(), qsizetype(c.Controls.size() - (Child("Bevel1") ? 1 : 0)));

    // The buttons.
    auto* action = Child<TBitBtn>("BitBtn2");
    auto* done = Child<TBitBtn>("BitBtn1");
    EXPECT_EQ(action->Caption(), QString::fromLatin1(c.Action));
    EXPECT_EQ(done->Caption(), QStringLiteral("&Done"));
    EXPECT_EQ(action->Glyph().size(), QSize(32, 32));
    EXPECT_EQ(done->Glyph().size(), QSize(32, 32));
    // Compared as images because QPixmap has no equality operator.
    EXPECT_EQ(action->Glyph().toImage(), ButtonGlyphPixmap(bgPencil).toImage());
    EXPECT_EQ(done->Glyph().toImage(), ButtonGlyphPixmap(bgHandshake).toImage());

    // The two lists.
    const struct {
        const char* grid;
        TColor colour;
        std::vector<const char*> columns;
    } lists[] = {{"RxDBGrid1", clBlue, c.TopicColumns}, {"RxDBGrid2", clFuchsia, c.CatagoryColumns}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.grid);
        TRxDBGrid* grid = Grid(l.grid);
        EXPECT_TRUE(grid->ReadOnly());
        EXPECT_EQ(grid->BorderStyle(), TRxDBGrid::bsNone);
        EXPECT_EQ(grid->Color(), clBtnFace);
        // The parentheses around the TFont are needed: the macro would otherwise split its
        // arguments at the commas inside the braces.
        EXPECT_EQ(grid->Font(), (TFont{QStringLiteral("System"), 13, fsBold, l.colour}));
        EXPECT_EQ(grid->Options(), dgIndicator | dgColumnResize | dgConfirmDelete | dgCancelOnExit);
        EXPECT_TRUE(grid->TitleButtons());
        EXPECT_TRUE(grid->horizontalHeader()->isHidden()) << "no title row";
        EXPECT_FALSE(grid->showGrid()) << "no lines";
        EXPECT_EQ(Columns(l.grid), Strings(l.columns));
    }

    // The name field.
    auto* nameField = Child<TEdit>(c.NameField);
    ASSERT_NE(nameField, nullptr);
    EXPECT_EQ(nameField->Font(), (TFont{QStringLiteral("System"), 13, fsBold, c.NameColour}));
    EXPECT_EQ(nameField->ReadOnly(), c.NameReadOnly);
    // In the add windows this is the name field again; in the edit windows it is the second,
    // writable edit beside the read-only DBEdit1. The delete windows have none and skip the block.
    if (auto* edit1 = Child<TEdit>("Edit1")) {
        EXPECT_EQ(edit1->Font(), (TFont{QStringLiteral("System"), 13, fsBold, c.NameColour}));
        EXPECT_FALSE(edit1->ReadOnly());
        EXPECT_TRUE(edit1->Text().isEmpty());
    }
}

TEST_P(SetupLayout, TheTablesAreTheWindowsOwnAndOnlyTheListsAreOpen) {
    const LayoutCase& c = GetParam();
    const WindowTables t = c.Tables(form);
    for (TTable* table : {t.Table1, t.Table2}) {
        EXPECT_EQ(table->DatabaseName(), QStringLiteral("c:\\download"));
        EXPECT_EQ(table->IndexFieldNames(), QStringLiteral("Topic ID"));
        EXPECT_TRUE(table->Active());
    }
    EXPECT_EQ(t.Table1->TableName(), QStringLiteral("TOPIC"));
    EXPECT_EQ(t.Table1->MasterSource(), nullptr);
    EXPECT_EQ(t.DataSource1->DataSet(), t.Table1);
    EXPECT_EQ(t.Table2->TableName(), QStringLiteral("CATAGORY"));
    EXPECT_EQ(t.Table2->MasterSource(), t.DataSource1);
    EXPECT_EQ(t.Table2->MasterFields(), QStringLiteral("Topic ID"));
    EXPECT_EQ(t.DataSource2->DataSet(), t.Table2);
    // True for Delete Topic and Delete Catagory, the two cases with a "Topic ID" column in the
    // topic list.
    const bool deleting = c.TopicColumns.size() > 1;
    ASSERT_EQ(t.Table1->FieldCount(), 2);
    EXPECT_EQ(t.Table1->Fields(0).FieldName(), QStringLiteral("Topic Name"));
    EXPECT_EQ(t.Table1->Fields(1).FieldName(), QStringLiteral("Topic ID"));
    // The field must exist in every window, since the category table is linked to the topics by
    // it; only the deleting windows show it.
    EXPECT_EQ(t.Table1->Fields(1).Visible(), deleting);
    ASSERT_EQ(t.Table2->FieldCount(), deleting ? 3 : 2);
    EXPECT_EQ(t.Table2->Fields(0).FieldName(), QStringLiteral("Catagory Name"));
    EXPECT_EQ(t.Table2->Fields(1).FieldName(), QStringLiteral("Topic ID"));
    EXPECT_EQ(t.Table2->Fields(1).Visible(), deleting);
    if (deleting) {
        EXPECT_EQ(t.Table2->Fields(2).FieldName(), QStringLiteral("Catagory ID"));
    }

    // The third table must be there exactly when the case names one. Past the return below, the
    // case's Table3 strings are not null.
    ASSERT_EQ(t.Table3 != nullptr, c.Table3Name != nullptr);
    if (!t.Table3)
        return;
    EXPECT_FALSE(t.Table3->Active()) << "opened only by the operation that needs it";
    EXPECT_EQ(t.Table3->DatabaseName(), QStringLiteral("c:\\download"));
    EXPECT_EQ(t.Table3->TableName(), QString::fromLatin1(c.Table3Name));
    EXPECT_EQ(t.Table3->IndexFieldNames(), QString::fromLatin1(c.Table3Index));
    EXPECT_EQ(t.Table3->MasterSource(), c.Table3Linked ? t.DataSource2 : nullptr);
    EXPECT_EQ(t.Table3->MasterFields(), QString::fromLatin1(c.Table3Linked ? "Catagory ID" : ""));
    std::vector<std::string> fields;
    for (int i = 0; i < t.Table3->FieldCount(); ++i)
        fields.push_back(t.Table3->Fields(i).FieldName().toStdString());
    // Checks number, names and order at once; for the two add windows both sides must be empty.
    EXPECT_EQ(fields, Strings(c.Table3Fields));
}

TEST_P(SetupLayout, TabWalksTheControlsInTheirOrderFromTheFirstFocus) {
    const LayoutCase& c = GetParam();
    // Qt gives a widget the keyboard focus only in the active window, so the frame is activated
    // and the focus awaited before any key is sent.
    QApplication::setActiveWindow(frame.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() != nullptr; }));
    std::vector<std::string> walked;
    // Runs once more than there are controls, to see the order wrap: Add Topic's five controls
    // give six names, BitBtn1 first and last.
    for (size_t i = 0; i <= c.TabOrder.size(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        walked.push_back(focused->objectName().toStdString());
        // Sent to the control that has the focus now; the next round reads where the focus went.
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    std::vector<std::string> expected = Strings(c.TabOrder);
    expected.push_back(expected.front()); // and round again
    EXPECT_EQ(walked, expected);
}

TEST_P(SetupLayout, TheCategoryListFollowsTheTopicList) {
    TRxDBGrid* topics = Grid("RxDBGrid1");
    TRxDBGrid* categories = Grid("RxDBGrid2");
    EXPECT_EQ(ListTexts(topics), (std::vector<QString>{QStringLiteral("Games"), QStringLiteral("Tools")}));
    EXPECT_EQ(topics->CurrentRow(), 0);
    EXPECT_EQ(ListTexts(categories), (std::vector<QString>{QStringLiteral("Arcade"), QStringLiteral("Puzzle")}));
    ClickRow(topics, 1);
    EXPECT_EQ(ListTexts(categories), std::vector<QString>{QStringLiteral("Zip")});
    EXPECT_EQ(categories->CurrentRow(), 0);
    // Going back must bring both categories of Games again, so a filter left over from Tools would
    // show here.
    ClickRow(topics, 0);
    EXPECT_EQ(ListTexts(categories), (std::vector<QString>{QStringLiteral("Arcade"), QStringLiteral("Puzzle")}));
    // The click must move the table's current record too, not just the highlight, so the next
    // check reads the name from Table2 itself.
    ClickRow(categories, 1);
    EXPECT_EQ(GetParam().Tables(form).Table2->Fields(0).AsString(), QStringLiteral("Puzzle"));
    // The name field shows the selection it names.
    const QString shown = Child<TEdit>(GetParam().NameField)->Text();
    // Only the edit and delete windows show the selection. After the clicks above it is topic row
    // 0, Games, and category row 1, Puzzle; the colour tells which of them the field must show.
    if (std::string(GetParam().NameField) == "DBEdit1") {
        EXPECT_EQ(shown, GetParam().NameColour == clBlue ? QStringLiteral("Games") : QStringLiteral("Puzzle"));
    }
    EXPECT_TRUE(services->Dialogs.empty());
}

TEST_P(SetupLayout, ClosingClosesTheTablesAndFreesTheWindow) {
    // Fetched while the window is known to exist; the same pointers are read again after its close
    // handler has run.
    const WindowTables t = GetParam().Tables(form);
    if (t.Table3)
        t.Table3->Open(); // as a failed operation leaves it
    // Starts as something other than the expected caFree, so the check proves that the handler set
    // it.
    TCloseAction action = caMinimize;
    // Calls the close handler alone instead of closing the window, because the test still has to
    // read the tables that the window owns.
    Application->Dispatch([&] { form->OnClose(action); });
    EXPECT_EQ(action, caFree);
    for (TTable* table : {t.Table1, t.Table2, t.Table3})
        if (table) {
            EXPECT_FALSE(table->Active());
        }
    EXPECT_TRUE(services->Dialogs.empty());
}

// Goes the whole way that the previous test cuts short: the button's click, the close and the
// release of the window.
TEST_P(SetupLayout, DoneFreesTheWindow) {
    Child<TBitBtn>("BitBtn1")->Click();
    QApplication::processEvents();
    // processEvents does not deliver deferred deletions, so without this call the window could
    // still exist at the check below.
    FreeReleasedWindows();
    EXPECT_TRUE(form.isNull()) << "closing frees the window";
    EXPECT_EQ(frame->MDIChildCount(), 0);
    EXPECT_TRUE(services->Dialogs.empty());
}

// Runs each of the six tests above for each of the six windows. The case name becomes the end of
// the test's name, so it must be unique and hold only characters that googletest accepts there.
INSTANTIATE_TEST_SUITE_P(Windows, SetupLayout, ::testing::ValuesIn(Layouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.Name); });

} // namespace
