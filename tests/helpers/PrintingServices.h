#pragma once
// The outside effects of a child process that a test starts: every dialog is printed on stdout as one
// line ("dialog error <text>", line breaks of the text shown as " / "), flushed at once, and answered
// Yes (a confirmation) or OK. Anything else the program would do outside is refused.

#include "platform/Services.h"

#include <cstdio>

class TPrintingServices : public TServices {
public:
    int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons) override {
        static const char* const kinds[] = {"warning", "error", "information", "confirmation", "custom"};
        QString text = message;
        text.replace(QLatin1Char('\r'), QStringLiteral(" / "));
        std::printf("dialog %s %s\n", kinds[type], qUtf8Printable(text));
        std::fflush(stdout);
        return (buttons & mbYes) ? mrYes : mrOk;
    }
    QString OpenFile(const TOpenFileRequest&) override { return {}; }
    QString SaveFile(const TSaveFileRequest&) override { return {}; }
    QString SelectDirectory(const TSelectDirRequest&) override { return {}; }
    void ShellOpen(const QString&, TShellOpenDone) override {}
    QDateTime Now() override { return QDateTime(QDate(1998, 5, 17), QTime(14, 3, 9)); }
    void ShowAbout(const TAboutInfo&) override {}
};

// Prints a line and flushes it, so that a test reading the output sees it at once.
inline void Say(const QString& line) {
    std::printf("%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}
