/*
 * Holds what the setup windows share: the frame with two linked lists, the name fields, the
 * opening and closing of tables, and the work of renaming and deleting. BuildSetupFrame creates
 * the tables and controls into the members of the calling form, which then adds its own parts.
 * Table2 is linked to Table1 by "Topic ID", and the archives table to Table2 by "Catagory ID". The
 * deletion helpers depend on these links and on the indexes set with them.
 */
#include "setup/SetupFrame.h"

#include "platform/Controls.h"
#include "platform/Glyphs.h"
#include "store/Catalogue.h"

namespace {

TBitBtn* Button(QWidget* owner, const char* name, int left, int top, const char* caption, TButtonGlyph glyph) {
    auto* button = Place(new TBitBtn(owner), name, left, top, 89, 41);
    button->SetCaption(QString::fromLatin1(caption));
    button->SetGlyph(ButtonGlyphPixmap(glyph));
    return button;
}

} // namespace

// Blue marks topics and fuchsia marks categories, in the name fields as in the lists of
// BuildSetupFrame.
TFont TopicFont() {
    return TFont{QStringLiteral("System"), 13, fsBold, clBlue};
}

TFont CatagoryFont() {
    return TFont{QStringLiteral("System"), 13, fsBold, clFuchsia};
}

void BuildSetupFrame(TForm& form, const TSetupDesign& design, const TSetupFrame& frame) {
    form.SetName(QString::fromLatin1(design.Name));
    form.SetFormStyle(fsMDIChild);
    form.SetCaption(QString::fromLatin1(design.Caption));
    form.SetWidth(423);
    form.SetHeight(322);
    form.SetPosition(poScreenCenter);
    form.SetFont(DefaultFont());

    // The topics, and the categories of the selected topic.
    frame.Table1 = std::make_unique<TTable>();
    TTable& topics = *frame.Table1;
    topics.SetDatabaseName(CatalogueDatabase());
    topics.SetTableName(QStringLiteral("TOPIC"));
    topics.SetIndexFieldNames(QStringLiteral("Topic ID"));
    topics.AddField<TStringField>(QStringLiteral("Topic Name"));
    // The field is added even when it is hidden, because the link from Table2 needs it.
    topics.AddField<TIntegerField>(QStringLiteral("Topic ID")).SetVisible(design.ShowIDs);
    frame.DataSource1 = std::make_unique<TDataSource>(&topics);

    frame.Table2 = std::make_unique<TTable>();
    TTable& categories = *frame.Table2;
    categories.SetDatabaseName(CatalogueDatabase());
    categories.SetTableName(QStringLiteral("CATAGORY"));
    categories.SetIndexFieldNames(QStringLiteral("Topic ID"));
    categories.SetMasterSource(frame.DataSource1.get());
    categories.SetMasterFields(QStringLiteral("Topic ID"));
    categories.AddField<TStringField>(QStringLiteral("Catagory Name"));
    categories.AddField<TIntegerField>(QStringLiteral("Topic ID")).SetVisible(design.ShowIDs);
    // Unlike "Topic ID", this field is left out altogether when IDs are not shown.
    // DeleteCatagoryArchives looks it up in Table2, so a window that deletes needs a design with
    // ShowIDs set.
    if (design.ShowIDs)
        categories.AddField<TIntegerField>(QStringLiteral("Catagory ID"));
    frame.DataSource2 = std::make_unique<TDataSource>(&categories);

    // The left side.
    frame.Label1 = new TLabel(&form, QStringLiteral("Label1"), 8, 13, QStringLiteral("Current Topics"));
    frame.RxDBGrid1 = PickerGrid(&form, "RxDBGrid1", 8, 32, 185, 113, frame.DataSource1.get(), clBlue);
    frame.CatagoryLabel =
        new TLabel(&form, QString::fromLatin1(design.CatagoryLabel), 8, 149, QStringLiteral("Topic Catagories"));
    frame.RxDBGrid2 = PickerGrid(&form, "RxDBGrid2", 8, 168, 185, 121, frame.DataSource2.get(), clFuchsia);

    // The right side: the window puts its name field under Label3.
    frame.Label3 = new TLabel(&form, QStringLiteral("Label3"), 216, 14, QString::fromLatin1(design.Label3));
    // ActionTop keeps the button 8 below the last name field: a field at 32 ends at 56 and the
    // button stands at 64; one at 96 ends at 120 and the button stands at 128.
    frame.BitBtn2 = Button(&form, "BitBtn2", 320, design.ActionTop, design.Action, bgPencil);
    frame.BitBtn1 = Button(&form, "BitBtn1", 320, 248, "&Done", bgHandshake);
}

TEdit* NameEdit(QWidget* owner, int top, const TFont& font) {
    auto* edit = Place(new TEdit(owner), "Edit1", 216, top, 193, 24);
    edit->SetFont(font);
    return edit;
}

TDBEdit* SelectedNameEdit(QWidget* owner, TDataSource* source, const char* field, const TFont& font) {
    auto* edit = Place(new TDBEdit(owner), "DBEdit1", 216, 32, 193, 24);
    edit->SetDataSource(source);
    edit->SetDataField(QString::fromLatin1(field));
    // The field only displays the selection; RenameSelected lifts this for the length of a rename.
    edit->SetReadOnly(true);
    edit->SetFont(font);
    return edit;
}

// Returns the table closed; the caller opens it when it is needed. DataSource2 must already exist,
// since the link makes the table follow its current category.
std::unique_ptr<TTable> CatagoryArchivesTable(TDataSource* DataSource2) {
    auto archives = std::make_unique<TTable>();
    archives->SetDatabaseName(CatalogueDatabase());
    archives->SetTableName(QStringLiteral("FILE"));
    archives->SetIndexFieldNames(QStringLiteral("Catagory ID"));
    archives->SetMasterSource(DataSource2);
    archives->SetMasterFields(QStringLiteral("Catagory ID"));
    archives->AddField<TIntegerField>(QStringLiteral("Catagory ID"));
    archives->AddField<TIntegerField>(QStringLiteral("File ID"));
    return archives;
}

void SetupFormCreate(TForm& form, TTable& Table1, TTable& Table2) {
    form.PlaceChild();
    // The master opens before the detail, so that Table2 has a current topic to follow.
    Table1.Open();
    Table2.Open();
}

void SetupFormClose(std::initializer_list<TTable*> tables, TCloseAction& Action) {
    for (TTable* table : tables)
        table->Close();
    // The form is freed once it has closed, rather than just hidden.
    Action = caFree;
}

// Deletes the detail records whose key equals that of the master's current record. The detail must
// be indexed on that key, so that equal keys lie together. After a Delete the next record becomes
// current, so the loop never steps on: with keys 4, 7, 7, 9 and master 7, it starts at the first
// 7, deletes twice and stops at 9. If FindKey finds nothing, the comparison or Eof ends the loop.
void DeleteDetailRecords(TTable& master, const QString& masterKey, TTable& detail, const QString& detailKey) {
    TControlsSuspension suspended(detail);
    // These are references, so each test of the loop reads the key of the record that is current
    // by then.
    const TField& masterField = master.FieldByName(masterKey);
    const TField& detailField = detail.FieldByName(detailKey);
    detail.FindKey(masterField.AsString());
    while (detailField.AsString() == masterField.AsString() && !detail.Eof())
        detail.Delete();
    // Called here rather than left to the destructor, so that an error while the controls are
    // switched on again reaches the caller.
    suspended.Resume();
}

void DeleteCatagoryArchives(TTable& Table2, TTable& Table3) {
    DeleteDetailRecords(Table2, QStringLiteral("Catagory ID"), Table3, QStringLiteral("Catagory ID"));
}

void RenameSelected(TTable& table, TDBEdit& selected, const QString& name) {
    // The name field is writable only while the rename runs, also when it fails.
    struct ReadOnlyAgain {
        TDBEdit& edit;
        ~ReadOnlyAgain() { edit.SetReadOnly(true); }
    } readOnlyAgain{selected};
    selected.SetReadOnly(false);
    // The table has to be in edit mode before the new text is set and posted. If Edit itself
    // throws, the guard below is not entered and only the read-only state is restored.
    table.Edit();
    // A rename that cannot be stored is dropped: the field and the lists show the stored name again,
    // and no later pick in a list stores it.
    CancelOnFailure(table, [&] {
        selected.SetText(name);
        table.Post();
    });
    selected.Repaint();
}

TControlsSuspension::TControlsSuspension(TDataSet& dataSet) : dataSet_(&dataSet) {
    dataSet.DisableControls();
}

TControlsSuspension::~TControlsSuspension() {
    // Resume has already switched the controls on, so a second EnableControls would upset the
    // balance with the one DisableControls.
    if (!dataSet_)
        return;
    try {
        dataSet_->EnableControls();
    } catch (...) {
        // Only while an error of the work it guarded goes on to the default error handler, which shows
        // that one; the lists then show what they read when the window next moves.
    }
}

void TControlsSuspension::Resume() {
    TDataSet* dataSet = dataSet_;
    // Cleared before the call, so that the destructor does not try again if EnableControls throws.
    // For the same reason Resume may be called only once.
    dataSet_ = nullptr;
    dataSet->EnableControls();
}
