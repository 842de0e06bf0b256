#pragma once
// The scripted stand-in for the program's outside effects: it records every dialog (kind, buttons,
// text), answers from a queue, and fails the test on a dialog that nobody expected. It also records
// every shell open with the current directory at that moment, and gives a clock the test sets.

#include "platform/Services.h"

#include <QDir>
#include <QString>
#include <deque>
#include <gtest/gtest.h>
#include <vector>

struct RecordedDialog {
    QString Text;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
};

struct RecordedShellOpen {
    QString Path;
    QString CurrentDir;
};

class ScriptedServices : public TServices {
public:
    std::vector<RecordedDialog> Dialogs;
    std::vector<RecordedShellOpen> ShellOpens;
    std::vector<TOpenFileRequest> FileRequests;
    std::vector<TAboutInfo> AboutBoxes;
    std::deque<int> Answers;          // modal results for MessageDlg, in order
    std::deque<QString> FileAnswers;  // paths for OpenFile ("" = cancelled)
    QDateTime Clock = QDateTime(QDate(1998, 5, 17), QTime(14, 3, 9));
    // A message with only an OK button needs no answer: it is acknowledged by itself.
    bool AutoAcknowledgeOk = true;

    int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons) override {
        Dialogs.push_back({message, type, buttons});
        if (!Answers.empty()) {
            const int a = Answers.front();
            Answers.pop_front();
            return a;
        }
        if (AutoAcknowledgeOk && buttons == mbOK)
            return mrOk;
        ADD_FAILURE() << "Unexpected dialog: " << message.toStdString();
        return mrCancel;
    }
    QString OpenFile(const TOpenFileRequest& request) override {
        FileRequests.push_back(request);
        if (FileAnswers.empty()) {
            ADD_FAILURE() << "Unexpected file dialog: " << request.Title.toStdString();
            return {};
        }
        QString p = FileAnswers.front();
        FileAnswers.pop_front();
        return p;
    }
    void ShellOpen(const QString& path) override { ShellOpens.push_back({path, QDir::currentPath()}); }
    QDateTime Now() override { return Clock; }
    void ShowAbout(const TAboutInfo& info) override { AboutBoxes.push_back(info); }

    // Texts of all dialogs shown so far.
    std::vector<QString> Texts() const {
        std::vector<QString> t;
        for (const auto& d : Dialogs)
            t.push_back(d.Text);
        return t;
    }
};

// Installs a ScriptedServices for the life of the object and puts the previous services back after.
class ScopedScriptedServices {
public:
    ScopedScriptedServices() {
        auto s = std::make_unique<ScriptedServices>();
        services_ = s.get();
        previous_ = SetServices(std::move(s));
    }
    ~ScopedScriptedServices() { SetServices(std::move(previous_)); }
    ScriptedServices* operator->() const { return services_; }
    ScriptedServices& operator*() const { return *services_; }

private:
    ScriptedServices* services_;
    std::unique_ptr<TServices> previous_;
};
