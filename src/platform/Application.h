#pragma once
// The application object: title, the one dispatch every event handler runs through (the command
// dispatch of Commands.h while it lives), the default error handler, and the hint text. It knows no other
// part of the platform but the services (for the error dialog) and the command boundary: forms make
// themselves its main form, a modal window opens a modal scope on it, and hint tracking (Hints) feeds its
// hint text.

#include "platform/Commands.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

class QEventLoop;

class TApplication : public QObject, public TCommandDispatch {
    Q_OBJECT
public:
    // Made after the QApplication.
    TApplication();
    ~TApplication() override;

    // The main form: the window whose closing ends the program. Run shows it (with the form's own Show)
    // and runs the message loop until it has closed (or Terminate was called) and returns the loop's
    // exit code; then it destroys the main form.
    QWidget* MainForm() const { return mainForm_.data(); }
    template <class Form> void SetMainForm(Form* form) {
        SetMainWindow(form, [form] { form->Show(); });
    }
    void SetMainForm(std::nullptr_t) { SetMainWindow(nullptr, {}); }
    int Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Handles the events waiting in the message loop, then returns.
    void ProcessMessages();
    // Destroys an object after the outermost handler in progress has returned (when no handler runs:
    // when control next returns to the message loop).
    void ReleaseAfterCommand(QObject* object);

    QString Title() const { return title_; }
    void SetTitle(const QString& title);

    // Runs one event handler. Every exception it throws ends the handler and is shown by the default
    // error handler; nothing crosses into Qt. When the outermost handler returns, the command boundary
    // runs (what the command wrote is made durable).
    template <class F> void Dispatch(F&& handler) noexcept {
        ++depth_;
        try {
            std::forward<F>(handler)();
        } catch (const std::exception& e) {
            HandleException(e);
        } catch (...) {
            HandleUnknownException();
        }
        --depth_;
        if (depth_ == 0)
            EndCommand();
    }
    // Like Dispatch; tells whether the handler ran to its end (false when it threw).
    template <class F> bool DispatchCompleted(F&& handler) noexcept {
        bool completed = false;
        Dispatch([&] {
            std::forward<F>(handler)();
            completed = true;
        });
        return completed;
    }
    // Runs a handler where no dialog may open: while a control paints. An exception ends the handler and,
    // when `report` is set, is shown by the default error handler once control is back in the message
    // loop (after the paint); it never crosses into Qt. Tells whether the handler ran to its end.
    template <class F> bool DispatchDeferred(F&& handler, bool report = true) noexcept {
        try {
            std::forward<F>(handler)();
            return true;
        } catch (...) {
            if (report)
                ReportLater(std::current_exception());
            return false;
        }
    }
    // Wraps a handler so that it runs through Dispatch: connect(button, &QPushButton::clicked, Handler(...)).
    template <class F> auto Handler(F handler) {
        return [this, handler = std::move(handler)](auto&&...) { Dispatch(handler); };
    }

    // The default error handler: an error dialog with the exception's message. The command boundary runs
    // first, so nothing stays unsaved while the dialog waits; should saving fail, that failure is shown
    // too, after the first message.
    void HandleException(const std::exception& e) noexcept override;
    // The command dispatch: runs the handler through Dispatch.
    void DispatchHandler(const std::function<void()>& handler) noexcept override { Dispatch(handler); }

    // The hint text: the long part of the hint of the control under the pointer or of the highlighted
    // menu item. OnHint runs each time it changes.
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint);
    std::function<void()> OnHint;

    // While a modal window is shown: its handlers are commands of their own, each ending with its
    // command boundary, and what the command that opened the window releases waits for that command's
    // end. The scope puts the command in progress back when it goes.
    class TModalScope {
    public:
        explicit TModalScope(TApplication& application);
        ~TModalScope();
        TModalScope(const TModalScope&) = delete;
        TModalScope& operator=(const TModalScope&) = delete;

    private:
        TApplication& application_;
        int depth_;
        std::vector<QPointer<QObject>> released_;
    };

private:
    void SetMainWindow(QWidget* form, std::function<void()> show);
    void HandleUnknownException() noexcept;
    void ShowError(const QString& message) noexcept;
    void ReportLater(std::exception_ptr error) noexcept;
    void EndCommand() noexcept;

    QString title_;
    QString hint_;
    int depth_ = 0;
    QPointer<QWidget> mainForm_;
    std::function<void()> showMainForm_;
    std::vector<QPointer<QObject>> released_;
    bool terminated_ = false;
    QEventLoop* mainLoop_ = nullptr; // the message loop while Run runs it
};

// The application object of the running program (or of a test).
extern TApplication* Application;
