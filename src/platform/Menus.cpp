/*
 * Wraps Qt's menu classes so that a tree of items drives actions, submenus and hints. Each item
 * owns a QAction that carries a pointer back to it, since Qt's hover signals deliver only the
 * action. Adding an item records it in its parent's list and puts its action into the parent's
 * container: the bar or popup for a root, a submenu for the rest. A triggered action runs OnClick
 * through the application's dispatch.
 */
#include "platform/Menus.h"

#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Hints.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {
constexpr const char* ItemProperty = "coffervaleMenuItem";

TMenuItem* ItemOf(const QAction* action) {
    return action ? qobject_cast<TMenuItem*>(action->property(ItemProperty).value<QObject*>()) : nullptr;
}
} // namespace

TMenuItem::TMenuItem(QObject* owner) : QObject(owner), action_(new QAction(this)) {
    action_->setProperty(ItemProperty, QVariant::fromValue<QObject*>(this));
    connect(action_, &QAction::triggered, this, [this] {
        if (OnClick)
            Application->Dispatch(OnClick);
    });
}

TMenuItem::TMenuItem(QObject* owner, const QString& name, const QString& caption, const QString& hint)
    : TMenuItem(owner) {
    setObjectName(name);
    SetCaption(caption);
    SetHint(hint);
}

TMenuItem::~TMenuItem() {
    // Both directions are unlinked, so neither the parent's list nor the children's parent_ is
    // left pointing at a destroyed item. The children themselves are not deleted here.
    if (parent_)
        std::erase(parent_->items_, this);
    for (TMenuItem* item : items_)
        item->parent_ = nullptr;
}

void TMenuItem::SetCaption(const QString& caption) {
    caption_ = caption;
    // IsLine reads caption_, so caption_ has to be stored first. The caption "-" gives a separator
    // with an empty text.
    action_->setSeparator(IsLine());
    action_->setText(IsLine() ? QString() : caption);
}

void TMenuItem::SetHint(const QString& hint) {
    hint_ = hint;
    action_->setStatusTip(GetLongHint(hint));
    if (!hint.isEmpty())
        TrackHints();
}

bool TMenuItem::Enabled() const {
    return action_->isEnabled();
}
void TMenuItem::SetEnabled(bool v) {
    action_->setEnabled(v);
}
void TMenuItem::Click() {
    if (action_->isEnabled())
        action_->trigger();
}

void TMenuItem::WatchHover(QWidget* container) {
    // The highlighted item's hint (its long part) is the application's hint; an item without one clears it.
    auto show = [](QAction* action) {
        const TMenuItem* item = ItemOf(action);
        Application->SetHint(item ? GetLongHint(item->Hint()) : QString());
    };
    if (auto* menu = qobject_cast<QMenu*>(container)) {
        connect(menu, &QMenu::hovered, this, show);
        connect(menu, &QMenu::aboutToHide, this, [] { Application->SetHint(QString()); });
    } else if (auto* bar = qobject_cast<QMenuBar*>(container))
        connect(bar, &QMenuBar::hovered, this, show);
}

QWidget* TMenuItem::Container() {
    if (container_)
        return container_;
    // The submenu is made on the first Add, so an item without children stays a plain entry that
    // can be triggered.
    if (!submenu_) {
        submenu_ = std::make_unique<QMenu>();
        submenu_->setObjectName(objectName());
        action_->setMenu(submenu_.get());
        WatchHover(submenu_.get());
    }
    return submenu_.get();
}

void TMenuItem::Add(TMenuItem* item) {
    if (item->parent_)
        std::erase(item->parent_->items_, item);
    item->parent_ = this;
    items_.push_back(item);
    Container()->addAction(item->action_);
}

TMainMenu::TMainMenu(QObject* owner) : QObject(owner), root_(new TMenuItem(this)), bar_(new QMenuBar) {
    // The root's container has to be set before the first Add; otherwise Container would create a
    // submenu and the items would never reach the bar.
    root_->container_ = bar_;
    root_->WatchHover(bar_);
    if (auto* form = qobject_cast<TForm*>(owner))
        form->SetMenu(this);
}

TMainMenu::~TMainMenu() {
    // A bar with a parent is deleted by that parent; if that has already happened, the QPointer is
    // null.
    if (bar_ && !bar_->parent())
        delete bar_;
}

TPopupMenu::TPopupMenu(QObject* owner) : QObject(owner), root_(new TMenuItem(this)), menu_(std::make_unique<QMenu>()) {
    root_->container_ = menu_.get();
    root_->WatchHover(menu_.get());
}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Popup(int x, int y) {
    menu_->popup(QPoint(x, y));
}

void AttachPopupMenu(QWidget* control, TPopupMenu* menu) {
    // Ends every earlier connection of this signal, so that a replaced menu doesn't open together
    // with the new one.
    QObject::disconnect(control, &QWidget::customContextMenuRequested, nullptr, nullptr);
    control->setContextMenuPolicy(menu ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
    if (!menu)
        return;
    // With the menu as context object, Qt drops the connection when the menu is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(control, &QWidget::customContextMenuRequested, menu, [control, menu](const QPoint& pos) {
        // A scroll area reports the point in its viewport.
        const auto* area = qobject_cast<QAbstractScrollArea*>(control);
        const QPoint global = area ? area->viewport()->mapToGlobal(pos) : control->mapToGlobal(pos);
        menu->Popup(global.x(), global.y());
    });
}
