#include "archives/Earc.h"

#include "platform/Services.h"
#include "platform/SysUtils.h"
#include "store/Catalogue.h"

qint64 EditFileID = 0;

namespace {

TLabel* MakeLabel(QWidget* owner, const char* name, int left, int top, const char* caption) {
    return new TLabel(owner, QString::fromLatin1(name), left, top, QString::fromLatin1(caption));
}

template <class T> T* Place(T* control, const char* name, int left, int top, int width, int height) {
    control->SetName(QString::fromLatin1(name));
    control->SetBounds(left, top, width, height);
    return control;
}

template <class T> T* Hidden(T* control, const char* name, TDataSource* source, const char* field) {
    control->SetName(QString::fromLatin1(name));
    control->SetDataSource(source);
    control->SetDataField(QString::fromLatin1(field));
    control->SetVisible(false);
    return control;
}

// The Edit button's picture: a pencil writing a line.
void DrawPencil(TBitmap& bitmap) {
    TCanvas& c = bitmap.Canvas();
    // The line it has written.
    c.PenColor = TColor(0, 0, 128);
    c.PenWidth = 2;
    c.MoveTo(2, 29);
    c.LineTo(17, 29);
    c.PenWidth = 1;
    // The body, from the eraser at the top right down to the point at the bottom left.
    c.PenColor = clBlack;
    c.BrushColor = TColor(255, 200, 0);
    c.Polygon({{24, 2}, {30, 8}, {12, 26}, {6, 20}});
    c.BrushColor = TColor(255, 128, 160); // the eraser
    c.Polygon({{24, 2}, {30, 8}, {27, 11}, {21, 5}});
    c.BrushColor = TColor(240, 210, 160); // the sharpened wood
    c.Polygon({{6, 20}, {12, 26}, {4, 28}});
    c.BrushColor = TColor(64, 64, 64); // the lead
    c.Polygon({{4, 25}, {7, 27}, {4, 28}});
    bitmap.EndDraw();
}

// The Done button's picture: two hands shaking, their sleeves coming in from either side.
void DrawHandshake(TBitmap& bitmap) {
    TCanvas& c = bitmap.Canvas();
    c.PenColor = clBlack;
    c.BrushColor = TColor(0, 0, 160); // the left sleeve
    c.Polygon({{0, 19}, {7, 12}, {12, 17}, {5, 25}});
    c.BrushColor = TColor(160, 0, 0); // the right sleeve
    c.Polygon({{31, 19}, {25, 12}, {20, 17}, {26, 25}});
    c.BrushColor = TColor(255, 210, 170);
    // The left hand, reaching in with its thumb on top.
    c.Polygon({{7, 12}, {13, 8}, {20, 9}, {23, 12}, {19, 14}, {14, 13}, {12, 17}});
    // The right hand, its fingers closed over the left one.
    c.Polygon({{25, 12}, {20, 17}, {16, 21}, {11, 21}, {10, 18}, {14, 15}, {19, 13}});
    c.MoveTo(12, 19);
    c.LineTo(16, 16);
    c.MoveTo(14, 21);
    c.LineTo(18, 17);
    c.MoveTo(13, 11);
    c.LineTo(19, 11);
    bitmap.EndDraw();
}

} // namespace

TEditForm::TEditForm(QWidget* parent) : TForm(parent) {
    SetName(QStringLiteral("EditForm"));
    SetFormStyle(fsNormal);
    SetCaption(QStringLiteral("Edit"));
    SetWidth(344);
    SetHeight(386);
    SetPosition(poScreenCenter);
    SetFont(DefaultFont());

    Bevel1 = Place(new TBevel(this), "Bevel1", 7, 8, 321, 345);
    Label3 = MakeLabel(this, "Label3", 16, 24, "Name");
    Label4 = MakeLabel(this, "Label4", 16, 56, "Storage");
    Label5 = MakeLabel(this, "Label5", 16, 88, "Date");
    Label6 = MakeLabel(this, "Label6", 16, 120, "Size");
    Label8 = MakeLabel(this, "Label8", 16, 152, "Level");
    Label7 = MakeLabel(this, "Label7", 16, 192, "Description");

    EName = Place(new TEdit(this), "EName", 72, 24, 249, 24);
    EName->SetCharCase(ecLowerCase);
    EStorage = Place(new TEdit(this), "EStorage", 72, 56, 249, 24);
    EStorage->SetCharCase(ecLowerCase);
    EDate = Place(new TMaskEdit(this), "EDate", 72, 88, 121, 24);
    EDate->SetEditMask(QStringLiteral("!90/90/00;1;_"));
    EDate->SetMaxLength(8);
    ESize = Place(new TEdit(this), "ESize", 72, 120, 121, 24);
    ELevel = Place(new TSpinEdit(this), "ELevel", 72, 152, 41, 26);
    ELevel->SetMinValue(1);
    ELevel->SetMaxValue(3);
    ELevel->SetValue(3);
    ELevel->SetColor(clBtnFace);
    EDescription = Place(new TMemo(this), "EDescription", 16, 208, 305, 89);

    BitBtn2 = Place(new TBitBtn(this), "BitBtn2", 128, 304, 89, 41);
    BitBtn2->SetCaption(QStringLiteral("&Edit"));
    TBitmap pencil(32, 32);
    DrawPencil(pencil);
    BitBtn2->SetGlyph(pencil);
    BitBtn1 = Place(new TBitBtn(this), "BitBtn1", 232, 304, 89, 41);
    BitBtn1->SetCaption(QStringLiteral("&Done"));
    TBitmap hands(32, 32);
    DrawHandshake(hands);
    BitBtn1->SetGlyph(hands);

    SetTabOrder({EDescription, EName, EStorage, ESize, BitBtn2, ELevel, BitBtn1, EDate});
    SetActiveControl(EDescription);

    // The table and the hidden bound edits through which values pass.
    Table3 = std::make_unique<TTable>();
    Table3->SetDatabaseName(QString::fromLatin1(CatalogueDatabaseName));
    Table3->SetTableName(QStringLiteral("FILE.DB"));
    Table3->SetIndexFieldNames(QStringLiteral("File ID"));
    Table3->AddField<TStringField>(QStringLiteral("Archive Name"));
    Table3->AddField<TStringField>(QStringLiteral("Archive Storage"));
    Table3->AddField<TLargeintField>(QStringLiteral("Size"));
    Table3->AddField<TDateField>(QStringLiteral("Date"));
    Table3->AddField<TMemoField>(QStringLiteral("Description"));
    Table3->AddField<TSmallintField>(QStringLiteral("Importance"));
    Table3->AddField<TIntegerField>(QStringLiteral("File ID"));
    Table3->AddField<TIntegerField>(QStringLiteral("Catagory ID")).SetVisible(false);
    DataSource3 = std::make_unique<TDataSource>(Table3.get());

    ArchName = Hidden(new TDBEdit(this), "ArchName", DataSource3.get(), "Archive Name");
    ArchStorage = Hidden(new TDBEdit(this), "ArchStorage", DataSource3.get(), "Archive Storage");
    ArchDate = Hidden(new TDBEdit(this), "ArchDate", DataSource3.get(), "Date");
    ArchSize = Hidden(new TDBEdit(this), "ArchSize", DataSource3.get(), "Size");
    ArchImportance = Hidden(new TDBEdit(this), "ArchImportance", DataSource3.get(), "Importance");
    ArchDescription = Hidden(new TDBMemo(this), "ArchDescription", DataSource3.get(), "Description");

    ELevel->OnChange = [this] { ELevelChange(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    OnCreate = [this] { FormCreate(); };
    OnClose = [this](TCloseAction& Action) { FormClose(Action); };
}

TEditForm::~TEditForm() {
    // The bound edits go with the window; they let go of the data source before it goes.
    for (TDBEdit* edit : {ArchName, ArchStorage, ArchDate, ArchSize, ArchImportance})
        edit->SetDataSource(nullptr);
    ArchDescription->SetDataSource(nullptr);
}

bool TEditForm::FindArchive() {
    if (!Table3->Active()) {
        Table3->Open();
        found_ = Table3->FindKey(EditFileID);
    }
    return found_;
}

void TEditForm::FormCreate() {
    if (!FindArchive())
        return; // no such archive: the controls stay empty
    EName->SetText(ArchName->Text());
    EStorage->SetText(ArchStorage->Text());
    EDate->SetText(ArchDate->Text());
    ESize->SetText(ArchSize->Text());
    ELevel->SetValue(int(std::clamp<qint64>(StrToInt(ArchImportance->Text()), -32768, 32767)));
    EDescription->SetText(Str255(ArchDescription->Text()));
}

void TEditForm::ELevelChange() {
    switch (ELevel->Value()) {
    case 1:
        ELevel->SetColor(clRed);
        break;
    case 2:
        ELevel->SetColor(clYellow);
        break;
    case 3:
        ELevel->SetColor(clBtnFace);
        break;
    default:
        break; // another number leaves the colour
    }
}

void TEditForm::BitBtn2Click() {
    if (EName->Text().isEmpty()) {
        MessageDlg(QStringLiteral("Specify Archive Name first"), mtInformation, mbOK);
        return;
    }
    if (MessageDlg(Join255({QStringLiteral("Edit "), EName->Text(), QStringLiteral(" ?.")}), mtConfirmation, mbYesNo) !=
        mrYes)
        return;
    if (!FindArchive())
        throw EDatabaseError(QStringLiteral("Record not found"));
    Table3->Edit();
    ArchName->SetText(EName->Text());
    ArchStorage->SetText(EStorage->Text());
    ArchDate->SetText(EDate->Text());
    ArchSize->SetText(ESize->Text());
    ArchImportance->SetText(IntToStr(ELevel->Value()));
    ArchDescription->SetText(Str255(EDescription->Text()));
    Table3->Post();
    Table3->Close();
    MessageDlg(Join255({EName->Text(), QStringLiteral(" edited.")}), mtConfirmation, mbOK);
}

void TEditForm::BitBtn1Click() {
    Close();
}

void TEditForm::FormClose(TCloseAction& Action) {
    Table3->Close();
    Action = caFree;
}
