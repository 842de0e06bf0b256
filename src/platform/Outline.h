#pragma once
// The outline: a tree of text items drawn row by row. Every item, shown or folded away, has an index
// counted from 1 in tree order (an item, then its children and their children, then its next sibling).
// Items are kept in one array in that order, each knowing the number of its descendants, so adding at
// the end (the way trees are built: a parent, then its children) costs nothing and a tree of 50,000
// items is built, folded and drawn without a pause. Only the rows on screen are painted.

#include "platform/Classes.h"
#include "platform/Controls.h"
#include "platform/SysUtils.h"

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class TOutline;

// A failure of an outline operation: an index that names no item.
class EOutlineError : public Exception {
public:
    using Exception::Exception;
};

enum TOutlineStyle { osText, osPlusMinusText, osPictureText, osPlusMinusPictureText };

// One item of an outline. References stay valid while the outline lives (items are never moved in
// memory, only their place in the order changes as items are added before them).
class TOutlineNode {
    // Only the outline makes items.
    struct Key {
    private:
        Key() = default;
        friend class TOutline;
    };

public:
    TOutlineNode(Key, TOutline& owner, TOutlineNode* parent, QString text, int level)
        : owner_(owner), parent_(parent), text_(std::move(text)), level_(level) {}
    TOutlineNode(const TOutlineNode&) = delete;
    TOutlineNode& operator=(const TOutlineNode&) = delete;

    const QString& Text() const { return text_; }
    // 1 for an item at the top of the tree, 2 for its children, and so on.
    int Level() const { return level_; }
    bool HasItems() const { return descendants_ > 0; }
    bool Expanded() const { return expanded_; }
    // Unfolds or folds the item; an item without children stays folded.
    void SetExpanded(bool expanded);
    void Expand() { SetExpanded(true); }
    void Collapse() { SetExpanded(false); }
    // The item's index in the outline (from 1); found by a search, so it costs up to one look at
    // every item.
    int Index() const;
    TOutlineNode* Parent() const { return parent_; }
    // The texts from the top item down to this one, joined by the outline's ItemSeparator.
    QString FullPath() const;

private:
    friend class TOutline;

    TOutline& owner_;
    TOutlineNode* parent_;
    QString text_;
    int level_;
    int descendants_ = 0;
    bool expanded_ = false;
    mutable int textWidth_ = -1; // cached for the horizontal scroll range
};

class TOutline : public TControl<QAbstractScrollArea> {
    Q_OBJECT
public:
    explicit TOutline(QWidget* parent = nullptr);
    ~TOutline() override;

    // Adds an item as the last sibling of item `index` (the last item of its parent); index 0 adds at
    // level 1 after the last item. Returns the new item's index. New items are folded.
    int Add(int index, const QString& text);
    // Adds an item as the last child of item `index`; index 0 adds at level 1 after the last item.
    // Returns the new item's index.
    int AddChild(int index, const QString& text);

    int ItemCount() const { return int(items_.size()); }
    // The item with the given index (from 1). Throws EOutlineError "Invalid outline index" otherwise.
    TOutlineNode& Items(int index) const;
    // The first item whose full path (texts joined by ItemSeparator) is `path`, or 0.
    int GetTextItem(const QString& path) const;

    // The selected item's index, 0 when none. Setting 0 clears the selection; setting an item folded
    // away under a collapsed parent unfolds its parents so that it shows.
    int SelectedItem() const { return selected_; }
    void SetSelectedItem(int index);

    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);
    const QString& ItemSeparator() const { return separator_; }
    void SetItemSeparator(const QString& separator) { separator_ = separator; }
    TOutlineStyle OutlineStyle() const { return style_; }
    void SetOutlineStyle(TOutlineStyle style);

    void FullExpand();
    void FullCollapse();

    // Reported for a mouse click on an item (its text, picture or plus/minus picture) and for every
    // move of the selection by the keyboard. Runs through the application's dispatch.
    TNotifyEvent OnClick;
    // OnKeyDown (of every control) gets every key pressed in the outline, before the outline's own key
    // handling (Up, Down, Home, End, PgUp, PgDn move the selection; + and - unfold and fold); setting
    // the key to 0 stops that handling. OnDblClick runs for a double click on an item (not on its
    // plus/minus picture), after the outline has unfolded or folded it. A handler that fails ends the key.

    // Where an item is drawn in the viewport (empty when it is folded away or scrolled out of view):
    // its whole row, and its plus/minus picture (empty for an item without children or for a style
    // without the picture).
    QRect ItemRect(int index) const;
    QRect PlusMinusRect(int index) const;
    // The index of the item drawn at a viewport point, or 0.
    int ItemAt(const QPoint& point) const;
    // The number of rows shown when every parent is taken into account (items not folded away).
    int VisibleRowCount() const;

    // The pictures of osPlusMinusPictureText, drawn by the program: the plus and minus pictures are
    // 32 x 16 (a magnifying glass with a red plus or minus sign, beside a grey copy of it), the open
    // and closed folders and the leaf (a page of text) 14 x 14.
    static QPixmap PlusMinusPicture(bool plus);
    static QPixmap FolderPicture(bool open);
    static QPixmap LeafPicture();

    // The indentation of each level below the first, in pixels.
    static constexpr int LevelIndent = 16;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TOutlineNode;
    int Insert(TOutlineNode* parent, int position, const QString& text);
    int PositionOf(const TOutlineNode* node) const; // 0-based place in items_, -1 when absent
    void Changed(bool shapeChanged);
    void ScheduleLayout();
    void EnsureRows() const;
    void EnsurePictures();
    void UpdateScrollBars();
    void ScrollToRow(int row);
    int RowOf(int index) const; // -1 when folded away
    int RowsPerPage() const;
    void SelectRow(int row, bool report);
    void Report(const TNotifyEvent& event);
    int RowLeft(const TOutlineNode& node) const;
    int TextLeft(const TOutlineNode& node) const;
    int TextWidth(const TOutlineNode& node) const;
    // An upper bound of TextWidth without laying the text out, or -1 when there is no quick one.
    int WidthBound(const TOutlineNode& node) const;
    void NodeChanged(TOutlineNode& node, bool shapeChanged);
    static std::array<qint16, 256> MakeUnknownAdvances() {
        std::array<qint16, 256> a;
        a.fill(-1);
        return a;
    }

    // The items live in nodes_ (in the order they were added; a deque never moves them and allocates
    // them a block at a time); items_ holds them in tree order.
    std::deque<TOutlineNode> nodes_;
    std::vector<TOutlineNode*> items_;
    mutable std::vector<int> rows_; // positions (0-based) of the items shown, top to bottom
    mutable bool rowsDirty_ = true;
    mutable int maxWidth_ = -1;  // the right edge of the widest text measured, -1 to be found again
    mutable int boundWidth_ = 0; // the right edge, at most, of the texts not measured
    mutable std::array<qint16, 256> charAdvance_ = MakeUnknownAdvances(); // Latin-1 advances, -1 unknown
    int selected_ = 0;
    int itemHeight_ = 16;
    QString separator_ = QStringLiteral("\\");
    TOutlineStyle style_ = osPlusMinusPictureText;
    bool layoutPending_ = false;
    bool widthsPending_ = false; // the horizontal range waits until the outline is shown
    QPixmap plus_, minus_, open_, closed_, leaf_;
};
