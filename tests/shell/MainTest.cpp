// The main window: its components, the commands and the child-window rules, the topics guard, the
// importance tools, the clipboard commands, About, Exit and the hint display.
#include "shell/Main.h"

#include "archives/Arcview.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "support/CatalogueFixture.h"
#include "support/ScriptedServices.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using testsupport::TempCatalogue;

// Drives a real TMainForm over a temporary catalogue, with its dialogs answered from a script, and
// checks what the user would see. A test prepares the catalogue, creates the window with Make,
// queues answers and expected errors, runs a command and then compares the recorded dialogs with
// the child windows. Two lists tie the tests to the window: `opened` gets the kind each replaced
// factory was asked for, and `closed` gets the name of each test child as it closes. Answers must
// be queued before the command that asks, because the dialog is answered while the command runs.
// The importance tests read the levels back with SQL instead of through the form's own table.
const QString NoTopics = QStringLiteral(
    "There are no Topics available.\rTopics are the top level groups that hold Catagories and Archives.");

// The enumerator's value is the index, so the names must stand in the order of TChildWindow. A
// kind added to the enumeration needs its name here at the same position, since the index is not
// checked. Tests compare these names with ChildNames(), for example "ArchiveView" for
// cwArchiveView.
QString KindName(TChildWindow kind) {
    static const char* names[] = {"AddArchive",   "ArchiveView", "Search",         "AddTopic",       "EditTopic",
                                  "DeleteTopic",  "AddCatagory", "EditCatagory",   "DeleteCatagory", "SearchInside",
                                  "ImportFolder", "FindMissing", "ExportCatalogue"};
    return QString::fromLatin1(names[kind]);
}

// Make replaces the factory of each kind listed here. A kind left out would keep the form's own
// factory, so its command would open the program's real window and leave no entry in `opened`.
const std::vector<TChildWindow> AllKinds = {
    cwAddArchive,   cwArchiveView,    cwSearch,       cwAddTopic,     cwEditTopic,   cwDeleteTopic,    cwAddCatagory,
    cwEditCatagory, cwDeleteCatagory, cwSearchInside, cwImportFolder, cwFindMissing, cwExportCatalogue};

// A small child window of the test's own: it records its closing and frees itself.
class TTestChild : public TForm {
public:
    // `closed` is kept as a plain pointer by the close handler, so the vector must outlive the
    // window. The fixture passes its own member and frees the windows in TearDown, before its
    // members go.
    TTestChild(const QString& name, std::vector<QString>* closed) {
        SetName(name);
        SetFormStyle(fsMDIChild);
        SetBounds(0, 0, 300, 200);
        Edit = new TEdit(this);
        Edit->SetName(QStringLiteral("Edit"));
        Edit->SetBounds(10, 10, 150, 24);
        // The name is recorded while the window still exists. caFree only asks for the window to
        // be freed: the object goes when its deferred delete is delivered, which
        // FreeReleasedWindows brings about.
        OnClose = [this, closed](TCloseAction& Action) {
            closed->push_back(Name());
            Action = caFree;
        };
    }
    // Gives the clipboard test a control that can hold the focus and a selection.
    TEdit* Edit;
};

// Qt carries out a deferred delete when control returns to an event loop, and a test body normally
// has none running. Sending these events by hand, for every receiver (nullptr), makes closed
// windows really disappear. Without it, QPointers to them would stay set.
void FreeReleasedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// No window exists until a test calls Make, so a test can first add topics, drop a table or set
// the clock and see how the window starts up with that.
class MainWindow : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the window and its children can still reach the
    // catalogue, the services and the `closed` list while they go. After a test that used Exit the
    // pointer is already null, and deleting null does nothing.
    void TearDown() override {
        delete form.data();
        FreeReleasedWindows();
        // The application object is not part of the fixture and can outlive the window, so a hint
        // handler set for this window must not remain for the next test.
        if (Application)
            Application->OnHint = nullptr;
    }

    // Creates the main window with a test child window behind every command; shows it if asked (its
    // first showing is its activation).
    void Make(bool show = true) {
        // Creation goes through Dispatch like a command, so an error in it ends as an error dialog
        // rather than an exception in the test. `form` then stays null, which the next line
        // catches. The factories are replaced after creation but before Show, because the first
        // showing may already use the one for cwArchiveView.
        Application->Dispatch([&] { form = CreateForm<TMainForm>(); });
        ASSERT_TRUE(form);
        for (TChildWindow kind : AllKinds)
            form->WindowFactories[kind] = [this, kind] {
                // Only windows opened through a factory are logged here. Children made with
                // OpenChild are not, so `opened` holds just what the form itself asked for.
                opened.push_back(kind);
                CreateForm<TTestChild>(KindName(kind), &closed);
            };
        // The first showing has effects that later checks must allow for: with TOPIC empty it
        // leaves one message in Dialogs, and with a topic it adds cwArchiveView to `opened` and
        // one child to the window.
        if (show) {
            form->Show();
            FreeReleasedWindows();
        }
    }

    // Takes a pointer to a handler so that tables such as CommandTable can name the command to
    // run. The children it closed are freed before Run returns, so ChildNames() and QPointers are
    // up to date. After an Exit command the form itself is gone and `form` is null.
    void Run(void (TMainForm::*handler)()) {
        Application->Dispatch([&] { (form->*handler)(); });
        FreeReleasedWindows();
    }

    // The returned pointer is good only until the child closes, because the child frees itself.
    // The main window must exist first, as the new form is one of its MDI children.
    TTestChild* OpenChild(const QString& name) {
        auto* child = CreateForm<TTestChild>(name, &closed);
        FreeReleasedWindows();
        return child;
    }

    // Keeps the order of MDIChildren, which has the active child at index 0. Tests with more than
    // one child depend on that order.
    std::vector<QString> ChildNames() const {
        std::vector<QString> names;
        for (int i = 0; i < form->MDIChildCount(); ++i)
            names.push_back(form->MDIChildren(i)->Name());
        return names;
    }

    // Reads the stored values directly from FILE, so a test sees what was really written. They
    // stay QVariants because some tests store text or NULL as a level. Sorting by "File ID" lines
    // the result up with the order in which the archives were added.
    std::vector<QVariant> Levels() const {
        std::vector<QVariant> levels;
        for (const auto& row : cat.Rows(QStringLiteral("SELECT \"Importance\" FROM \"FILE\" ORDER BY \"File ID\"")))
            levels.push_back(row[0]);
        return levels;
    }

    // Declared first and therefore destroyed last, after the scripted services and the lists.
    TempCatalogue cat;
    ScopedScriptedServices services;
    // Becomes null by itself when the window is deleted. Tests of Exit check for that, and
    // TearDown relies on it so as not to delete the window twice.
    QPointer<TMainForm> form;
    // Names in the order of closing. Each test child holds a pointer to this vector, so it must
    // not be replaced by another object while children are open; clearing it is fine.
    std::vector<QString> closed;
    std::vector<TChildWindow> opened;
};

// ---------------------------------------------------------------------------------------------------
// The window and its components

TEST_F(MainWindow, WindowSettings) {
    Make(false);
    EXPECT_EQ(form->Name(), QStringLiteral("MainForm"));
    EXPECT_EQ(form->FormStyle(), fsMDIForm);
    EXPECT_EQ(form->Caption(), QStringLiteral("Coffervale Version 1.0"));
    EXPECT_EQ(form->WindowState(), wsMaximized);
    EXPECT_EQ(form->Position(), poDefault);
    EXPECT_EQ(form->Font().Name, QStringLiteral("System"));
    EXPECT_EQ(form->Font().Height, 13);
    ASSERT_NE(form->MDIClient(), nullptr);

    // The properties keep the .DB ending, although the engine's messages name the same tables
    // without it, as in "Table 'TOPIC' does not exist".
    EXPECT_EQ(form->Table1->TableName(), QStringLiteral("TOPIC.DB"));
    EXPECT_EQ(form->Table3->TableName(), QStringLiteral("FILE.DB"));
    // Neither table may be open just because the window was created. Commands open them when
    // needed, and other tests check that they are closed again afterwards.
    for (TTable* t : {form->Table1.get(), form->Table3.get()}) {
        EXPECT_EQ(t->DatabaseName(), QStringLiteral("c:\\download"));
        EXPECT_TRUE(t->IndexFieldNames().isEmpty());
        EXPECT_EQ(t->MasterSource(), nullptr);
        EXPECT_FALSE(t->Active());
    }
    // The numbers do not pair up: DataSource1 belongs to Table3 (FILE) and DataSource2 to Table1
    // (TOPIC). The two hidden controls below follow from that, DBEdit1 showing a field of FILE and
    // TopicID one of TOPIC.
    EXPECT_EQ(form->DataSource1->DataSet(), form->Table3.get());
    EXPECT_EQ(form->DataSource2->DataSet(), form->Table1.get());
    EXPECT_EQ(form->DBEdit1->DataSource(), form->DataSource1.get());
    EXPECT_EQ(form->DBEdit1->DataField(), QStringLiteral("Importance"));
    EXPECT_EQ(form->TopicID->DataSource(), form->DataSource2.get());
    EXPECT_EQ(form->TopicID->DataField(), QStringLiteral("Topic ID"));
    EXPECT_FALSE(form->DBEdit1->Visible());
    EXPECT_FALSE(form->TopicID->Visible());

    EXPECT_EQ(form->LMDAboutDlg1.CaptionTitle, QStringLiteral("Coffervale"));
    EXPECT_EQ(form->LMDAboutDlg1.Version, QStringLiteral("Version 1.0"));
    EXPECT_EQ(form->LMDAboutDlg1.Appname, QStringLiteral("CFVL"));
}

TEST_F(MainWindow, SpeedBarAndStatusBarAreDockedAndSetUp) {
    Make();
    TPanel* bar = form->SpeedPanel;
    EXPECT_EQ(bar->Name(), QStringLiteral("SpeedPanel"));
    EXPECT_EQ(bar->Align(), alTop);
    EXPECT_EQ(bar->Height(), 46);
    EXPECT_EQ(bar->Color(), clOlive);
    EXPECT_TRUE(bar->ShowHint());
    EXPECT_FALSE(bar->ParentShowHint());
    const QRect client = form->ClientRect(); // below the menu bar
    EXPECT_EQ(bar->geometry(), QRect(client.left(), client.top(), client.width(), 46));

    TEStatusBar* status = form->EStatusBar1;
    EXPECT_EQ(status->objectName(), QStringLiteral("EStatusBar1"));
    EXPECT_EQ(status->Align(), alBottom);
    EXPECT_EQ(status->Height(), 25);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With a client area from
    // row 20 to row 519, the bar starts at 519 + 1 - 25 = 495 and fills rows 495 to 519.
    EXPECT_EQ(status->geometry(), QRect(client.left(), client.bottom() + 1 - 25, client.width(), 25));
    EXPECT_EQ(status->SectMainBevel(), sbLow);
    EXPECT_EQ(status->BevelOuter(), bvLowered) << "the main section's style is applied";
    EXPECT_EQ(status->SectDateBevel(), sbLow);
    EXPECT_EQ(status->SectTimeBevel(), sbLow);
    EXPECT_EQ(status->AlignDate(), alRight);
    EXPECT_EQ(status->AlignTime(), alRight);
    EXPECT_TRUE(status->Enabled());
    EXPECT_EQ(status->UpdateInterval(), 0);
    EXPECT_EQ(status->ClockPeriod(), 10) << "period 0 runs at the timer's 10 ms floor";
    // Date at the right end, the time to its left.
    EXPECT_EQ(status->DateSection()->Left() + status->DateSection()->Width(), status->Width() - 1);
    EXPECT_EQ(status->TimeSection()->Left() + status->TimeSection()->Width(), status->DateSection()->Left());
    // The MDI area lies between the bars.
    EXPECT_EQ(form->MDIClient()->geometry().top(), client.top() + 46);
    // The row after the MDI area's last one must be the status bar's first, so there is neither a
    // gap nor an overlap between them.
    EXPECT_EQ(form->MDIClient()->geometry().bottom() + 1, status->Top());
}

struct ButtonCase {
    const char* Name;
    int Left;
    // Text before the bar sign is the tooltip and text after it is the status bar's hint. All of
    // these end with the sign, so their status bar part is empty.
    const char* Hint;
};

TEST_F(MainWindow, SpeedButtonsStandAtTheirPlacesWithHintsAndPictures) {
    Make(false);
    // Only the left edge varies, as the buttons share top 3 and size 40 by 40. Within a group they
    // are 42 pixels apart (8, 50, 92), which leaves 2 pixels between neighbours; the wider steps,
    // such as 92 to 152, separate the groups.
    const ButtonCase cases[] = {
        {"CutBtn", 8, "Cut|"},
        {"CopyBtn", 50, "Copy|"},
        {"PasteBtn", 92, "Paste|"},
        {"SpeedButton1", 152, "Add Archive|"},
        {"SpeedButton2", 194, "View Archive|"},
        {"SpeedButton3", 236, "Search Archives|"},
        {"SpeedButton4", 295, "Purge Level 1|"},
        {"SpeedButton5", 337, "Purge Level 2|"},
        {"SpeedButton6", 379, "Purge Level 3|"},
        {"SpeedButton7", 421, "Purge - Shift UP|"},
        {"SpeedButton8", 463, "Purge - Shift DOWN|"},
        {"ExitBtn", 542, "Exit|"},
    };
    // Counting the panel's direct children catches a button that is missing from the table, which
    // the lookup by name below would not notice.
    const auto buttons = form->SpeedPanel->findChildren<TSpeedButton*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(buttons.size(), 12);
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* b = form->SpeedPanel->findChild<TSpeedButton*>(QString::fromLatin1(c.Name));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->geometry(), QRect(c.Left, 3, 40, 40));
        EXPECT_EQ(b->Hint(), QString::fromLatin1(c.Hint));
        // section(…, 0, 0) takes the part before the first bar sign, so "Purge Level 1|" must give
        // the tooltip "Purge Level 1".
        EXPECT_EQ(b->toolTip(), QString::fromLatin1(c.Hint).section(QLatin1Char('|'), 0, 0));
        EXPECT_TRUE(b->ShowHint()) << "tooltips show on the speed bar";
        EXPECT_FALSE(b->Glyph().isNull());
        EXPECT_TRUE(b->text().isEmpty());
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
}

struct MenuCase {
    const char* Name;
    const char* Parent; // "" for the menu bar
    const char* Caption;
    const char* Hint;
};

TEST_F(MainWindow, MenuTreeHasItsNamesCaptionsAndHints) {
    Make(false);
    // Items with the same parent must be listed in menu order, since the expected lists are built
    // by walking this table. Rows of different parents may be mixed, as Importance1 and its
    // submenus are between N2 and N5.
    const MenuCase cases[] = {
        {"File1", "", "&File", "File related commands"},
        {"FileExitItem", "File1", "E&xit", "Exit the application"},
        {"Edit1", "", "&Edit", ""},
        {"CutItem", "Edit1", "Cu&t", "Cut to clipboard"},
        {"CopyItem", "Edit1", "&Copy", "Copy to clipboard"},
        {"PasteItem", "Edit1", "&Paste", "Paste from clipboard"},
        {"Archive1", "", "Archive", ""},
        {"Add3", "Archive1", "Add", ""},
        {"N1", "Archive1", "-", ""},
        {"View1", "Archive1", "View", ""},
        // The commands beyond the original ones, behind a separator after them.
        {"N4", "Archive1", "-", ""},
        {"ImportFolder1", "Archive1", "Import Folder\u2026", "Add every file of a folder to a category"},
        {"ExportCatalogue1", "Archive1", "Export Catalogue\u2026", "Write every archive to a CSV or JSON lines file"},
        {"Tools1", "", "Tools", ""},
        {"Search1", "Tools1", "Search", ""},
        {"N2", "Tools1", "-", ""},
        {"Importance1", "Tools1", "Importance", ""},
        {"PurgeAll1", "Importance1", "Purge All", ""},
        {"Level11", "PurgeAll1", "Level 1", ""},
        {"Level21", "PurgeAll1", "Level 2", ""},
        {"Level31", "PurgeAll1", "Level 3", ""},
        {"N3", "Importance1", "-", ""},
        {"ShiftUP1", "Importance1", "Shift UP", ""},
        {"ShiftDOWN1", "Importance1", "Shift DOWN", ""},
        // Beyond the original items, behind one separator of their own.
        {"N5", "Tools1", "-", ""},
        {"SearchInside1", "Tools1", "Search Inside Archives", "Find the files inside the listed archives"},
        {"FindMissing1", "Tools1", "Find Missing Files", "List the archives whose file is gone"},
        {"Setup1", "", "Setup", ""},
        {"Topic2", "Setup1", "Topic", ""},
        {"Add1", "Topic2", "Add", ""},
        {"Edit2", "Topic2", "Edit", ""},
        {"Delete1", "Topic2", "Delete", ""},
        {"Catagory2", "Setup1", "Catagory", ""},
        {"Add2", "Catagory2", "Add", ""},
        {"Edit3", "Catagory2", "Edit", ""},
        {"Delete2", "Catagory2", "Delete", ""},
        {"Help1", "", "&Help", "Help topics"},
        {"HelpAboutItem", "Help1", "&About", ""},
    };
    // The items in the order given, under their parents.
    std::map<QString, std::vector<QString>> children;
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* item = form->findChild<TMenuItem*>(QString::fromLatin1(c.Name));
        ASSERT_NE(item, nullptr);
        // The caption is read as UTF-8 because two of them contain an ellipsis, which takes
        // several bytes there. Read as Latin-1 it would turn into several wrong characters.
        EXPECT_EQ(item->Caption(), QString::fromUtf8(c.Caption));
        EXPECT_EQ(item->Hint(), QString::fromLatin1(c.Hint));
        EXPECT_TRUE(item->Enabled());
        const QString parent = QString::fromLatin1(c.Parent);
        if (parent.isEmpty()) {
            // An item on the menu bar has the menu's invisible root item as its parent, not null.
            EXPECT_EQ(item->Parent(), form->MainMenu1->Items());
        } else {
            EXPECT_EQ(item->Parent()->Name(), parent);
        }
        children[parent].push_back(item->Name());
    }
    // The loop above proves that each listed item exists. Comparing whole lists of names, first
    // for the bar and then for each parent, also catches an extra item or a changed order.
    std::vector<QString> top;
    for (int i = 0; i < form->MainMenu1->Items()->Count(); ++i)
        top.push_back(form->MainMenu1->Items()->Items(i)->Name());
    EXPECT_EQ(top, children[QString()]);
    for (const auto& [parent, names] : children) {
        if (parent.isEmpty())
            continue;
        // The parent is certain to be found here: its children passed the check that their
        // Parent() has this name.
        auto* item = form->findChild<TMenuItem*>(parent);
        std::vector<QString> actual;
        for (int i = 0; i < item->Count(); ++i)
            actual.push_back(item->Items(i)->Name());
        EXPECT_EQ(actual, names) << parent.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------------
// Commands and child windows

struct CommandCase {
    // Also becomes the name of the test case, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* Handler;
    void (TMainForm::*Run)();
    // True when the command refuses to run while TOPIC has no records.
    bool Guard;
    // True when the command closes the open children first. In this table that goes together with
    // opening a window.
    bool Closes;
    std::optional<TChildWindow> Opens;
    int ExtraDialogs; // dialogs of its own (a confirmation answered No)
    // About boxes are recorded in a list of their own, so they do not count among the dialogs.
    int AboutBoxes;
};

// Add1Click is the one command here that opens a window without the guard; with it, an empty
// catalogue could not get its first topic this way. The five importance commands ask one question,
// which the test answers with No, so they change nothing.
const CommandCase CommandTable[] = {
    {"Add3Click", &TMainForm::Add3Click, true, true, cwAddArchive, 0, 0},
    {"View1Click", &TMainForm::View1Click, true, true, cwArchiveView, 0, 0},
    {"Search1Click", &TMainForm::Search1Click, true, true, cwSearch, 0, 0},
    {"Add1Click", &TMainForm::Add1Click, false, true, cwAddTopic, 0, 0},
    {"Edit2Click", &TMainForm::Edit2Click, true, true, cwEditTopic, 0, 0},
    {"Delete1Click", &TMainForm::Delete1Click, true, true, cwDeleteTopic, 0, 0},
    {"Add2Click", &TMainForm::Add2Click, true, true, cwAddCatagory, 0, 0},
    {"Edit3Click", &TMainForm::Edit3Click, true, true, cwEditCatagory, 0, 0},
    {"Delete2Click", &TMainForm::Delete2Click, true, true, cwDeleteCatagory, 0, 0},
    {"ImportFolder1Click", &TMainForm::ImportFolder1Click, true, true, cwImportFolder, 0, 0},
    {"FindMissing1Click", &TMainForm::FindMissing1Click, true, true, cwFindMissing, 0, 0},
    {"ExportCatalogue1Click", &TMainForm::ExportCatalogue1Click, true, true, cwExportCatalogue, 0, 0},
    {"Level11Click", &TMainForm::Level11Click, false, false, std::nullopt, 1, 0},
    {"Level21Click", &TMainForm::Level21Click, false, false, std::nullopt, 1, 0},
    {"Level31Click", &TMainForm::Level31Click, false, false, std::nullopt, 1, 0},
    {"ShiftUP1Click", &TMainForm::ShiftUP1Click, false, false, std::nullopt, 1, 0},
    {"ShiftDOWN1Click", &TMainForm::ShiftDOWN1Click, false, false, std::nullopt, 1, 0},
    {"CutItemClick", &TMainForm::CutItemClick, false, false, std::nullopt, 0, 0},
    {"CopyItemClick", &TMainForm::CopyItemClick, false, false, std::nullopt, 0, 0},
    {"PasteItemClick", &TMainForm::PasteItemClick, false, false, std::nullopt, 0, 0},
    {"HelpAboutItemClick", &TMainForm::HelpAboutItemClick, false, false, std::nullopt, 0, 1},
    // Beyond the original commands: a child window like the others.
    {"SearchInside1Click", &TMainForm::SearchInside1Click, true, true, cwSearchInside, 0, 0},
};

class Commands : public MainWindow, public ::testing::WithParamInterface<CommandCase> {};

// Runs the command twice with a child open, first with TOPIC empty and then with one topic. The
// first run shows whether the guard stops it, the second what it does when let through.
TEST_P(Commands, GuardClosingAndWhatTheCommandOpens) {
    const CommandCase& c = GetParam();
    Make(); // TOPIC is empty: the start-up guard shows its message
    ASSERT_EQ(services->Dialogs.size(), 1u);
    services->Dialogs.clear();
    OpenChild(QStringLiteral("Other"));

    // TOPIC empty.
    for (int i = 0; i < c.ExtraDialogs; ++i)
        services->Answers.push_back(mrNo);
    Run(c.Run);
    const bool refused = c.Guard;
    // A guarded command shows the refusal and nothing else, an importance command just its
    // question. View1Click gives 1 + 0, Level11Click 0 + 1 and CutItemClick 0 + 0.
    ASSERT_EQ(services->Dialogs.size(), size_t((refused ? 1 : 0) + c.ExtraDialogs));
    if (refused) {
        EXPECT_EQ(services->Dialogs[0].Text, NoTopics);
        EXPECT_EQ(services->Dialogs[0].Type, mtInformation);
        EXPECT_EQ(services->Dialogs[0].Buttons, mbOK);
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(ChildNames(), std::vector<QString>{QStringLiteral("Other")}) << "refused: the child stays open";
    } else {
        EXPECT_EQ(closed.size(), c.Closes ? 1u : 0u);
        ASSERT_EQ(opened.size(), c.Opens ? 1u : 0u);
        if (c.Opens) {
            EXPECT_EQ(opened[0], *c.Opens);
        }
    }
    // Checked after the first run only. The list is not cleared, so the second run of
    // HelpAboutItemClick adds another entry.
    EXPECT_EQ(services->AboutBoxes.size(), size_t(c.AboutBoxes));

    // With a topic every command gets through.
    cat.AddTopic(QStringLiteral("Games"));
    // The second run needs an open child, or the check of closing would prove nothing. What is
    // open now depends on the first run: Add1Click has replaced "Other" with its own "AddTopic"
    // window, while refused commands and those that close nothing have left "Other".
    if (form->MDIChildCount() == 0)
        OpenChild(QStringLiteral("Other"));
    closed.clear();
    opened.clear();
    services->Dialogs.clear();
    // Taken before the command, because both the number of closings and the number of children
    // left are measured against it.
    const int before = form->MDIChildCount();
    for (int i = 0; i < c.ExtraDialogs; ++i)
        services->Answers.push_back(mrNo);
    Run(c.Run);
    EXPECT_EQ(services->Dialogs.size(), size_t(c.ExtraDialogs));
    EXPECT_EQ(closed.size(), c.Closes ? size_t(before) : 0u);
    ASSERT_EQ(opened.size(), c.Opens ? 1u : 0u);
    if (c.Opens) {
        EXPECT_EQ(opened[0], *c.Opens);
        EXPECT_EQ(ChildNames(), std::vector<QString>{KindName(*c.Opens)}) << "only the new window stays open";
    } else {
        EXPECT_EQ(form->MDIChildCount(), before) << "the command closes no child";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Commands, ::testing::ValuesIn(CommandTable),
                         [](const auto& info) { return std::string(info.param.Handler); });

struct WiringCase {
    const char* MenuItem;
    const char* SpeedButton; // "" when none
    std::optional<TChildWindow> Opens;
    // A row with a question expects no window, and a row with a window expects no question.
    const char* Question; // the confirmation the command asks, "" when none
};

// The topic lets the guarded commands through. The window is not shown, so the start-up view does
// not add an opening of its own.
TEST_F(MainWindow, MenuItemsAndSpeedButtonsRunTheirCommands) {
    cat.AddTopic(QStringLiteral("Games"));
    Make(false);
    const WiringCase cases[] = {
        {"Add3", "SpeedButton1", cwAddArchive, ""},
        {"View1", "SpeedButton2", cwArchiveView, ""},
        {"Search1", "SpeedButton3", cwSearch, ""},
        {"Add1", "", cwAddTopic, ""},
        {"Edit2", "", cwEditTopic, ""},
        {"Delete1", "", cwDeleteTopic, ""},
        {"Add2", "", cwAddCatagory, ""},
        {"Edit3", "", cwEditCatagory, ""},
        {"Delete2", "", cwDeleteCatagory, ""},
        {"SearchInside1", "", cwSearchInside, ""},
        {"ImportFolder1", "", cwImportFolder, ""},
        {"FindMissing1", "", cwFindMissing, ""},
        {"ExportCatalogue1", "", cwExportCatalogue, ""},
        {"Level11", "SpeedButton4", std::nullopt,
         "This function will place all archives at\rImportance level - 1, Continue ?"},
        {"Level21", "SpeedButton5", std::nullopt,
         "This function will place all archives at\rImportance level - 2, Continue ?"},
        {"Level31", "SpeedButton6", std::nullopt,
         "This function will place all archives at\rImportance level - 3, Continue ?"},
        {"ShiftUP1", "SpeedButton7", std::nullopt,
         "This function will place all archive\rImportance levels up 1 level, Continue ?"},
        {"ShiftDOWN1", "SpeedButton8", std::nullopt,
         "This function will place all archive\rImportance levels down 1 level, Continue ?"},
    };
    for (const WiringCase& c : cases) {
        // The menu item and its speed button are tried in turn and must have the same effect. Rows
        // without a button have "" and are skipped by the test for a first character.
        for (const char* starter : {c.MenuItem, c.SpeedButton}) {
            if (!*starter)
                continue;
            SCOPED_TRACE(starter);
            opened.clear();
            // The lists are emptied for each click, so the counts below belong to that click
            // alone. An answer is queued only where a question is expected; an unused one would be
            // left over for a later dialog.
            services->Dialogs.clear();
            if (*c.Question)
                services->Answers.push_back(mrNo);
            if (auto* item = form->findChild<TMenuItem*>(QString::fromLatin1(starter)))
                item->Click();
            else if (auto* button = form->findChild<TSpeedButton*>(QString::fromLatin1(starter)))
                button->Click();
            else
                ADD_FAILURE() << "no " << starter;
            FreeReleasedWindows();
            if (c.Opens) {
                ASSERT_EQ(opened.size(), 1u);
                EXPECT_EQ(opened[0], *c.Opens);
            } else {
                EXPECT_TRUE(opened.empty());
                ASSERT_EQ(services->Dialogs.size(), 1u);
                EXPECT_EQ(services->Dialogs[0].Text, QString::fromLatin1(c.Question));
                EXPECT_EQ(services->Dialogs[0].Type, mtConfirmation);
                EXPECT_EQ(services->Dialogs[0].Buttons, mbYesNo);
            }
        }
    }
    // About from the menu; Exit from the speed button.
    form->HelpAboutItem->Click();
    ASSERT_EQ(services->AboutBoxes.size(), 1u);
    EXPECT_EQ(services->AboutBoxes[0].CaptionTitle, QStringLiteral("Coffervale"));
    EXPECT_EQ(services->AboutBoxes[0].Version, QStringLiteral("Version 1.0"));
    EXPECT_EQ(services->AboutBoxes[0].Appname, QStringLiteral("CFVL"));
    // Must come last, since `form` is null once the released window has been freed.
    form->ExitBtn->Click();
    FreeReleasedWindows();
    EXPECT_TRUE(form.isNull()) << "Exit closes and frees the main window";
}

TEST_F(MainWindow, EmptyTopicsAtStartUpShowsTheMessageOnceAndOpensNothing) {
    Make(false);
    EXPECT_TRUE(services->Dialogs.empty()) << "nothing before the window is shown";
    form->Show();
    FreeReleasedWindows();
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(services->Dialogs[0].Text, NoTopics);
    EXPECT_EQ(services->Dialogs[0].Type, mtInformation);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(form->MDIChildCount(), 0);
    EXPECT_FALSE(form->Table1->Active()) << "the guard closes TOPIC again";
    // Later activations (a dialog closing, coming back to the window) open nothing and ask nothing.
    Application->Dispatch([&] { form->FormActivate(); });
    EXPECT_EQ(services->Dialogs.size(), 1u);
    EXPECT_TRUE(opened.empty());
}

TEST_F(MainWindow, FirstShowingWithTopicsOpensTheArchiveViewBesideOpenChildren) {
    cat.AddTopic(QStringLiteral("Games"));
    Make(false);
    // Opened before the first showing on purpose. View1Click would close this child, but the first
    // showing must leave it, so two children are expected: "Other" and the archive view.
    OpenChild(QStringLiteral("Other"));
    form->Show();
    FreeReleasedWindows();
    EXPECT_TRUE(services->Dialogs.empty());
    EXPECT_EQ(opened, std::vector<TChildWindow>{cwArchiveView});
    EXPECT_TRUE(closed.empty()) << "activation closes no child";
    EXPECT_EQ(form->MDIChildCount(), 2);
    Application->Dispatch([&] { form->FormActivate(); });
    FreeReleasedWindows();
    EXPECT_EQ(opened.size(), 1u) << "only the first showing counts";
}

TEST_F(MainWindow, MissingTopicTableEndsTheGuardWithTheEnginesMessage) {
    cat.Exec(QStringLiteral("DROP TABLE \"TOPIC\""));
    // One expected error for each guarded run: the first showing inside Make and View1Click below.
    // Add1Click does not read TOPIC through the guard, so it needs none.
    services->ExpectError(QStringLiteral("Table 'TOPIC' does not exist"));
    services->ExpectError(QStringLiteral("Table 'TOPIC' does not exist"));
    Make();
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(services->Dialogs[0].Type, mtError);
    EXPECT_FALSE(services->Dialogs[0].Text.isEmpty());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(form->isVisible()) << "the main window stays open with no child window";
    // Each later guarded command meets the same failure; an unguarded one gets through.
    OpenChild(QStringLiteral("Other"));
    Run(&TMainForm::View1Click);
    ASSERT_EQ(services->Dialogs.size(), 2u);
    EXPECT_EQ(services->Dialogs[1].Type, mtError);
    EXPECT_EQ(ChildNames(), std::vector<QString>{QStringLiteral("Other")});
    Run(&TMainForm::Add1Click);
    EXPECT_EQ(ChildNames(), std::vector<QString>{QStringLiteral("AddTopic")});
}

TEST_F(MainWindow, AModalWindowClosingIsNoActivation) {
    cat.AddTopic(QStringLiteral("Games"));
    Make();
    ASSERT_EQ(opened.size(), 1u);
    // A plain window shown modally, as the Edit Archive window is, that closes itself at once.
    auto* dialog = CreateForm<TForm>();
    dialog->SetBounds(0, 0, 200, 100);
    dialog->OnClose = [](TCloseAction& Action) { Action = caFree; };
    bool shown = false;
    dialog->OnShow = [&] { shown = true; };
    // Queued before ShowModal, because that call does not return until the dialog has a result.
    // The timer fires in the dialog's own event loop and sets one.
    QTimer::singleShot(0, dialog, [dialog] { dialog->SetModalResult(mrOk); });
    dialog->ShowModal();
    EXPECT_TRUE(shown);
    // Imitates the user coming back to the main window after the dialog, which must not count as
    // another first showing.
    QApplication::setActiveWindow(form);
    QCoreApplication::processEvents();
    FreeReleasedWindows();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(services->Dialogs.empty());
}

TEST_F(MainWindow, ViewAndTheFirstShowingOpenTheArchiveView) {
    const qint64 t = cat.AddTopic(QStringLiteral("Games"));
    cat.AddCategory(t, QStringLiteral("Arcade"));
    // Make is not used here, because it would put test children behind the commands. This test
    // needs the real factory to see a TArchiveView.
    Application->Dispatch([&] { form = CreateForm<TMainForm>(); });
    ASSERT_TRUE(form);
    form->Show(); // the program's own windows behind the commands
    FreeReleasedWindows();
    ASSERT_EQ(form->MDIChildCount(), 1);
    QPointer<TForm> first = form->MDIChildren(0);
    EXPECT_NE(qobject_cast<TArchiveView*>(first.data()), nullptr);
    Run(&TMainForm::View1Click);
    ASSERT_EQ(form->MDIChildCount(), 1);
    // Shows that the command made a new view instead of keeping the open one, because the pointer
    // turns null only when the old object is deleted.
    EXPECT_TRUE(first.isNull()) << "the open view was closed and freed";
    EXPECT_NE(qobject_cast<TArchiveView*>(form->MDIChildren(0)), nullptr);
    EXPECT_TRUE(services->Dialogs.empty());
}

TEST_F(MainWindow, TheGuardReadsTopicAfreshEachTime) {
    Make();
    services->Dialogs.clear();
    Run(&TMainForm::Add1Click);
    EXPECT_EQ(ChildNames(), std::vector<QString>{QStringLiteral("AddTopic")});
    Run(&TMainForm::View1Click);
    ASSERT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(services->Dialogs[0].Text, NoTopics);
    EXPECT_EQ(ChildNames(), std::vector<QString>{QStringLiteral("AddTopic")});
    // A topic added meanwhile (as the Add Topic window would) lets the next command through.
    cat.AddTopic(QStringLiteral("Utilities"));
    Run(&TMainForm::View1Click);
    // The count is still 1 because Dialogs is not cleared between the commands: that one message
    // comes from the refused View1Click. The refused Search1Click below makes it 2.
    EXPECT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(closed, std::vector<QString>{QStringLiteral("AddTopic")});
    EXPECT_EQ(ChildNames(), std::vector<QString>{QStringLiteral("ArchiveView")});
    // And a topic deleted meanwhile stops it again.
    cat.Exec(QStringLiteral("DELETE FROM \"TOPIC\""));
    Run(&TMainForm::Search1Click);
    EXPECT_EQ(services->Dialogs.size(), 2u);
    EXPECT_EQ(ChildNames(), std::vector<QString>{QStringLiteral("ArchiveView")});
}

TEST_F(MainWindow, ChildrenCloseFromTheLeastRecentlyActiveToTheActiveOne) {
    cat.AddTopic(QStringLiteral("Games"));
    Make(false);
    form->WindowFactories.erase(cwArchiveView); // keeps the first showing from opening a window
    form->Show();
    TTestChild* a = OpenChild(QStringLiteral("A"));
    TTestChild* b = OpenChild(QStringLiteral("B"));
    OpenChild(QStringLiteral("C"));
    // B, then A become active: the list runs from the most recently active child.
    b->Show();
    a->Show();
    // Saved before the command, which empties the list. Only the head is fixed by name; the
    // expected closing order is this list read backwards, so a list of A, B, C closes as C, B, A.
    const std::vector<QString> list = ChildNames();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], QStringLiteral("A")) << "the active child heads the list";
    Run(&TMainForm::Edit2Click);
    EXPECT_EQ(closed, (std::vector<QString>{list[2], list[1], list[0]}));
    EXPECT_EQ(ChildNames(), std::vector<QString>{QStringLiteral("EditTopic")});
}

TEST_F(MainWindow, ClosingTheMainWindowClosesItsChildrenAndEndsTheProgram) {
    cat.AddTopic(QStringLiteral("Games"));
    Make();
    OpenChild(QStringLiteral("Other"));
    // One is the archive view opened by the first showing, the other is "Other". Both are test
    // children, so both must appear in `closed` after Exit.
    ASSERT_EQ(form->MDIChildCount(), 2);
    QPointer<TForm> child = form->MDIChildren(0);
    // As the program's main window its destruction ends the message loop (TApplication::Run); here it
    // is not made the main window, so that the test's own loops keep running.
    Run(&TMainForm::FileExitItemClick);
    EXPECT_EQ(closed.size(), 2u);
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(child.isNull());
}

TEST_F(MainWindow, CutMovesTheFocusedEditsSelectionToTheClipboard) {
    Make();
    TTestChild* child = OpenChild(QStringLiteral("Other"));
    // Qt reports a focus widget only in the active window, so the form is activated before the
    // edit is given the focus. The ASSERT below stops the test if that failed, since the clipboard
    // commands would then have no edit to work on.
    QApplication::setActiveWindow(form);
    child->Edit->SetText(QStringLiteral("pong.zip arcade"));
    child->Edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), child->Edit);
    child->Edit->setSelection(0, 8);
    // Empties the clipboard, so the text found afterwards can come only from the cut.
    QApplication::clipboard()->clear();
    form->CutBtn->Click(); // the speed button takes no focus: the edit keeps it
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("pong.zip"));
    EXPECT_EQ(child->Edit->Text(), QStringLiteral(" arcade"));
    // The arguments are start and length. Cutting 8 characters left " arcade", and 6 characters
    // from position 1 are "arcade" without the space.
    child->Edit->setSelection(1, 6);
    Run(&TMainForm::CopyItemClick);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("arcade"));
    // Also drops the selection, so Paste inserts instead of replacing: "arcade" goes before "
    // arcade" and gives "arcade arcade".
    child->Edit->setCursorPosition(0);
    Run(&TMainForm::PasteItemClick);
    EXPECT_EQ(child->Edit->Text(), QStringLiteral("arcade arcade"));
}

TEST_F(MainWindow, StatusBarShowsMenuHintsAndSpeedButtonsLeaveItEmpty) {
    Make();
    QMenu* file = form->File1->SubMenu();
    ASSERT_NE(file, nullptr);
    // Highlights the item as the mouse or the arrow keys would, without running Exit.
    file->setActiveAction(form->FileExitItem->Action());
    EXPECT_EQ(Application->Hint(), QStringLiteral("Exit the application"));
    EXPECT_EQ(form->EStatusBar1->Caption(), QStringLiteral("Exit the application"));
    // The test sends the event that a mouse moving onto the button would cause. The button's hint
    // "Cut|" has nothing after the bar sign, so it must clear the menu hint still standing in the
    // status bar.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(form->CutBtn, &enter);
    EXPECT_TRUE(Application->Hint().isEmpty());
    EXPECT_TRUE(form->EStatusBar1->Caption().isEmpty());
    EXPECT_EQ(form->CutBtn->toolTip(), QStringLiteral("Cut"));
    EXPECT_EQ(form->SpeedButton4->toolTip(), QStringLiteral("Purge Level 1"));
}

TEST_F(MainWindow, ClockTicksIntoTheStatusBar) {
    // Set before the window exists, so its clock shows this time from the start. 14:03:09 must
    // appear in the 12-hour form "2:03:09 PM", and the date with a two-digit year and no leading
    // zeros.
    services->Clock = QDateTime(QDate(1998, 5, 17), QTime(14, 3, 9));
    Make();
    // qWaitFor runs the event loop while it waits, and the status bar's timer can fire only there.
    // It returns as soon as the text matches and gives up after 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->EStatusBar1->TimeSection()->Caption() == QStringLiteral("2:03:09 PM"); }, 5000));
    EXPECT_EQ(form->EStatusBar1->DateSection()->Caption(), QStringLiteral("5/17/98"));
}

// ---------------------------------------------------------------------------------------------------
// Importance tools

class Importance : public MainWindow {
protected:
    // Clears the dialogs first, so index 0 is the question of this run and index 1 its result or
    // error. It calls UpdateImportance directly, without a menu item. Tests of the shift modes
    // mostly pass 0 as the level, since what they check is the move by one.
    void Tool(const QString& mode, int level, int answer = mrYes) {
        services->Dialogs.clear();
        services->Answers.push_back(answer);
        Application->Dispatch([&] { form->UpdateImportance(mode, level); });
    }
    // The archives are added in the order of `levels`, so Levels() gives the values back in that
    // order. In a fresh catalogue the first one has "File ID" 1, which the tests that change a
    // single record count on. The topic it adds also lets the start-up guard pass.
    void AddArchives(const std::vector<int>& levels) {
        const qint64 t = cat.AddTopic(QStringLiteral("Games"));
        const qint64 c = cat.AddCategory(t, QStringLiteral("Arcade"));
        int i = 0;
        for (int level : levels)
            cat.AddArchive(c, QStringLiteral("arc%1.zip").arg(i++), QStringLiteral("c:\\arc\\"), 1000,
                           QDate(1997, 3, 4), QString(), level);
    }
    // Uses qint64 because SQLite's whole numbers are 64 bits wide.
    std::vector<QVariant> Ints(const std::vector<int>& v) const {
        std::vector<QVariant> out;
        for (int i : v)
            out.emplace_back(qint64(i));
        return out;
    }
    // Expects exactly the question and the count, so it must directly follow a Tool call that was
    // answered with Yes. FILE must be closed again when the run has ended.
    void ExpectCount(qint64 n) {
        ASSERT_EQ(services->Dialogs.size(), 2u);
        EXPECT_EQ(services->Dialogs[1].Text, QString::number(n) + QStringLiteral(" archives updated"));
        EXPECT_EQ(services->Dialogs[1].Type, mtInformation);
        EXPECT_EQ(services->Dialogs[1].Buttons, mbOK);
        EXPECT_FALSE(form->Table3->Active());
    }
};

// A run over no records still reports its result: the user gets "0 archives updated", not silence.
TEST_F(Importance, EmptyFileCountsNothing) {
    Make(false);
    Tool(QStringLiteral("purge"), 1);
    ExpectCount(0);
    Tool(QStringLiteral("shiftup"), 0);
    ExpectCount(0);
}

TEST_F(Importance, PurgeSetsEveryArchiveToTheLevel) {
    AddArchives({1, 3, 2, 3, 1});
    Make(false);
    Tool(QStringLiteral("purge"), 2);
    EXPECT_EQ(services->Dialogs[0].Text,
              QStringLiteral("This function will place all archives at\rImportance level - 2, Continue ?"));
    ExpectCount(5);
    EXPECT_EQ(Levels(), Ints({2, 2, 2, 2, 2}));
}

struct ShiftCase {
    const char* Mode;
    std::vector<int> Before;
    std::vector<int> After;
};

class Shifts : public Importance, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(Shifts, EveryArchiveIsPostedAndCounted) {
    const ShiftCase& c = GetParam();
    AddArchives(c.Before);
    Make(false);
    Tool(QString::fromLatin1(c.Mode), 0);
    // The count is the number of archives visited, not of levels changed. Shifting {1, 1, 1, 1} up
    // changes none of them and still reports 4.
    ExpectCount(qint64(c.Before.size()));
    EXPECT_EQ(Levels(), Ints(c.After));
}

// Only the exact end level stays where it is: 1 when shifting up and 3 when shifting down. Levels
// outside 1 to 3 move like the rest, so 0 goes up to -1 and 4 goes down to 5. The index is part of
// the test's name because each mode occurs twice.
INSTANTIATE_TEST_SUITE_P(Levels, Shifts,
                         ::testing::Values(ShiftCase{"shiftup", {1, 1, 1, 1}, {1, 1, 1, 1}},
                                           ShiftCase{"shiftdown", {3, 3, 3}, {3, 3, 3}},
                                           ShiftCase{"shiftup", {3, 2, 1, 0}, {2, 1, 1, -1}},
                                           ShiftCase{"shiftdown", {1, 2, 3, 4}, {2, 3, 3, 5}}),
                         [](const auto& info) { return std::string(info.param.Mode) + std::to_string(info.index); });

TEST_F(Importance, ALevelThatIsNoNumberStopsTheRunWhereItStands) {
    AddArchives({3, 2, 2, 3, 2});
    cat.Exec(QStringLiteral("UPDATE \"FILE\" SET \"Importance\" = 'x' WHERE \"File ID\" = 3"));
    Make(false);
    // One expected error for each of the two runs below, as both meet the same bad record.
    services->ExpectError(QStringLiteral("'x' is not a valid integer value"));
    services->ExpectError(QStringLiteral("'x' is not a valid integer value"));
    Tool(QStringLiteral("shiftup"), 0);
    ASSERT_EQ(services->Dialogs.size(), 2u);
    EXPECT_EQ(services->Dialogs[1].Type, mtError);
    EXPECT_EQ(services->Dialogs[1].Text, QStringLiteral("'x' is not a valid integer value"));
    // Shifting up takes the first two archives from 3 to 2 and from 2 to 1. The run then ends at
    // the text in the third, so the last two keep 3 and 2.
    const std::vector<QVariant> expected = {qint64(2), qint64(1), QStringLiteral("x"), qint64(3), qint64(2)};
    EXPECT_EQ(Levels(), expected) << "earlier archives keep their new levels, later ones are unchanged";
    EXPECT_FALSE(form->Table3->Active());
    // A later run starts again from the first record and stops at the same place.
    Tool(QStringLiteral("shiftup"), 0);
    // The first archive moves on from 2 to 1, and the second is already at 1 and stays there.
    // Repeating a failed run therefore shifts the records before the bad one again.
    const std::vector<QVariant> again = {qint64(1), qint64(1), QStringLiteral("x"), qint64(3), qint64(2)};
    EXPECT_EQ(Levels(), again);
}

TEST_F(Importance, AnEmptyLevelFailsTheShift) {
    AddArchives({3, 3});
    cat.Exec(QStringLiteral("UPDATE \"FILE\" SET \"Importance\" = NULL WHERE \"File ID\" = 1"));
    Make(false);
    // NULL is converted as an empty text, which is why the message quotes nothing between the
    // marks. It is not taken as level 0, and the record stays NULL.
    services->ExpectError(QStringLiteral("'' is not a valid integer value"));
    Tool(QStringLiteral("shiftdown"), 0);
    ASSERT_EQ(services->Dialogs.size(), 2u);
    EXPECT_EQ(services->Dialogs[1].Type, mtError);
    EXPECT_EQ(Levels(), (std::vector<QVariant>{QVariant(), qint64(3)}));
}

TEST_F(Importance, MissingFileTableEndsTheRunWithTheEnginesMessage) {
    Make(false);
    cat.Exec(QStringLiteral("DROP TABLE \"FILE\""));
    services->ExpectError(QStringLiteral("Table 'FILE' does not exist"));
    Tool(QStringLiteral("purge"), 1);
    // The question comes before FILE is opened, so the missing table shows up only after the
    // answer Yes: the question first, then the engine's error.
    ASSERT_EQ(services->Dialogs.size(), 2u);
    EXPECT_EQ(services->Dialogs[1].Type, mtError);
    EXPECT_FALSE(services->Dialogs[1].Text.contains(QStringLiteral("archives updated")));
    EXPECT_FALSE(form->Table3->Active());
}

TEST_F(Importance, AnswerNoOpensNothingAndChangesNothing) {
    AddArchives({1, 2, 3});
    Make(false);
    for (const char* mode : {"purge", "shiftup", "shiftdown"}) {
        Tool(QString::fromLatin1(mode), 2, mrNo);
        // Just the question: a run that was turned down must not report a count, not even 0.
        EXPECT_EQ(services->Dialogs.size(), 1u) << mode;
        EXPECT_FALSE(form->Table3->Active());
        EXPECT_EQ(Levels(), Ints({1, 2, 3}));
    }
    // Closing the dialog counts as No.
    Tool(QStringLiteral("purge"), 1, mrCancel);
    EXPECT_EQ(services->Dialogs.size(), 1u);
    EXPECT_EQ(Levels(), Ints({1, 2, 3}));
}

TEST_F(Importance, ToolsLeaveOpenChildWindowsAlone) {
    AddArchives({1, 2});
    Make();
    // The archive view from the first showing. Unlike the commands that open windows, the tools
    // must leave it open.
    ASSERT_EQ(form->MDIChildCount(), 1);
    Tool(QStringLiteral("purge"), 3);
    ExpectCount(2);
    EXPECT_EQ(form->MDIChildCount(), 1);
    EXPECT_TRUE(closed.empty());
}

TEST_F(Importance, CountPastTheSixteenBitRangeIsTheTrueCount) {
    // More than 32,767, the largest signed 16-bit number. A counter of that size would wrap and
    // show 40,000 - 65,536 = -25,536.
    cat.AddManyArchives(40000, 4);
    Make(false);
    Tool(QStringLiteral("purge"), 1);
    ExpectCount(40000);
    // Lets SQLite count the rows at the new level instead of fetching 40,000 values, and shows
    // that the reported number matches what was stored.
    EXPECT_EQ(cat.Scalar(QStringLiteral("SELECT count(*) FROM \"FILE\" WHERE \"Importance\" = 1")).toLongLong(), 40000);
}

} // namespace
