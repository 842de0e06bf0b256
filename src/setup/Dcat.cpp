/*
 * Runs the window that deletes a category together with its archives. BitBtn2Click asks twice,
 * opens Table3 and deletes the current row of Table2; the BeforeDelete handler then empties the
 * archives through Table3 while that row still exists. DBEdit1 and Table3 both follow DataSource2,
 * so they are made after BuildSetupFrame has created it.
 */
#include "setup/Dcat.h"

#include "platform/Services.h"
#include "platform/SysUtils.h"
#include "setup/SetupFrame.h"

TDeleteCatagory::TDeleteCatagory(QWidget* parent) : TForm(parent) {
    BuildSetupFrame(*this,
                    {.Name = "DeleteCatagory",
                     .Caption = "Delete Catagory",
                     .CatagoryLabel = "Label2",
                     .Label3 = "Catagory to Delete",
                     .Action = "D&elete",
                     .ActionTop = 64,
                     .ShowIDs = true},
                    SetupFrameOf(*this, Label2));
    DBEdit1 = SelectedNameEdit(this, DataSource2.get(), "Catagory Name", CatagoryFont());

    Table3 = CatagoryArchivesTable(DataSource2.get());

    Table2->BeforeDelete = [this](TDataSet& DataSet) { Table2BeforeDelete(DataSet); };

    SetTabOrder({BitBtn1, RxDBGrid1, RxDBGrid2, BitBtn2, DBEdit1});

    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    OnCreate = [this] { FormCreate(); };
    OnClose = [this](TCloseAction& Action) { FormClose(Action); };
}

TDeleteCatagory::~TDeleteCatagory() = default;

void TDeleteCatagory::FormCreate() {
    SetupFormCreate(*this, *Table1, *Table2);
}

void TDeleteCatagory::FormClose(TCloseAction& Action) {
    // Closing Table3 here also covers a deletion that an error cut short before its own Close.
    SetupFormClose({Table1.get(), Table2.get(), Table3.get()}, Action);
}

void TDeleteCatagory::BitBtn1Click() {
    Close();
}

void TDeleteCatagory::BitBtn2Click() {
    const QString name = DBEdit1->Text();
    if (MessageDlg(Join255({QStringLiteral("!!WARNING!!\rDeleting Catagory "), name,
                            QStringLiteral(", will also delete associated Archive Records."), QStringLiteral("\r\r"),
                            QStringLiteral("Do you wish to Continue ??")}),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    // Table3 is still closed at this point, so declining either question leaves nothing to undo.
    if (MessageDlg(
            Join255({QStringLiteral("please reconfirm Catagory Deletion.\r\rDelete "), name, QStringLiteral(" ?")}),
            mtConfirmation, mbYesNo) != mrYes)
        return;
    // Table3 has to be open before the Delete, because Table2BeforeDelete runs inside that call
    // and searches it. The link shows the archives of the category that is current, so they can be
    // found only as long as the category is there.
    Table3->Open();
    Table2->Delete();
    Table3->Close();
}

void TDeleteCatagory::Table2BeforeDelete(TDataSet& /*DataSet*/) {
    DeleteCatagoryArchives(*Table2, *Table3);
}
