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
