#pragma once
// The scripted stand-in for the program's outside effects: it records every dialog (kind, buttons,
// text), answers from a queue, and fails the test on a dialog that nobody expected. It also records
// every shell open with the current directory at that moment, answers it from a queue later (from the
// message loop, as the desktop does), and gives a clock the test sets.
//
// A message with only an OK button is acknowledged by itself, except an error message: every error
// dialog (the default error handler's, or a window's own) must be stated beforehand with ExpectError,
// so a test that forgets an exception fails instead of passing over it. An answer queued for a dialog
// (or a shell open) that never came fails the test too, when the services go.

#include "platform/Services.h"

#include <QDir>
#include <QObject>
#include <QString>
#include <QTimer>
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
    std::deque<int> Answers;         // modal results for MessageDlg, in order
    std::deque<QString> FileAnswers; // paths for OpenFile ("" = cancelled)
    std::vector<TSaveFileRequest> SaveRequests;
    std::deque<QString> SaveAnswers; // paths for SaveFile ("" = cancelled)
    std::vector<TSelectDirRequest> FolderRequests;
    std::deque<QString> FolderAnswers; // folders for SelectDirectory ("" = cancelled)
    // How the desktop answers the coming shell opens, in order: false is "could not open". An open with
    // no answer queued is opened. The answer arrives from the message loop, after ShellOpen returned,
    // and never after these services are gone.
    std::deque<bool> ShellOpenAnswers;
    QDateTime Clock = QDateTime(QDate(1998, 5, 17), QTime(14, 3, 9));
    // A message with only an OK button needs no answer: it is acknowledged by itself.
    bool AutoAcknowledgeOk = true;
    // Error dialogs the test expects, in order: each holds a part of the message it expects (an empty
    // part accepts any message).
    std::deque<QString> ExpectedErrors;

    // States that the next error dialog is expected, its text containing `part`.
    void ExpectError(const QString& part = {}) { ExpectedErrors.push_back(part); }
    void ExpectErrors(int count) {
        for (int i = 0; i < count; ++i)
            ExpectError();
    }

    int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons) override {
        Dialogs.push_back({message, type, buttons});
        if (type == mtError) {
            if (ExpectedErrors.empty()) {
                ADD_FAILURE() << "Unexpected error dialog: " << message.toStdString();
            } else {
                const QString part = ExpectedErrors.front();
                ExpectedErrors.pop_front();
                EXPECT_TRUE(message.contains(part))
                    << "error dialog \"" << message.toStdString() << "\" lacks \"" << part.toStdString() << "\"";
            }
        }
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
    QString SaveFile(const TSaveFileRequest& request) override {
        SaveRequests.push_back(request);
        return NextAnswer(SaveAnswers, "save dialog", request.Title);
    }
    QString SelectDirectory(const TSelectDirRequest& request) override {
        FolderRequests.push_back(request);
        return NextAnswer(FolderAnswers, "folder dialog", request.Caption);
    }
    void ShellOpen(const QString& path, TShellOpenDone done) override {
        ShellOpens.push_back({path, QDir::currentPath()});
        bool opened = true;
        if (!ShellOpenAnswers.empty()) {
            opened = ShellOpenAnswers.front();
            ShellOpenAnswers.pop_front();
        }
        QTimer::singleShot(0, &answers_, [done = std::move(done), opened] {
            if (done)
                done(opened);
        });
    }
    QDateTime Now() override { return Clock; }
    void ShowAbout(const TAboutInfo& info) override { AboutBoxes.push_back(info); }

    // Fails the test for every answer still queued: the dialog it was meant for never came.
    void ExpectEveryAnswerTaken() const {
        for (const int answer : Answers)
            ADD_FAILURE() << "Answer " << answer << " queued for a message dialog that never came";
        Unused(FileAnswers, "file dialog");
        Unused(SaveAnswers, "save dialog");
        Unused(FolderAnswers, "folder dialog");
        for (const bool answer : ShellOpenAnswers)
            ADD_FAILURE() << "Answer " << (answer ? "opened" : "could not open")
                          << " queued for a shell open that never came";
    }

    // Texts of all dialogs shown so far.
    std::vector<QString> Texts() const {
        std::vector<QString> t;
        for (const auto& d : Dialogs)
            t.push_back(d.Text);
        return t;
    }

private:
    static void Unused(const std::deque<QString>& answers, const char* dialog) {
        for (const QString& answer : answers)
            ADD_FAILURE() << "Answer \"" << answer.toStdString() << "\" queued for a " << dialog << " that never came";
    }
    static QString NextAnswer(std::deque<QString>& answers, const char* dialog, const QString& title) {
        if (answers.empty()) {
            ADD_FAILURE() << "Unexpected " << dialog << ": " << title.toStdString();
            return {};
        }
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }

    QObject answers_; // the shell opens' answers still to come go with it
};

// Installs a ScriptedServices for the life of the object and puts the previous services back after.
class ScopedScriptedServices {
public:
    ScopedScriptedServices() {
        auto s = std::make_unique<ScriptedServices>();
        services_ = s.get();
        previous_ = SetServices(std::move(s));
    }
    ~ScopedScriptedServices() {
        // An error the test said would come and that never came is a failure too.
        for (const QString& part : services_->ExpectedErrors)
            ADD_FAILURE() << "Expected error dialog never shown: \"" << part.toStdString() << "\"";
        services_->ExpectEveryAnswerTaken();
        SetServices(std::move(previous_));
    }
    ScriptedServices* operator->() const { return services_; }
    ScriptedServices& operator*() const { return *services_; }

private:
    ScriptedServices* services_;
    std::unique_ptr<TServices> previous_;
};
