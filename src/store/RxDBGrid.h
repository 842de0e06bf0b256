#pragma once
// The data grid: a table of the records of a data source's dataset, one row per record and one column
// per shown field, with an indicator column that marks the current record. The grid follows the
// dataset's current record and moves it: a click or a key that changes the grid's current row moves the
// dataset there, and every move of the dataset moves the grid's current row.
//
// The grid reads only the rows it draws: its row count is the dataset's FetchedRecordCount, and the
// values of a row are read, through the dataset's row cache, when the row is drawn
// (TDataSet::TActiveRowScope), so a dataset of a million records shows at once. A query's result, read
// as it is needed, shows the rows read so far; scrolling to the last of them reads more (twice as many
// each time), and so do the keys that move past them (Down, PageDown, and Ctrl+End, which reads the
// whole result). A failure to read on is shown once, after the scroll that asked.

#include "platform/Classes.h"
#include "platform/Controls.h"
#include "platform/Graphics.h"
#include "store/DB.h"

#include <QFlags>
#include <QTableView>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class TRxDBGridModel;
class TRxDBGridLink;

enum TDBGridOption : unsigned {
    dgEditing = 1u << 0, // cells may be edited (unless the grid or the field is read-only)
    dgAlwaysShowEditor = 1u << 1,
    dgTitles = 1u << 2,              // a title row with the field names
    dgIndicator = 1u << 3,           // the indicator column marking the current record
    dgColumnResize = 1u << 4,        // columns may be resized by dragging their title edges
    dgColLines = 1u << 5,            // lines between columns
    dgRowLines = 1u << 6,            // lines between rows
    dgTabs = 1u << 7,                // Tab moves between cells; without it Tab leaves the grid
    dgRowSelect = 1u << 8,           // the whole current row is selected, not one cell
    dgAlwaysShowSelection = 1u << 9, // the current cell shows as selected also without the focus
    dgConfirmDelete = 1u << 10,      // Ctrl+Delete asks before deleting the current record
    dgCancelOnExit = 1u << 11,       // leaving the grid cancels a pending insert
    // Several rows may be selected (with dgRowSelect): Ctrl+click adds or takes away a row, Shift+click
    // and Shift with the arrow keys select a run, Ctrl+A selects every row read so far
    dgMultiSelect = 1u << 12,
};
using TDBGridOptions = QFlags<TDBGridOption>;
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGridOptions)

// A grid's options when none are given: titles, indicator, resizable columns, lines between columns and
// rows, confirmed deletes, cancel on exit. No editing, no row selection, and Tab leaves the grid.
inline constexpr TDBGridOptions DefaultDBGridOptions = TDBGridOptions(
    dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgConfirmDelete | dgCancelOnExit);

// Asked for every cell the grid draws, with the cell's record active (field values read through the
// dataset are the drawn row's). The handler may change the font (its colour too) and the background;
// `highlight` is true for the cell drawn as selected (the grid's current cell while it has the focus),
// whose colours come in as the highlight colours.
using TGetCellParamsEvent = std::function<void(TField* field, TFont& font, TColor& background, bool highlight)>;

class TRxDBGrid : public TControl<QTableView> {
    Q_OBJECT
public:
    enum TBorderStyle { bsNone, bsSingle };

    explicit TRxDBGrid(QWidget* parent = nullptr);
    ~TRxDBGrid() override;

    // The data source whose dataset the grid shows; null for none (an empty grid).
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    // The dataset shown, when the data source has one and it is open; else null.
    TDataSet* ActiveDataSet() const;

    TDBGridOptions Options() const { return options_; }
    void SetOptions(TDBGridOptions options);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);
    // The cells' background (Color) and font with its colour (Font) are the control's own; setting them
    // here redraws the cells and fits the rows to the font.
    void SetColor(TColor color);
    void SetFont(const TFont& font);
    // The title row's font and its colour.
    const TFont& TitleFont() const { return titleFont_; }
    void SetTitleFont(const TFont& font);
    // Titles drawn as buttons (raised, pressable); otherwise flat.
    bool TitleButtons() const { return titleButtons_; }
    void SetTitleButtons(bool on);
    // A read-only grid never edits or deletes, whatever its options.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on);

    // PopupMenu (the control's) opens on the right mouse button while the grid is enabled; OnDblClick
    // (the control's) runs for a double click in the cells.

    // The columns: the shown fields of the dataset in the order of its field list.
    int ColumnCount() const;
    TField* ColumnField(int column) const;
    QString ColumnTitle(int column) const;
    int ColumnWidth(int column) const;
    // The width in pixels that a field's display width in characters gives a column.
    int DefaultColumnWidth(const TField& field) const;
    // The grid's current row (from 0), -1 when there is none.
    int CurrentRow() const;
    int CurrentColumn() const;
    // The selected rows (from 0), in order; with dgMultiSelect they may be many, else at most the current.
    std::vector<int> SelectedRows() const;
    // The indicator column's width and the row height, in pixels.
    int IndicatorWidth() const;
    int RowHeight() const;

    // The text a cell shows (the placeholder "(Memo)" for a memo field), read with the row active.
    QString CellText(int row, int column) const;

    TGetCellParamsEvent OnGetCellParams;
    // Runs when a title is pressed while TitleButtons is on, with the column (from 0) and its field.
    std::function<void(int ACol, TField* Field)> OnTitleBtnClick;

    // Every row (from 0) whose values the grid has read since the last reset or the last change of the
    // set of records, to check that a grid over a large dataset reads only what it draws.
    const std::set<int>& RowsRead() const { return rowsRead_; }
    void ResetRowsRead() { rowsRead_.clear(); }

    // The placeholder a memo field's cell shows.
    static QString MemoPlaceholder();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TRxDBGridModel;
    friend class TRxDBGridLink;
    friend class TRxDBGridDelegate;
    friend class TRxDBGridIndicator;
    friend class TRxDBGridTitles;

    // From the data link.
    void LinkActiveChanged();
    void LinkDataSetChanged();
    void LinkRecordChanged();
    void LinkStateChanged();

    void Reload(); // the dataset's records changed: reset the rows, and the columns if need be
    // Takes in records read since (a result read on grows); reloads when the count changed otherwise.
    // False when it reloaded.
    bool FollowRecordCount();
    // Reads a result read as it is needed until it has `rows` records, or to its end.
    void FetchRows(int rows, bool fromView);
    void SyncCurrentFromDataSet();
    void ApplyColumnWidths();
    // Takes in fields shown, hidden or given another display width since the columns were made.
    void FollowFieldChanges();
    void ApplyOptions();
    void ApplyMetrics();
    void NoteRowRead(int row) const { rowsRead_.insert(row); }
    bool CellHighlighted(int row, int column) const;
    void DrawCell(QPainter& painter, const QRect& rect, int row, int column) const;
    bool CanEdit() const;

    std::unique_ptr<TRxDBGridLink> link_;
    std::unique_ptr<TRxDBGridModel> model_;
    TDBGridOptions options_ = DefaultDBGridOptions;
    TBorderStyle borderStyle_ = bsSingle;
    TFont titleFont_ = DefaultFont();
    bool titleButtons_ = false;
    bool readOnly_ = false;
    std::vector<int> widths_;        // the columns' widths in pixels, kept across resets of the rows
    std::vector<int> displayWidths_; // the fields' display widths the columns were made with
    bool reloadPending_ = false;
    bool growing_ = false; // the rows shown are the part read so far of a result read as it is needed
    bool syncing_ = false; // the grid is moving its current row to the dataset's
    mutable std::set<int> rowsRead_;
    // Runs what a paint asks (reading a value, the cell-params handler); an error is reported after the
    // paint, the first one only until the records change. False when it failed.
    bool RunInPaint(const std::function<void()>& handler) const;
    mutable bool paintErrorReported_ = false;
    mutable bool inCellParams_ = false;
};

// A picker: a read-only list of a data source in bold letters of the colour on the button face, without
// title row or lines, placed on the owner.
TRxDBGrid* PickerGrid(QWidget* owner, const char* name, int left, int top, int width, int height, TDataSource* source,
                      TColor textColour);
