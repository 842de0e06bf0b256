#pragma once
// The Add Topic window: adds a topic under the name typed into Edit1, after the user has confirmed it.
// It is the only command that opens on an empty catalogue, so the first topic is made here. The new
// topic is stored through Table3, a table object of its own on TOPIC; the topic list shows it at once,
// the selection staying where the user had it.

#include "platform/Buttons.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "store/DB.h"
#include "store/RxDBGrid.h"

#include <memory>

class TAddTopic : public TForm {
    Q_OBJECT
public:
    explicit TAddTopic(QWidget* parent = nullptr);
    ~TAddTopic() override;

    TLabel* Label1 = nullptr;
    TRxDBGrid* RxDBGrid1 = nullptr;
    TLabel* Label2 = nullptr;
    TRxDBGrid* RxDBGrid2 = nullptr;
    TBevel* Bevel1 = nullptr;
    TLabel* Label3 = nullptr;
    TEdit* Edit1 = nullptr;
    TBitBtn* BitBtn2 = nullptr;
    TBitBtn* BitBtn1 = nullptr;

    std::unique_ptr<TTable> Table1;
    std::unique_ptr<TDataSource> DataSource1;
    std::unique_ptr<TTable> Table2;
    std::unique_ptr<TDataSource> DataSource2;
    std::unique_ptr<TTable> Table3; // "TOPIC.DB": stores the new topic
    std::unique_ptr<TDataSource> DataSource3;

    void FormCreate();
    void FormClose(TCloseAction& Action);
    void BitBtn1Click();
    void BitBtn2Click();
};
