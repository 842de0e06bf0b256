/*
 * Runs the window that stores a new category. The constructor calls BuildSetupFrame first, because
 * the hidden edits bind to the DataSource1 it creates. FormCreate opens the two lists, while
 * Table3 is opened by BitBtn2Click and closed again at its end. An Add takes the name from Edit1
 * and the topic from the hidden edits, fills a pending record, asks the user, and then posts or
 * cancels that record.
 */
#include "setup/Acat.h"

#include "platform/Services.h"
#include "platform/SysUtils.h"
#include "setup/SetupFrame.h"
#include "store/Catalogue.h"

TAddCatagory::TAddCatagory(QWidget* parent) : TForm(parent) {
    BuildSetupFrame(*this,
                    {.Name = "AddCatagory",
                     .Caption = "Add Catagory",
                     .CatagoryLabel = "Label2",
                     .Label3 = "New Catagory Name",
                     .Action = "&Add",
                     .ActionTop = 64,
                     .ShowIDs = false},
                    SetupFrameOf(*this, Label2));
    Edit1 = NameEdit(this, 32, CatagoryFont());
    catTopicID = HiddenBound<TDBEdit>(this, "catTopicID", DataSource1.get(), "Topic ID");
    catTopicID->SetBounds(216, 64, 33, 25);
    topTopicName = HiddenBound<TDBEdit>(this, "topTopicName", DataSource1.get(), "Topic Name");
    topTopicName->SetBounds(216, 96, 89, 25);

    Table3 = std::make_unique<TTable>();
    Table3->SetDatabaseName(CatalogueDatabase());
    Table3->SetTableName(QStringLiteral("CATAGORY"));
    DataSource3 = std::make_unique<TDataSource>(Table3.get());

    SetTabOrder({RxDBGrid1, RxDBGrid2, BitBtn1, Edit1, BitBtn2, catTopicID, topTopicName});

    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    OnCreate = [this] { FormCreate(); };
    OnClose = [this](TCloseAction& Action) { FormClose(Action); };
}

TAddCatagory::~TAddCatagory() = default;

void TAddCatagory::FormCreate() {
    SetupFormCreate(*this, *Table1, *Table2);
}

void TAddCatagory::FormClose(TCloseAction& Action) {
    // Table3 is closed here too, which covers an Add that ended before it reached its own Close.
    SetupFormClose({Table1.get(), Table2.get(), Table3.get()}, Action);
}

void TAddCatagory::BitBtn1Click() {
    Close();
}

void TAddCatagory::BitBtn2Click() {
    const QString name = Str255(Edit1->Text());
    bool added = false;
    if (name.isEmpty()) {
        MessageDlg(QStringLiteral("There is no Catagory to Add."), mtInformation, mbOK);
    } else {
        Table3->Open();
        Table3->Append();
        // A category that cannot be stored is dropped: the next Add starts afresh and asks again.
        CancelOnFailure(*Table3, [&] {
            // The record is filled before the question, so a Yes has only to post it and any other
            // answer only to cancel it. The topic ID is converted inside the guard, so a failed
            // conversion drops the record just as a failed Post does.
            Table3->FieldByName(QStringLiteral("Catagory Name")).SetAsString(name);
            // No master link here: the selected topic's ID is what puts the category under it.
            Table3->FieldByName(QStringLiteral("Topic ID")).SetAsInteger(StrToInt(catTopicID->Text()));
            if (MessageDlg(Join255({QStringLiteral("Add new Catagory \""), name, QStringLiteral("\"\rto \rTopic \""),
                                    topTopicName->Text(), QStringLiteral("\" ?")}),
                           mtConfirmation, mbYesNo) == mrYes) {
                Table3->Post();
                // Reached only once Post has returned, so a declined or failed Add does not
                // refresh the category list.
                added = true;
            } else {
                Table3->Cancel();
            }
        });
    }
    Table3->Close();
    // The category list takes in the new category at once; the selected category stays selected.
    if (added)
        Table2->Refresh();
}
