/*
 * Builds a form that appends records to FILE.DB and answers its buttons. Three tables are chained:
 * the current topic limits the categories, and the current category limits Table3, so the category
 * a new record gets follows the selection in the two grids. What the user enters stays in unbound
 * controls until the add is confirmed; BitBtn2Click then copies it through hidden edits bound to
 * Table3, between Append and Post. BuildTopicPickers has to run before the rest of the
 * constructor, because later controls are bound to the data sources it creates.
 */
#include "archives/Aarc.h"

#include "archives/ArchiveEntry.h"
#include "archives/Importance.h"
#include "platform/FileCtrl.h"
#include "platform/Glyphs.h"
#include "platform/Services.h"
#include "platform/SysUtils.h"
#include "store/Catalogue.h"

namespace {

// Places a bold text, 225 by 17, that shows one field of the source's current record, so it
// changes by itself as the user moves through the picker behind that source.
TDBText* MakeDBText(QWidget* owner, const char* name, int left, int top, TDataSource* source, const char* field,
                    TColor colour) {
    auto* text = Place(new TDBText(owner), name, left, top, 225, 17);
    text->SetDataSource(source);
    text->SetDataField(QString::fromLatin1(field));
    text->SetFont(TFont{QStringLiteral("System"), 13, fsBold, colour});
    text->SetColor(clBtnFace);
    return text;
}

} // namespace

// Builds the controls and links the tables but opens none of them: FormCreate opens the two picker
// tables, and BitBtn2Click opens Table3 for each add.
TAddArchive::TAddArchive(QWidget* parent) : TForm(parent) {
    SetName(QStringLiteral("AddArchive"));
    SetFormStyle(fsMDIChild);
    SetCaption(QStringLiteral("Add Archive"));
    SetWidth(534);
    SetHeight(389);
    SetPosition(poScreenCenter);
    SetFont(DefaultFont());

    // Left side: the two pickers, with the topics' and categories' tables and data sources.
    BuildTopicPickers(this, TopicPickersOf(*this), true);

    // The archives of the category selected.
    Table3 = std::make_unique<TTable>();
    Table3->SetDatabaseName(CatalogueDatabase());
    Table3->SetTableName(QStringLiteral("FILE.DB"));
    // Index field and master field are the same key: while DataSource2 stands on category 7,
    // Table3 holds just the FILE records whose Catagory ID is 7.
    Table3->SetIndexFieldNames(QStringLiteral("Catagory ID"));
    Table3->SetMasterSource(DataSource2.get());
    Table3->SetMasterFields(QStringLiteral("Catagory ID"));
    AddArchiveFields(*Table3);
    // AddArchiveFields leaves the keys out, so they are added here. Catagory ID must be among the
    // fields because ArchCatagoryID writes to it.
    Table3->AddField<TIntegerField>(QStringLiteral("File ID")).SetVisible(false);
    Table3->AddField<TIntegerField>(QStringLiteral("Catagory ID")).SetVisible(false);
    DataSource3 = std::make_unique<TDataSource>(Table3.get());

    // Right side: the archive's entry.
    Bevel1 = Place(new TBevel(this), "Bevel1", 200, 8, 321, 345);
    // With a fixed pitch the two captions below, both ten characters long, end with their colons
    // in line.
    const TFont fixedPitch{QStringLiteral("Courier New"), 13, 0, clBlack};
    Label10 = new TLabel(this, "Label10", 208, 16, "Topic    :");
    Label10->SetFont(fixedPitch);
    // This text and DBText2 use the colours that BuildTopicPickers gives the matching grids, blue
    // for the topic and fuchsia for the category.
    DBText1 = MakeDBText(this, "DBText1", 288, 16, DataSource1.get(), "Topic Name", clBlue);
    Label9 = new TLabel(this, "Label9", 208, 32, "Catagory :");
    Label9->SetFont(fixedPitch);
    DBText2 = MakeDBText(this, "DBText2", 288, 32, DataSource2.get(), "Catagory Name", clFuchsia);

    Label3 = new TLabel(this, "Label3", 208, 64, "Name");
    EName = LowerCaseEdit(this, "EName", 288, 64, 145);
    // The button starts where the name edit ends, 288 + 145 = 433, and its right edge, 433 + 80 =
    // 513, lines up with that of the storage edit, 288 + 225.
    Button1 = Place(new TButton(this), "Button1", 433, 62, 80, 26);
    Button1->SetCaption(QStringLiteral("browse file"));
    Label4 = new TLabel(this, "Label4", 208, 88, "Storage");
    EStorage = LowerCaseEdit(this, "EStorage", 288, 88, 225);
    Label5 = new TLabel(this, "Label5", 208, 112, "Date");
    EDate = DateBox(this, 288, 112);
    Label6 = new TLabel(this, "Label6", 208, 136, "Size");
    ESize = Place(new TEdit(this), "ESize", 288, 136, 121, 24);
    Label8 = new TLabel(this, "Label8", 208, 160, "Level");
    ELevel = LevelBox(this, 288, 160);
    Label7 = new TLabel(this, "Label7", 208, 192, "Description");
    EDescription = Place(new TMemo(this), "EDescription", 208, 208, 305, 89);

    BitBtn2 = Place(new TBitBtn(this), "BitBtn2", 328, 304, 89, 41);
    BitBtn2->SetCaption(QStringLiteral("&Add"));
    BitBtn2->SetGlyph(ButtonGlyphPixmap(bgPencil));
    BitBtn1 = Place(new TBitBtn(this), "BitBtn1", 424, 304, 89, 41);
    BitBtn1->SetCaption(QStringLiteral("&Done"));
    BitBtn1->SetGlyph(ButtonGlyphPixmap(bgHandshake));

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->SetName(QStringLiteral("OpenDialog1"));
    OpenDialog1->Filter = QStringLiteral("All Files *.*|*.*");
    OpenDialog1->DefaultExt = QStringLiteral("*.*");

    // The controls listed must exist by now. The order is not that of the layout: the date box
    // comes last, after Done.
    SetTabOrder({RxDBGrid1, RxDBGrid2, Button1, EName, EStorage, ESize, EDescription, BitBtn2, ELevel, BitBtn1, EDate});

    // Hidden bound edits.
    TopicName = HiddenBound<TDBEdit>(this, "TopicName", DataSource1.get(), "Topic Name");
    CatagoryName = HiddenBound<TDBEdit>(this, "CatagoryName", DataSource2.get(), "Catagory Name");
    CatagoryID = HiddenBound<TDBEdit>(this, "CatagoryID", DataSource2.get(), "Catagory ID");
    // The edits from here on carry values into the record being added. The three before them are
    // just read, for the messages and for the category's ID.
    ArchName = HiddenBound<TDBEdit>(this, "ArchName", DataSource3.get(), "Archive Name");
    ArchStorage = HiddenBound<TDBEdit>(this, "ArchStorage", DataSource3.get(), "Archive Storage");
    ArchDate = HiddenBound<TDBEdit>(this, "ArchDate", DataSource3.get(), "Date");
    ArchSize = HiddenBound<TDBEdit>(this, "ArchSize", DataSource3.get(), "Size");
    ArchImportance = HiddenBound<TDBEdit>(this, "ArchImportance", DataSource3.get(), "Importance");
    ArchDescription = HiddenBound<TDBMemo>(this, "ArchDescription", DataSource3.get(), "Description");
    ArchCatagoryID = HiddenBound<TDBEdit>(this, "ArchCatagoryID", DataSource3.get(), "Catagory ID");

    // LevelBox has already set the starting level, so ELevelChange is first called for a change
    // made after this point.
    ELevel->OnChange = [this] { ELevelChange(); };
    Button1->OnClick = [this] { Button1Click(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    OnCreate = [this] { FormCreate(); };
    OnClose = [this](TCloseAction& Action) { FormClose(Action); };
}

TAddArchive::~TAddArchive() {
    // The level box may lose the focus as the window goes, and bring a typed level into its range: the
    // window's handler no longer runs then.
    ELevel->OnChange = nullptr;
}

// Table1 is the master of Table2 and opens first, which gives Table2 a current topic to follow.
void TAddArchive::FormCreate() {
    Table1->Open();
    Table2->Open();
}

void TAddArchive::FormClose(TCloseAction& Action) {
    // FILE first, then the tables it follows.
    Table3->Close();
    Table1->Close();
    Table2->Close();
    // caFree has the form destroyed once it has closed, so nothing may use it after that.
    Action = caFree;
}

void TAddArchive::BitBtn1Click() {
    Close();
}

void TAddArchive::ELevelChange() {
    ColourLevelControl(*ELevel);
}

// Fills the entry from a file the user picks. Name and storage are set first and stand even if the
// date or the size cannot be read. A missing date is reported and the rest goes on, while a
// missing size ends the handler, leaving level and description as they were.
void TAddArchive::Button1Click() {
    if (!OpenDialog1->Execute())
        return;
    const QString path = OpenDialog1->FileName;
    EName->SetText(ExtractFileName(path));
    // ExtractFilePath keeps the separator at the end: "/data/a.zip" gives "/data/" here and
    // "a.zip" as the name. The separator must stay, because TArchiveView::RxDBGrid1DblClick joins
    // the two texts with nothing between them.
    EStorage->SetText(ExtractFilePath(path));

    // The date: the file's last change, read from the opened file.
    QDate date;
    const THandle handle = FileOpen(path, fmOpenRead);
    if (handle >= 0) {
        date = FileDateToDateTime(FileGetDate(handle)).date();
        FileClose(handle);
    }
    // A default QDate is invalid, so this test catches a file that could not be opened as well as
    // a file date that does not convert.
    if (date.isValid())
        EDate->SetText(DateToStr(date));
    else
        MessageDlg(QStringLiteral("Could'nt get Date from File"), mtError, mbOK);

    // The size: from the directory entry, hidden and system files included.
    TSearchRec entry;
    if (FindFirst(path, faAnyFile, entry) != 0) {
        MessageDlg(QStringLiteral("Could'nt get File Size"), mtError, mbOK);
        return;
    }
    ESize->SetText(IntToStr(entry.Size));
    // A newly picked file starts at level 3 with an empty description; what was entered for an
    // earlier file is dropped.
    ELevel->SetValue(3);
    EDescription->Clear();
}

void TAddArchive::BitBtn2Click() {
    if (EName->Text().isEmpty()) {
        MessageDlg(QStringLiteral("Specify an Archive Name first"), mtInformation, mbOK);
        return;
    }
    // An archive needs a category: one stored without it could never be shown, edited or found again.
    if (CatagoryID->Text().isEmpty()) {
        MessageDlg(Join255({QStringLiteral("The Topic "), TopicName->Text(),
                            QStringLiteral(" has no Catagories.\rAdd a Catagory to it first.")}),
                   mtInformation, mbOK);
        return;
    }
    // Any answer other than Yes leaves FILE untouched and the entry as typed.
    if (MessageDlg(Join255({QStringLiteral("Add "), EName->Text(), QStringLiteral(" to Topic "), TopicName->Text(),
                            QStringLiteral(" - "), CatagoryName->Text(), QStringLiteral(" ?.")}),
                   mtConfirmation, mbYesNo) != mrYes)
        return;

    // FILE is opened afresh for every add.
    Table3->Close();
    Table3->Open();
    // Append starts a new record for the bound edits to write into, so it must come before the
    // SetText calls, and Post after them.
    Table3->Append();
    // A record that cannot be stored (a text that does not convert, a refusal of the catalogue) is
    // dropped with its error: a later pick in the lists never posts it unasked, and the entry fields keep
    // what the user typed for the next Add.
    CancelOnFailure(*Table3, [&] {
        ArchName->SetText(EName->Text());
        ArchStorage->SetText(EStorage->Text());
        ArchDate->SetText(EDate->Text());
        ArchSize->SetText(ESize->Text());
        // LevelOf is used instead of the plain value because the box may still hold a typed number
        // out of range: a 7 is stored as 3.
        ArchImportance->SetText(IntToStr(LevelOf(*ELevel)));
        ArchDescription->SetText(Str255(EDescription->Text()));
        ArchCatagoryID->SetText(CatagoryID->Text());
        Table3->Post();
    });
    Table3->Close();

    // The question needs the name, so the fields are emptied after it. Yes leaves the topic and
    // category selected, and the next archive goes to the same place unless the user picks
    // another.
    if (MessageDlg(Join255({EName->Text(), QStringLiteral(" has been added, would you like to add another ?")}),
                   mtConfirmation, mbYesNo) == mrYes) {
        EName->SetText(QString());
        EStorage->SetText(QString());
        EDate->SetText(QString());
        ESize->SetText(QString());
        EDescription->Clear();
        ELevel->SetValue(3);
    } else {
        Close();
    }
}
