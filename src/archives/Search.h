#pragma once
// The Search window: finds archives across the whole catalogue. The user chooses the field to search
// (name, storage directory, description or importance level) and a piece of text; every archive whose
// field contains the text is listed with its topic and category names, coloured by importance, and the
// current row's whole description shows below the grid. The window only reads the catalogue.
//
// The compared field is taken from a fixed list by the position of the chosen item, never from typed
// text, and the search text goes to the query as the value of its parameter sfor: "%" and "_" in it are
// LIKE's wildcards, every other character (a quote too) stands for itself.

#include "platform/Buttons.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "store/DB.h"
#include "store/DBCtrls.h"
#include "store/RxDBGrid.h"

#include <memory>

class TSearchForm : public TForm {
    Q_OBJECT
public:
    explicit TSearchForm(QWidget* parent = nullptr);
    ~TSearchForm() override;

    TLabel* Label1;
    TComboBox* SCombo;
    TLabel* Label2;
    TEdit* SFor;
    TBitBtn* BitBtn1;
    TRxDBGrid* RxDBGrid1;
    TDBMemo* memo;

    std::unique_ptr<TQuery> Query1;
    std::unique_ptr<TDataSource> DataSource4;

    // The client size at the last layout.
    int LastClientWidth = 0;
    int LastClientHeight = 0;

    // Handlers.
    void FormCreate();
    void FormClose(TCloseAction& Action);
    void FormResize();
    void BitBtn1Click();
    void SForKeyDown(int& Key, TShiftState Shift);
    void RxDBGrid1GetCellParams(TField* Field, TFont& AFont, TColor& Background, bool Highlight);

private:
    // The sizes FormResize keeps, which may fall below zero in a very small window; the controls show
    // them clipped at zero, and growing the window back restores them exactly.
    struct Extent {
        int gridWidth, gridHeight, memoWidth, memoTop;
    } extent_{};
};
