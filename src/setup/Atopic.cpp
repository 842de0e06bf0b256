/*
 * Runs the window that stores a new topic. The shared frame supplies the two lists and the
 * buttons, and the constructor adds the name field, a dividing line and Table3. An Add appends a
 * pending record to Table3, asks the user, and posts or cancels it. Only after a Post are the
 * lists brought up to date, with the category position saved around the refresh.
 */
#include "setup/Atopic.h"

#include "platform/Services.h"
#include "platform/SysUtils.h"
#include "setup/SetupFrame.h"
#include "store/Catalogue.h"

TAddTopic::TAddTopic(QWidget* parent) : TForm(parent) {
    BuildSetupFrame(*this,
                    {.Name = "AddTopic",
                     .Caption = "Add Topic",
                     .CatagoryLabel = "Label2",
                     .Label3 = "New Topic Name",
                     .Action = "&Add",
                     .ActionTop = 64,
                     .ShowIDs = false},
                    SetupFrameOf(*this, Label2));
    Edit1 = NameEdit(this, 32, TopicFont());
    // The line stands at 200, between the lists, which end at 8 + 185 = 193, and the right column,
    // which starts at 216. It runs from 8 to 289, where the category list also ends (168 + 121).
    Bevel1 = Place(new TBevel(this), "Bevel1", 200, 8, 9, 281);
    Bevel1->SetShape(bsLeftLine);

    Table3 = std::make_unique<TTable>();
    Table3->SetDatabaseName(CatalogueDatabase());
    Table3->SetTableName(QStringLiteral("TOPIC.DB"));
    DataSource3 = std::make_unique<TDataSource>(Table3.get());

    SetTabOrder({BitBtn1, RxDBGrid1, RxDBGrid2, Edit1, BitBtn2});

    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    OnCreate = [this] { FormCreate(); };
    OnClose = [this](TCloseAction& Action) { FormClose(Action); };
}

TAddTopic::~TAddTopic() = default;

void TAddTopic::FormCreate() {
    SetupFormCreate(*this, *Table1, *Table2);
}

void TAddTopic::FormClose(TCloseAction& Action) {
    SetupFormClose({Table1.get(), Table2.get(), Table3.get()}, Action);
}

void TAddTopic::BitBtn1Click() {
    Close();
}

void TAddTopic::BitBtn2Click() {
    const QString name = Str255(Edit1->Text());
    bool added = false;
    if (name.isEmpty()) {
        MessageDlg(QStringLiteral("There is no Topic to Add."), mtInformation, mbOK);
    } else {
        Table3->Open();
        Table3->Append();
        // A topic that cannot be stored is dropped: the next Add starts afresh and asks again.
        CancelOnFailure(*Table3, [&] {
            Table3->FieldByName(QStringLiteral("Topic Name")).SetAsString(name);
            // No and Cancel have the same effect here: whatever is not Yes drops the pending
            // record.
            if (MessageDlg(Join255({QStringLiteral("Add "), name, QStringLiteral(" as a New Topic ?")}), mtConfirmation,
                           mbYesNoCancel) == mrYes) {
                Table3->Post();
                added = true;
            } else {
                Table3->Cancel();
            }
        });
    }
    Table3->Close();
    if (added) {
        // The topic list takes in the new topic at once; the selected topic and category stay selected.
        const int category = Table2->RecNo();
        // Table2 is linked to Table1, so refreshing the topics can move it off its row. The Add
        // wrote no category, so the number read before still means the same row: 3 read before, 3
        // set again.
        Table1->Refresh();
        Table2->SetRecNo(category);
    }
}
