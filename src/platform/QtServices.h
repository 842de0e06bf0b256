#pragma once
// The services the real program uses: Qt's message boxes and file dialog, the desktop's default
// handler for opening files, the system clock, and the about box.

#include "platform/Services.h"

#include <QStringList>

class TQtServices : public TServices {
public:
    int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons) override;
    QString OpenFile(const TOpenFileRequest& request) override;
    void ShellOpen(const QString& path) override;
    QDateTime Now() override;
    void ShowAbout(const TAboutInfo& info) override;
};

// The open dialog's filter "Description|*.ext|..." as Qt's name filters, "*.*" made every file.
QStringList QtNameFilters(const QString& filter);
// The suffix Qt's dialog adds to a typed name without extension: DefaultExt without its dot; none when
// it has wildcards.
QString QtDefaultSuffix(const QString& defaultExt);

// What the about box shows besides the title, version and name: the free memory (MemAvailable) and the
// free system resources (file handles this process may still open); -1 where Linux does not say.
struct TSystemResources {
    qint64 FreeMemoryKB = -1;
    qint64 FreeHandles = -1;
    qint64 HandleLimit = -1;
};
TSystemResources ReadSystemResources();
QString AboutText(const TAboutInfo& info, const TSystemResources& resources);
