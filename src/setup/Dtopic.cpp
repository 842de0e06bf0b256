/*
 * Runs the window that deletes a topic with all that hangs below it. One Delete on Table1 sets off
 * the whole chain: its handler deletes the rows of Table2, and the handler of each such delete
 * first empties the linked Table3. Details therefore go before the record they belong to, and the
 * topic itself goes last.
 */
#include "setup/Dtopic.h"

#include "platform/Services.h"
#include "platform/SysUtils.h"
#include "setup/SetupFrame.h"

TDeleteTopic::TDeleteTopic(QWidget* parent) : TForm(parent) {
    BuildSetupFrame(*this,
                    {.Name = "DeleteTopic",
                     .Caption = "Delete Topic",
                     .CatagoryLabel = "Label2",
                     .Label3 = "Topic to Delete",
                     .Action = "D&elete",
                     .ActionTop = 64,
                     .ShowIDs = true},
                    SetupFrameOf(*this, Label2));
    DBEdit1 = SelectedNameEdit(this, DataSource1.get(), "Topic Name", TopicFont());

    Table3 = CatagoryArchivesTable(DataSource2.get());

    // Both handlers are needed: without the one on Table2, the categories would go and their
    // archives would stay behind.
    Table1->BeforeDelete = [this](TDataSet& DataSet) { Table1BeforeDelete(DataSet); };
    Table2->BeforeDelete = [this](TDataSet& DataSet) { Table2BeforeDelete(DataSet); };

    SetTabOrder({RxDBGrid1, RxDBGrid2, BitBtn1, BitBtn2, DBEdit1});

    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    OnCreate = [this] { FormCreate(); };
    OnClose = [this](TCloseAction& Action) { FormClose(Action); };
}

TDeleteTopic::~TDeleteTopic() = default;

void TDeleteTopic::FormCreate() {
    SetupFormCreate(*this, *Table1, *Table2);
}

void TDeleteTopic::FormClose(TCloseAction& Action) {
    // Table3 is listed as well, for a deletion that an error ended before its own Close.
    SetupFormClose({Table1.get(), Table2.get(), Table3.get()}, Action);
}

void TDeleteTopic::BitBtn1Click() {
    Close();
}

void TDeleteTopic::BitBtn2Click() {
    const QString name = DBEdit1->Text();
    if (MessageDlg(Join255({QStringLiteral("!!WARNING!!\rDeleting Topic "), name,
                            QStringLiteral(", will also delete associated catagories"),
                            QStringLiteral(" and Archive Records."), QStringLiteral("\r\r"),
                            QStringLiteral("Do you wish to Continue ??")}),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    if (MessageDlg(Join255({QStringLiteral("please reconfirm Topic Deletion.\r\rDelete "), name, QStringLiteral(" ?")}),
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    // Open for the whole chain, since Table2BeforeDelete uses it once for each category. For a
    // topic with two categories holding 3 and 1 archives, the order is 3 archives, the first
    // category, 1 archive, the second category, the topic: 7 records in all.
    Table3->Open();
    Table1->Delete();
    Table3->Close();
}

void TDeleteTopic::Table1BeforeDelete(TDataSet& /*DataSet*/) {
    // The category list does not repaint while it empties; Table3 still follows Table2.
    DeleteDetailRecords(*Table1, QStringLiteral("Topic ID"), *Table2, QStringLiteral("Topic ID"));
}

void TDeleteTopic::Table2BeforeDelete(TDataSet& /*DataSet*/) {
    DeleteCatagoryArchives(*Table2, *Table3);
}
