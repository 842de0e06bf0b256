/*
 * Builds the window in code, ties its controls to handlers and runs one query whose rows feed the
 * grid and the memo through one data source. The constructor declares the query's fields but
 * leaves it closed; a click on the button, or Enter in the text field, gives it the search and
 * opens it. The grid then asks for colours cell by cell, and these come from the query's
 * Importance field. Resizing works by differences from the last client size, so FormCreate has to
 * record that size before the first FormResize.
 */
#include "archives/Search.h"

#include "archives/Importance.h"
#include "platform/Glyphs.h"
#include "platform/Services.h"
#include "platform/SysUtils.h"
#include "store/Catalogue.h"
#include "store/SearchQuery.h"

TSearchForm::TSearchForm(QWidget* parent) : TForm(parent) {
    SetName(QStringLiteral("SearchForm"));
    SetFormStyle(fsMDIChild);
    SetCaption(QStringLiteral("Search"));
    SetWidth(591);
    SetHeight(378);
    SetPosition(poScreenCenter);
    SetFont(DefaultFont());

    // The query and its data source; closed until the first search.
    Query1 = std::make_unique<TQuery>();
    Query1->SetDatabaseName(CatalogueDatabase());
    // Fields are found by these names: the cell colouring asks for "Importance" and the memo for
    // "Description", so a renamed field has to be renamed there too.
    Query1->AddField<TStringField>(QStringLiteral("Topic Name")).SetDisplayWidth(20);
    Query1->AddField<TStringField>(QStringLiteral("Catagory Name")).SetDisplayWidth(20);
    Query1->AddField<TStringField>(QStringLiteral("Archive Name")).SetDisplayWidth(20);
    Query1->AddField<TStringField>(QStringLiteral("Archive Storage")).SetDisplayWidth(20);
    Query1->AddField<TLargeintField>(QStringLiteral("Size"));
    Query1->AddField<TDateField>(QStringLiteral("Date"));
    Query1->AddField<TMemoField>(QStringLiteral("Description"));
    Query1->AddField<TSmallintField>(QStringLiteral("Importance"));
    DataSource4 = std::make_unique<TDataSource>(Query1.get());

    Label1 = new TLabel(this, QStringLiteral("Label1"), 8, 0, QStringLiteral("Search by"));
    SCombo = Place(new TComboBox(this), "SCombo", 8, 24, 185, 24);
    SCombo->SetStyle(csDropDownList);
    SCombo->SetItemHeight(16);
    // The order matters: BitBtn1Click passes the chosen position, not the text, to SetSearch, so
    // moving an item here would change the field it compares.
    SCombo->SetItems({QStringLiteral("Archive Name"), QStringLiteral("Archive Storage"),
                      QStringLiteral("Archive Description"), QStringLiteral("Archive Importance")});
    // Nothing is chosen at first, which is the case BitBtn1Click answers with its message.
    SCombo->SetItemIndex(-1);
    Label2 = new TLabel(this, QStringLiteral("Label2"), 208, 0, QStringLiteral("Search for"));
    SFor = Place(new TEdit(this), "SFor", 208, 24, 241, 24);
    BitBtn1 = Place(new TBitBtn(this), "BitBtn1", 472, 15, 97, 41);
    BitBtn1->SetCaption(QStringLiteral("Search"));
    BitBtn1->SetGlyph(ButtonGlyphPixmap(bgFind));

    RxDBGrid1 = Place(new TRxDBGrid(this), "RxDBGrid1", 8, 72, 569, 177);
    RxDBGrid1->SetDataSource(DataSource4.get());
    RxDBGrid1->SetReadOnly(true);
    RxDBGrid1->SetOptions(DefaultDBGridOptions);

    memo = Place(new TDBMemo(this), "memo", 8, 256, 569, 89);
    memo->SetDataSource(DataSource4.get());
    memo->SetDataField(QStringLiteral("Description"));
    memo->SetReadOnly(true);

    SetTabOrder({SCombo, SFor, RxDBGrid1, BitBtn1, memo});

    // Read from the placed controls, so it has to come after they have their sizes; FormResize
    // adds to these values from then on.
    extent_ = {RxDBGrid1->Width(), RxDBGrid1->Height(), memo->Width(), memo->Top()};

    SFor->OnKeyDown = [this](int& Key, TShiftState Shift) { SForKeyDown(Key, Shift); };
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    RxDBGrid1->OnGetCellParams = [this](TField* field, TFont& font, TColor& background, bool highlight) {
        RxDBGrid1GetCellParams(field, font, background, highlight);
    };
    OnCreate = [this] { FormCreate(); };
    OnResize = [this] { FormResize(); };
    OnClose = [this](TCloseAction& Action) { FormClose(Action); };
}

TSearchForm::~TSearchForm() = default;

void TSearchForm::FormCreate() {
    LastClientWidth = ClientWidth();
    LastClientHeight = ClientHeight();
}

void TSearchForm::FormClose(TCloseAction& Action) {
    // Closing destroys the window, and its query with it, instead of hiding it.
    Action = caFree;
}

// The grid takes the whole change in height, while the memo keeps its own height and moves. With a
// grid width of 569, narrowing by 600 stores -31 and shows 0, and widening by 600 gives 569 again;
// storing the clipped 0 would give 600.
void TSearchForm::FormResize() {
    const int dw = ClientWidth() - LastClientWidth;
    extent_.gridWidth += dw;
    extent_.memoWidth += dw;
    const int dh = ClientHeight() - LastClientHeight;
    extent_.gridHeight += dh;
    extent_.memoTop += dh;
    RxDBGrid1->SetWidth(std::max(extent_.gridWidth, 0));
    RxDBGrid1->SetHeight(std::max(extent_.gridHeight, 0));
    memo->SetWidth(std::max(extent_.memoWidth, 0));
    memo->SetTop(extent_.memoTop);
    LastClientWidth = ClientWidth();
    LastClientHeight = ClientHeight();
}

void TSearchForm::BitBtn1Click() {
    if (SCombo->Text().isEmpty()) {
        MessageDlg(QStringLiteral("Select Search By first"), mtInformation, mbOK);
        return;
    }
    // The compared field comes from the fixed list by the chosen item's position; the text typed is only
    // ever the value of the parameter.
    SetSearch(*Query1, SCombo->ItemIndex(), SFor->Text());

    const TScreenCursor hourglass(crHourGlass); // the normal pointer again when the query has run or failed
    Query1->Open();
}

void TSearchForm::SForKeyDown(int& Key, TShiftState /*Shift*/) {
    // Goes through the button, so that Enter meets the same check for a chosen field.
    if (Key == VK_RETURN)
        BitBtn1->Click();
}

void TSearchForm::RxDBGrid1GetCellParams(TField* /*Field*/, TFont& AFont, TColor& Background, bool Highlight) {
    // The field drawn plays no part: the level belongs to the row, so its cells share one colour.
    ColourArchiveCell(Query1->FieldByName(QStringLiteral("Importance")).AsInteger(), AFont, Background, Highlight);
}
