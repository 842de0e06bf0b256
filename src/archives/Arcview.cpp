/*
 * Shows the catalogue as a tree of topics and categories, with the archives of the category
 * clicked in a grid beside it. FormCreate reads the tables once into two outlines of the same
 * shape: Outline1 holds the names on show, and the hidden Outline2 holds the IDs at the same
 * indexes. A click takes the ID from Outline2 and moves Table2 to that category, and Table3
 * follows through its master link. The popup commands then read the current archive from hidden
 * edits bound to Table3. The two outlines must be filled in step, or a click would find the wrong
 * category.
 */
#include "archives/Arcview.h"

#include "archives/Contents.h"
#include "archives/Earc.h"
#include "archives/Importance.h"
#include "platform/FileCtrl.h"
#include "platform/SysUtils.h"
#include "store/Catalogue.h"

TArchiveView::TArchiveView(QWidget* parent) : TForm(parent) {
    SetName(QStringLiteral("ArchiveView"));
    SetFormStyle(fsMDIChild);
    SetCaption(QStringLiteral("Archive View"));
    SetWidth(600);
    SetHeight(386);
    SetFont(DefaultFont());

    // Tables and data sources.
    Table1 = std::make_unique<TTable>();
    Table1->SetDatabaseName(CatalogueDatabase());
    Table1->SetTableName(QStringLiteral("TOPIC.DB"));
    DataSource1 = std::make_unique<TDataSource>(Table1.get());

    Table2 = std::make_unique<TTable>();
    Table2->SetDatabaseName(CatalogueDatabase());
    Table2->SetTableName(QStringLiteral("CATAGORY.DB"));
    Table2->AddField<TIntegerField>(QStringLiteral("Catagory ID"));
    Table2->AddField<TIntegerField>(QStringLiteral("Topic ID"));
    Table2->AddField<TStringField>(QStringLiteral("Catagory Name"));
    Table2->SetIndexFieldNames(QStringLiteral("Topic ID"));
    Table2->SetMasterSource(DataSource1.get());
    Table2->SetMasterFields(QStringLiteral("Topic ID"));
    DataSource2 = std::make_unique<TDataSource>(Table2.get());

    Table3 = std::make_unique<TTable>();
    Table3->SetDatabaseName(CatalogueDatabase());
    Table3->SetTableName(QStringLiteral("FILE.DB"));
    Table3->AddField<TStringField>(QStringLiteral("Archive Name")).SetDisplayWidth(20);
    Table3->AddField<TStringField>(QStringLiteral("Archive Storage")).SetDisplayWidth(25);
    Table3->AddField<TLargeintField>(QStringLiteral("Size"));
    Table3->AddField<TDateField>(QStringLiteral("Date"));
    Table3->AddField<TMemoField>(QStringLiteral("Description")).SetDisplayWidth(20);
    Table3->AddField<TSmallintField>(QStringLiteral("Importance")).SetDisplayWidth(10);
    Table3->AddField<TIntegerField>(QStringLiteral("File ID")).SetVisible(false);
    Table3->AddField<TIntegerField>(QStringLiteral("Catagory ID")).SetVisible(false);
    // Table3 follows Table2 in every state of the window. Outline1Click changes how Table2 is
    // indexed and linked, but leaves this link alone.
    Table3->SetIndexFieldNames(QStringLiteral("Catagory ID"));
    Table3->SetMasterSource(DataSource2.get());
    Table3->SetMasterFields(QStringLiteral("Catagory ID"));
    DataSource3 = std::make_unique<TDataSource>(Table3.get());

    // The popup menu of the grid.
    PopArchMenu = new TPopupMenu(this);
    PopArchMenu->SetName(QStringLiteral("PopArchMenu"));
    RunArch = new TMenuItem(this, QStringLiteral("RunArch"), QStringLiteral("Run / View Archive"));
    N1 = new TMenuItem(this, QStringLiteral("N1"), QStringLiteral("-"));
    EdArch = new TMenuItem(this, QStringLiteral("EdArch"), QStringLiteral("Edit Archive"));
    DelArch = new TMenuItem(this, QStringLiteral("DelArch"), QStringLiteral("Delete Archive"));
    N2 = new TMenuItem(this, QStringLiteral("N2"), QStringLiteral("-"));
    ShowCont = new TMenuItem(this, QStringLiteral("ShowCont"), QStringLiteral("Show Contents"));
    for (TMenuItem* item : {RunArch, N1, EdArch, DelArch, N2, ShowCont})
        PopArchMenu->Add(item);
    // The menu command and a double click in the grid share one handler.
    RunArch->OnClick = [this] { RxDBGrid1DblClick(); };
    EdArch->OnClick = [this] { EdArchClick(); };
    DelArch->OnClick = [this] { DelArchClick(); };
    ShowCont->OnClick = [this] { ShowContClick(); };

    // Visible controls.
    Outline1 = new TOutline(this);
    Outline1->SetName(QStringLiteral("Outline1"));
    Outline1->SetBounds(8, 8, 193, 281);
    Outline1->SetOutlineStyle(osPlusMinusPictureText);
    Outline1->SetItemHeight(16);
    Outline1->SetItemSeparator(QStringLiteral("\\"));
    Outline1->OnClick = [this] { Outline1Click(); };
    Outline1->OnKeyDown = [this](int& key, TShiftState shift) { Outline1KeyDown(key, shift); };

    RxDBGrid1 = new TRxDBGrid(this);
    RxDBGrid1->SetName(QStringLiteral("RxDBGrid1"));
    RxDBGrid1->SetBounds(208, 8, 377, 281);
    RxDBGrid1->SetDataSource(DataSource3.get());
    // The grid stays disabled until Outline1Click finds a category that has archives.
    RxDBGrid1->SetEnabled(false);
    RxDBGrid1->SetReadOnly(true);
    RxDBGrid1->SetOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgConfirmDelete |
                          dgCancelOnExit);
    RxDBGrid1->SetFont(TFont{QStringLiteral("System"), 13, fsBold, clBlack});
    RxDBGrid1->SetTitleFont(TFont{QStringLiteral("Arial"), 13, fsBold, clBlack});
    RxDBGrid1->SetPopupMenu(PopArchMenu);
    RxDBGrid1->OnDblClick = [this] { RxDBGrid1DblClick(); };
    RxDBGrid1->OnGetCellParams = [this](TField* field, TFont& font, TColor& background, bool highlight) {
        RxDBGrid1GetCellParams(field, font, background, highlight);
    };

    Memo = new TDBMemo(this);
    Memo->SetName(QStringLiteral("Memo"));
    Memo->SetBounds(208, 296, 377, 57);
    Memo->SetDataSource(DataSource3.get());
    Memo->SetDataField(QStringLiteral("Description"));
    Memo->SetEnabled(false);
    Memo->SetReadOnly(true);

    ItemText = new TMemo(this);
    ItemText->SetName(QStringLiteral("ItemText"));
    ItemText->SetBounds(8, 296, 193, 57);
    ItemText->SetEnabled(false);

    // Hidden controls.
    Outline2 = new TOutline(this);
    Outline2->SetName(QStringLiteral("Outline2"));
    Outline2->SetItemHeight(16);
    Outline2->SetItemSeparator(QStringLiteral("\\"));
    Outline2->SetVisible(false);

    // These edits follow the current records of their tables. FormCreate reads names and IDs
    // through the first four while it walks the tables; the last three describe the archive
    // current in the grid.
    Topic = HiddenBound<TDBEdit>(this, "Topic", DataSource1.get(), "Topic Name");
    TopicID = HiddenBound<TDBEdit>(this, "TopicID", DataSource1.get(), "Topic ID");
    Catagory = HiddenBound<TDBEdit>(this, "Catagory", DataSource2.get(), "Catagory Name");
    CatagoryID = HiddenBound<TDBEdit>(this, "CatagoryID", DataSource2.get(), "Catagory ID");
    FileID = HiddenBound<TDBEdit>(this, "FileID", DataSource3.get(), "File ID");
    DBEdit1 = HiddenBound<TDBEdit>(this, "DBEdit1", DataSource3.get(), "Archive Name");
    DBEdit2 = HiddenBound<TDBEdit>(this, "DBEdit2", DataSource3.get(), "Archive Storage");

    // Taken after the SetBounds calls above, whose values are the starting point to which
    // LayoutControls adds each change of the window's size.
    extent_ = {RxDBGrid1->Width(), RxDBGrid1->Height(), Outline1->Height(),
               Memo->Width(),      Memo->Top(),         ItemText->Top()};

    OnCreate = [this] { FormCreate(); };
    OnResize = [this] { FormResize(); };
    OnClose = [this](TCloseAction& action) { FormClose(action); };
}

TArchiveView::~TArchiveView() = default;

// Notes the client size for LayoutControls, then walks the topics and, within each one, its
// categories, adding every entry to both outlines.
void TArchiveView::FormCreate() {
    LastClientWidth = ClientWidth();
    LastClientHeight = ClientHeight();
    // The inner loop relies on this link: Table2 then holds just the categories of Table1's
    // current topic. Outline1Click takes the link off later.
    Table2->SetMasterSource(DataSource1.get());
    Table2->SetIndexFieldNames(QStringLiteral("Topic ID"));
    Table2->SetMasterFields(QStringLiteral("Topic ID"));
    Table1->Open();
    Table2->Open();
    Table1->First();
    while (!Table1->Eof()) {
        // Outline indexes start at 1 and count children: a first topic with two categories takes
        // 1, its categories 2 and 3, and the next topic 4. Outline2 gets the same calls in the
        // same order, so the index returned here is valid for it too.
        const int topicIndex = Outline1->Add(0, Topic->Text());
        Outline2->Add(0, TopicID->Text());
        Table2->First();
        while (!Table2->Eof()) {
            Outline1->AddChild(topicIndex, Catagory->Text());
            Outline2->AddChild(topicIndex, CatagoryID->Text());
            Table2->Next();
        }
        Table1->Next();
    }
    // The tree no longer needs the tables; Outline1Click opens Table2 again, with another index,
    // when a category is clicked.
    Table1->Close();
    Table2->Close();
    LayoutControls();
}

void TArchiveView::FormResize() {
    LayoutControls();
}

void TArchiveView::FormClose(TCloseAction& Action) {
    Action = caFree;
}

// A category, at level 2, brings its archives into the grid; a topic, at level 1, closes the
// tables and disables the grid.
void TArchiveView::Outline1Click() {
    ItemText->SetText(Outline1->Items(Outline1->SelectedItem()).Text());
    // The index and the ID are kept whole: trees of more than 32767 items and IDs past 32767 work.
    const int index = Outline1->SelectedItem();
    // For a topic this is its Topic ID, which goes unused; only the category branch looks the
    // number up.
    const qint64 id = StrToInt(Outline2->Items(index).Text());
    if (Outline1->Items(index).Level() == 2) {
        // FindKey searches by the current index, so Table2 is freed from its topic and indexed by
        // Catagory ID. If the item clicked holds 12 in Outline2, FindKey(12) makes that category
        // current, and Table3 then shows the archives filed under it.
        Table2->SetMasterSource(nullptr);
        Table2->SetIndexFieldNames(QStringLiteral("Catagory ID"));
        Table2->SetMasterFields(QString());
        Table2->Open();
        Table3->Open();
        Table2->FindKey(id);
        // An empty File ID means that the category has no archive.
        if (!FileID->Text().isEmpty()) {
            // A click on an empty category takes the data source off the grid, so it has to be put
            // back here.
            RxDBGrid1->SetDataSource(DataSource3.get());
            RxDBGrid1->SetTitleButtons(true);
            RxDBGrid1->SetEnabled(true);
        } else {
            Table2->Close();
            Table3->Close();
            RxDBGrid1->SetDataSource(nullptr);
            RxDBGrid1->SetTitleButtons(false);
            RxDBGrid1->SetEnabled(false);
        }
    } else {
        // With no archive on show there is nothing to put away.
        if (FileID->Text().isEmpty())
            return;
        Table2->Close();
        Table3->Close();
        RxDBGrid1->SetTitleButtons(false);
        RxDBGrid1->SetEnabled(false);
    }
}

void TArchiveView::Outline1KeyDown(int& Key, TShiftState /*Shift*/) {
    // Index 0 means that no item is selected, and there would be no node to act on.
    if (Outline1->SelectedItem() == 0)
        return;
    TOutlineNode& item = Outline1->Items(Outline1->SelectedItem());
    // The right arrow opens an item that has children, and the left arrow folds the selected item.
    // Other keys do nothing here.
    if (Key == VK_RIGHT) {
        if (item.HasItems())
            item.Expand();
    } else if (Key == VK_LEFT) {
        item.Collapse();
    }
}

// The colour depends on the Importance of the record being drawn and not on the field passed in,
// so the cells of a row are treated alike.
void TArchiveView::RxDBGrid1GetCellParams(TField* /*Field*/, TFont& AFont, TColor& Background, bool Highlight) {
    ColourArchiveCell(RxDBGrid1->DataSource()->DataSet()->FieldByName(QStringLiteral("Importance")).AsInteger(), AFont,
                      Background, Highlight);
}

void TArchiveView::RxDBGrid1DblClick() {
    // Storage and name are joined as they stand, so the storage has to end with a separator:
    // "/data/" and "a.zip" give "/data/a.zip".
    const QString path = Join255({DBEdit2->Text(), DBEdit1->Text()});
    if (!FileExists(path)) {
        MessageDlg(Join255({path, QStringLiteral(" does not exist")}), mtInformation, mbOK);
        return;
    }
    // Makes the archive's directory the current one before the file is opened; nothing here sets
    // it back.
    ChDir(ExtractFilePath(path));
    RunFile(path);
}

void TArchiveView::RunFile(const QString& path) {
    // LowerCaseEdit turns typed names into lower case, so a stored name can differ in case from
    // the one on disk. ExpandFileNameCase returns the full path and looks for a match whatever the
    // case.
    const QString file = ExpandFileNameCase(Str255(path));
    // The desktop answers later, perhaps after this window has closed: the message holds all it needs.
    ShellExecute(file, [file] { MessageDlg(QStringLiteral("The desktop could not open ") + file, mtError, mbOK); });
}

void TArchiveView::EdArchClick() {
    // The whole File ID goes to the Edit Archive window, so archives past 32767 are edited too.
    EditFileID = StrToInt(FileID->Text());
    TEditForm* form = CreateForm<TEditForm>();
    form->ShowModal();
    // ShowModal returns once the edit window is done, and the grid then rereads FILE to show what
    // was changed.
    Table3->Refresh();
}

// Removes the current record from FILE after a Yes; the archive itself, in its storage directory,
// is not touched here.
void TArchiveView::DelArchClick() {
    if (MessageDlg(Join255({QStringLiteral("Delete "), DBEdit1->Text(), QStringLiteral(" ?.")}), mtConfirmation,
                   mbYesNo) == mrYes)
        Table3->Delete();
}

void TArchiveView::ShowContClick() {
    // Like the other popup commands, it acts on the current archive; an empty grid has none.
    if (FileID->Text().isEmpty())
        return;
    TContentsForm* form = CreateForm<TContentsForm>(StrToInt(FileID->Text()));
    form->ShowModal();
}

// Negative sizes are raised to 0 on the way to the controls, while extent_ keeps the true figure.
// If a grid height of 281 loses 300, extent_ holds -19 and the grid gets 0; growing by 300 again
// restores 281. Storing the 0 instead would bring the grid back at 300.
void TArchiveView::ApplyExtent() {
    RxDBGrid1->SetWidth(std::max(extent_.gridWidth, 0));
    RxDBGrid1->SetHeight(std::max(extent_.gridHeight, 0));
    Outline1->SetHeight(std::max(extent_.outlineHeight, 0));
    Memo->SetWidth(std::max(extent_.memoWidth, 0));
    Memo->SetTop(extent_.memoTop);
    ItemText->SetTop(extent_.itemTextTop);
}

// Adds the change in client size since the last call to the stored extents. If the window grows by
// 20 across and 10 down from the start, the grid goes from 377 by 281 to 397 by 291, and the memo
// moves from 296 down to 306. The outline keeps its width.
void TArchiveView::LayoutControls() {
    const int dW = ClientWidth() - LastClientWidth;
    extent_.gridWidth += dW;
    extent_.memoWidth += dW;
    const int dH = ClientHeight() - LastClientHeight;
    extent_.gridHeight += dH;
    extent_.outlineHeight += dH;
    extent_.memoTop += dH;
    extent_.itemTextTop += dH;
    ApplyExtent();
    // The next call must measure from the size just handled; otherwise the same change would be
    // added again.
    LastClientWidth = ClientWidth();
    LastClientHeight = ClientHeight();
}
