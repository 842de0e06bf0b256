#pragma once
// The Search Inside Archives window: finds the entries inside the catalogued archives whose path
// contains a piece of text, with the Search window's rules (the text bound as the parameter sfor
// between two "%": "%" and "_" are LIKE's wildcards, every other character stands for itself). It
// searches as the user types: at every change where the catalogue's substring index answers the text (a
// run of three characters that are no wildcards), otherwise once typing pauses; and at once on Enter or
// the Search button. Each row
// gives the entry's path, its archive's name and storage, and the topic and category, coloured by the
// archive's importance as the Search grid is; a double click opens the Archive Contents window of the
// row's archive on that entry. The result is read as the grid needs it, never whole.
//
// An MDI child of the main window (Tools > Search Inside Archives), which opens it as it opens its other
// children. A catalogue that keeps no contents says how to list them.

#include "platform/Buttons.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "store/DB.h"
#include "store/RxDBGrid.h"

#include <memory>

class TSearchInsideForm : public TForm {
    Q_OBJECT
public:
    explicit TSearchInsideForm(QWidget* parent = nullptr);
    ~TSearchInsideForm() override;

    TLabel* Label1;
    TEdit* SFor;
    TBitBtn* BitBtn1;
    TRxDBGrid* RxDBGrid1;
    TLabel* StatusText;

    std::unique_ptr<TQuery> Query1;
    std::unique_ptr<TDataSource> DataSource1;

    // The client size at the last layout.
    int LastClientWidth = 0;
    int LastClientHeight = 0;

    // Handlers.
    void FormCreate();
    void FormClose(TCloseAction& Action);
    void FormResize();
    void SForChange();
    void SForKeyDown(int& Key, TShiftState Shift);
    void BitBtn1Click();
    void RxDBGrid1DblClick();
    void RxDBGrid1GetCellParams(TField* Field, TFont& AFont, TColor& Background, bool Highlight);

    // Typing waits this long after the last key before it searches.
    static constexpr int TypingPauseMs = 400;
    // How many searches have run (each one gives the query its text anew).
    int Searches() const { return searches_; }

private:
    bool hasTables_ = false;
    int searches_ = 0;
    struct Extent {
        int gridWidth, gridHeight, statusTop;
    } extent_{};
};
