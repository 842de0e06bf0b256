/*
 * Builds the MDI frame window and answers its menu items and speed buttons. The constructor makes
 * the controls, two tables with hidden bound edits and the map of window factories, and binds the
 * form events last. A speed button shares its handler with the menu item for the same command, and
 * most handlers end in OpenChildWindow for a window or UpdateImportance for the levels. Each table
 * is open only for the length of one call: CheckTopics reads the first topic through TopicID, and
 * UpdateImportance walks Table3 and changes each record through DBEdit1. On its first activation
 * the frame runs the topics guard and, if that passes, opens the archive view.
 */
#include "shell/Main.h"

#include "archives/Aarc.h"
#include "archives/Arcview.h"
#include "archives/Search.h"
#include "archives/SearchInside.h"
#include "bulk/ExportCatalogue.h"
#include "bulk/FindMissing.h"
#include "bulk/ImportFolder.h"
#include "platform/Application.h"
#include "platform/Clipbrd.h"
#include "platform/Graphics.h"
#include "platform/Services.h"
#include "platform/SysUtils.h"
#include "setup/Acat.h"
#include "setup/Atopic.h"
#include "setup/Dcat.h"
#include "setup/Dtopic.h"
#include "setup/Ecat.h"
#include "setup/Etopic.h"
#include "store/Catalogue.h"

#include <vector>

namespace {

// A level moved by one; a stored level at the end of the whole-number range cannot move.
qint64 MoveLevel(qint64 level, int by) {
    // A level of 2 moved by -1 gives 1, and moved by +1 gives 3. The stops at levels 1 and 3 are
    // tested by UpdateImportance before it calls this.
    qint64 moved = 0;
    // The builtin reports overflow by returning true and leaves the wrapped sum in moved, so the
    // throw has to come before moved is used. The smallest qint64 moved by -1 ends here, as does
    // the largest moved by +1.
    if (__builtin_add_overflow(level, qint64(by), &moved))
        throw ERangeError(QStringLiteral("Range check error: the level %1 cannot be moved %2 one level")
                              .arg(IntToStr(level), by < 0 ? QStringLiteral("up") : QStringLiteral("down")));
    return moved;
}

// The windows of the program that the commands open. Each factory makes its window an MDI child of
// the frame, which shows itself at once and becomes the active child. A window that the program does
// not have is not listed: its command opens nothing.
void RegisterChildWindows(std::map<TChildWindow, std::function<void()>>& factories) {
    // The lambdas capture nothing and keep no pointer to the window they make. CloseChildWindows
    // finds the window later through the frame's MDI child list. A new window needs both a
    // TChildWindow value and an entry here, because a missing entry raises no error.
    factories[cwAddArchive] = [] { CreateForm<TAddArchive>(); };
    factories[cwArchiveView] = [] { CreateForm<TArchiveView>(); };
    factories[cwSearch] = [] { CreateForm<TSearchForm>(); };
    factories[cwAddTopic] = [] { CreateForm<TAddTopic>(); };
    factories[cwEditTopic] = [] { CreateForm<TEditTopic>(); };
    factories[cwDeleteTopic] = [] { CreateForm<TDeleteTopic>(); };
    factories[cwAddCatagory] = [] { CreateForm<TAddCatagory>(); };
    factories[cwEditCatagory] = [] { CreateForm<TEditCatagory>(); };
    factories[cwDeleteCatagory] = [] { CreateForm<TDeleteCatagory>(); };
    factories[cwSearchInside] = [] { CreateForm<TSearchInsideForm>(); };
    factories[cwImportFolder] = [] { CreateForm<TImportFolder>(); };
    factories[cwFindMissing] = [] { CreateForm<TFindMissing>(); };
    factories[cwExportCatalogue] = [] { CreateForm<TExportCatalogue>(); };
}
} // namespace

// The three texts are passed by position, title first, so their order matters here. Language is
// not passed on.
void TLMDAboutDlg::Execute() const {
    ShowAboutBox({CaptionTitle, Version, Appname});
}

// The order of the steps matters: MainMenu1 and SpeedPanel come before the items and buttons put
// on them, and each table comes before the data source that points to it.
TMainForm::TMainForm(QWidget* parent) : TForm(parent) {
    SetName(QStringLiteral("MainForm"));
    SetFormStyle(fsMDIForm);
    SetCaption(QStringLiteral("Coffervale Version 1.0"));
    SetPosition(poDefault);
    SetWindowState(wsMaximized);
    SetFont(DefaultFont()); // "System", 13 pixels

    // The menu.
    MainMenu1 = new TMainMenu(this);
    MainMenu1->SetName(QStringLiteral("MainMenu1"));
    // NewItem with a null parent adds to the menu bar, so MainMenu1 has to exist by now. Each
    // submenu head is likewise made before the items that name it as their parent.
    File1 = NewItem(nullptr, QStringLiteral("File1"), QStringLiteral("&File"), QStringLiteral("File related commands"));
    FileExitItem = NewItem(File1, QStringLiteral("FileExitItem"), QStringLiteral("E&xit"),
                           QStringLiteral("Exit the application"), &TMainForm::FileExitItemClick);
    Edit1 = NewItem(nullptr, QStringLiteral("Edit1"), QStringLiteral("&Edit"));
    CutItem = NewItem(Edit1, QStringLiteral("CutItem"), QStringLiteral("Cu&t"), QStringLiteral("Cut to clipboard"),
                      &TMainForm::CutItemClick);
    CopyItem = NewItem(Edit1, QStringLiteral("CopyItem"), QStringLiteral("&Copy"), QStringLiteral("Copy to clipboard"),
                       &TMainForm::CopyItemClick);
    PasteItem = NewItem(Edit1, QStringLiteral("PasteItem"), QStringLiteral("&Paste"),
                        QStringLiteral("Paste from clipboard"), &TMainForm::PasteItemClick);
    Archive1 = NewItem(nullptr, QStringLiteral("Archive1"), QStringLiteral("Archive"));
    Add3 = NewItem(Archive1, QStringLiteral("Add3"), QStringLiteral("Add"), {}, &TMainForm::Add3Click);
    // A caption of a single dash makes a separator line, which is why this item gets no handler.
    // N2 to N5 are made the same way.
    N1 = NewItem(Archive1, QStringLiteral("N1"), QStringLiteral("-"));
    View1 = NewItem(Archive1, QStringLiteral("View1"), QStringLiteral("View"), {}, &TMainForm::View1Click);
    N4 = NewItem(Archive1, QStringLiteral("N4"), QStringLiteral("-"));
    ImportFolder1 = NewItem(Archive1, QStringLiteral("ImportFolder1"), QStringLiteral("Import Folder\u2026"),
                            QStringLiteral("Add every file of a folder to a category"), &TMainForm::ImportFolder1Click);
    ExportCatalogue1 =
        NewItem(Archive1, QStringLiteral("ExportCatalogue1"), QStringLiteral("Export Catalogue\u2026"),
                QStringLiteral("Write every archive to a CSV or JSON lines file"), &TMainForm::ExportCatalogue1Click);
    Tools1 = NewItem(nullptr, QStringLiteral("Tools1"), QStringLiteral("Tools"));
    Search1 = NewItem(Tools1, QStringLiteral("Search1"), QStringLiteral("Search"), {}, &TMainForm::Search1Click);
    N2 = NewItem(Tools1, QStringLiteral("N2"), QStringLiteral("-"));
    Importance1 = NewItem(Tools1, QStringLiteral("Importance1"), QStringLiteral("Importance"));
    PurgeAll1 = NewItem(Importance1, QStringLiteral("PurgeAll1"), QStringLiteral("Purge All"));
    Level11 = NewItem(PurgeAll1, QStringLiteral("Level11"), QStringLiteral("Level 1"), {}, &TMainForm::Level11Click);
    Level21 = NewItem(PurgeAll1, QStringLiteral("Level21"), QStringLiteral("Level 2"), {}, &TMainForm::Level21Click);
    Level31 = NewItem(PurgeAll1, QStringLiteral("Level31"), QStringLiteral("Level 3"), {}, &TMainForm::Level31Click);
    N3 = NewItem(Importance1, QStringLiteral("N3"), QStringLiteral("-"));
    ShiftUP1 =
        NewItem(Importance1, QStringLiteral("ShiftUP1"), QStringLiteral("Shift UP"), {}, &TMainForm::ShiftUP1Click);
    ShiftDOWN1 = NewItem(Importance1, QStringLiteral("ShiftDOWN1"), QStringLiteral("Shift DOWN"), {},
                         &TMainForm::ShiftDOWN1Click);
    N5 = NewItem(Tools1, QStringLiteral("N5"), QStringLiteral("-"));
    SearchInside1 =
        NewItem(Tools1, QStringLiteral("SearchInside1"), QStringLiteral("Search Inside Archives"),
                QStringLiteral("Find the files inside the listed archives"), &TMainForm::SearchInside1Click);
    FindMissing1 = NewItem(Tools1, QStringLiteral("FindMissing1"), QStringLiteral("Find Missing Files"),
                           QStringLiteral("List the archives whose file is gone"), &TMainForm::FindMissing1Click);
    Setup1 = NewItem(nullptr, QStringLiteral("Setup1"), QStringLiteral("Setup"));
    Topic2 = NewItem(Setup1, QStringLiteral("Topic2"), QStringLiteral("Topic"));
    Add1 = NewItem(Topic2, QStringLiteral("Add1"), QStringLiteral("Add"), {}, &TMainForm::Add1Click);
    Edit2 = NewItem(Topic2, QStringLiteral("Edit2"), QStringLiteral("Edit"), {}, &TMainForm::Edit2Click);
    Delete1 = NewItem(Topic2, QStringLiteral("Delete1"), QStringLiteral("Delete"), {}, &TMainForm::Delete1Click);
    Catagory2 = NewItem(Setup1, QStringLiteral("Catagory2"), QStringLiteral("Catagory"));
    Add2 = NewItem(Catagory2, QStringLiteral("Add2"), QStringLiteral("Add"), {}, &TMainForm::Add2Click);
    Edit3 = NewItem(Catagory2, QStringLiteral("Edit3"), QStringLiteral("Edit"), {}, &TMainForm::Edit3Click);
    Delete2 = NewItem(Catagory2, QStringLiteral("Delete2"), QStringLiteral("Delete"), {}, &TMainForm::Delete2Click);
    Help1 = NewItem(nullptr, QStringLiteral("Help1"), QStringLiteral("&Help"), QStringLiteral("Help topics"));
    HelpAboutItem =
        NewItem(Help1, QStringLiteral("HelpAboutItem"), QStringLiteral("&About"), {}, &TMainForm::HelpAboutItemClick);

    // The speed bar.
    SpeedPanel = new TPanel(this);
    SpeedPanel->SetName(QStringLiteral("SpeedPanel"));
    SpeedPanel->SetHeight(46);
    SpeedPanel->SetAlign(alTop);
    SpeedPanel->SetColor(clOlive);
    // The panel decides for itself that hints are shown instead of following the form's setting.
    SpeedPanel->SetShowHint(true);
    SpeedPanel->SetParentShowHint(false);
    // The second argument is the left edge. Buttons are 40 wide and stand 42 apart within a group
    // (8, 50, 92), which leaves a gap of 2; a wider step, such as 92 to 152, separates the groups.
    // By the VCL hint convention the text before the bar is the pop-up hint and the text after it
    // is the long hint, which is left out here.
    CutBtn = NewSpeedButton(QStringLiteral("CutBtn"), 8, QStringLiteral("Cut|"), glCut, &TMainForm::CutItemClick);
    CopyBtn = NewSpeedButton(QStringLiteral("CopyBtn"), 50, QStringLiteral("Copy|"), glCopy, &TMainForm::CopyItemClick);
    PasteBtn =
        NewSpeedButton(QStringLiteral("PasteBtn"), 92, QStringLiteral("Paste|"), glPaste, &TMainForm::PasteItemClick);
    SpeedButton1 = NewSpeedButton(QStringLiteral("SpeedButton1"), 152, QStringLiteral("Add Archive|"), glAdd,
                                  &TMainForm::Add3Click);
    SpeedButton2 = NewSpeedButton(QStringLiteral("SpeedButton2"), 194, QStringLiteral("View Archive|"), glView,
                                  &TMainForm::View1Click);
    SpeedButton3 = NewSpeedButton(QStringLiteral("SpeedButton3"), 236, QStringLiteral("Search Archives|"), glSearch,
                                  &TMainForm::Search1Click);
    SpeedButton4 = NewSpeedButton(QStringLiteral("SpeedButton4"), 295, QStringLiteral("Purge Level 1|"), glLevel1,
                                  &TMainForm::Level11Click);
    SpeedButton5 = NewSpeedButton(QStringLiteral("SpeedButton5"), 337, QStringLiteral("Purge Level 2|"), glLevel2,
                                  &TMainForm::Level21Click);
    SpeedButton6 = NewSpeedButton(QStringLiteral("SpeedButton6"), 379, QStringLiteral("Purge Level 3|"), glLevel3,
                                  &TMainForm::Level31Click);
    SpeedButton7 = NewSpeedButton(QStringLiteral("SpeedButton7"), 421, QStringLiteral("Purge - Shift UP|"), glShiftUp,
                                  &TMainForm::ShiftUP1Click);
    SpeedButton8 = NewSpeedButton(QStringLiteral("SpeedButton8"), 463, QStringLiteral("Purge - Shift DOWN|"),
                                  glShiftDown, &TMainForm::ShiftDOWN1Click);
    ExitBtn =
        NewSpeedButton(QStringLiteral("ExitBtn"), 542, QStringLiteral("Exit|"), glExit, &TMainForm::FileExitItemClick);

    // The tables of the topics guard and of the importance tools, and their hidden bound edits.
    Table1 = std::make_unique<TTable>();
    Table1->SetDatabaseName(CatalogueDatabase());
    Table1->SetTableName(QStringLiteral("TOPIC.DB"));
    Table3 = std::make_unique<TTable>();
    Table3->SetDatabaseName(CatalogueDatabase());
    Table3->SetTableName(QStringLiteral("FILE.DB"));
    // The importance tools post every archive in turn: their changes are written together.
    Table3->SetChangesGathered(true);
    // The numbers cross over: DataSource1 serves Table3 and DataSource2 serves Table1. Both are
    // given raw pointers, and the class declares the tables before the data sources, so on
    // destruction the data sources go first.
    DataSource1 = std::make_unique<TDataSource>(Table3.get());
    DataSource2 = std::make_unique<TDataSource>(Table1.get());
    // DBEdit1 stands for the Importance field of Table3's current record, and TopicID for the
    // Topic ID of Table1's. CheckTopics and UpdateImportance work through these edits instead of
    // asking the tables for the fields.
    DBEdit1 = HiddenBound<TDBEdit>(this, "DBEdit1", DataSource1.get(), "Importance");
    TopicID = HiddenBound<TDBEdit>(this, "TopicID", DataSource2.get(), "Topic ID");

    // The status bar, set up in this order so that the clock starts when the window is made.
    EStatusBar1 = new TEStatusBar(this);
    EStatusBar1->SetName(QStringLiteral("EStatusBar1"));
    EStatusBar1->SetAlign(alBottom);
    EStatusBar1->SetHeight(25);
    EStatusBar1->SetSectMainBevel(sbLow);
    EStatusBar1->SetSectDateBevel(sbLow);
    EStatusBar1->SetSectTimeBevel(sbLow);
    EStatusBar1->SetAlignDate(alRight);
    EStatusBar1->SetAlignTime(alRight);
    EStatusBar1->SetEnabled(true);
    EStatusBar1->SetUpdateInterval(0);

    LMDAboutDlg1.Version = QStringLiteral("Version 1.0");
    LMDAboutDlg1.CaptionTitle = QStringLiteral("Coffervale");
    LMDAboutDlg1.Appname = QStringLiteral("CFVL");
    LMDAboutDlg1.Language = lgEnglish;

    // Filled before the events are bound, because FormActivate may look up the archive view as
    // soon as it runs.
    RegisterChildWindows(WindowFactories);

    // Bound last, so that a handler can rely on the controls, tables and factories being there.
    OnCreate = [this] { FormCreate(); };
    OnActivate = [this] { FormActivate(); };
    OnClose = [this](TCloseAction& Action) { FormClose(Action); };
}

// The OnHint lambda captures this window, so leaving it set would let a later hint change call
// into a destroyed object. hintInstalled_ is set only by FormCreate, so a window that never got
// that far does not clear a handler it did not install.
TMainForm::~TMainForm() {
    // The hint display belongs to this window: it goes with it.
    if (Application && hintInstalled_)
        Application->OnHint = nullptr;
}

// Puts a 40 x 40 button on SpeedPanel, 3 pixels from the top; in the panel's height of 46 that
// leaves 3 below as well. The handler is bound without a test, so it must not be null, unlike the
// one given to NewItem.
TSpeedButton* TMainForm::NewSpeedButton(const QString& name, int left, const QString& hint, TGlyph glyph,
                                        void (TMainForm::*handler)()) {
    auto* button = new TSpeedButton(SpeedPanel);
    button->SetName(name);
    button->SetBounds(left, 3, 40, 40);
    button->SetHint(hint);
    button->SetGlyph(GlyphPixmap(glyph));
    button->OnClick = [this, handler] { (this->*handler)(); };
    return button;
}

// Makes an item and hangs it under its parent, or on the menu bar when the parent is null. Without
// a handler OnClick stays unset, as for submenu heads and separators.
TMenuItem* TMainForm::NewItem(TMenuItem* parent, const QString& name, const QString& caption, const QString& hint,
                              void (TMainForm::*handler)()) {
    auto* item = new TMenuItem(this, name, caption, hint);
    if (parent)
        parent->Add(item);
    else
        MainMenu1->Add(item);
    if (handler)
        item->OnClick = [this, handler] { (this->*handler)(); };
    return item;
}

// Window events.

void TMainForm::FormCreate() {
    Application->OnHint = [this] { ShowStatusHint(); };
    hintInstalled_ = true;
}

void TMainForm::FormActivate() {
    // Only the window's first showing counts as its activation.
    if (activated_)
        return;
    // Set before CheckTopics, because its message box can hand the activation back to this window
    // while this call is still running, and the guard would then start again.
    activated_ = true;
    // The window is created directly because the guard has just run; OpenChildWindow would run it
    // a second time. With no topic the user sees the message and an empty frame.
    if (CheckTopics())
        CreateChildWindow(cwArchiveView);
}

void TMainForm::FormClose(TCloseAction& Action) {
    // The children are closed first, so that their own close handlers run while the frame still
    // exists.
    CloseChildWindows();
    Action = caFree;
}

void TMainForm::ShowStatusHint() {
    EStatusBar1->SetCaption(Application->Hint());
}

// Commands.

void TMainForm::FileExitItemClick() {
    // Goes through the form's normal close, so FormClose runs for this command just as when the
    // window itself is closed.
    Close();
}

void TMainForm::CutItemClick() {
    SendCut();
}

void TMainForm::CopyItemClick() {
    SendCopy();
}

void TMainForm::PasteItemClick() {
    SendPaste();
}

void TMainForm::Add3Click() {
    OpenChildWindow(cwAddArchive);
}

void TMainForm::View1Click() {
    OpenChildWindow(cwArchiveView);
}

void TMainForm::Search1Click() {
    OpenChildWindow(cwSearch);
}

void TMainForm::Level11Click() {
    // Purging deletes nothing: it writes the given level into every archive record. The mode text
    // picks the branch in UpdateImportance.
    UpdateImportance(QStringLiteral("purge"), 1);
}

void TMainForm::Level21Click() {
    UpdateImportance(QStringLiteral("purge"), 2);
}

void TMainForm::Level31Click() {
    UpdateImportance(QStringLiteral("purge"), 3);
}

void TMainForm::ShiftUP1Click() {
    // The shifts start from each archive's own level, so the 0 is not used.
    UpdateImportance(QStringLiteral("shiftup"), 0);
}

void TMainForm::ShiftDOWN1Click() {
    UpdateImportance(QStringLiteral("shiftdown"), 0);
}

void TMainForm::Add1Click() {
    OpenChildWindow(cwAddTopic);
}

void TMainForm::Edit2Click() {
    OpenChildWindow(cwEditTopic);
}

void TMainForm::Delete1Click() {
    OpenChildWindow(cwDeleteTopic);
}

void TMainForm::Add2Click() {
    OpenChildWindow(cwAddCatagory);
}

void TMainForm::Edit3Click() {
    OpenChildWindow(cwEditCatagory);
}

void TMainForm::Delete2Click() {
    OpenChildWindow(cwDeleteCatagory);
}

void TMainForm::HelpAboutItemClick() {
    LMDAboutDlg1.Execute();
}

void TMainForm::SearchInside1Click() {
    OpenChildWindow(cwSearchInside);
}

void TMainForm::ImportFolder1Click() {
    OpenChildWindow(cwImportFolder);
}

void TMainForm::ExportCatalogue1Click() {
    OpenChildWindow(cwExportCatalogue);
}

void TMainForm::FindMissing1Click() {
    OpenChildWindow(cwFindMissing);
}

// Routines.

bool TMainForm::CheckTopics() {
    Table1->Open();
    // The edit shows the ID of the record the table stands on after opening, so an empty text
    // means there is no topic. The answer is kept in a variable because the edit has no record to
    // show once the table is closed.
    const bool anyTopic = !TopicID->Text().isEmpty();
    if (!anyTopic)
        MessageDlg(QStringLiteral("There are no Topics available.\rTopics are the top level groups that hold "
                                  "Catagories and Archives."),
                   mtInformation, mbOK);
    Table1->Close();
    return anyTopic;
}

void TMainForm::OpenChildWindow(TChildWindow window) {
    // Add Topic skips the guard, since otherwise the first topic could never be added. The guard
    // comes before the closing of the children, so a refused command leaves the open windows as
    // they were.
    if (window != cwAddTopic && !CheckTopics())
        return;
    // Closing has to come before creating, or the new window would be in the child list and be
    // closed with the others.
    CloseChildWindows();
    CreateChildWindow(window);
}

void TMainForm::CreateChildWindow(TChildWindow window) {
    // Uses find because the map's index operator would insert an empty entry for an unknown
    // window. The second test matters too, since calling an empty std::function throws.
    const auto factory = WindowFactories.find(window);
    if (factory != WindowFactories.end() && factory->second)
        factory->second();
}

void TMainForm::CloseChildWindows() {
    // The frame's list runs from the most recently active child to the least recently active; walking
    // it from its last entry to its first closes the active child last.
    std::vector<TFormRef> children;
    // The children are copied into a list first, because closing one can change the frame's own
    // list and shift the indexes. With A active, then B and C, the copy holds A, B, C and the loop
    // below closes C, B, A.
    for (int i = 0; i < MDIChildCount(); ++i)
        children.emplace_back(MDIChildren(i));
    // Each entry is tested just before its turn, since closing one child may already have removed
    // another. A child that is already being released is not closed again.
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        if (*child && !(*child)->Releasing())
            (*child)->Close();
}

// Asks for confirmation, then visits every record of Table3 once, in the steps Edit, change
// through DBEdit1, Post, Next. Level counts only for "purge". The mode is tested here for the
// question and again inside the loop for the change, so a new mode needs a branch in both places.
void TMainForm::UpdateImportance(const QString& Mode, int Level) {
    QString question;
    if (Mode == QLatin1String("purge"))
        question = QStringLiteral("This function will place all archives at\rImportance level - ") + IntToStr(Level) +
                   QStringLiteral(", Continue ?");
    else if (Mode == QLatin1String("shiftup"))
        question = QStringLiteral("This function will place all archive\rImportance levels up 1 level, Continue ?");
    else
        question = QStringLiteral("This function will place all archive\rImportance levels down 1 level, Continue ?");
    // Any answer but Yes returns before Table3 is opened, so nothing has to be undone.
    if (MessageDlg(question, mtConfirmation, mbYesNo) != mrYes)
        return;

    qint64 counter = 0;
    Table3->Open();
    try {
        Table3->First();
        while (!Table3->Eof()) {
            // The record must be in edit state before the bound edit can change its field, and
            // Post below ends that state before Next moves on.
            Table3->Edit();
            if (Mode == QLatin1String("purge")) {
                DBEdit1->SetText(IntToStr(Level));
            } else if (Mode == QLatin1String("shiftup")) {
                const QString level = DBEdit1->Text();
                // An archive at level 1 is already at the top and keeps its level, while 3 becomes
                // 2 and 2 becomes 1. The comparison is on the text, so a level of 1 is never
                // converted to a number.
                if (level != QLatin1String("1"))
                    DBEdit1->SetText(IntToStr(MoveLevel(StrToInt(level), -1)));
            } else if (Mode == QLatin1String("shiftdown")) {
                const QString level = DBEdit1->Text();
                // The mirror case: level 3 stays, while 1 becomes 2 and 2 becomes 3.
                if (level != QLatin1String("3"))
                    DBEdit1->SetText(IntToStr(MoveLevel(StrToInt(level), +1)));
            }
            // Records whose level did not change are posted and counted too. If 4 of 12 archives
            // are at level 1, a shift up changes 8 and reports 12. As Table3 gathers its changes,
            // the posted records are written together at the close.
            Table3->Post();
            ++counter;
            Table3->Next();
        }
    } catch (const std::exception&) {
        // The run ends at the record that failed: it and the ones after it stay as they were, the ones
        // before keep their new levels (closing saves them). The table does not stay open with the
        // failed record pending. The error goes on to the default error handler.
        Table3->Close();
        // Rethrows the original error with its own type. Should the close above throw as well,
        // that newer error leaves instead and this line is not reached.
        throw;
    }
    // The count is shown only once every level is saved: the close saves them, or throws.
    Table3->Close();
    // With no archive in the table the loop body never runs and the message reports 0.
    MessageDlg(IntToStr(counter) + QStringLiteral(" archives updated"), mtInformation, mbOK);
}
