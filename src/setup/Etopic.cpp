/*
 * Runs the window that renames a topic. DBEdit1 shows the stored name of the topic selected in
 * Table1, and Edit1 takes the new one. BitBtn2Click hands both to RenameSelected, which writes
 * through DBEdit1 into Table1; only the name field is set, so the "Topic ID" that links the
 * categories is left alone.
 */
#include "setup/Etopic.h"

#include "platform/Services.h"
#include "platform/SysUtils.h"
#include "setup/SetupFrame.h"

TEditTopic::TEditTopic(QWidget* parent) : TForm(parent) {
    BuildSetupFrame(*this,
                    {.Name = "EditTopic",
                     .Caption = "Edit Topic",
                     .CatagoryLabel = "Label4",
                     .Label3 = "Selected Topic",
                     .Action = "&Edit",
                     .ActionTop = 128,
                     .ShowIDs = false},
                    SetupFrameOf(*this, Label4));
    DBEdit1 = SelectedNameEdit(this, DataSource1.get(), "Topic Name", TopicFont());
    Label2 = new TLabel(this, QStringLiteral("Label2"), 216, 78, QStringLiteral("New Topic Name"));
    Edit1 = NameEdit(this, 96, TopicFont());

    SetTabOrder({RxDBGrid1, DBEdit1, Edit1, BitBtn1, RxDBGrid2, BitBtn2});
    // The topic list is first in the tab order, but the focus starts in the field for the new
    // name.
    SetActiveControl(Edit1);

    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    OnCreate = [this] { FormCreate(); };
    OnClose = [this](TCloseAction& Action) { FormClose(Action); };
}

TEditTopic::~TEditTopic() = default;

void TEditTopic::FormCreate() {
    SetupFormCreate(*this, *Table1, *Table2);
}

void TEditTopic::FormClose(TCloseAction& Action) {
    SetupFormClose({Table1.get(), Table2.get()}, Action);
}

void TEditTopic::BitBtn1Click() {
    Close();
}

void TEditTopic::BitBtn2Click() {
    const QString name = Str255(Edit1->Text());
    // An empty name is turned away before the table enters edit mode, so there is no edit to
    // cancel.
    if (name.isEmpty()) {
        MessageDlg(QStringLiteral("Specify New Topic Name."), mtInformation, mbOK);
        return;
    }
    RenameSelected(*Table1, *DBEdit1, name);
}
