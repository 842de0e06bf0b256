/*
 * Keeps a tree of texts as a flat array in tree order and shows the unfolded part as rows of equal
 * height. Because each item counts its descendants, a whole subtree can be skipped or appended to
 * by arithmetic. Changes to the tree only mark the row list as stale and queue one layout;
 * EnsureRows rebuilds the list before it is read. Mouse and key handlers turn a point or key into
 * a row, move the selection or fold an item, scroll it into view and then report the event.
 * Indexes passed between methods count from 1, while positions in items_ and rows_ count from 0.
 */
#include "platform/Outline.h"

#include "platform/Commands.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>

namespace {

constexpr int PlusMinusWidth = 32;
constexpr int PictureSize = 14;
constexpr int PictureGap = 4;
constexpr int TextPadding = 2;

// A text of printable Latin-1 characters only (no controls, no soft hyphen): laid out as one run of
// glyphs from left to right, each as wide as the character alone, give or take kerning.
bool PlainLatin1(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The limit of 0xff also lets WidthBound use each character as an index into the 256
        // entries of charAdvance_.
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0xad || u > 0xff)
            return false;
    }
    return true;
}

[[noreturn]] void InvalidIndex() {
    throw EOutlineError(QStringLiteral("Invalid outline index"));
}

// One magnifying glass with a plus or minus sign in its lens, in a 16 x 16 square at (x, 0).
void DrawGlass(QPainter& p, int x, bool plus, bool grey) {
    const QColor rim = grey ? QColor(128, 128, 128) : QColor(0, 0, 0);
    const QColor glass = grey ? QColor(212, 212, 212) : QColor(200, 230, 255);
    const QColor handle = grey ? QColor(150, 150, 150) : QColor(120, 70, 20);
    const QColor sign = grey ? QColor(96, 96, 96) : QColor(255, 0, 0);
    // The saved state is restored at the end, so the second glass is translated from the pixmap's
    // origin and not from the first glass.
    p.save();
    p.translate(x, 0);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(handle, 3.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.0, 10.0), QPointF(14.5, 14.5));
    p.setPen(QPen(rim, 1.2));
    p.setBrush(glass);
    p.drawEllipse(QPointF(6.5, 6.5), 5.3, 5.3);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(sign);
    p.drawRect(4, 6, 6, 2); // the bar of both signs
    if (plus)
        p.drawRect(6, 4, 2, 6);
    p.restore();
}

} // namespace

// ---- pictures

QPixmap TOutline::PlusMinusPicture(bool plus) {
    QPixmap pm(PlusMinusWidth, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    DrawGlass(p, 0, plus, false);
    DrawGlass(p, 16, plus, true);
    return pm;
}

QPixmap TOutline::FolderPicture(bool open) {
    QPixmap pm(PictureSize, PictureSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QColor outline(128, 96, 0);
    const QColor back(224, 176, 32);
    const QColor front(255, 224, 64);
    p.setPen(outline);
    // The tab and the back of the folder.
    p.setBrush(back);
    p.drawPolygon(QPolygon({QPoint(0, 2), QPoint(4, 2), QPoint(5, 3), QPoint(12, 3), QPoint(12, 12), QPoint(0, 12)}));
    p.setBrush(front);
    if (open) {
        // The front flap, tilted open.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.drawPolygon(QPolygonF({QPointF(0.5, 12.5), QPointF(3.5, 6.5), QPointF(13.5, 6.5), QPointF(10.5, 12.5)}));
    } else {
        p.drawRect(0, 5, 12, 7);
    }
    return pm;
}

QPixmap TOutline::LeafPicture() {
    QPixmap pm(PictureSize, PictureSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // A sheet with its top right corner folded over, and lines of text.
    p.setPen(QColor(64, 64, 64));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({QPoint(2, 0), QPoint(8, 0), QPoint(11, 3), QPoint(11, 13), QPoint(2, 13)}));
    p.setBrush(QColor(192, 192, 192));
    p.drawPolygon(QPolygon({QPoint(8, 0), QPoint(8, 3), QPoint(11, 3)}));
    p.setPen(QColor(0, 0, 128));
    // Draws lines at y = 5, 7, 9 and 11, the last one two pixels shorter, like the end of a
    // paragraph.
    for (int y = 5; y <= 11; y += 2)
        p.drawLine(4, y, y == 11 ? 7 : 9, y);
    return pm;
}

// ---- nodes

void TOutlineNode::SetExpanded(bool expanded) {
    // An item without children is never expanded.
    if (expanded == expanded_ || (expanded && descendants_ == 0))
        return;
    // The flag has to change before NodeChanged is called, because that method reads it to tell
    // folding from unfolding.
    expanded_ = expanded;
    owner_.NodeChanged(*this, true);
}

int TOutlineNode::Index() const {
    return owner_.PositionOf(this) + 1;
}

QString TOutlineNode::FullPath() const {
    QString path = text_;
    // Climbs to the top item, putting each ancestor's text in front: for C under B under A with
    // the separator "\", the path grows from C to B\C to A\B\C.
    for (const TOutlineNode* p = parent_; p; p = p->parent_)
        path = p->text_ + owner_.ItemSeparator() + path;
    return path;
}

// ---- the outline

TOutline::TOutline(QWidget* parent) : TControl<QAbstractScrollArea>(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The vertical bar counts rows, so one step is one item; the horizontal bar counts pixels.
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(8);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

TOutline::~TOutline() = default;

TOutlineNode& TOutline::Items(int index) const {
    if (index < 1 || index > ItemCount())
        InvalidIndex();
    return *items_[size_t(index - 1)];
}

int TOutline::PositionOf(const TOutlineNode* node) const {
    const auto it =
        std::find_if(items_.begin(), items_.end(), [node](const TOutlineNode* item) { return item == node; });
    return it == items_.end() ? -1 : int(it - items_.begin());
}

int TOutline::Insert(TOutlineNode* parent, int position, const QString& text) {
    const int level = parent ? parent->level_ + 1 : 1;
    // A deque's emplace_back leaves existing elements where they are, so the pointers in items_
    // and the parent_ links stay valid.
    TOutlineNode& node = nodes_.emplace_back(TOutlineNode::Key{}, *this, parent, text, level);
    items_.insert(items_.begin() + position, &node);
    // Every ancestor counts the new item, not just the parent, since each count must cover the
    // whole subtree for skipping and appending to work.
    for (TOutlineNode* p = parent; p; p = p->parent_)
        ++p->descendants_;
    // selected_ counts from 1 and position from 0, so this is true when the selected item stood at
    // or after the insertion point. With selected_ 3, inserting at position 2 makes it 4, while
    // inserting at position 3 leaves it alone.
    if (selected_ > position)
        ++selected_;
    Changed(true);
    return position + 1;
}

int TOutline::Add(int index, const QString& text) {
    if (index == 0)
        return Insert(nullptr, ItemCount(), text);
    const TOutlineNode& node = Items(index);
    TOutlineNode* parent = node.parent_;
    if (!parent)
        return Insert(nullptr, ItemCount(), text);
    // The parent stands before the item: walk back to it.
    int pos = index - 1;
    // The loop ends because a parent precedes its children in items_. A parent found at position 4
    // with 3 descendants puts the new item at 4 + 1 + 3 = 8, just behind its subtree.
    while (items_[size_t(pos)] != parent)
        --pos;
    return Insert(parent, pos + 1 + parent->descendants_, text);
}

int TOutline::AddChild(int index, const QString& text) {
    if (index == 0)
        return Insert(nullptr, ItemCount(), text);
    TOutlineNode& node = Items(index);
    // The 1-based index is already the position after the item, so adding the descendants gives
    // the end of the subtree: index 5 with 3 descendants inserts at position 8.
    return Insert(&node, index + node.descendants_, text);
}

int TOutline::GetTextItem(const QString& path) const {
    // Builds the path of one item after another until one matches, so a search costs more the
    // later the match stands and the deeper the items are nested. When paths repeat, the first in
    // tree order wins.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->FullPath() == path)
            return int(i) + 1;
    return 0;
}

void TOutline::SetSelectedItem(int index) {
    if (index == 0) {
        selected_ = 0;
        viewport()->update();
        return;
    }
    TOutlineNode& node = Items(index);
    // The flags are set directly instead of through SetExpanded, so that unfolding several
    // ancestors leads to a single Changed call below.
    for (TOutlineNode* p = node.parent_; p; p = p->parent_)
        if (!p->expanded_) {
            p->expanded_ = true;
            rowsDirty_ = true;
        }
    selected_ = index;
    Changed(rowsDirty_);
    // Unfolding changes rows but not indexes, so index still names the same item; RowOf rebuilds
    // the rows before it looks the item up.
    ScrollToRow(RowOf(index));
}

void TOutline::SetItemHeight(int height) {
    // The height is used as a divisor when rows are counted and hit, so it must never reach 0.
    itemHeight_ = std::max(1, height);
    Changed(true);
}

void TOutline::SetOutlineStyle(TOutlineStyle style) {
    // A style moves the start of the texts but not the set of shown rows, so the widths are found
    // again while rows_ is kept.
    style_ = style;
    maxWidth_ = -1;
    Changed(false);
}

void TOutline::FullExpand() {
    for (TOutlineNode* item : items_)
        if (item->HasItems())
            item->expanded_ = true;
    Changed(true);
}

void TOutline::FullCollapse() {
    for (TOutlineNode* item : items_)
        item->expanded_ = false;
    // The selection moves up to its top-level item, the only kind still shown.
    if (selected_ > 0) {
        const TOutlineNode* top = items_[size_t(selected_ - 1)];
        while (top->parent_)
            top = top->parent_;
        selected_ = PositionOf(top) + 1;
    }
    Changed(true);
}

void TOutline::NodeChanged(TOutlineNode& node, bool shapeChanged) {
    if (shapeChanged && !node.expanded_ && selected_ > 0) {
        // Folding an item that holds the selection moves the selection onto it.
        const int pos = PositionOf(&node);
        // A folded item at position 2 with 3 descendants hides positions 3 to 5. A selected index
        // of 4 to 6 therefore becomes 3, the folded item's own index.
        if (selected_ - 1 > pos && selected_ - 1 <= pos + node.descendants_)
            selected_ = pos + 1;
    }
    Changed(shapeChanged);
}

void TOutline::Changed(bool shapeChanged) {
    if (shapeChanged)
        rowsDirty_ = true;
    maxWidth_ = -1;
    ScheduleLayout();
    // A hidden outline is drawn whole when it is shown.
    if (isVisible())
        viewport()->update();
}

// The scroll ranges are brought up to date once control returns to the event loop, so that building
// a tree item by item costs no layout per item; anything that needs them sooner lays out at once.
void TOutline::ScheduleLayout() {
    if (layoutPending_)
        return;
    // While this is set, further changes add no more queued calls. UpdateScrollBars clears it, so
    // if a layout has been done in the meantime, the queued call finds nothing left to do.
    layoutPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (layoutPending_)
                UpdateScrollBars();
        },
        Qt::QueuedConnection);
}

void TOutline::EnsureRows() const {
    if (!rowsDirty_)
        return;
    rows_.clear();
    const int n = ItemCount();
    for (int i = 0; i < n;) {
        rows_.push_back(i);
        const TOutlineNode& node = *items_[size_t(i)];
        // An unfolded item is followed by its first child; a folded one with 4 descendants
        // advances i by 5, to the next item outside its subtree. Flags inside a folded subtree are
        // kept, so its shape returns when it is unfolded.
        i += node.expanded_ ? 1 : 1 + node.descendants_;
    }
    rowsDirty_ = false;
    // The widest text is sought among shown rows only, so a new set of rows makes the old result
    // useless.
    maxWidth_ = -1;
}

int TOutline::VisibleRowCount() const {
    EnsureRows();
    return int(rows_.size());
}

int TOutline::RowOf(int index) const {
    EnsureRows();
    // rows_ is in ascending order, which the binary search needs. The position of a folded item is
    // missing, so the search ends on another value or at the end, and the result is -1.
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), index - 1);
    if (it == rows_.end() || *it != index - 1)
        return -1;
    return int(it - rows_.begin());
}

int TOutline::RowsPerPage() const {
    // Counts whole rows only: a viewport 100 pixels high with rows of 16 gives 6. The minimum of 1
    // keeps paging moving in a very low viewport.
    return std::max(1, viewport()->height() / itemHeight_);
}

int TOutline::RowLeft(const TOutlineNode& node) const {
    // Level 1 starts at 0 and level 3 at 32, less the horizontal scroll, so the result can be
    // negative.
    return (node.level_ - 1) * LevelIndent - horizontalScrollBar()->value();
}

int TOutline::TextLeft(const TOutlineNode& node) const {
    // With both pictures, an unscrolled level 2 item has its text at 16 + 32 + 14 + 4 = 66.
    int x = RowLeft(node);
    if (style_ == osPlusMinusText || style_ == osPlusMinusPictureText)
        x += PlusMinusWidth;
    if (style_ == osPictureText || style_ == osPlusMinusPictureText)
        x += PictureSize + PictureGap;
    return x;
}

int TOutline::TextWidth(const TOutlineNode& node) const {
    // Measured once per item and kept until the font changes, which sets it back to -1.
    if (node.textWidth_ < 0)
        node.textWidth_ = fontMetrics().horizontalAdvance(node.text_) + 2 * TextPadding;
    return node.textWidth_;
}

int TOutline::WidthBound(const TOutlineNode& node) const {
    if (!PlainLatin1(node.text_))
        return -1;
    const QFontMetrics metrics = fontMetrics();
    // Advances that add up to 80 in a font 16 pixels high give a bound of 80 + 20 + 16 + 4 = 120.
    int sum = 0;
    for (const QChar c : node.text_) {
        qint16& advance = charAdvance_[c.unicode()];
        // The cap keeps the advance within a qint16; an overflow could turn negative and read as
        // unknown.
        if (advance < 0)
            advance = qint16(std::min(metrics.horizontalAdvance(c), 0x7fff));
        sum += advance;
    }
    // Rounding each character's advance and kerning pairs move the whole text by far less than this.
    return sum + sum / 4 + metrics.height() + 2 * TextPadding;
}

void TOutline::UpdateScrollBars() {
    // Cleared first, so that a direct call also cancels the work of a layout still waiting in the
    // event queue.
    layoutPending_ = false;
    EnsureRows();
    const int rows = int(rows_.size());
    const int page = RowsPerPage();
    // The top row can go no further than a full last page: 40 rows with 10 to a page give a range
    // of 0 to 30.
    verticalScrollBar()->setRange(0, std::max(0, rows - page));
    verticalScrollBar()->setPageStep(page);
    // Measuring every shown text costs a text layout each: a hidden outline (one that holds IDs beside
    // the shown tree, say) measures them only when it is shown.
    if (!isVisible()) {
        widthsPending_ = true;
        return;
    }
    widthsPending_ = false;
    const int room = viewport()->width();
    // A skipped text is known to fit only while the viewport is at least boundWidth_ wide. With a
    // bound of 180, a viewport of 200 can reuse the result, but narrowing it to 150 needs a new
    // pass.
    if (maxWidth_ < 0 || boundWidth_ > room) {
        // Only a text that may not fit is measured: one that surely fits (by a quick upper bound of its
        // width) leaves the range as it is. The texts measured are remembered.
        int widest = 0;
        int bound = 0;
        // TextLeft takes the scroll off; adding it back gives widths that don't depend on how far
        // the view is scrolled.
        const int scroll = horizontalScrollBar()->value();
        for (int pos : rows_) {
            const TOutlineNode& node = *items_[size_t(pos)];
            const int left = TextLeft(node) + scroll;
            if (node.textWidth_ < 0) {
                const int most = WidthBound(node);
                if (most >= 0 && left + most <= room) {
                    bound = std::max(bound, left + most);
                    continue;
                }
            }
            widest = std::max(widest, left + TextWidth(node));
        }
        maxWidth_ = widest;
        boundWidth_ = bound;
    }
    horizontalScrollBar()->setRange(0, std::max(0, maxWidth_ - room));
    horizontalScrollBar()->setPageStep(room);
}

void TOutline::ScrollToRow(int row) {
    // The ranges must be current first, because a scroll bar clamps its value to its range and a
    // newly added row could otherwise not be reached.
    UpdateScrollBars();
    if (row < 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    const int page = RowsPerPage();
    // Scrolls no further than needed. With 5 rows to a page and the top at 10, row 17 lies below
    // the view and the top becomes 17 - 5 + 1 = 13, which makes it the last full row.
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + page)
        bar->setValue(row - page + 1);
}

QRect TOutline::ItemRect(int index) const {
    const int row = RowOf(index);
    if (row < 0)
        return {};
    const int y = (row - verticalScrollBar()->value()) * itemHeight_;
    // A row that is only partly inside the viewport still gets its full rectangle.
    if (y + itemHeight_ <= 0 || y >= viewport()->height())
        return {};
    return QRect(0, y, viewport()->width(), itemHeight_);
}

QRect TOutline::PlusMinusRect(int index) const {
    const QRect row = ItemRect(index);
    if (row.isEmpty() || !(style_ == osPlusMinusText || style_ == osPlusMinusPictureText))
        return {};
    const TOutlineNode& node = Items(index);
    if (!node.HasItems())
        return {};
    return QRect(RowLeft(node), row.top() + (itemHeight_ - 16) / 2, PlusMinusWidth, 16);
}

int TOutline::ItemAt(const QPoint& point) const {
    // Negative heights are refused before the division, which truncates towards zero and would
    // turn y = -5 into the first row.
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return 0;
    EnsureRows();
    // With row 10 at the top and rows 16 pixels high, y = 35 falls in row 10 + 2 = 12.
    const int row = verticalScrollBar()->value() + point.y() / itemHeight_;
    if (row < 0 || row >= int(rows_.size()))
        return 0;
    return rows_[size_t(row)] + 1;
}

void TOutline::EnsurePictures() {
    // plus_ stands for the whole set: the five pictures are made together at the first paint and
    // then reused.
    if (!plus_.isNull())
        return;
    plus_ = PlusMinusPicture(true);
    minus_ = PlusMinusPicture(false);
    open_ = FolderPicture(true);
    closed_ = FolderPicture(false);
    leaf_ = LeafPicture();
}

void TOutline::paintEvent(QPaintEvent*) {
    EnsureRows();
    EnsurePictures();
    QPainter p(viewport());
    const QPalette& pal = viewport()->palette();
    const int first = verticalScrollBar()->value();
    // The extra row covers the one cut off at the bottom: 100 pixels with rows of 16 hold 6 whole
    // rows and part of a seventh.
    const int count = viewport()->height() / itemHeight_ + 1;
    const bool plusMinus = style_ == osPlusMinusText || style_ == osPlusMinusPictureText;
    const bool pictures = style_ == osPictureText || style_ == osPlusMinusPictureText;
    p.setFont(font());
    const QColor textColour = pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    // A line that fits the row's height is drawn from its baseline: the row's height less the line's,
    // halved, above its ascent. A taller line is drawn clipped to the row, as a paragraph.
    const QFontMetricsF metrics(font());
    const qreal lineHeight = metrics.ascent() + metrics.descent();
    const bool plainLine = lineHeight <= itemHeight_;
    // With a row height of 16, an ascent of 10 and a descent of 3, the baseline lies at 1.5 + 10 =
    // 11.5 below the top of the row.
    const qreal baseline = (itemHeight_ - lineHeight) / 2 + metrics.ascent();
    for (int r = first; r < first + count && r < int(rows_.size()); ++r) {
        const int pos = rows_[size_t(r)];
        const TOutlineNode& node = *items_[size_t(pos)];
        const int y = (r - first) * itemHeight_;
        int x = RowLeft(node);
        if (plusMinus) {
            if (node.HasItems())
                p.drawPixmap(x, y + (itemHeight_ - 16) / 2, node.expanded_ ? minus_ : plus_);
            x += PlusMinusWidth;
        }
        if (pictures) {
            const QPixmap& pic = !node.HasItems() ? leaf_ : node.expanded_ ? open_ : closed_;
            p.drawPixmap(x, y + (itemHeight_ - PictureSize) / 2, pic);
            x += PictureSize + PictureGap;
        }
        const bool selected = pos + 1 == selected_;
        if (selected) {
            // By now x has moved past the pictures, so the highlight covers only the text and its
            // padding.
            p.fillRect(QRect(x, y, TextWidth(node), itemHeight_), pal.color(QPalette::Highlight));
            p.setPen(pal.color(QPalette::HighlightedText));
        } else {
            p.setPen(textColour);
        }
        if (plainLine && PlainLatin1(node.text_)) {
            // The same line as drawing into the row's rectangle (left-aligned, centred, one line) gives,
            // without laying the text out as a paragraph first.
            p.drawText(QPointF(x + TextPadding, y + baseline), node.text_);
        } else {
            p.drawText(QRect(x, y, TextWidth(node), itemHeight_).adjusted(TextPadding, 0, 0, 0),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, node.text_);
        }
        if (selected && hasFocus()) {
            // A one-pixel outline extends one pixel past the rectangle's width and height, so it
            // is shrunk by one to stay inside the highlight.
            const QRect textRect(x, y, TextWidth(node), itemHeight_);
            p.setPen(QPen(pal.color(QPalette::HighlightedText), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(textRect.adjusted(0, 0, -1, -1));
        }
    }
}

void TOutline::Report(const TNotifyEvent& event) {
    RaiseEvent(event);
}

void TOutline::SelectRow(int row, bool report) {
    EnsureRows();
    if (rows_.empty())
        return;
    // Stepping past either end stays on the first or last row. If that row is already selected,
    // moved is false and OnClick is not reported.
    row = std::clamp(row, 0, int(rows_.size()) - 1);
    const int index = rows_[size_t(row)] + 1;
    const bool moved = index != selected_;
    selected_ = index;
    ScrollToRow(row);
    viewport()->update();
    if (report && moved)
        Report(OnClick);
}

void TOutline::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    const int index = ItemAt(at);
    if (index == 0)
        return;
    // Selected before any folding, so NodeChanged sees the clicked item as the selection and
    // leaves it there.
    selected_ = index;
    TOutlineNode& node = Items(index);
    // The rectangle is empty for an item without children and for styles without the sign, so such
    // a click only selects.
    if (PlusMinusRect(index).contains(at))
        node.SetExpanded(!node.expanded_);
    ScrollToRow(RowOf(selected_));
    viewport()->update();
    // Unlike a key, a click is reported even when the item was already selected. It comes last,
    // after folding and scrolling, so the handler sees the finished state.
    Report(OnClick);
}

void TOutline::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void TOutline::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const int index = ItemAt(at);
    if (index == 0)
        return;
    // The second press of a double click on the plus/minus picture is one more click on it.
    if (PlusMinusRect(index).contains(at)) {
        // This path selects, toggles and reports OnClick, so OnDblClick doesn't run for the sign.
        mousePressEvent(event);
        return;
    }
    // A double click elsewhere on an item unfolds or folds it.
    TOutlineNode& node = Items(index);
    selected_ = index;
    if (node.HasItems())
        node.SetExpanded(!node.expanded_);
    ScrollToRow(RowOf(selected_));
    viewport()->update();
    Report(OnDblClick);
}

void TOutline::keyPressEvent(QKeyEvent* event) {
    const int vk = VirtualKeyOf(event);
    int key = vk;
    if (!RunKeyDown(OnKeyDown, event, key))
        return;
    // The handler may have turned the key into another one.
    const bool plus = key == VK_ADD || (key == vk && event->key() == Qt::Key_Plus);
    // The typed character counts only while the handler has left the key code alone; otherwise a
    // key replaced by the handler would still fold the item.
    const bool minus = key == VK_SUBTRACT || (key == vk && event->key() == Qt::Key_Minus);
    // The handler may have changed the tree, and the End key below reads the size of rows_
    // directly.
    EnsureRows();
    // Without a shown selection this is -1, and the arrow and page keys then start at the first
    // row.
    const int current = selected_ > 0 ? RowOf(selected_) : -1;
    const int page = RowsPerPage();
    if (plus) {
        if (selected_ > 0)
            Items(selected_).Expand();
    } else if (minus) {
        if (selected_ > 0)
            Items(selected_).Collapse();
    } else if (key == VK_UP) {
        SelectRow(current < 0 ? 0 : current - 1, true);
    } else if (key == VK_DOWN) {
        SelectRow(current < 0 ? 0 : current + 1, true);
    } else if (key == VK_HOME) {
        SelectRow(0, true);
    } else if (key == VK_END) {
        SelectRow(int(rows_.size()) - 1, true);
    } else if (key == VK_PRIOR) {
        SelectRow(current < 0 ? 0 : current - page, true);
    } else if (key == VK_NEXT) {
        SelectRow(current < 0 ? 0 : current + page, true);
    } else {
        // Keys the outline has no use for go to the base class and are not accepted here.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TOutline::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TOutline::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // Every item is reset, including those folded away, since an old width would otherwise
        // come back into use when they are unfolded.
        for (TOutlineNode& item : nodes_)
            item.textWidth_ = -1;
        charAdvance_.fill(-1);
        maxWidth_ = -1;
        ScheduleLayout();
    }
    QAbstractScrollArea::changeEvent(event);
}

void TOutline::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // Catches up on the measuring that UpdateScrollBars put off while the outline was hidden.
    if (widthsPending_)
        UpdateScrollBars();
}

void TOutline::scrollContentsBy(int, int) {
    // Painting takes its offsets from the scroll bars, so a repaint is enough and no pixels are
    // moved.
    viewport()->update();
}
