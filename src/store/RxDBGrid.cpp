#include "store/RxDBGrid.h"

#include "platform/Application.h"
#include "platform/Services.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyledItemDelegate>
#include <algorithm>
#include <limits>

namespace {

// The colour of the lines between cells and around the indicator and title cells.
const QColor GridLineColor(128, 128, 128);
// Pixels added to a column's characters: a blank of two pixels on either side of the text.
constexpr int CellPadding = 4;

bool IsNumeric(const TField& field) {
    return IsIntegerKind(field.DataType());
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// The link through which the dataset tells the grid what changed.

class TRxDBGridLink : public TDataLink {
public:
    explicit TRxDBGridLink(TRxDBGrid& grid) : grid_(grid) {}
    void ActiveChanged() override { grid_.LinkActiveChanged(); }
    void DataSetChanged() override { grid_.LinkDataSetChanged(); }
    void RecordChanged() override { grid_.LinkRecordChanged(); }
    void StateChanged() override { grid_.LinkStateChanged(); }
    bool ShowsRecord() const override { return !grid_.isHidden(); }

private:
    TRxDBGrid& grid_;
};

// ---------------------------------------------------------------------------------------------------
// The model: one row per record, one column per shown field. The row count is taken when the records
// change, and grows as a result read as it is needed is read on (the view asks for more when it scrolls
// to the last row it knows); values are read only when asked for, with the asked row active.

class TRxDBGridModel : public QAbstractTableModel {
public:
    explicit TRxDBGridModel(TRxDBGrid& grid) : QAbstractTableModel(&grid), grid_(grid) {}

    // Takes the dataset's records anew: its shown fields (a closed dataset with a declared field list
    // keeps its columns and titles) and, while it is open, its records. Returns true when the columns
    // changed.
    bool Reset(TDataSet* dataSet) {
        std::vector<TField*> fields;
        if (dataSet)
            for (int i = 0; i < dataSet->FieldCount(); ++i) {
                TField& field = dataSet->Fields(i);
                if (field.Visible())
                    fields.push_back(&field);
            }
        const bool active = dataSet && dataSet->Active();
        const int rows = active ? std::max(dataSet->FetchedRecordCount(), 0) : 0;
        const ChangeScope changing(*this);
        beginResetModel();
        const bool columnsChanged = fields != fields_;
        fields_ = std::move(fields);
        dataSet_ = active ? dataSet : nullptr;
        rows_ = rows;
        endResetModel();
        return columnsChanged;
    }

    // More records were read: the rows after the ones shown come in.
    void Grow(int rows) {
        if (rows <= rows_ || changing_)
            return;
        const ChangeScope changing(*this);
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    }

    bool canFetchMore(const QModelIndex& parent) const override {
        return !parent.isValid() && dataSet_ && !dataSet_->AllRecordsFetched();
    }
    // Asked for more while the rows change (by whoever follows the model), it waits for the next ask.
    void fetchMore(const QModelIndex& parent) override {
        if (!parent.isValid() && !changing_)
            grid_.FetchRows(rows_ + std::max(rows_, TQuery::FetchBlock), true);
    }

    TField* Field(int column) const {
        return column >= 0 && column < int(fields_.size()) ? fields_[std::size_t(column)] : nullptr;
    }
    int Rows() const { return rows_; }
    int Columns() const { return int(fields_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(fields_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rows_ || index.column() >= Columns())
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return grid_.CellText(index.row(), index.column());
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(
                Qt::Alignment((IsNumeric(*fields_[std::size_t(index.column())]) ? Qt::AlignRight : Qt::AlignLeft) |
                              Qt::AlignVCenter));
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < Columns())
            return fields_[std::size_t(section)]->FieldName();
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const TField* field = Field(index.column());
        if (grid_.CanEdit() && field && !field->ReadOnly() && field->DataType() != ftMemo)
            f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || !dataSet_)
            return false;
        TDataSet& ds = *dataSet_;
        TField& field = *Field(index.column());
        bool posted = false;
        Application->Dispatch([&] {
            if (ds.RecNo() != index.row() + 1)
                ds.SetRecNo(index.row() + 1);
            ds.Edit();
            field.SetAsString(value.toString());
            ds.Post();
            posted = true;
        });
        if (posted)
            emit dataChanged(this->index(index.row(), 0), this->index(index.row(), Columns() - 1));
        return posted;
    }

    void RowChanged(int row) {
        if (row >= 0 && row < rows_ && Columns() > 0)
            emit dataChanged(index(row, 0), index(row, Columns() - 1));
    }

private:
    struct ChangeScope {
        explicit ChangeScope(TRxDBGridModel& m) : model(m) { model.changing_ = true; }
        ~ChangeScope() { model.changing_ = false; }
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;
        TRxDBGridModel& model;
    };
    TRxDBGrid& grid_;
    bool changing_ = false; // between the begin and the end of a change of the rows, its signals included
    TDataSet* dataSet_ = nullptr;
    std::vector<TField*> fields_;
    int rows_ = 0;
};

// ---------------------------------------------------------------------------------------------------
// Cells are drawn by the grid itself, so that the get-cell-params handler sees each cell's record.

class TRxDBGridDelegate : public QStyledItemDelegate {
public:
    explicit TRxDBGridDelegate(TRxDBGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        grid_.DrawCell(*painter, option.rect, index.row(), index.column());
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return {grid_.ColumnWidth(index.column()), grid_.RowHeight()};
    }

private:
    TRxDBGrid& grid_;
};

// The indicator column: a button-face cell per row, the current record's marked with a small black
// triangle (an asterisk while a record is being inserted, an I-beam while one is edited).
class TRxDBGridIndicator : public QHeaderView {
public:
    explicit TRxDBGridIndicator(TRxDBGrid& grid) : QHeaderView(Qt::Vertical, &grid), grid_(grid) {
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
        setHighlightSections(false);
    }
    QSize sizeHint() const override { return {grid_.IndicatorWidth(), 0}; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        painter->save();
        painter->fillRect(rect, palette().color(QPalette::Active, QPalette::Button));
        painter->setPen(GridLineColor);
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        if (logicalIndex == grid_.CurrentRow()) {
            const TDataSet* ds = grid_.ActiveDataSet();
            const TDataSetState state = ds ? ds->State() : dsInactive;
            painter->setPen(Qt::black);
            painter->setBrush(Qt::black);
            const QPoint c = rect.center();
            if (state == dsInsert) {
                painter->setFont(grid_.Font().ToQFont());
                painter->drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
            } else if (state == dsEdit) {
                painter->drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
                painter->drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
                painter->drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
            } else {
                const QPolygon triangle(
                    {QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()), QPoint(c.x() - 2, c.y() + 4)});
                painter->drawPolygon(triangle);
            }
        }
        painter->restore();
    }

private:
    TRxDBGrid& grid_;
};

// The title row: the field names in the title font, drawn flat, or as raised buttons that can be
// pressed when the grid has title buttons.
class TRxDBGridTitles : public QHeaderView {
public:
    explicit TRxDBGridTitles(TRxDBGrid& grid) : QHeaderView(Qt::Horizontal, &grid), grid_(grid) {
        setHighlightSections(false);
        setSectionsClickable(false);
        setStretchLastSection(false);
    }
    QSize sizeHint() const override {
        QSize s = QHeaderView::sizeHint();
        s.setHeight(QFontMetrics(grid_.TitleFont().ToQFont()).height() + 6);
        return s;
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        if (grid_.TitleButtons()) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        painter->save();
        painter->fillRect(rect, palette().color(QPalette::Active, QPalette::Button));
        painter->setPen(GridLineColor);
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->setFont(grid_.TitleFont().ToQFont());
        painter->setPen(grid_.TitleFont().Color.ToQColor());
        painter->drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          grid_.ColumnTitle(logicalIndex));
        painter->restore();
    }

private:
    TRxDBGrid& grid_;
};

// ---------------------------------------------------------------------------------------------------

TRxDBGrid::TRxDBGrid(QWidget* parent)
    : TControl<QTableView>(parent), link_(std::make_unique<TRxDBGridLink>(*this)),
      model_(std::make_unique<TRxDBGridModel>(*this)) {
    titleFont_.Color = clBtnText;
    setHorizontalHeader(new TRxDBGridTitles(*this));
    setVerticalHeader(new TRxDBGridIndicator(*this));
    setItemDelegate(new TRxDBGridDelegate(*this));
    setModel(model_.get());
    setShowGrid(false);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    horizontalHeader()->setMinimumSectionSize(4);
    verticalHeader()->setMinimumSectionSize(4);

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (!syncing_ && column >= 0 && column < int(widths_.size()))
            widths_[std::size_t(column)] = size;
    });

    // A title pressed while the titles are buttons.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (titleButtons_ && OnTitleBtnClick)
            if (TField* field = ColumnField(column))
                Application->Dispatch([this, column, field] { OnTitleBtnClick(column, field); });
    });

    SetColor(clWindow);
    SetFont(DefaultFont());
    SetTitleFont(titleFont_);
    SetBorderStyle(bsSingle);
    ApplyMetrics();
    ApplyOptions();
}

TRxDBGrid::~TRxDBGrid() {
    // The link goes first, so the dataset tells a half-destroyed grid nothing.
    link_.reset();
    setModel(nullptr);
}

QString TRxDBGrid::MemoPlaceholder() {
    return QStringLiteral("(Memo)");
}

TDataSource* TRxDBGrid::DataSource() const {
    return link_->DataSource();
}

void TRxDBGrid::SetDataSource(TDataSource* source) {
    if (source == link_->DataSource())
        return;
    link_->SetDataSource(source);
    Reload();
}

TDataSet* TRxDBGrid::ActiveDataSet() const {
    return link_ && link_->Active() ? link_->DataSet() : nullptr;
}

void TRxDBGrid::SetOptions(TDBGridOptions options) {
    options_ = options;
    ApplyOptions();
}

void TRxDBGrid::SetBorderStyle(TBorderStyle style) {
    borderStyle_ = style;
    setFrameShape(style == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
    setFrameShadow(QFrame::Sunken);
}

void TRxDBGrid::SetColor(TColor color) {
    TControl<QTableView>::SetColor(color);
    // The area right of the last column and below the last row shows the grid's colour too, enabled
    // or not.
    const QColor c = color.ToQColor();
    QPalette p = viewport()->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Base, c);
        p.setColor(group, QPalette::Window, c);
    }
    viewport()->setPalette(p);
    viewport()->setAutoFillBackground(true);
    viewport()->update();
}

void TRxDBGrid::SetFont(const TFont& font) {
    TControl<QTableView>::SetFont(font); // the in-cell editor takes it too
    ApplyMetrics();
}

void TRxDBGrid::SetTitleFont(const TFont& font) {
    titleFont_ = font;
    QPalette p = horizontalHeader()->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::ButtonText, font.Color.ToQColor());
    horizontalHeader()->setPalette(p);
    ApplyMetrics();
}

void TRxDBGrid::SetTitleButtons(bool on) {
    titleButtons_ = on;
    horizontalHeader()->setSectionsClickable(on);
    horizontalHeader()->viewport()->update();
}

void TRxDBGrid::SetReadOnly(bool on) {
    readOnly_ = on;
    ApplyOptions();
}

int TRxDBGrid::ColumnCount() const {
    return model_->Columns();
}

TField* TRxDBGrid::ColumnField(int column) const {
    return model_->Field(column);
}

QString TRxDBGrid::ColumnTitle(int column) const {
    const TField* field = model_->Field(column);
    return field ? field->FieldName() : QString();
}

int TRxDBGrid::ColumnWidth(int column) const {
    return column >= 0 && column < model_->Columns() ? horizontalHeader()->sectionSize(column) : 0;
}

int TRxDBGrid::DefaultColumnWidth(const TField& field) const {
    const QFontMetrics metrics(Font().ToQFont());
    const int width = field.DisplayWidth() * metrics.averageCharWidth() + CellPadding;
    if (field.DataType() != ftDate)
        return width;
    // A date column is at least as wide as the widest date of the short date format, drawn in this font
    // with its widest digit in every place of a digit.
    int widestDigit = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        widestDigit = std::max(widestDigit, metrics.horizontalAdvance(QChar(d)));
    int dateWidth = 0;
    for (const QChar c : WidestDateText())
        dateWidth += c.isDigit() ? widestDigit : metrics.horizontalAdvance(c);
    return std::max(width, dateWidth + CellPadding);
}

int TRxDBGrid::CurrentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

int TRxDBGrid::CurrentColumn() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : -1;
}

std::vector<int> TRxDBGrid::SelectedRows() const {
    std::vector<int> rows;
    if ((options_ & dgMultiSelect) && (options_ & dgRowSelect)) {
        for (const QModelIndex& index : selectionModel()->selectedRows())
            rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
    } else if (CurrentRow() >= 0) {
        rows.push_back(CurrentRow());
    }
    return rows;
}

int TRxDBGrid::IndicatorWidth() const {
    return 12;
}

int TRxDBGrid::RowHeight() const {
    return QFontMetrics(Font().ToQFont()).height() + 3;
}

QString TRxDBGrid::CellText(int row, int column) const {
    TDataSet* ds = ActiveDataSet();
    TField* field = model_->Field(column);
    if (!ds || !field || row < 0 || row >= model_->Rows())
        return {};
    if (field->DataType() == ftMemo)
        return MemoPlaceholder();
    QString text;
    // A value that cannot be read shows as an empty cell; the error is reported after the paint, once.
    TDataSet::TActiveRowScope scope(*ds, row);
    NoteRowRead(row);
    RunInPaint([&] { text = field->AsString(); });
    return text;
}

bool TRxDBGrid::RunInPaint(const std::function<void()>& handler) const {
    if (!Application) {
        handler();
        return true;
    }
    const bool ran = Application->DispatchDeferred(handler, !paintErrorReported_);
    if (!ran)
        paintErrorReported_ = true;
    return ran;
}

bool TRxDBGrid::CanEdit() const {
    if (!(options_ & dgEditing) || readOnly_)
        return false;
    const auto* table = dynamic_cast<const TTable*>(link_->DataSet());
    return table && !table->ReadOnly();
}

bool TRxDBGrid::CellHighlighted(int row, int column) const {
    if (!isEnabled() || !(hasFocus() || (options_ & dgAlwaysShowSelection)))
        return false;
    if ((options_ & dgMultiSelect) && (options_ & dgRowSelect))
        return selectionModel()->isRowSelected(row, QModelIndex());
    if (row != CurrentRow())
        return false;
    return (options_ & dgRowSelect) || column == CurrentColumn();
}

void TRxDBGrid::DrawCell(QPainter& painter, const QRect& rect, int row, int column) const {
    TDataSet* ds = ActiveDataSet();
    TField* field = model_->Field(column);
    if (!ds || !field || row < 0 || row >= model_->Rows())
        return;

    TFont font = Font();
    TColor background = Color();
    const bool highlight = CellHighlighted(row, column);
    if (highlight) {
        background = clHighlight;
        font.Color = clHighlightText;
    }

    QString text;
    {
        TDataSet::TActiveRowScope scope(*ds, row);
        NoteRowRead(row);
        if (field->DataType() == ftMemo)
            text = MemoPlaceholder();
        else
            RunInPaint([&] { text = field->AsString(); });
        if (OnGetCellParams && !inCellParams_) {
            // No dialog opens inside a paint: a handler that fails (a level that cannot be read) leaves
            // this cell in the colours it came with, the other cells keep theirs, and the error is shown
            // after the paint, once until the records change.
            const TFont givenFont = font;
            const TColor givenBackground = background;
            inCellParams_ = true;
            const bool ran = RunInPaint([&] { OnGetCellParams(field, font, background, highlight); });
            inCellParams_ = false;
            if (!ran) {
                font = givenFont;
                background = givenBackground;
            }
        }
    }

    painter.save();
    painter.setClipRect(rect);
    painter.fillRect(rect, background.ToQColor());
    painter.setFont(font.ToQFont());
    painter.setPen(font.Color.ToQColor());
    const Qt::Alignment align = (IsNumeric(*field) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    painter.drawText(rect.adjusted(2, 0, -2, 0), int(align) | Qt::TextSingleLine, text);
    painter.setPen(GridLineColor);
    if (options_ & dgColLines)
        painter.drawLine(rect.topRight(), rect.bottomRight());
    if (options_ & dgRowLines)
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.restore();
}

// ---------------------------------------------------------------------------------------------------
// Following the dataset.

void TRxDBGrid::LinkActiveChanged() {
    Reload();
}

void TRxDBGrid::LinkDataSetChanged() {
    Reload();
}

bool TRxDBGrid::FollowRecordCount() {
    TDataSet* ds = ActiveDataSet();
    const int rows = ds ? ds->FetchedRecordCount() : 0;
    // A result read on (the dataset moved past the rows shown) only grows; anything else resets.
    if (ds && growing_ && rows > model_->Rows())
        model_->Grow(rows);
    if (rows == model_->Rows())
        return true;
    Reload();
    return false;
}

void TRxDBGrid::FetchRows(int rows, bool fromView) {
    TDataSet* ds = ActiveDataSet();
    if (!ds || ds->AllRecordsFetched() || rows <= model_->Rows())
        return;
    const auto fetch = [&] { ds->FetchMore(std::max(rows - ds->FetchedRecordCount(), TQuery::FetchBlock)); };
    // The view asks while it lays itself out or scrolls: a failure is shown after that, once, as a paint's
    // is. A key the user pressed is a command of its own.
    if (fromView)
        RunInPaint(fetch);
    else
        Application->Dispatch(fetch);
    if (ActiveDataSet() == ds)
        model_->Grow(ds->FetchedRecordCount());
}

QModelIndex TRxDBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // A move past the rows read so far reads as far as it goes: a row, a page, or the whole result.
    const TDataSet* ds = ActiveDataSet();
    if (ds && !ds->AllRecordsFetched()) {
        const int current = std::max(CurrentRow(), 0);
        const int page = std::max(1, viewport()->height() / std::max(RowHeight(), 1));
        if (action == MoveEnd && (modifiers & Qt::ControlModifier))
            FetchRows(std::numeric_limits<int>::max(), false);
        else if (action == MoveDown || action == MoveNext)
            FetchRows(current + 2, false);
        else if (action == MovePageDown)
            FetchRows(current + page + 1, false);
    }
    return QTableView::moveCursor(action, modifiers);
}

void TRxDBGrid::LinkRecordChanged() {
    TDataSet* ds = ActiveDataSet();
    if (!ds) {
        Reload();
        return;
    }
    if (!FollowRecordCount())
        return;
    model_->RowChanged(ds->RecNo() - 1);
    SyncCurrentFromDataSet();
}

void TRxDBGrid::LinkStateChanged() {
    if (!FollowRecordCount())
        return;
    verticalHeader()->viewport()->update();
}

void TRxDBGrid::Reload() {
    paintErrorReported_ = false;
    rowsRead_.clear();
    syncing_ = true;
    const bool columnsChanged = model_->Reset(link_->DataSet());
    syncing_ = false;
    const TDataSet* shown = ActiveDataSet();
    growing_ = shown && !shown->AllRecordsFetched();
    if (columnsChanged) {
        widths_.clear();
        displayWidths_.clear();
        for (int c = 0; c < model_->Columns(); ++c) {
            widths_.push_back(DefaultColumnWidth(*model_->Field(c)));
            displayWidths_.push_back(model_->Field(c)->DisplayWidth());
        }
    }
    ApplyColumnWidths();
    SyncCurrentFromDataSet();
}

void TRxDBGrid::FollowFieldChanges() {
    // A field shown or hidden since the columns were made: make them again (not while painting).
    TDataSet* ds = link_->DataSet();
    int shown = 0;
    bool sameColumns = true;
    if (ds)
        for (int i = 0; i < ds->FieldCount() && sameColumns; ++i) {
            TField& field = ds->Fields(i);
            if (field.Visible())
                sameColumns = model_->Field(shown++) == &field;
        }
    if (!sameColumns || shown != model_->Columns()) {
        if (!reloadPending_) {
            reloadPending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    reloadPending_ = false;
                    Reload();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    // A display width set since: the column takes the new width.
    bool changed = false;
    for (int c = 0; c < model_->Columns() && c < int(displayWidths_.size()); ++c) {
        const int dw = model_->Field(c)->DisplayWidth();
        if (dw != displayWidths_[std::size_t(c)]) {
            displayWidths_[std::size_t(c)] = dw;
            widths_[std::size_t(c)] = DefaultColumnWidth(*model_->Field(c));
            changed = true;
        }
    }
    if (changed)
        ApplyColumnWidths();
}

void TRxDBGrid::paintEvent(QPaintEvent* event) {
    // The window may set a field's width or visibility after the dataset opened (a query's fields
    // exist only then): the grid picks it up before it draws.
    FollowFieldChanges();
    TControl<QTableView>::paintEvent(event);
}

void TRxDBGrid::ApplyColumnWidths() {
    syncing_ = true;
    for (int c = 0; c < model_->Columns() && c < int(widths_.size()); ++c)
        horizontalHeader()->resizeSection(c, widths_[std::size_t(c)]);
    syncing_ = false;
}

void TRxDBGrid::SyncCurrentFromDataSet() {
    TDataSet* ds = ActiveDataSet();
    const int row = ds ? ds->RecNo() - 1 : -1;
    syncing_ = true;
    if (row < 0 || row >= model_->Rows() || model_->Columns() == 0) {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
    } else {
        const int column = std::clamp(CurrentColumn(), 0, model_->Columns() - 1);
        const QModelIndex target = model_->index(row, column);
        if (target != currentIndex()) {
            QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
            if (options_ & dgRowSelect)
                flags |= QItemSelectionModel::Rows;
            selectionModel()->setCurrentIndex(target, flags);
        }
        scrollTo(target);
    }
    syncing_ = false;
    viewport()->update();
    verticalHeader()->viewport()->update();
}

void TRxDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    viewport()->update();
    verticalHeader()->viewport()->update();
    if (syncing_)
        return;
    TDataSet* ds = ActiveDataSet();
    if (!ds || !current.isValid() || current.row() == ds->RecNo() - 1)
        return;
    Application->Dispatch([&] { ds->SetRecNo(current.row() + 1); });
    // A move the dataset refused puts the grid back on the dataset's record.
    if (ActiveDataSet() && ActiveDataSet()->RecNo() - 1 != CurrentRow())
        QMetaObject::invokeMethod(
            this, [this] { SyncCurrentFromDataSet(); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------------
// Options, fonts and the user's input.

void TRxDBGrid::ApplyOptions() {
    horizontalHeader()->setVisible(bool(options_ & dgTitles));
    verticalHeader()->setVisible(bool(options_ & dgIndicator));
    horizontalHeader()->setSectionResizeMode((options_ & dgColumnResize) ? QHeaderView::Interactive
                                                                         : QHeaderView::Fixed);
    setTabKeyNavigation(bool(options_ & dgTabs));
    setSelectionBehavior((options_ & dgRowSelect) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setSelectionMode((options_ & dgMultiSelect) && (options_ & dgRowSelect) ? QAbstractItemView::ExtendedSelection
                                                                            : QAbstractItemView::SingleSelection);
    setEditTriggers(CanEdit() ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed
                              : QAbstractItemView::NoEditTriggers);
    viewport()->update();
}

void TRxDBGrid::ApplyMetrics() {
    horizontalHeader()->setFont(titleFont_.ToQFont());
    verticalHeader()->setDefaultSectionSize(RowHeight());
    horizontalHeader()->updateGeometry();
    updateGeometries();
    if (!widths_.empty()) {
        for (int c = 0; c < model_->Columns() && c < int(widths_.size()); ++c)
            widths_[std::size_t(c)] = DefaultColumnWidth(*model_->Field(c));
        ApplyColumnWidths();
    }
    viewport()->update();
}

void TRxDBGrid::keyPressEvent(QKeyEvent* event) {
    TDataSet* ds = ActiveDataSet();
    if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        if (!ds || !CanEdit())
            return;
        Application->Dispatch([&] {
            if (!(options_ & dgConfirmDelete) ||
                MessageDlg(QStringLiteral("Delete record?"), mtConfirmation, mbOK | mbCancel) == mrOk)
                ds->Delete();
        });
        return;
    }
    TControl<QTableView>::keyPressEvent(event);
}

void TRxDBGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update();
}

void TRxDBGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
    TDataSet* ds = ActiveDataSet();
    if ((options_ & dgCancelOnExit) && ds && ds->State() == dsInsert && !isAncestorOf(QApplication::focusWidget()))
        Application->Dispatch([ds] { ds->Cancel(); });
}

void TRxDBGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        viewport()->update();
        verticalHeader()->viewport()->update();
    }
}

TRxDBGrid* PickerGrid(QWidget* owner, const char* name, int left, int top, int width, int height, TDataSource* source,
                      TColor textColour) {
    auto* grid = Place(new TRxDBGrid(owner), name, left, top, width, height);
    grid->SetDataSource(source);
    grid->SetReadOnly(true);
    grid->SetBorderStyle(TRxDBGrid::bsNone);
    grid->SetColor(clBtnFace);
    grid->SetFont(TFont{QStringLiteral("System"), 13, fsBold, textColour});
    grid->SetOptions(dgIndicator | dgColumnResize | dgConfirmDelete | dgCancelOnExit);
    grid->SetTitleButtons(true);
    return grid;
}
