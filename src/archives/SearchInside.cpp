/*
 * Runs a search over archive entries from three triggers: a change of the text, Enter, and the
 * button. All of them end in BitBtn1Click, which drops a pending typing timer, gives the query its
 * new text and opens it. SForChange decides whether that happens at once or after a pause.
 * FormCreate has to run first, since it finds out whether the contents tables exist and records
 * the client size that FormResize measures from. The opened query then serves the grid, the row
 * colours and the double click.
 */
#include "archives/SearchInside.h"

#include "archives/Contents.h"
#include "archives/Importance.h"
#include "catalogue/ContentsStore.h"
#include "platform/Glyphs.h"
#include "platform/Windows.h"
#include "store/Catalogue.h"
#include "store/SearchQuery.h"

namespace {
// Names the one timer that SForChange starts and that BitBtn1Click and FormClose stop, so the
// three have to use the same number.
constexpr uintptr_t TypingTimer = 1;
} // namespace

TSearchInsideForm::TSearchInsideForm(QWidget* parent) : TForm(parent) {
    SetName(QStringLiteral("SearchInsideForm"));
    SetFormStyle(fsMDIChild);
    SetCaption(QStringLiteral("Search Inside Archives"));
    SetWidth(591);
    SetHeight(378);
    SetFont(DefaultFont());

    // The query and its data source; closed until the first search.
    Query1 = std::make_unique<TQuery>();
    Query1->SetDatabaseName(CatalogueDatabase());
    Query1->AddField<TStringField>(QStringLiteral("Entry Path"), 4096).SetDisplayWidth(30);
    Query1->AddField<TLargeintField>(QStringLiteral("Size")).SetVisible(false);
    Query1->AddField<TStringField>(QStringLiteral("Archive Name")).SetDisplayWidth(16);
    Query1->AddField<TStringField>(QStringLiteral("Archive Storage")).SetDisplayWidth(20);
    Query1->AddField<TStringField>(QStringLiteral("Topic Name")).SetDisplayWidth(12);
    Query1->AddField<TStringField>(QStringLiteral("Catagory Name")).SetDisplayWidth(12);
    // Hidden from the grid but still read from the current row: this one for the colour, the two
    // IDs below for the double click.
    Query1->AddField<TSmallintField>(QStringLiteral("Importance")).SetVisible(false);
    Query1->AddField<TIntegerField>(QStringLiteral("File ID")).SetVisible(false);
    Query1->AddField<TLargeintField>(QStringLiteral("Entry ID")).SetVisible(false);
    DataSource1 = std::make_unique<TDataSource>(Query1.get());

    Label1 = new TLabel(this, "Label1", 8, 0, "Search for");
    SFor = Place(new TEdit(this), "SFor", 8, 24, 441, 24);
    BitBtn1 = Place(new TBitBtn(this), "BitBtn1", 472, 15, 97, 41);
    BitBtn1->SetCaption(QStringLiteral("Search"));
    BitBtn1->SetGlyph(ButtonGlyphPixmap(bgFind));
    RxDBGrid1 = Place(new TRxDBGrid(this), "RxDBGrid1", 8, 72, 569, 249);
    RxDBGrid1->SetDataSource(DataSource1.get());
    RxDBGrid1->SetReadOnly(true);
    RxDBGrid1->SetOptions(DefaultDBGridOptions);
    StatusText = new TLabel(this, "StatusText", 8, 328, "");

    SetTabOrder({SFor, RxDBGrid1, BitBtn1});
    SetActiveControl(SFor);
    extent_ = {RxDBGrid1->Width(), RxDBGrid1->Height(), StatusText->Top()};

    SFor->OnChange = [this] { SForChange(); };
    SFor->OnKeyDown = [this](int& Key, TShiftState Shift) { SForKeyDown(Key, Shift); };
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    RxDBGrid1->OnDblClick = [this] { RxDBGrid1DblClick(); };
    RxDBGrid1->OnGetCellParams = [this](TField* field, TFont& font, TColor& background, bool highlight) {
        RxDBGrid1GetCellParams(field, font, background, highlight);
    };
    OnCreate = [this] { FormCreate(); };
    OnResize = [this] { FormResize(); };
    OnClose = [this](TCloseAction& Action) { FormClose(Action); };
}

TSearchInsideForm::~TSearchInsideForm() = default;

void TSearchInsideForm::FormCreate() {
    LastClientWidth = ClientWidth();
    LastClientHeight = ClientHeight();
    // Both tables are needed, and they are looked for once: tables made while the window is open
    // are not noticed until it is opened anew.
    hasTables_ = DatabaseHasTable(CatalogueDatabase(), QStringLiteral("CONTENT")) &&
                 DatabaseHasTable(CatalogueDatabase(), QStringLiteral("LISTING"));
    StatusText->SetCaption(hasTables_ ? QStringLiteral("Type a part of a name inside the archives; a double click "
                                                       "shows the archive's contents.")
                                      : contents::NoContentsText());
}

void TSearchInsideForm::FormClose(TCloseAction& Action) {
    // A pause may still be running; its callback holds this window's pointer and must not fire
    // once the window is gone.
    KillTimer(this, TypingTimer);
    Action = caFree;
}

void TSearchInsideForm::FormResize() {
    const int dw = ClientWidth() - LastClientWidth;
    const int dh = ClientHeight() - LastClientHeight;
    // The sums may fall below zero and only the shown sizes are clipped: a grid width of 569
    // narrowed by 600 is kept as -31, and widening by 600 brings back 569.
    extent_.gridWidth += dw;
    extent_.gridHeight += dh;
    extent_.statusTop += dh;
    RxDBGrid1->SetWidth(std::max(extent_.gridWidth, 0));
    RxDBGrid1->SetHeight(std::max(extent_.gridHeight, 0));
    StatusText->SetTop(extent_.statusTop);
    LastClientWidth = ClientWidth();
    LastClientHeight = ClientHeight();
}

void TSearchInsideForm::SForChange() {
    // Where the substring index answers the text, every change searches at once; otherwise each key
    // starts the pause again, and the search (which then reads every entry) runs once typing stops.
    if (hasTables_ && IndexAnswers(SFor->Text()) &&
        DatabaseIndexUse(CatalogueDatabase(), true) != searchindex::IndexUse::None) {
        // This also ends a pause begun by an earlier key: "ab" has no run of three characters and
        // starts the timer, then "abc" can search at once without a second search following.
        BitBtn1Click();
        return;
    }
    // With keys at 0, 300 and 600 ms, the search runs once, at about 1000 ms.
    SetTimer(this, TypingTimer, TypingPauseMs, [this] { BitBtn1Click(); });
}

void TSearchInsideForm::SForKeyDown(int& Key, TShiftState /*Shift*/) {
    if (Key == VK_RETURN)
        BitBtn1->Click();
}

void TSearchInsideForm::BitBtn1Click() {
    // Comes first, so that Enter or the button during a pause does not lead to the same search
    // again when the timer would have fired.
    KillTimer(this, TypingTimer);
    // Leaves before the query is touched, so a catalogue without the tables never gets as far as
    // Open.
    if (!hasTables_) {
        StatusText->SetCaption(contents::NoContentsText());
        return;
    }
    // The last result is let go before the query gets a new text.
    Query1->Close();
    // The use of the index is asked for at each search rather than remembered, so the query is
    // built for what holds now.
    SetSearch(*Query1, InsideSearch(SFor->Text(), DatabaseIndexUse(CatalogueDatabase(), true)));
    // Counted before Open, so a search that fails to open counts as well.
    ++searches_;
    const TScreenCursor hourglass(crHourGlass);
    Query1->Open();
    // Asks only whether there is a row; counting the matches would mean reading the whole result.
    StatusText->SetCaption(Query1->IsEmpty() ? QStringLiteral("Nothing inside the listed archives matches.")
                                             : QStringLiteral("A double click shows the archive's contents."));
}

void TSearchInsideForm::RxDBGrid1DblClick() {
    // Before the first search the query is closed, and after one without matches it has no current
    // row to take the IDs from.
    if (!Query1->Active() || Query1->IsEmpty())
        return;
    const qint64 fileId = Query1->FieldByName(QStringLiteral("File ID")).AsInteger();
    const qint64 entryId = Query1->FieldByName(QStringLiteral("Entry ID")).AsInteger();
    TContentsForm* form = CreateForm<TContentsForm>(fileId, entryId);
    form->ShowModal();
}

void TSearchInsideForm::RxDBGrid1GetCellParams(TField* /*Field*/, TFont& AFont, TColor& Background, bool Highlight) {
    ColourArchiveCell(Query1->FieldByName(QStringLiteral("Importance")).AsInteger(), AFont, Background, Highlight);
}
