#pragma once
// The Archive View: the topics and their categories as a tree on the left, the selected category's
// archives in a grid on the right, coloured by importance, with the current archive's description
// below. From the grid an archive is opened with the program the shell associates with its file,
// edited in the Edit Archive window, or deleted.
//
// Outline1 shows the names; the hidden Outline2 has the same shape and holds, for every item index,
// the ID of the topic or category shown under that index in Outline1. Table3 always holds the archives
// of the category on which Table2 stands.

#include "platform/Forms.h"
#include "platform/Menus.h"
#include "platform/Outline.h"
#include "platform/StdCtrls.h"
#include "store/DB.h"
#include "store/DBCtrls.h"
#include "store/RxDBGrid.h"

#include <memory>

class TArchiveView : public TForm {
    Q_OBJECT
public:
    explicit TArchiveView(QWidget* parent = nullptr);
    ~TArchiveView() override;

    // Visible controls.
    TOutline* Outline1;
    TRxDBGrid* RxDBGrid1;
    TDBMemo* Memo;
    TMemo* ItemText;
    // Hidden controls: the tree of IDs and the bound edits the handlers read values through.
    TOutline* Outline2;
    TDBEdit* Topic;
    TDBEdit* TopicID;
    TDBEdit* Catagory;
    TDBEdit* CatagoryID;
    TDBEdit* FileID;
    TDBEdit* DBEdit1;
    TDBEdit* DBEdit2;
    // The grid's popup menu.
    TPopupMenu* PopArchMenu;
    TMenuItem* RunArch;
    TMenuItem* N1;
    TMenuItem* EdArch;
    TMenuItem* DelArch;
    // Beyond the original items, behind a separator.
    TMenuItem* N2;
    TMenuItem* ShowCont;

    std::unique_ptr<TTable> Table1;
    std::unique_ptr<TDataSource> DataSource1;
    std::unique_ptr<TTable> Table2;
    std::unique_ptr<TDataSource> DataSource2;
    std::unique_ptr<TTable> Table3;
    std::unique_ptr<TDataSource> DataSource3;

    // The client size at the last layout.
    int LastClientWidth = 0;
    int LastClientHeight = 0;

    // Handlers.
    void FormCreate();
    void FormResize();
    void FormClose(TCloseAction& Action);
    void Outline1Click();
    void Outline1KeyDown(int& Key, TShiftState Shift);
    void RxDBGrid1GetCellParams(TField* Field, TFont& AFont, TColor& Background, bool Highlight);
    void RxDBGrid1DblClick();
    void EdArchClick();
    void DelArchClick();
    // Opens the Archive Contents window of the current archive, modally.
    void ShowContClick();

    // Changes the sizes and places that follow the window's size by how much the client area changed
    // since the last layout.
    void LayoutControls();
    // Asks the shell to open the file at path with its associated program, shown normally, and returns
    // at once; when the desktop then says it could not open the file, an error message names it.
    void RunFile(const QString& path);

private:
    // The sizes LayoutControls keeps, which may fall below zero in a very small window; the controls
    // show them clipped at zero, and growing the window back restores them exactly.
    struct Extent {
        int gridWidth, gridHeight, outlineHeight, memoWidth, memoTop, itemTextTop;
    } extent_{};
    void ApplyExtent();
};
