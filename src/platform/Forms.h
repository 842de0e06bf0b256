#pragma once
// Forms: the program's windows. A window is a class derived from TForm whose constructor creates its
// named components (objectName = design name), places them in the client area and binds its handlers;
// CreateForm<T>() then makes it live (see below).
//
// FormStyle:
//  - fsMDIForm: the frame. Its client area (below its main menu) holds its aligned controls (a speed bar
//    at the top, a status bar at the bottom) and, aligned alClient in what they leave, the MDI area in
//    which the MDI children live (MDIClient()).
//  - fsMDIChild: a window inside the frame's MDI area (in a QMdiSubWindow); shown at once when created,
//    active, and placed by the child placement rule (ChildPlacement).
//  - fsNormal: a plain window, shown modally with ShowModal.
// Width/Height are the outer size, ClientWidth/ClientHeight the client area: the client is the outer
// size less 8 pixels in width and 28 in height (Fusion frames an MDI child with 4 px borders and a 24 px
// title; a top-level window gets the same client for the same outer size).
// Events run through Application->Dispatch. OnClose gets the close action: caFree destroys the form
// after the handler in progress has returned; caHide hides it; caNone keeps it open; caMinimize (the
// default of an MDI child) minimizes it. OnResize runs when the client size changes after OnCreate.
// OnActivate runs for a window when it is first shown and activated (coming back to it from a dialog,
// or from another program, is no new activation), and for an MDI child each time it becomes the
// active child.
// Access keys in the frame: Alt and a letter press the active MDI child's own control with that access
// letter ('&' in a button's caption; a label with a FocusControl hands the focus to it), a shown and
// enabled one, as a click does and leaving the focus where it is; only when the child has none does
// the frame's menu open its item with the letter.

#include "platform/Align.h"
#include "platform/Application.h"
#include "platform/Classes.h"
#include "platform/Graphics.h"
#include "platform/Services.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class QMdiArea;
class QMdiSubWindow;
class QEventLoop;
class TMainMenu;

enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = std::function<void(TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(bool& CanClose)>;

// The outer frame of a window around its client area.
inline constexpr int FormFrameWidth = 8;   // 4 px border left and right
inline constexpr int FormFrameHeight = 28; // 24 px title and 4 px border at the bottom

// Where an MDI child of the given outer size goes: centred in the frame's whole client area (speed bar
// and status bar included), each coordinate at least 0. The result counts in the MDI area.
QPoint ChildPlacement(int frameClientWidth, int frameClientHeight, int childWidth, int childHeight);

class TForm;
// A reference to a form that becomes null when the form is destroyed.
using TFormRef = QPointer<TForm>;

class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    // Set in the constructor, before CreateForm makes the form live. fsMDIForm creates the MDI area.
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption);

    // Outer place and size. An MDI child's position counts in the frame's MDI area.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetWidth(int width);
    void SetHeight(int height);
    void SetBounds(int left, int top, int width, int height);
    // The client area (below the main menu, if any), where the controls live.
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientWidth(int width);
    void SetClientHeight(int height);
    QRect ClientRect() const;

    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);

    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool ShowHint() const { return property("showHint").toBool(); }
    void SetShowHint(bool v) { setProperty("showHint", v); }

    // The control that gets the focus when the form is shown (and the focused control of the form).
    QWidget* ActiveControl() const;
    void SetActiveControl(QWidget* control);
    // The order in which Tab walks the controls; the first gets the focus when there is no ActiveControl.
    void SetTabOrder(std::initializer_list<QWidget*> controls);

    // The form's main menu (its menu bar). TMainMenu attaches itself to its owner form.
    TMainMenu* Menu() const;
    void SetMenu(TMainMenu* menu);

    bool Visible() const;
    void Show();
    // Asks the form to close: OnCloseQuery, then OnClose and its close action.
    void Close();
    // Closes the form at once when it is not shown modally; destroys it after the handler in progress.
    void Release();
    // Shows the form modally and returns the modal result once it has closed. The command boundary runs
    // first, so nothing stays half written while the window is open.
    int ShowModal();
    // Setting a modal result other than mrNone while the form is shown modally closes it.
    void SetModalResult(int result);

    // The frame's MDI area and children. MDIChildren(0) is the most recently active child.
    QMdiArea* MDIClient() const { return mdiArea_; }
    int MDIChildCount() const;
    TForm* MDIChildren(int index) const;
    TForm* ActiveMDIChild() const;
    // Places an MDI child by the child placement rule in its frame.
    void PlaceChild();
    // The frame an MDI child lives in (the main form, or else the latest frame made).
    static TForm* MDIFrame();

    TNotifyEvent OnCreate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TNotifyEvent OnResize;
    TNotifyEvent OnActivate;
    TNotifyEvent OnShow;
    TNotifyEvent OnDestroy;

    // Makes a constructed form live: an MDI child goes into the frame's MDI area and is placed, OnCreate
    // runs (its exception propagates), then an MDI child is shown, active. CreateForm calls it.
    void AfterConstruction();
    // Whether the form has been closed with caFree and waits to be destroyed.
    bool Releasing() const { return releasing_; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FrameWidget() const; // the subwindow of an MDI child, else the form itself
    bool CloseQuery();
    void LayoutClient();
    void ApplyPosition();
    void FocusFirstControl();
    void RunOnDestroy();
    void Activated();

    TFormStyle formStyle_ = fsNormal;
    TPosition position_ = poDesigned;
    TWindowState windowState_ = wsNormal;
    TFont font_ = DefaultFont();
    TColor color_ = clBtnFace;
    QPointer<QWidget> activeControl_;
    std::vector<QPointer<QWidget>> tabOrder_;
    QPointer<QObject> menu_; // the TMainMenu
    QMdiArea* mdiArea_ = nullptr;
    QPointer<QMdiSubWindow> subWindow_;
    QEventLoop* modalLoop_ = nullptr;
    int modalResult_ = mrNone;
    bool created_ = false;
    bool releasing_ = false;
    bool destroyRan_ = false;
    bool activatedOnce_ = false;
    QSize lastClientSize_;
};

// Constructs a window, then makes it live (TForm::AfterConstruction). When OnCreate throws, the half-made
// window is destroyed and the exception goes on to the caller. The form is owned by the platform: it is
// destroyed when it is freed (caFree, Release) or with its frame.
template <class T, class... A> T* CreateForm(A&&... args) {
    T* form = std::make_unique<T>(std::forward<A>(args)...).release();
    form->AfterConstruction(); // destroys the form itself when it throws
    return form;
}

enum TCursor : int { crDefault = 0, crArrow = -2, crHourGlass = -11 };

// The screen: its size and the mouse pointer of the whole application.
class TScreen {
public:
    TCursor Cursor() const { return cursor_; }
    // crHourGlass shows the hourglass over every window until the cursor is set back to crDefault.
    void SetCursor(TCursor cursor);
    int Width() const;
    int Height() const;

private:
    TCursor cursor_ = crDefault;
};

extern TScreen* const Screen;

// Sets the screen's pointer (the hourglass while a long operation runs) for as long as it lives, and
// the normal pointer (crDefault) again when it goes, also when the operation failed.
class TScreenCursor {
public:
    explicit TScreenCursor(TCursor cursor) { Screen->SetCursor(cursor); }
    ~TScreenCursor() { Screen->SetCursor(crDefault); }
    TScreenCursor(const TScreenCursor&) = delete;
    TScreenCursor& operator=(const TScreenCursor&) = delete;
};
