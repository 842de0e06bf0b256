#include "platform/Application.h"

#include "platform/Services.h"
#include "platform/SysUtils.h"

#include <QCoreApplication>
#include <map>

TApplication* Application = nullptr;

TApplication::TApplication() {
    if (!Application)
        Application = this;
}

TApplication::~TApplication() {
    if (Application == this)
        Application = nullptr;
}

void TApplication::SetTitle(const QString& title) {
    title_ = title;
    QCoreApplication::setApplicationName(title);
}

void TApplication::HandleException(const std::exception& e) noexcept {
    try {
        const auto* ex = dynamic_cast<const Exception*>(&e);
        const QString message = ex ? ex->Message() : QString::fromUtf8(e.what());
        MessageDlg(message, mtError, mbOK);
    } catch (...) {
        // The error dialog itself failed: nothing more can be shown.
    }
}

void TApplication::HandleUnknownException() noexcept {
    try {
        MessageDlg(QStringLiteral("Unknown error"), mtError, mbOK);
    } catch (...) {
    }
}

void TApplication::EndCommand() noexcept { RunCommandBoundary(); }

void TApplication::SetHint(const QString& hint) {
    if (hint == hint_)
        return;
    hint_ = hint;
    if (OnHint)
        Dispatch(OnHint);
}

namespace {
std::map<int, std::function<void()>>& BoundaryHooks() {
    static std::map<int, std::function<void()>> hooks;
    return hooks;
}
int nextHookId = 1;
bool inBoundary = false;
} // namespace

int AddCommandBoundaryHook(std::function<void()> hook) {
    const int id = nextHookId++;
    BoundaryHooks().emplace(id, std::move(hook));
    return id;
}

void RemoveCommandBoundaryHook(int id) { BoundaryHooks().erase(id); }

void RunCommandBoundary() noexcept {
    if (inBoundary)
        return;
    inBoundary = true;
    // A hook may remove itself or others while running: walk a copy of the ids.
    std::vector<int> ids;
    for (const auto& [id, hook] : BoundaryHooks())
        ids.push_back(id);
    for (int id : ids) {
        auto it = BoundaryHooks().find(id);
        if (it == BoundaryHooks().end())
            continue;
        try {
            auto hook = it->second;
            hook();
        } catch (const std::exception& e) {
            inBoundary = false;
            if (Application)
                Application->HandleException(e);
            inBoundary = true;
        } catch (...) {
        }
    }
    inBoundary = false;
}
