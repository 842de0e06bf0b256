#pragma once
// The services the real program uses: Qt's message boxes and file and folder dialogs, the desktop's default
// handler for opening files, the system clock, and the about box.
//
// A shell open runs xdg-open (xdg-utils) on the file's absolute path, as an argument of its own, and
// reports its exit status when it ends: 0 is opened, anything else (no program for the file, no
// xdg-open at all) is not. xdg-open runs in the background of a shell that waits for it, so that the
// program ending first stops only that shell, never a viewer the desktop started.

#include "platform/Services.h"

#include <QStringList>
#include <memory>

class QObject;

class TQtServices : public TServices {
public:
    TQtServices();
    ~TQtServices() override;
    TQtServices(const TQtServices&) = delete;
    TQtServices& operator=(const TQtServices&) = delete;

    int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons) override;
    QString OpenFile(const TOpenFileRequest& request) override;
    QString SaveFile(const TSaveFileRequest& request) override;
    QString SelectDirectory(const TSelectDirRequest& request) override;
    void ShellOpen(const QString& path, TShellOpenDone done) override;
    QDateTime Now() override;
    void ShowAbout(const TAboutInfo& info) override;

private:
    std::unique_ptr<QObject> shellOpens_; // the shell opens still running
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
