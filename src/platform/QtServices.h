#pragma once
// The services the real program uses: Qt's message boxes and file dialog, the desktop's default
// handler for opening files, the system clock, and the about box.

#include "platform/Services.h"

class TQtServices : public TServices {
public:
    int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons) override;
    QString OpenFile(const TOpenFileRequest& request) override;
    void ShellOpen(const QString& path) override;
    QDateTime Now() override;
    void ShowAbout(const TAboutInfo& info) override;
};

// What the about box shows besides the title, version and name: the free memory (MemAvailable) and the
// free system resources (file handles this process may still open); -1 where Linux does not say.
struct TSystemResources {
    qint64 FreeMemoryKB = -1;
    qint64 FreeHandles = -1;
    qint64 HandleLimit = -1;
};
TSystemResources ReadSystemResources();
QString AboutText(const TAboutInfo& info, const TSystemResources& resources);
