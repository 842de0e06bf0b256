/*
 * Keeps the dispatch in force and the command-boundary hooks as process-wide state. Ids only rise,
 * so the map's order is the order of adding. A boundary runs the hooks in that order, and
 * RunOnMainThread queues a handler that later goes through the dispatch.
 */
#include "platform/Commands.h"

#include <QMetaObject>
#include <map>
#include <utility>
#include <vector>

namespace {
TCommandDispatch* dispatchInForce = nullptr;
} // namespace

TCommandDispatch* CommandDispatch() {
    return dispatchInForce;
}

void SetCommandDispatch(TCommandDispatch* dispatch) {
    dispatchInForce = dispatch;
}

void ReportException(const std::exception& e) noexcept {
    if (dispatchInForce)
        dispatchInForce->HandleException(e);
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

void RemoveCommandBoundaryHook(int id) {
    BoundaryHooks().erase(id);
}

void RunCommandBoundary() {
    // A boundary reached from inside a hook returns at once, so hooks never nest.
    if (inBoundary)
        return;
    inBoundary = true;
    // Clears the flag on the rethrow below too; left set, it would turn every later boundary into
    // a no-op.
    struct Leave {
        ~Leave() { inBoundary = false; }
    } leave;
    // A hook may remove itself or others while running: walk a copy of the ids. Every hook runs; the
    // first failure is thrown after the last.
    std::vector<int> ids;
    for (const auto& [id, hook] : BoundaryHooks())
        ids.push_back(id);
    std::exception_ptr first;
    for (int id : ids) {
        auto it = BoundaryHooks().find(id);
        if (it == BoundaryHooks().end())
            continue;
        try {
            // The copy keeps the callable alive if the hook removes itself.
            auto hook = it->second;
            hook();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

void RunOnMainThread(QObject* context, std::function<void()> handler) {
    // Queued even when called on the main thread, so the handler never runs inside this call.
    QMetaObject::invokeMethod(
        context, [handler = std::move(handler)] { RunHandler(handler); }, Qt::QueuedConnection);
}
