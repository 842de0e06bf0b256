#include "platform/Services.h"

#include "platform/Application.h"
#include "platform/QtServices.h"

namespace {
std::unique_ptr<TServices>& Current() {
    static std::unique_ptr<TServices> services;
    return services;
}
} // namespace

TServices& Services() {
    auto& s = Current();
    if (!s)
        s = std::make_unique<TQtServices>();
    return *s;
}

std::unique_ptr<TServices> SetServices(std::unique_ptr<TServices> services) {
    auto previous = std::move(Current());
    Current() = std::move(services);
    return previous;
}

int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpContext*/) {
    RunCommandBoundary();
    return Services().MessageDlg(message, type, buttons);
}

void ShowAboutBox(const TAboutInfo& info) {
    RunCommandBoundary();
    Services().ShowAbout(info);
}

void ShellExecute(const QString& path) {
    Services().ShellOpen(path);
}
