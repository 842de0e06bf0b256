#pragma once
// The command boundary and the one dispatch, as the parts without widgets see them (the engine, the
// catalogue core, worker jobs). A command is one event handler run through the dispatch; the application
// object (Application.h) is the dispatch while it lives, and where there is none (a tool, a control used
// on its own) a handler simply runs. Needs Qt Core only.

#include <QObject>
#include <exception>
#include <functional>

// The dispatch every event handler runs through.
class TCommandDispatch {
public:
    // Runs one handler; whatever it throws is shown by the default error handler and goes no further.
    virtual void DispatchHandler(const std::function<void()>& handler) noexcept = 0;
    // The default error handler: an error dialog with the exception's message.
    virtual void HandleException(const std::exception& e) noexcept = 0;

protected:
    ~TCommandDispatch() = default;
};

// The dispatch in force (null when there is none), and installing one (null removes it).
TCommandDispatch* CommandDispatch();
void SetCommandDispatch(TCommandDispatch* dispatch);

// Runs a handler through the dispatch, or straight away where there is none.
template <class F> void RunHandler(F&& handler) {
    if (TCommandDispatch* dispatch = CommandDispatch())
        dispatch->DispatchHandler(std::function<void()>(std::ref(handler)));
    else
        std::forward<F>(handler)();
}
// Raises an event: runs a copy of its handler (the handler may replace the event while it runs), if set.
template <class E> void RaiseEvent(const E& event) {
    if (!event)
        return;
    const E handler = event;
    RunHandler(handler);
}

// Shows an exception with the default error handler, where there is a dispatch (a failure while something
// lets go, after which the work goes on).
void ReportException(const std::exception& e) noexcept;

// Runs a handler on the main thread, through the dispatch, once control is back in its message loop.
// May be called from any thread; the handlers one thread hands over run in the order it handed them.
// A handler whose context (an object of the main thread) is destroyed before it runs never runs; the
// caller keeps the context alive while it may still call.
void RunOnMainThread(QObject* context, std::function<void()> handler);

// Command boundaries: moments at which no command is half done, namely the end of every dispatched
// handler and the start of every modal wait (a message dialog, a modal window, a file dialog). The store
// hooks in here to commit what it wrote. Hooks run in the order they were added.
//
// RunCommandBoundary runs every hook and then throws the first failure: a boundary before a modal wait
// fails that wait before anything is shown (a dialog that would tell of success never opens after a
// failed save). At the end of a dispatched handler the failure goes to the default error handler.
int AddCommandBoundaryHook(std::function<void()> hook);
void RemoveCommandBoundaryHook(int id);
void RunCommandBoundary();
