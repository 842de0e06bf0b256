#include "platform/Application.h"

#include "platform/Services.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <map>

TApplication* Application = nullptr;

TApplication::TApplication() {
    if (!Application) {
        Application = this;
        SetCommandDispatch(this);
    }
}

void TApplication::SetMainWindow(QWidget* form, std::function<void()> show) {
    mainForm_ = form;
    showMainForm_ = form ? std::move(show) : nullptr;
}

int TApplication::Run() {
    QApplication::setQuitOnLastWindowClosed(false);
    terminated_ = false;
    if (mainForm_ && showMainForm_)
        showMainForm_();
    int code = 0;
    if (!terminated_ && mainForm_) {
        QEventLoop loop;
        mainLoop_ = &loop;
        code = loop.exec(QEventLoop::ApplicationExec);
        mainLoop_ = nullptr;
    }
    // Every window goes when the program ends: those freed during the last command, then the main form
    // with the rest of its children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete mainForm_.data();
    // What the windows wrote as they went is saved before the program ends (a failure is shown).
    EndCommand();
    return code;
}

void TApplication::Terminate() {
    terminated_ = true;
    // Only the program's own loop is ended: QCoreApplication::exit would leave every later loop (a modal
    // window's) ending at once.
    if (mainLoop_)
        mainLoop_->exit(0);
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents();
}

TApplication::TModalScope::TModalScope(TApplication& application)
    : application_(application), depth_(std::exchange(application.depth_, 0)),
      released_(std::exchange(application.released_, {})) {}

TApplication::TModalScope::~TModalScope() {
    application_.depth_ = depth_;
    application_.released_.insert(application_.released_.end(), released_.begin(), released_.end());
}

TApplication::~TApplication() {
    if (Application == this) {
        Application = nullptr;
        SetCommandDispatch(nullptr);
    }
}

void TApplication::SetTitle(const QString& title) {
    title_ = title;
    QCoreApplication::setApplicationName(title);
}

namespace {
// Every exception of the program carries its message as UTF-8 (Exception::what).
QString MessageOf(const std::exception& e) {
    return QString::fromUtf8(e.what());
}
} // namespace

void TApplication::HandleException(const std::exception& e) noexcept {
    ShowError(MessageOf(e));
}

void TApplication::HandleUnknownException() noexcept {
    ShowError(QStringLiteral("Unknown error"));
}

void TApplication::ShowError(const QString& message) noexcept {
    // What the command saved before it failed is saved now, before the dialog waits.
    QString saveFailure;
    try {
        RunCommandBoundary();
    } catch (const std::exception& e) {
        saveFailure = MessageOf(e);
    } catch (...) {
        saveFailure = QStringLiteral("Unknown error");
    }
    try {
        Services().MessageDlg(message, mtError, mbOK);
        if (!saveFailure.isEmpty())
            Services().MessageDlg(saveFailure, mtError, mbOK);
    } catch (...) {
        // The error dialog itself failed: nothing more can be shown.
    }
}

void TApplication::ReportLater(std::exception_ptr error) noexcept {
    QMetaObject::invokeMethod(
        this, [this, error] { Dispatch([error] { std::rethrow_exception(error); }); }, Qt::QueuedConnection);
}

void TApplication::ReleaseAfterCommand(QObject* object) {
    if (depth_ == 0)
        object->deleteLater();
    else
        released_.emplace_back(object);
}

void TApplication::EndCommand() noexcept {
    try {
        RunCommandBoundary();
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleUnknownException();
    }
    for (auto& object : std::exchange(released_, {}))
        if (object)
            object->deleteLater();
}

void TApplication::SetHint(const QString& hint) {
    if (hint == hint_)
        return;
    hint_ = hint;
    if (OnHint)
        Dispatch(OnHint);
}
