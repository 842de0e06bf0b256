/*
 * Keeps the one services object in force, and sends the program's dialogs and shell opens through
 * it, with RunCommandBoundary() run before the modal ones.
 */
#include "platform/Services.h"

#include "platform/Commands.h"
#include "platform/QtServices.h"

#include <memory>
#include <utility>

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

// References obtained earlier from Services() stay valid only as long as the caller keeps the
// returned object.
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

void ShellExecute(const QString& path, std::function<void()> failed) {
    auto answered = std::make_shared<bool>(false);
    Services().ShellOpen(path, [failed = std::move(failed), answered](bool opened) {
        // The flag is shared by all copies of this callback and set on the first answer, so a
        // second one stops here.
        if (std::exchange(*answered, true) || opened || !failed)
            return;
        RunHandler(failed);
    });
}
