#pragma once
// Menus. A TMenuItem is one entry: a caption in which '&' marks the access letter ("E&xit"), "-" for a
// separator line, a hint whose long part goes to Application->Hint while the item is highlighted, an
// OnClick handler, and items of its own (then it opens a submenu). A TMainMenu is a form's menu bar; a
// TPopupMenu opens at a point or as a control's popup menu (TControl::SetPopupMenu).
//
//     MainMenu1 = new TMainMenu(this);                 // attaches itself to its owner form
//     File1 = new TMenuItem(this, "File1", "&File", "File related commands");
//     MainMenu1->Add(File1);
//     FileExitItem = new TMenuItem(this, "FileExitItem", "E&xit", "Exit the application");
//     File1->Add(FileExitItem);
//     FileExitItem->OnClick = [this] { FileExitItemClick(); };

#include "platform/Classes.h"

#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QWidget;

class TMenuItem : public QObject {
    Q_OBJECT
public:
    explicit TMenuItem(QObject* owner = nullptr);
    TMenuItem(QObject* owner, const QString& name, const QString& caption, const QString& hint = {});
    ~TMenuItem() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint);
    bool Enabled() const;
    void SetEnabled(bool v);
    // A separator line (caption "-").
    bool IsLine() const { return caption_ == QLatin1String("-"); }

    TNotifyEvent OnClick;
    // Does what choosing the item does: OnClick runs (through the application's dispatch) if enabled.
    void Click();

    void Add(TMenuItem* item);
    int Count() const { return int(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(index); }
    TMenuItem* Parent() const { return parent_; }

    // The Qt objects behind the item: its action, and its submenu once it has items.
    QAction* Action() const { return action_; }
    QMenu* SubMenu() const { return submenu_.get(); }

private:
    friend class TMainMenu;
    friend class TPopupMenu;
    QWidget* Container(); // where the items' actions go: the menu bar, the popup or the submenu
    void WatchHover(QWidget* container);

    QString caption_;
    QString hint_;
    QAction* action_;
    std::unique_ptr<QMenu> submenu_;
    QPointer<QWidget> container_; // set for the root of a main or popup menu
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
};

class TMainMenu : public QObject {
    Q_OBJECT
public:
    // With a form as owner, the menu becomes that form's menu bar.
    explicit TMainMenu(QObject* owner = nullptr);
    ~TMainMenu() override;
    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    // The top-level items (File, Edit, ...).
    TMenuItem* Items() const { return root_; }
    void Add(TMenuItem* item) { root_->Add(item); }
    QMenuBar* MenuBar() const { return bar_.data(); }

private:
    TMenuItem* root_;
    QPointer<QMenuBar> bar_; // owned by the form once attached, else by this menu
};

class TPopupMenu : public QObject {
    Q_OBJECT
public:
    explicit TPopupMenu(QObject* owner = nullptr);
    ~TPopupMenu() override;
    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    TMenuItem* Items() const { return root_; }
    void Add(TMenuItem* item) { root_->Add(item); }
    // Opens the menu with its top left corner at a point of the screen.
    void Popup(int x, int y);
    QMenu* Menu() const { return menu_.get(); }

private:
    TMenuItem* root_;
    std::unique_ptr<QMenu> menu_;
};
