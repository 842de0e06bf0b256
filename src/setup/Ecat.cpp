#include "setup/Ecat.h"

#include "platform/Services.h"
#include "platform/SysUtils.h"
#include "setup/SetupFrame.h"

TEditCatagory::TEditCatagory(QWidget* parent) : TForm(parent) {
    BuildSetupFrame(*this,
                    {.Name = "EditCatagory",
                     .Caption = "Edit Catagory",
                     .CatagoryLabel = "Label4",
                     .Label3 = "Selected Catagory",
                     .Action = "&Edit",
                     .ActionTop = 128,
                     .ShowIDs = false},
                    SetupFrameOf(*this, Label4));
    DBEdit1 = SelectedNameEdit(this, DataSource2.get(), "Catagory Name", CatagoryFont());
    Label2 = new TLabel(this, QStringLiteral("Label2"), 216, 78, QStringLiteral("New Catagory Name"));
    Edit1 = NameEdit(this, 96, CatagoryFont());

    // No ActiveControl: the topic list, first in the tab order, has the focus when the window opens.
    SetTabOrder({RxDBGrid1, DBEdit1, Edit1, BitBtn1, RxDBGrid2, BitBtn2});

    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    OnCreate = [this] { FormCreate(); };
    OnClose = [this](TCloseAction& Action) { FormClose(Action); };
}

TEditCatagory::~TEditCatagory() = default;

void TEditCatagory::FormCreate() {
    SetupFormCreate(*this, *Table1, *Table2);
}

void TEditCatagory::FormClose(TCloseAction& Action) {
    SetupFormClose({Table1.get(), Table2.get()}, Action);
}

void TEditCatagory::BitBtn1Click() {
    Close();
}

void TEditCatagory::BitBtn2Click() {
    const QString name = Str255(Edit1->Text());
    if (name.isEmpty()) {
        MessageDlg(QStringLiteral("Specify New Catagory Name."), mtInformation, mbOK);
        return;
    }
    // On a topic without categories this starts an insert: the master link gives it the topic's ID.
    RenameSelected(*Table2, *DBEdit1, name);
}
