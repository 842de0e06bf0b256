/*
 * Makes one form class serve as main window, modal window, MDI frame and MDI child.
 * AfterConstruction finishes a form: it wraps a child in a subwindow of the frame and runs
 * OnCreate, so the style and size have to be set before it. From then on FrameWidget is the
 * subwindow, and position, state, showing and closing go through it. A close ends up in
 * closeEvent, which asks CloseQuery and OnClose, then hides, minimizes or releases the form. Flags
 * such as activatedOnce_, releasing_ and destroyRan_ keep steps that several events can trigger
 * from running twice.
 */
#include "platform/Forms.h"

#include "platform/Controls.h"
#include "platform/Menus.h"
#include "platform/SysUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>

namespace {
// The frames made so far, latest last (a frame leaves the list when it is destroyed).
std::vector<QPointer<TForm>>& Frames() {
    // A guarded pointer turns null when its frame is destroyed; MDIFrame drops the null entries
    // before it searches.
    static std::vector<QPointer<TForm>> frames;
    return frames;
}

// The control of a window that an access key presses: a button (or check box) whose caption has the
// key's access letter, or a label with one that hands the focus to its control. Only controls that are
// shown and enabled count; the first in the window's creation order wins. Null when none has it.
QWidget* AccessKeyControl(const QWidget* window, const QKeySequence& key) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled())
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // "&Play" gives Alt+P. A caption without an access letter gives an empty sequence,
            // which equals no key.
            if (QKeySequence::mnemonic(button->text()) == key)
                return button;
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            QWidget* buddy = label->buddy();
            if (buddy && buddy->isVisible() && buddy->isEnabled() && QKeySequence::mnemonic(label->text()) == key)
                return label;
        }
    }
    return nullptr;
}

// Alt and a letter in an MDI frame press the active child window's own control with that access letter
// before the frame's menu bar opens the menu item with it; the menu's access letters work when the
// child has no control with the letter. (Qt gives the menu bar's access letters to the whole frame, and
// a child's button loses to them.) The press acts as a click does and leaves the focus where it is.
class TChildAccessKeys : public QObject {
public:
    // On the application the filter sees a key before the widget that has the focus does. The
    // frame owns the filter, so the two go together.
    explicit TChildAccessKeys(TForm* frame) : QObject(frame), frame_(frame) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // MDI children lie inside the frame and have it as their window; keys typed in other
        // windows, such as a modal form, are left alone.
        if (!widget || widget->window() != frame_)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Alt must be the only modifier: Alt+Shift and a letter passes through, while the keypad
        // flag is ignored.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
            return false;
        const TForm* child = frame_->ActiveMDIChild();
        if (!child || !child->isVisible())
            return false;
        QWidget* control = AccessKeyControl(child, QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(key->key()))));
        if (!control)
            return false;
        // The override claims the key, so that no shortcut takes it; the press that follows presses the
        // control (once, however long the keys are held).
        event->accept();
        if (type == QEvent::KeyPress && !key->isAutoRepeat()) {
            if (auto* button = qobject_cast<QAbstractButton*>(control))
                button->click();
            else if (QWidget* buddy = static_cast<QLabel*>(control)->buddy())
                buddy->setFocus(Qt::ShortcutFocusReason);
        }
        return true;
    }

private:
    TForm* frame_;
};
} // namespace

QPoint ChildPlacement(int frameClientWidth, int frameClientHeight, int childWidth, int childHeight) {
    // A child of 400 x 300 in a client area of 800 x 600 goes to (200, 150). One 900 wide would
    // give -50, so 0 is used and its left edge stays in view.
    return QPoint(std::max(0, (frameClientWidth - childWidth) / 2), std::max(0, (frameClientHeight - childHeight) / 2));
}

TForm::TForm(QWidget* parent) : QWidget(parent) {
    setProperty("coffervaleForm", true);
    // Closing a form only hides it unless OnClose picks caFree; deleting goes through Release.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFont(font_.ToQFont());
    // Width and Height add the frame sizes back, so a new form reports 320 x 240.
    resize(320 - FormFrameWidth, 240 - FormFrameHeight);
}

TForm::~TForm() {
    // This covers a main form deleted without a close; closeEvent does the same for one that is
    // closed.
    if (Application && Application->MainForm() == this)
        Application->Terminate();
}

void TForm::SetFormStyle(TFormStyle style) {
    formStyle_ = style;
    // The area is made once, so setting the style again keeps the children it holds.
    if (style == fsMDIForm && !mdiArea_) {
        mdiArea_ = new QMdiArea(this);
        mdiArea_->setObjectName(QStringLiteral("MDIClient"));
        mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        SetAlignOf(mdiArea_, alClient);
        connect(mdiArea_, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow* sub) {
            // Qt sends a null subwindow when none is active any more. This is where a child's
            // OnActivate comes from each time it is activated; top-level forms get theirs through
            // Activated.
            if (auto* child = sub ? qobject_cast<TForm*>(sub->widget()) : nullptr; child && child->OnActivate)
                Application->Dispatch(child->OnActivate);
        });
        Frames().emplace_back(this);
        new TChildAccessKeys(this);
        LayoutClient();
    }
}

void TForm::SetCaption(const QString& caption) {
    setWindowTitle(caption);
}

QWidget* TForm::FrameWidget() const {
    if (subWindow_)
        return subWindow_.data();
    return const_cast<TForm*>(this);
}

int TForm::Left() const {
    return FrameWidget()->x();
}
int TForm::Top() const {
    return FrameWidget()->y();
}
int TForm::Width() const {
    // A subwindow's width already includes its frame, while Qt's width of a top-level window is
    // the client area alone, so the frame is added here and taken off in SetWidth.
    return subWindow_ ? subWindow_->width() : width() + FormFrameWidth;
}
int TForm::Height() const {
    return subWindow_ ? subWindow_->height() : height() + FormFrameHeight;
}

void TForm::SetWidth(int w) {
    if (subWindow_)
        subWindow_->resize(w, subWindow_->height());
    else
        resize(std::max(0, w - FormFrameWidth), height());
}

void TForm::SetHeight(int h) {
    if (subWindow_)
        subWindow_->resize(subWindow_->width(), h);
    else
        resize(width(), std::max(0, h - FormFrameHeight));
}

void TForm::SetBounds(int left, int top, int w, int h) {
    FrameWidget()->move(left, top);
    SetWidth(w);
    SetHeight(h);
}

namespace {
// The menu bar's height as it is laid out (LayoutClient gives it its preferred height).
int MenuHeight(const TMainMenu* menu) {
    // The size hint holds even before the first layout, when the bar's real height is not yet set.
    return menu ? menu->MenuBar()->sizeHint().height() : 0;
}
} // namespace

TMainMenu* TForm::Menu() const {
    return qobject_cast<TMainMenu*>(menu_.data());
}

int TForm::ClientWidth() const {
    return width();
}
int TForm::ClientHeight() const {
    return height() - MenuHeight(Menu());
}
void TForm::SetClientWidth(int w) {
    SetWidth(w + FormFrameWidth);
}
void TForm::SetClientHeight(int h) {
    // On a top-level form with a menu 20 high, a client height of 200 makes the widget 220 high;
    // ClientHeight takes the 20 off again.
    SetHeight(h + MenuHeight(Menu()) + FormFrameHeight);
}
QRect TForm::ClientRect() const {
    return QRect(0, MenuHeight(Menu()), width(), ClientHeight());
}

TWindowState TForm::WindowState() const {
    const QWidget* w = FrameWidget();
    // A visible window is asked directly, since the user can change its state. A hidden one
    // reports the stored state, which Show will apply.
    if (w->isVisible())
        return w->isMaximized() ? wsMaximized : w->isMinimized() ? wsMinimized : wsNormal;
    return windowState_;
}

void TForm::SetWindowState(TWindowState state) {
    windowState_ = state;
    QWidget* w = FrameWidget();
    if (!w->isVisible())
        return;
    switch (state) {
    case wsMaximized:
        w->showMaximized();
        break;
    case wsMinimized:
        w->showMinimized();
        break;
    case wsNormal:
        w->showNormal();
        break;
    }
}

void TForm::SetFont(const TFont& font) {
    font_ = font;
    ApplyFont(this, font);
}

void TForm::SetColor(TColor color) {
    color_ = color;
    ApplyColor(this, color);
}

QWidget* TForm::ActiveControl() const {
    QWidget* focused = focusWidget();
    // The form itself does not count as a control; without a focused child the control chosen by
    // SetActiveControl is returned.
    if (focused && focused != this && isAncestorOf(focused))
        return focused;
    return activeControl_.data();
}

void TForm::SetActiveControl(QWidget* control) {
    activeControl_ = control;
    // On a hidden form the control is only remembered, and FocusFirstControl gives it the focus
    // when the form is shown.
    if (control && Visible())
        control->setFocus(Qt::OtherFocusReason);
}

void TForm::SetTabOrder(std::initializer_list<QWidget*> controls) {
    // The list is kept as well as passed to Qt, because FocusFirstControl searches it in this
    // order.
    tabOrder_.assign(controls.begin(), controls.end());
    QWidget* previous = nullptr;
    for (QWidget* c : controls) {
        if (previous)
            QWidget::setTabOrder(previous, c);
        previous = c;
    }
}

void TForm::FocusFirstControl() {
    QWidget* target = activeControl_.data();
    if (!target) {
        for (const auto& c : tabOrder_)
            if (c && c->isVisibleTo(this) && c->isEnabled() && c->focusPolicy() != Qt::NoFocus) {
                target = c.data();
                break;
            }
    }
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

void TForm::SetMenu(TMainMenu* menu) {
    menu_ = menu;
    if (menu) {
        menu->MenuBar()->setParent(this);
        // setParent hides a widget, so the bar has to be shown again.
        menu->MenuBar()->show();
    }
    LayoutClient();
}

void TForm::LayoutClient() {
    if (const TMainMenu* menu = Menu(); menu && menu->MenuBar()) {
        QMenuBar* bar = menu->MenuBar();
        bar->setGeometry(0, 0, width(), bar->sizeHint().height());
    }
    // The area starts below the menu bar, so aligned controls, the MDI area among them, never
    // slide under it.
    SetAlignArea(this, ClientRect());
}

bool TForm::Visible() const {
    if (subWindow_)
        return !subWindow_->isHidden() && !isHidden();
    return !isHidden();
}

void TForm::ApplyPosition() {
    // MDI children are left out because PlaceChild centres them in their frame.
    if (position_ != poScreenCenter || subWindow_)
        return;
    const QSize screen(Screen->Width(), Screen->Height());
    move(std::max(0, (screen.width() - Width()) / 2), std::max(0, (screen.height() - Height()) / 2));
}

void TForm::Show() {
    if (subWindow_) {
        show();
        subWindow_->show();
        if (windowState_ == wsMaximized)
            subWindow_->showMaximized();
        subWindow_->mdiArea()->setActiveSubWindow(subWindow_);
        FocusFirstControl();
        return;
    }
    // Only a hidden form is positioned; showing a visible one again must not move it from where
    // the user put it.
    if (!isVisible())
        ApplyPosition();
    if (windowState_ == wsMaximized) {
        // The restored size is the screen's work area: without a window manager to maximize it (Xvfb),
        // the window still covers the screen.
        if (!activatedOnce_)
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                setGeometry(screen->availableGeometry());
        showMaximized();
    } else if (windowState_ == wsMinimized)
        showMinimized();
    else
        show();
    raise();
    activateWindow();
    FocusFirstControl();
    // The activation event may come late or not at all without a window manager. Whichever of this
    // line and event() comes first runs OnActivate, and the flag stops the other.
    if (!activatedOnce_)
        Activated();
}

void TForm::Close() {
    if (subWindow_)
        subWindow_->close();
    else
        close();
}

void TForm::Release() {
    if (releasing_)
        return;
    // The flag goes up before the form is handed over: a second Release does nothing, and
    // closeEvent accepts without asking. A child is passed as its subwindow, which takes the form
    // with it.
    releasing_ = true;
    Application->ReleaseAfterCommand(FrameWidget());
}

int TForm::ShowModal() {
    if (modalLoop_ || subWindow_)
        throw Exception(QStringLiteral("Cannot make a visible window modal"));
    RunCommandBoundary();
    // The window that was active owns the modal window while it is shown (it stays above it).
    if (!parentWidget())
        if (QWidget* owner = QApplication::activeWindow(); owner && owner != this)
            setParent(owner, windowFlags() | Qt::Window);
    // A handler may destroy the form while the loop runs. After that no member may be touched, so
    // the guarded pointer is tested first and mrCancel is returned.
    QPointer<TForm> self(this);
    QEventLoop loop;
    // The loop must be known before Show, because OnShow may already set a result and
    // SetModalResult closes only a form that has a loop.
    modalLoop_ = &loop;
    modalResult_ = mrNone;
    setWindowModality(Qt::ApplicationModal);
    {
        // The handlers of the modal window are commands of their own: each ends with its command boundary.
        TApplication::TModalScope modal(*Application);
        Show();
        // If OnShow has set a result or hidden the form, the loop is not started: a quit that came
        // before exec would be lost and the call would hang.
        if (modalResult_ == mrNone && isVisible())
            loop.exec(QEventLoop::DialogExec);
    }
    if (!self)
        return mrCancel;
    modalLoop_ = nullptr;
    setWindowModality(Qt::NonModal);
    if (isVisible())
        hide();
    return modalResult_;
}

void TForm::SetModalResult(int result) {
    modalResult_ = result;
    // The close goes through closeEvent, which may refuse it and set the result back to mrNone;
    // the form then stays open.
    if (modalLoop_ && result != mrNone)
        close();
}

bool TForm::CloseQuery() {
    // A frame asks its children before itself, and the first refusal ends the round. Children
    // already being released are not asked.
    if (formStyle_ == fsMDIForm)
        for (int i = 0; i < MDIChildCount(); ++i)
            if (TForm* child = MDIChildren(i); !child->Releasing() && !child->CloseQuery())
                return false;
    bool canClose = true;
    if (OnCloseQuery)
        canClose = Application->DispatchCompleted([&] { OnCloseQuery(canClose); }) && canClose;
    return canClose;
}

void TForm::closeEvent(QCloseEvent* event) {
    if (releasing_) {
        event->accept();
        return;
    }
    if (!CloseQuery()) {
        if (modalLoop_)
            modalResult_ = mrNone;
        event->ignore();
        return;
    }
    // Without an OnClose handler an MDI child is minimized and other forms are hidden. If the
    // handler does not complete, the form stays open.
    TCloseAction action = formStyle_ == fsMDIChild ? caMinimize : caHide;
    if (OnClose && !Application->DispatchCompleted([&] { OnClose(action); }))
        action = caNone;
    // A refused close clears the result, so the modal form goes on waiting. A close without a
    // result, as from the title bar, counts as mrCancel.
    if (modalLoop_) {
        if (action == caNone)
            modalResult_ = mrNone;
        else if (modalResult_ == mrNone)
            modalResult_ = mrCancel;
    }
    // caNone and caMinimize return at once. Only a form that is hidden or released reaches the
    // lines after the switch, which end the modal loop and, for the main form, the program.
    switch (action) {
    case caNone:
        event->ignore();
        return;
    case caMinimize:
        event->ignore();
        FrameWidget()->showMinimized();
        return;
    case caHide:
        event->accept();
        if (subWindow_)
            subWindow_->hide();
        break;
    case caFree:
        event->accept();
        if (subWindow_)
            subWindow_->hide();
        Release();
        break;
    }
    if (modalLoop_)
        modalLoop_->quit();
    if (Application && Application->MainForm() == this)
        Application->Terminate();
}

void TForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutClient();
    const QSize client(ClientWidth(), ClientHeight());
    // Sizes set before created_ is true raise no OnResize. The new size is stored before the
    // handler runs, so a resize made inside it is compared with the right value.
    if (created_ && client != lastClientSize_) {
        lastClientSize_ = client;
        if (OnResize)
            Application->Dispatch(OnResize);
    }
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    LayoutClient();
    // A spontaneous show comes from the window system, such as restoring a minimized window, and
    // does not run OnShow.
    if (OnShow && !event->spontaneous())
        Application->Dispatch(OnShow);
}

void TForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hiding a modal form by any route ends its loop; otherwise ShowModal would wait for a window
    // nobody can see.
    if (modalLoop_ && !event->spontaneous())
        modalLoop_->quit();
}

void TForm::Activated() {
    // Set before the handler runs, so an activation event that arrives during it does not start it
    // again.
    activatedOnce_ = true;
    if (OnActivate)
        Application->Dispatch(OnActivate);
}

bool TForm::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::DeferredDelete:
        // OnDestroy runs here and not in the destructor, where the parts of a derived form are
        // already gone. A form removed by a plain delete does not pass this point.
        RunOnDestroy();
        return QWidget::event(event); // destroys the form
    case QEvent::WindowActivate:
        if (isWindow() && !activatedOnce_)
            Activated();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
    // The subwindow of an MDI child is what gets destroyed when the child is freed. The event's type
    // comes first: events reach this filter also while the subwindow is being destroyed, when it is no
    // QMdiSubWindow any more and the guarded pointer may not be read as one.
    if (event->type() == QEvent::DeferredDelete && watched == subWindow_)
        RunOnDestroy();
    return QWidget::eventFilter(watched, event);
}

void TForm::RunOnDestroy() {
    if (destroyRan_)
        return;
    // Both the form's own event and its subwindow's can lead here, so the flag is set first. A
    // frame runs its children's handlers before its own, while they all still exist.
    destroyRan_ = true;
    if (formStyle_ == fsMDIForm)
        for (int i = 0; i < MDIChildCount(); ++i)
            MDIChildren(i)->RunOnDestroy();
    if (OnDestroy)
        Application->Dispatch(OnDestroy);
}

int TForm::MDIChildCount() const {
    if (!mdiArea_)
        return 0;
    int n = 0;
    // Only subwindows that hold a TForm count, as in MDIChildren, so the valid indexes there run
    // from 0 to this count less one.
    for (QMdiSubWindow* sub : mdiArea_->subWindowList())
        if (qobject_cast<TForm*>(sub->widget()))
            ++n;
    return n;
}

TForm* TForm::MDIChildren(int index) const {
    if (!mdiArea_)
        return nullptr;
    QList<QMdiSubWindow*> subs = mdiArea_->subWindowList(QMdiArea::ActivationHistoryOrder);
    std::reverse(subs.begin(), subs.end()); // Qt gives the oldest first; the most recent comes first here
    int i = 0;
    // After activating A, B and C in turn, index 0 gives C and index 2 gives A. i moves on only
    // for forms, and an index out of range ends in null.
    for (QMdiSubWindow* sub : subs)
        if (auto* form = qobject_cast<TForm*>(sub->widget()); form && i++ == index)
            return form;
    return nullptr;
}

TForm* TForm::ActiveMDIChild() const {
    if (!mdiArea_)
        return nullptr;
    // The current subwindow remains set while another window of the desktop is active, when Qt's
    // active one would be null.
    QMdiSubWindow* sub = mdiArea_->currentSubWindow();
    return sub ? qobject_cast<TForm*>(sub->widget()) : nullptr;
}

TForm* TForm::MDIFrame() {
    // The main form comes first when it is a frame; otherwise the newest frame that is not being
    // released is taken.
    if (Application)
        if (auto* main = qobject_cast<TForm*>(Application->MainForm()); main && main->FormStyle() == fsMDIForm)
            return main;
    auto& frames = Frames();
    frames.erase(std::remove(frames.begin(), frames.end(), nullptr), frames.end());
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (!(*it)->Releasing())
            return it->data();
    return nullptr;
}

void TForm::PlaceChild() {
    if (!subWindow_)
        return;
    auto* frame = qobject_cast<TForm*>(subWindow_->mdiArea()->parentWidget());
    if (!frame)
        return;
    subWindow_->move(ChildPlacement(frame->ClientWidth(), frame->ClientHeight(), Width(), Height()));
}

void TForm::AfterConstruction() {
    try {
        if (formStyle_ == fsMDIChild) {
            TForm* frame = MDIFrame();
            if (!frame)
                throw Exception(QStringLiteral("Cannot create form. No MDI forms are currently active"));
            // Read before the form is wrapped, while Width and Height still describe it as a
            // window of its own; the subwindow then gets this outer size.
            const QSize outer(Width(), Height());
            QMdiSubWindow* sub = frame->mdiArea_->addSubWindow(this);
            // The area marks a subwindow it creates for deletion on close. That is undone here,
            // because a closed child may only be hidden or minimized.
            sub->setAttribute(Qt::WA_DeleteOnClose, false);
            sub->installEventFilter(this);
            subWindow_ = sub;
            sub->resize(outer);
            resize(outer.width() - FormFrameWidth, outer.height() - FormFrameHeight);
            PlaceChild();
        }
        lastClientSize_ = QSize(ClientWidth(), ClientHeight());
        // OnCreate is called directly and not through Dispatch, so its exception reaches the catch
        // below and then the caller.
        if (OnCreate)
            OnCreate();
        created_ = true;
        // Taken again because OnCreate may have changed the size; that change is then not reported
        // as a resize later.
        lastClientSize_ = QSize(ClientWidth(), ClientHeight());
        if (formStyle_ == fsMDIChild)
            Show();
    } catch (...) {
        // The half-made form goes; the caller sees the exception.
        if (QMdiSubWindow* sub = subWindow_.data())
            delete sub;
        else
            delete this;
        throw;
    }
}

// The screen.

void TScreen::SetCursor(TCursor cursor) {
    if (cursor == cursor_)
        return;
    // Qt stacks override cursors. Taking the old one off before setting the next keeps a single
    // entry, so one return to crDefault restores the normal cursor.
    if (cursor_ != crDefault)
        QApplication::restoreOverrideCursor();
    cursor_ = cursor;
    if (cursor == crHourGlass)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (cursor == crArrow)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
}

int TScreen::Width() const {
    const QScreen* s = QGuiApplication::primaryScreen();
    // Without a screen the size is 0; ApplyPosition then gets a negative offset and uses 0.
    return s ? s->geometry().width() : 0;
}

int TScreen::Height() const {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

namespace {
TScreen screenObject;
}
TScreen* const Screen = &screenObject;
