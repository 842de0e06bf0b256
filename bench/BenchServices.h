#pragma once
// The dialog services of the benchmarks that drive windows: each benchmark answers the dialogs its run
// shows; every other dialog is kept as unexpected, so that the run can report it, and the clock stands
// still.

#include "platform/Services.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <memory>

namespace bench {

class BenchServices : public TServices {
public:
    QStringList Unexpected;

    QString OpenFile(const TOpenFileRequest& request) override {
        Unexpected << QStringLiteral("file dialog: ") + request.Title;
        return {};
    }
    QString SaveFile(const TSaveFileRequest& request) override {
        Unexpected << QStringLiteral("save dialog: ") + request.Title;
        return {};
    }
    QString SelectDirectory(const TSelectDirRequest& request) override {
        Unexpected << QStringLiteral("folder dialog: ") + request.Caption;
        return {};
    }
    void ShellOpen(const QString& path, TShellOpenDone) override {
        Unexpected << QStringLiteral("shell open: ") + path;
    }
    QDateTime Now() override { return QDateTime(QDate(1998, 5, 17), QTime(14, 3, 9)); }
    void ShowAbout(const TAboutInfo& info) override { Unexpected << QStringLiteral("about box: ") + info.CaptionTitle; }
};

// Puts new services of the type in force for the life of the object, and the previous ones back after.
template <typename Services> class ScopedServices {
public:
    ScopedServices() {
        auto services = std::make_unique<Services>();
        services_ = services.get();
        previous_ = SetServices(std::move(services));
    }
    ~ScopedServices() { SetServices(std::move(previous_)); }
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;
    Services* operator->() const { return services_; }
    Services& operator*() const { return *services_; }

private:
    Services* services_;
    std::unique_ptr<TServices> previous_;
};

} // namespace bench
