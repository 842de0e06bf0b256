#include "archives/Earc.h"

#include "archives/ArchiveEntry.h"
#include "archives/Importance.h"
#include "platform/Glyphs.h"
#include "platform/Services.h"
#include "platform/SysUtils.h"
#include "store/Catalogue.h"

qint64 EditFileID = 0;

namespace {

// Writes a control's text into the archive through its bound control, unless the stored text is longer
// than the 255 characters a control holds and the control still shows them as they were read: a long
// name or description that the user left alone keeps all of it.
template <class Bound> void WriteText(Bound& bound, const QString& text) {
    const TField* field = bound.Field();
    if (field && field->IsTruncated() && text == field->AsString())
        return;
    bound.SetText(text);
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
    Label3 = new TLabel(this, "Label3", 16, 24, "Name");
    Label4 = new TLabel(this, "Label4", 16, 56, "Storage");
    Label5 = new TLabel(this, "Label5", 16, 88, "Date");
    Label6 = new TLabel(this, "Label6", 16, 120, "Size");
    Label8 = new TLabel(this, "Label8", 16, 152, "Level");
    Label7 = new TLabel(this, "Label7", 16, 192, "Description");

    EName = LowerCaseEdit(this, "EName", 72, 24, 249);
    EStorage = LowerCaseEdit(this, "EStorage", 72, 56, 249);
    EDate = DateBox(this, 72, 88);
    ESize = Place(new TEdit(this), "ESize", 72, 120, 121, 24);
    ELevel = LevelBox(this, 72, 152);
    EDescription = Place(new TMemo(this), "EDescription", 16, 208, 305, 89);

    BitBtn2 = Place(new TBitBtn(this), "BitBtn2", 128, 304, 89, 41);
    BitBtn2->SetCaption(QStringLiteral("&Edit"));
    BitBtn2->SetGlyph(ButtonGlyphPixmap(bgPencil));
    BitBtn1 = Place(new TBitBtn(this), "BitBtn1", 232, 304, 89, 41);
    BitBtn1->SetCaption(QStringLiteral("&Done"));
    BitBtn1->SetGlyph(ButtonGlyphPixmap(bgHandshake));

    SetTabOrder({EDescription, EName, EStorage, ESize, BitBtn2, ELevel, BitBtn1, EDate});
    SetActiveControl(EDescription);

    // The table and the hidden bound edits through which values pass.
    Table3 = std::make_unique<TTable>();
    Table3->SetDatabaseName(CatalogueDatabase());
    Table3->SetTableName(QStringLiteral("FILE.DB"));
    Table3->SetIndexFieldNames(QStringLiteral("File ID"));
    AddArchiveFields(*Table3);
    Table3->AddField<TIntegerField>(QStringLiteral("File ID"));
    Table3->AddField<TIntegerField>(QStringLiteral("Catagory ID")).SetVisible(false);
    DataSource3 = std::make_unique<TDataSource>(Table3.get());

    ArchName = HiddenBound<TDBEdit>(this, "ArchName", DataSource3.get(), "Archive Name");
    ArchStorage = HiddenBound<TDBEdit>(this, "ArchStorage", DataSource3.get(), "Archive Storage");
    ArchDate = HiddenBound<TDBEdit>(this, "ArchDate", DataSource3.get(), "Date");
    ArchSize = HiddenBound<TDBEdit>(this, "ArchSize", DataSource3.get(), "Size");
    ArchImportance = HiddenBound<TDBEdit>(this, "ArchImportance", DataSource3.get(), "Importance");
    ArchDescription = HiddenBound<TDBMemo>(this, "ArchDescription", DataSource3.get(), "Description");

    ELevel->OnChange = [this] { ELevelChange(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    OnCreate = [this] { FormCreate(); };
    OnClose = [this](TCloseAction& Action) { FormClose(Action); };
}

TEditForm::~TEditForm() {
    // The level box may lose the focus as the window goes, and bring a typed level into its range: the
    // window's handler no longer runs then.
    ELevel->OnChange = nullptr;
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
    ColourLevelControl(*ELevel);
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
    // What an earlier Edit could not save is dropped: this one writes what the controls show now.
    Table3->Cancel();
    Table3->Edit();
    WriteText(*ArchName, EName->Text());
    WriteText(*ArchStorage, EStorage->Text());
    ArchDate->SetText(EDate->Text());
    ArchSize->SetText(ESize->Text());
    ArchImportance->SetText(IntToStr(LevelOf(*ELevel)));
    WriteText(*ArchDescription, Str255(EDescription->Text()));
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
