// Forms: the MDI frame and its children, the close actions, creation, modal showing.
#include "platform/Forms.h"

#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"
#include "support/ScriptedServices.h"
#include "support/Wait.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Delivers the pending deferred deletions of every object, which is how a form closed with caFree
// finally goes away. An ordinary processEvents call does not deliver them here, so a test can
// first check that a closed form is still alive, then call this and check that it is gone.
void FreeReleasedForms() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A frame with a 46 px bar at the top and a 25 px bar at the bottom. The layout and placement
// tests count on these two heights: a client height of 560 leaves 560 - 46 - 25 = 489 for the MDI
// area.
class TestFrame : public TForm {
public:
    TestFrame(int clientWidth, int clientHeight) {
        SetName(QStringLiteral("Frame"));
        SetFormStyle(fsMDIForm);
        SetCaption(QStringLiteral("Frame"));
        SpeedPanel = new TLabel(this);
        // With automatic sizing off, the height is the fixed number below and not one that follows
        // the text or font.
        SpeedPanel->SetAutoSize(false);
        SpeedPanel->SetHeight(46);
        SetAlignOf(SpeedPanel, alTop);
        StatusBar = new TLabel(this);
        StatusBar->SetAutoSize(false);
        StatusBar->SetHeight(25);
        SetAlignOf(StatusBar, alBottom);
        SetClientWidth(clientWidth);
        SetClientHeight(clientHeight);
    }
    TLabel* SpeedPanel;
    TLabel* StatusBar;
};

// An MDI child of a given outer size. It is never handed its frame, so a frame has to exist before
// CreateForm makes one.
class TestChild : public TForm {
public:
    TestChild(const QString& name, int width, int height) {
        SetName(name);
        SetFormStyle(fsMDIChild);
        SetCaption(name);
        SetWidth(width);
        SetHeight(height);
        // Without a handler, closing an MDI child minimizes it. Tests that need another outcome
        // replace this handler before they close the child.
        OnClose = [](TCloseAction& action) { action = caFree; };
    }
};

// A frame shown at a given client size, destroyed after the test with whatever children it still has.
class FrameTest : public ::testing::Test {
protected:
    // Creates the frame and lets the pending events run, so that its bars and MDI area are laid
    // out before a test measures them or adds children. Tests that must set something between
    // creation and showing build the frame themselves.
    void MakeFrame(int clientWidth, int clientHeight) {
        frame = CreateForm<TestFrame>(clientWidth, clientHeight);
        frame->Show();
        QApplication::processEvents();
    }
    // A test may already have destroyed the frame. The QPointer is then null and the delete does
    // nothing. The flush afterwards removes forms that were closed but still wait for their
    // deletion, so none of them reaches the next test.
    void TearDown() override {
        delete frame.data();
        FreeReleasedForms();
    }
    // Becomes null by itself when the frame is destroyed, which the closing test checks and
    // TearDown relies on.
    QPointer<TestFrame> frame;
    // Lives as long as the fixture, so it is still in place while TearDown destroys the frame and
    // its children.
    ScopedScriptedServices services;
};

TEST_F(FrameTest, MaximizedFrameCoversTheScreensWorkArea) {
    frame = CreateForm<TestFrame>(300, 200);
    // The state is set before the first Show, so the frame has to open maximized instead of at its
    // 300 x 200 client size.
    frame->SetWindowState(wsMaximized);
    frame->Show();
    QApplication::processEvents();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // Whatever frame the platform draws around a maximized window, the client fills the rest.
    EXPECT_GE(frame->ClientWidth(), work.width() - FormFrameWidth);
    // The frame's own border and title may take up to FormFrameHeight from the work area, so the
    // check allows a range and not one exact height.
    EXPECT_GE(frame->ClientHeight(), work.height() - FormFrameHeight);
    EXPECT_LE(frame->ClientWidth(), work.width());
    EXPECT_EQ(frame->WindowState(), wsMaximized);
}

TEST_F(FrameTest, MdiAreaFillsWhatTheSpeedBarAndStatusBarLeave) {
    MakeFrame(800, 560);
    ASSERT_EQ(frame->ClientWidth(), 800);
    ASSERT_EQ(frame->ClientHeight(), 560);
    EXPECT_EQ(frame->SpeedPanel->geometry(), QRect(0, 0, 800, 46));
    EXPECT_EQ(frame->StatusBar->geometry(), QRect(0, 560 - 25, 800, 25));
    // The area starts right under the top bar, at y = 46, and is 489 high, so it ends at 535,
    // where the status bar begins.
    EXPECT_EQ(frame->MDIClient()->geometry(), QRect(0, 46, 800, 560 - 46 - 25));
}

struct ClientCase {
    int width, height;
};
// Takes the frame helpers from FrameTest and the outer size of the child from the parameter.
class ClientSizeTest : public FrameTest, public ::testing::WithParamInterface<ClientCase> {};

// Measured on a real subwindow: the child's widget lies 4 px in from the sides and 24 px below the top.
TEST_P(ClientSizeTest, ClientIsOuterLessEightByTwentyEight) {
    const ClientCase c = GetParam();
    MakeFrame(1000, 700);
    auto* child = CreateForm<TestChild>(QStringLiteral("Child"), c.width, c.height);
    // The subwindow lays out the child's widget through events, so the sizes are read only after
    // these have run.
    QApplication::processEvents();
    // The child's widget sits inside a QMdiSubWindow. Width() and Height() speak of that outer
    // window, while size() is the inner widget, so the two differ by the border and title.
    auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->size(), QSize(c.width, c.height));
    EXPECT_EQ(child->Width(), c.width);
    EXPECT_EQ(child->Height(), c.height);
    // For the 423 x 322 case the client is 415 x 294. The 8 px are 4 on each side; the 28 px are
    // the 24 above the widget and 4 below it.
    EXPECT_EQ(child->ClientWidth(), c.width - 8);
    EXPECT_EQ(child->ClientHeight(), c.height - 28);
    EXPECT_EQ(child->size(), QSize(c.width - 8, c.height - 28)); // the widget itself, as laid out by Qt
    EXPECT_EQ(child->geometry().topLeft(), QPoint(4, 24));
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ClientSizeTest,
                         ::testing::Values(ClientCase{423, 322}, ClientCase{600, 386}, ClientCase{591, 378}),
                         [](const auto& info) {
                             // Gives names such as Outer423x322. A test name suffix may hold only
                             // letters, digits and underscores, and it must differ between the
                             // cases.
                             return "Outer" + std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

// Checks the placement arithmetic alone, with no form created. Half the spare room goes to the
// left and the top, rounded down, and a child larger than the frame starts at 0.
TEST(ChildPlacement, CentresInTheFrameClientAreaAndNeverGoesNegative) {
    struct Case {
        // For 801 x 601 and a child of 600 x 386 the spare room is 201 and 215, giving 100 and
        // 107. The axes are limited separately: 1024 x 300 with a child of 591 x 378 gives 433 / 2
        // = 216 across but 0 down, since 300 - 378 is negative.
        int frameW, frameH, childW, childH, left, top;
    } cases[] = {
        {800, 600, 423, 322, 188, 139}, {801, 601, 600, 386, 100, 107}, {600, 386, 600, 386, 0, 0},
        {300, 200, 423, 322, 0, 0},     {1024, 300, 591, 378, 216, 0},  {424, 323, 423, 322, 0, 0},
    };
    for (const Case& c : cases) {
        const QPoint p = ChildPlacement(c.frameW, c.frameH, c.childW, c.childH);
        EXPECT_EQ(p, QPoint(c.left, c.top)) << c.frameW << "x" << c.frameH << " " << c.childW << "x" << c.childH;
    }
}

TEST_F(FrameTest, ChildIsPlacedByTheWholeClientAreaButCountsInTheMdiArea) {
    MakeFrame(1000, 700);
    auto* child = CreateForm<TestChild>(QStringLiteral("Child"), 423, 322);
    QApplication::processEvents();
    // Centred in 1000 x 700 (speed and status bar included), measured from the MDI area's top left.
    EXPECT_EQ(child->Left(), (1000 - 423) / 2);
    // The top is 378 / 2 = 189, although the MDI area itself is only 700 - 46 - 25 = 629 high.
    EXPECT_EQ(child->Top(), (700 - 322) / 2);
    // Maps the subwindow's corner into the frame's coordinates. The MDI area starts 46 px down, so
    // the child shows at y = 46 + 189 = 235, while x stays 288.
    const QPoint inFrame = child->parentWidget()->mapTo(frame.data(), QPoint(0, 0));
    EXPECT_EQ(inFrame, QPoint((1000 - 423) / 2, 46 + (700 - 322) / 2));
}

TEST_F(FrameTest, NewChildIsShownAndActive) {
    MakeFrame(1000, 700);
    auto* child = CreateForm<TestChild>(QStringLiteral("Child"), 423, 322);
    // The test neither calls Show nor runs events: CreateForm itself has to show and activate an
    // MDI child before it returns.
    EXPECT_TRUE(child->Visible());
    EXPECT_EQ(frame->ActiveMDIChild(), child);
    EXPECT_EQ(frame->MDIChildCount(), 1);
    EXPECT_EQ(frame->MDIChildren(0), child);
}

TEST_F(FrameTest, MdiChildrenRunFromTheMostRecentlyActive) {
    MakeFrame(1000, 700);
    TForm* a = CreateForm<TestChild>(QStringLiteral("A"), 423, 322);
    TForm* b = CreateForm<TestChild>(QStringLiteral("B"), 423, 322);
    TForm* c = CreateForm<TestChild>(QStringLiteral("C"), 423, 322);
    // Reads the list anew at each call, so the same lambda shows the order after every activation.
    auto order = [&] {
        std::vector<TForm*> v;
        for (int i = 0; i < frame->MDIChildCount(); ++i)
            v.push_back(frame->MDIChildren(i));
        return v;
    };
    // Each creation activates the new child, so the last one made stands first.
    EXPECT_EQ(order(), (std::vector<TForm*>{c, b, a}));
    a->Show(); // activates it
    EXPECT_EQ(order(), (std::vector<TForm*>{a, c, b}));
    EXPECT_EQ(frame->ActiveMDIChild(), a);
    b->Show();
    // Only the activated child moves to the front and the others keep their order: from a, c, b,
    // showing b gives b, a, c.
    EXPECT_EQ(order(), (std::vector<TForm*>{b, a, c}));
    EXPECT_EQ(frame->ActiveMDIChild(), b);
}

TEST_F(FrameTest, CloseActionFreeDestroysAfterTheHandlerReturns) {
    MakeFrame(1000, 700);
    QPointer<TForm> child = CreateForm<TestChild>(QStringLiteral("Child"), 423, 322);
    bool aliveAfterClose = false;
    // Dispatch stands for a running event handler. Code that closes its own form goes on using it
    // until it returns, so the form must not be destroyed inside Close.
    Application->Dispatch([&] {
        child->Close();
        aliveAfterClose = !child.isNull();
        QCoreApplication::processEvents(); // still inside the handler: the form must survive this
        // Both checks must hold: the form is alive right after Close and still alive after a
        // nested round of events.
        aliveAfterClose = aliveAfterClose && !child.isNull();
    });
    EXPECT_TRUE(aliveAfterClose);
    FreeReleasedForms();
    EXPECT_TRUE(child.isNull());
    EXPECT_EQ(frame->MDIChildCount(), 0);
    // The subwindow has to go with the form, or an empty window would stay in the MDI area.
    EXPECT_TRUE(frame->MDIClient()->subWindowList().isEmpty());
}

TEST_F(FrameTest, ChildsOwnCloseCommandRunsItsOnClose) {
    MakeFrame(1000, 700);
    auto* child = CreateForm<TestChild>(QStringLiteral("Child"), 423, 322);
    int closes = 0;
    // Replaces the freeing handler, so the form still exists when its visibility is checked below.
    child->OnClose = [&](TCloseAction& action) {
        ++closes;
        action = caHide;
    };
    auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget());
    ASSERT_NE(sub, nullptr);
    sub->close(); // what the subwindow's system menu does
    // Exactly one call: the subwindow's close event reaches the child's OnClose without running it
    // a second time.
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(child->Visible());
}

TEST_F(FrameTest, CloseActionNoneKeepsTheChildOpen) {
    MakeFrame(1000, 700);
    QPointer<TForm> child = CreateForm<TestChild>(QStringLiteral("Child"), 423, 322);
    child->OnClose = [](TCloseAction& action) { action = caNone; };
    child->Close();
    // Run before the check on purpose, since a release queued by mistake would destroy the child
    // only here.
    FreeReleasedForms();
    ASSERT_FALSE(child.isNull());
    EXPECT_TRUE(child->Visible());
}

TEST_F(FrameTest, EachCloseActionDoesWhatItSays) {
    MakeFrame(1000, 700);
    enum Outcome { StaysShown, Hidden, Minimized, Destroyed };
    // When handled is false the child has no OnClose at all and the action field is not used. That
    // row covers the default.
    struct Case {
        bool handled;
        TCloseAction action;
        Outcome outcome;
    } cases[] = {
        {false, caNone, Minimized}, // no handler: an MDI child minimizes
        {true, caNone, StaysShown}, {true, caHide, Hidden}, {true, caMinimize, Minimized}, {true, caFree, Destroyed},
    };
    for (const Case& c : cases) {
        QPointer<TForm> child = CreateForm<TestChild>(QStringLiteral("Child"), 423, 322);
        if (c.handled)
            child->OnClose = [action = c.action](TCloseAction& a) { a = action; };
        else
            child->OnClose = nullptr;
        child->Close();
        // Only the caFree row should have something to release here. In the other rows the form
        // has to survive the flush.
        FreeReleasedForms();
        QApplication::processEvents();
        switch (c.outcome) {
        case StaysShown:
            ASSERT_FALSE(child.isNull());
            EXPECT_TRUE(child->Visible());
            // A minimized child must not pass as one left open, so its state is checked as well as
            // its visibility.
            EXPECT_EQ(child->WindowState(), wsNormal);
            break;
        case Hidden:
            ASSERT_FALSE(child.isNull());
            EXPECT_FALSE(child->Visible());
            break;
        case Minimized:
            ASSERT_FALSE(child.isNull());
            EXPECT_EQ(child->WindowState(), wsMinimized);
            break;
        case Destroyed:
            EXPECT_TRUE(child.isNull());
            break;
        }
        // The caFree row leaves a null pointer and skips this. The others must be removed by hand,
        // or they would still count in the check after the loop.
        if (child)
            delete child->parentWidget(); // its subwindow, and the child with it
    }
    EXPECT_EQ(frame->MDIChildCount(), 0);
}

TEST_F(FrameTest, ChildRunsOnActivateWhenItBecomesTheActiveChild) {
    MakeFrame(1000, 700);
    TForm* a = CreateForm<TestChild>(QStringLiteral("A"), 423, 322);
    int activations = 0;
    // Set after A was created, so A's own first activation is not counted. Creating B then takes
    // the activation away from A, which must not run this handler either.
    a->OnActivate = [&] { ++activations; };
    CreateForm<TestChild>(QStringLiteral("B"), 423, 322);
    EXPECT_EQ(activations, 0);
    a->Show();
    EXPECT_EQ(activations, 1);
}

TEST_F(FrameTest, ClosingTheFrameAsksTheChildrenThenRunsItsOnClose) {
    MakeFrame(1000, 700);
    std::vector<std::string> events;
    auto* child = CreateForm<TestChild>(QStringLiteral("Child"), 423, 322);
    // Captured by reference, so the same query handler refuses the first close and agrees to the
    // second.
    bool childAgrees = false;
    child->OnCloseQuery = [&](bool& canClose) {
        events.push_back("child asked");
        canClose = childAgrees;
    };
    frame->OnClose = [&](TCloseAction& action) {
        events.push_back("frame closes");
        action = caFree;
    };
    // The child is asked before the frame's own OnClose. One refusal stops the whole close, so
    // "frame closes" is missing from the events.
    frame->Close();
    EXPECT_EQ(events, (std::vector<std::string>{"child asked"})); // a child refused: nothing closes
    EXPECT_TRUE(frame->Visible());
    events.clear();
    childAgrees = true;
    // Taken while the child still exists. The plain pointer would tell nothing about its
    // destruction afterwards.
    QPointer<TForm> watchChild(child);
    frame->Close();
    EXPECT_EQ(events, (std::vector<std::string>{"child asked", "frame closes"}));
    FreeReleasedForms();
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(watchChild.isNull()); // the children go with the frame
}

// Throws from OnCreate and not from its constructor. An object whose constructor throws never runs
// its own destructor, whereas this one is complete by then, so the counter can show that
// CreateForm destroyed it.
class ThrowingChild : public TForm {
public:
    static inline int destroyed = 0;
    ThrowingChild() {
        SetFormStyle(fsMDIChild);
        OnCreate = [] { throw EInOutError(QStringLiteral("Cannot open the table")); };
    }
    ~ThrowingChild() override { ++destroyed; }
};

// The same for a form outside the MDI area, throwing the base Exception type.
class ThrowingPlainForm : public TForm {
public:
    static inline int destroyed = 0;
    ThrowingPlainForm() {
        OnCreate = [] { throw Exception(QStringLiteral("no")); };
    }
    ~ThrowingPlainForm() override { ++destroyed; }
};

TEST_F(FrameTest, ExceptionFromOnCreateDestroysTheHalfMadeFormAndReachesTheCaller) {
    MakeFrame(1000, 700);
    // The counter is static and outlives the forms, so it starts from 0 for this test.
    ThrowingChild::destroyed = 0;
    try {
        CreateForm<ThrowingChild>();
        FAIL() << "CreateForm returned";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot open the table"));
    }
    // Exactly 1: a 0 would mean a leaked form, a 2 a form destroyed twice.
    EXPECT_EQ(ThrowingChild::destroyed, 1);
    EXPECT_EQ(frame->MDIChildCount(), 0);
    // The failed creation must not leave its subwindow behind either.
    EXPECT_TRUE(frame->MDIClient()->subWindowList().isEmpty());

    ThrowingPlainForm::destroyed = 0;
    EXPECT_THROW(CreateForm<ThrowingPlainForm>(), Exception);
    EXPECT_EQ(ThrowingPlainForm::destroyed, 1);
}

TEST_F(FrameTest, OnCreateSeesTheClientSizeAndOnResizeFollowsChangesAfterIt) {
    MakeFrame(1000, 700);
    struct Child : TForm {
        // A default QSize is -1 x -1, so the check below also fails if OnCreate never ran.
        QSize atCreate;
        std::vector<QSize> resizes;
        Child() {
            SetFormStyle(fsMDIChild);
            SetWidth(600);
            SetHeight(386);
            OnCreate = [this] { atCreate = QSize(ClientWidth(), ClientHeight()); };
            OnResize = [this] { resizes.emplace_back(ClientWidth(), ClientHeight()); };
        }
    };
    auto* child = CreateForm<Child>();
    QApplication::processEvents();
    // The outer 600 x 386 less 8 and 28. The size set in the constructor is already in force when
    // OnCreate runs.
    EXPECT_EQ(child->atCreate, QSize(592, 358));
    // The layout that belongs to creation must not count as a resize, even after the pending
    // events have run.
    EXPECT_TRUE(child->resizes.empty());
    child->SetWidth(700);
    child->SetHeight(486);
    QApplication::processEvents();
    ASSERT_FALSE(child->resizes.empty());
    // Width and height are set one after the other, so a resize with only one of them changed may
    // come in between. Only the last one is fixed: 700 - 8 = 692 by 486 - 28 = 458.
    EXPECT_EQ(child->resizes.back(), QSize(692, 458));
}

// A form outside the MDI area, with an outer size of 344 x 386, used for the modal showings.
class PlainForm : public TForm {
public:
    PlainForm() {
        SetName(QStringLiteral("EditForm"));
        SetCaption(QStringLiteral("Edit"));
        SetWidth(344);
        SetHeight(386);
        SetPosition(poScreenCenter);
    }
};

TEST(ModalForm, ShowModalRunsTheCommandBoundaryFirstAndReturnsTheModalResult) {
    ScopedScriptedServices services;
    int boundaries = 0;
    const int hook = AddCommandBoundaryHook([&] { ++boundaries; });
    auto* form = CreateForm<PlainForm>();
    // Stays at -1 if the timer's code never ran, so that case cannot pass the check below.
    int boundariesWhenShown = -1;
    bool visibleWhenShown = false;
    // Has to be queued before ShowModal, which does not return until the form is closed or gets a
    // result. The timer then fires from inside the modal loop, while the form is showing.
    QTimer::singleShot(0, form, [&] {
        boundariesWhenShown = boundaries;
        visibleWhenShown = form->Visible();
        form->SetModalResult(mrOk);
    });
    const int result = form->ShowModal();
    // The hook holds a reference to a local counter, so it must be gone before the test returns.
    RemoveCommandBoundaryHook(hook);
    EXPECT_EQ(result, mrOk);
    EXPECT_GE(boundariesWhenShown, 1);
    EXPECT_TRUE(visibleWhenShown);
    EXPECT_FALSE(form->Visible());
    // Setting a result only hides the form; it still belongs to the caller.
    delete form;
}

TEST(ModalForm, CloseEndsTheModalShowingWithCancelAndCaFreeDestroysItAfterwards) {
    ScopedScriptedServices services;
    QPointer<TForm> form = CreateForm<PlainForm>();
    int closes = 0;
    form->OnClose = [&](TCloseAction& action) {
        ++closes;
        action = caFree;
    };
    QTimer::singleShot(0, form, [&] { form->Close(); });
    // Close sets no result of its own choosing, so the showing has to end with mrCancel even
    // though OnClose asks for the form to be freed.
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_EQ(closes, 1);
    ASSERT_FALSE(form.isNull()); // freed only after the handler that showed it
    FreeReleasedForms();
    EXPECT_TRUE(form.isNull());
}

TEST(ModalForm, ScreenCenterPutsTheWindowInTheMiddleOfTheScreen) {
    ScopedScriptedServices services;
    auto* form = CreateForm<PlainForm>();
    QPoint shownAt(-1, -1);
    QTimer::singleShot(0, form, [&] {
        // Read while the form is showing, since the centring is what is tested. The start value of
        // -1, -1 stays if this never runs.
        shownAt = QPoint(form->Left(), form->Top());
        form->Close();
    });
    form->ShowModal();
    EXPECT_EQ(shownAt, QPoint((Screen->Width() - 344) / 2, (Screen->Height() - 386) / 2));
    EXPECT_EQ(form->ClientWidth(), 344 - 8);
    EXPECT_EQ(form->ClientHeight(), 386 - 28);
    delete form;
}

TEST(ModalForm, HandlersInsideTheModalWindowEndWithTheirOwnCommandBoundary) {
    ScopedScriptedServices services;
    auto* form = CreateForm<PlainForm>();
    int boundaries = 0;
    const int hook = AddCommandBoundaryHook([&] { ++boundaries; });
    int boundariesAfterInnerHandler = -1;
    Application->Dispatch([&] {
        QTimer::singleShot(0, form, [&] {
            // Counted from inside the modal showing, so the boundaries of the outer Dispatch and
            // of ShowModal itself drop out. Only the empty inner Dispatch can add to the
            // difference, and it must add exactly one.
            const int before = boundaries;
            Application->Dispatch([] {});
            boundariesAfterInnerHandler = boundaries - before;
            form->Close();
        });
        form->ShowModal();
    });
    RemoveCommandBoundaryHook(hook);
    EXPECT_EQ(boundariesAfterInnerHandler, 1);
    delete form;
}

TEST(Screen, HourGlassCursorIsSetAndRestored) {
    EXPECT_EQ(Screen->Cursor(), crDefault);
    Screen->SetCursor(crHourGlass);
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    // Stops the test here if there is no override cursor, because the next line reads through the
    // pointer.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    // The override cursor belongs to the whole application, so it must be removed completely and
    // not just set to another shape.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_GT(Screen->Width(), 0);
    EXPECT_GT(Screen->Height(), 0);
}

} // namespace

namespace {

using testsupport::WaitFor;

// Window activation and the keyboard focus, on a real display.
class FrameOnDisplay : public FrameTest {};

TEST_F(FrameOnDisplay, FrameIsActivatedWhenFirstShownAndNotWhenAModalWindowCloses) {
    frame = CreateForm<TestFrame>(800, 560);
    int activations = 0;
    // Set between creation and showing, which is why MakeFrame is not used. The activation must
    // come within Show itself, before any events are run.
    frame->OnActivate = [&] { ++activations; };
    frame->Show();
    EXPECT_EQ(activations, 1);
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.data()));
    auto* modal = CreateForm<PlainForm>();
    QTimer::singleShot(0, modal, [&] { modal->Close(); });
    modal->ShowModal();
    delete modal;
    // The display gives the activation back to the frame some time after the modal window closes.
    // Without the wait, the count could be checked before a second activation had a chance to
    // arrive.
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == frame.data(); }));
    QApplication::processEvents();
    EXPECT_EQ(activations, 1);
}

TEST_F(FrameOnDisplay, ActiveControlHasTheFocusWhenTheChildOpens) {
    MakeFrame(1000, 700);
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.data()));
    struct Child : TForm {
        TEdit* Edit1;
        TEdit* DBEdit1;
        Child() {
            SetFormStyle(fsMDIChild);
            SetWidth(423);
            SetHeight(322);
            // Created before Edit1, so focus on the first control by default would land here. That
            // makes the check for Edit1 meaningful.
            DBEdit1 = new TEdit(this);
            DBEdit1->SetBounds(216, 32, 193, 24);
            Edit1 = new TEdit(this);
            Edit1->SetBounds(216, 96, 193, 24);
            SetActiveControl(Edit1);
        }
    };
    auto* child = CreateForm<Child>();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), child->Edit1);
    EXPECT_EQ(child->ActiveControl(), child->Edit1);
}

TEST(MainForm, ClosingTheMainFormEndsTheMessageLoopAndDestroysIt) {
    ScopedScriptedServices services;
    QPointer<TestFrame> main = CreateForm<TestFrame>(640, 400);
    QPointer<TForm> child = CreateForm<TestChild>(QStringLiteral("Child"), 423, 322);
    std::vector<std::string> events;
    main->OnClose = [&](TCloseAction& action) {
        events.push_back("frame closes");
        action = caFree;
    };
    main->OnDestroy = [&] { events.push_back("frame destroyed"); };
    child->OnDestroy = [&] { events.push_back("child destroyed"); };
    Application->SetMainForm(main.data());
    QTimer::singleShot(0, main, [&] { main->Close(); });
    // Blocks until the main form closes. The timer queued above does that from inside the loop.
    const int code = Application->Run();
    Application->SetMainForm(nullptr);
    EXPECT_EQ(code, 0);
    FreeReleasedForms();
    EXPECT_TRUE(main.isNull());
    EXPECT_TRUE(child.isNull());
    // The child's OnDestroy comes between the frame's OnClose and the frame's own OnDestroy, so a
    // child may still use its frame while it is being destroyed.
    EXPECT_EQ(events, (std::vector<std::string>{"frame closes", "child destroyed", "frame destroyed"}));
}

// Ending the loop used to leave Qt told to quit, so that every later modal window returned at once
// without a result.
TEST(MainForm, EndingTheLoopLeavesLaterModalWindowsWorking) {
    ScopedScriptedServices services;
    auto* main = CreateForm<TestFrame>(640, 400);
    Application->SetMainForm(main);
    QTimer::singleShot(0, main, [main] { main->Close(); });
    Application->Run();
    // The closed main form must no longer be known to the application; the local pointer is not
    // used after this.
    EXPECT_EQ(Application->MainForm(), nullptr);
    auto* outside = CreateForm<TestFrame>(640, 400);
    Application->SetMainForm(outside);
    // Destroying a main form outside any loop must not leave a request to quit behind, or the
    // ShowModal below would return early without mrOk.
    delete outside; // destroyed with no loop running
    auto* form = CreateForm<PlainForm>();
    QTimer::singleShot(0, form, [form] { form->SetModalResult(mrOk); });
    EXPECT_EQ(form->ShowModal(), mrOk);
    delete form;
}

} // namespace
