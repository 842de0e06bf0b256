// The real message boxes and about box: their buttons, and what closing them answers.
#include "platform/QtServices.h"

#include "support/Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The values are copied out while the box is open, so the checks after the modal call need no
// pointer to it.
struct Seen {
    QString title, text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Each case closes the box without pressing a button. A lone OK still answers mrOk, Yes and No
// answer mrNo, and a Cancel button, where there is one, takes over with mrCancel.
TEST(QtMessageDialogs, FiveKindsWithTheirButtonsAndClosingIsNoOrCancel) {
    struct Case {
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        QMessageBox::StandardButtons shown;
        QMessageBox::Icon icon;
        int closedAnswer;
    } cases[] = {
        {mtInformation, mbOK, QMessageBox::Ok, QMessageBox::Information, mrOk},
        {mtError, mbOK, QMessageBox::Ok, QMessageBox::Critical, mrOk},
        {mtConfirmation, mbYesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, mrNo},
        {mtConfirmation, mbYesNoCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question,
         mrCancel},
        {mtConfirmation, mbOK, QMessageBox::Ok, QMessageBox::Question, mrOk},
    };
    TQtServices services;
    for (const Case& c : cases) {
        // Both the test and the timer's callback hold the record, so it stays alive whichever of
        // them finishes last.
        auto seen = std::make_shared<Seen>();
        // MessageDlg blocks until its box is closed, so the look at the box must be queued before
        // the call. A timer of 0 ms fires as soon as an event loop runs, which here is the box's
        // own modal loop.
        QTimer::singleShot(0, [seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // ASSERT_NE leaves only this callback, not the test. The record then keeps its
            // defaults, and the checks on it below fail as well.
            ASSERT_NE(box, nullptr);
            *seen = {box->windowTitle(), box->text(), box->standardButtons(), box->icon()};
            // close() acts as the window's close button: nothing is clicked, and QMessageBox
            // answers with its escape button.
            box->close();
        });
        // The text holds a carriage return, which must come out as a line feed, and tags, which
        // must reach the box unaltered.
        const int answer =
            services.MessageDlg(QStringLiteral("Add <b>x</b> as a New Topic ?\rSecond line"), c.type, c.buttons);
        EXPECT_EQ(answer, c.closedAnswer) << int(c.type) << " " << c.buttons;
        EXPECT_EQ(seen->buttons, c.shown);
        EXPECT_EQ(seen->icon, c.icon);
        EXPECT_EQ(seen->text, QStringLiteral("Add <b>x</b> as a New Topic ?\nSecond line")); // plain text
    }
}

// The same two buttons answer mrNo when the box is closed, so mrYes here can only come from the
// click.
TEST(QtMessageDialogs, YesIsAnsweredAsYes) {
    TQtServices services;
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(services.MessageDlg(QStringLiteral("Delete a.zip ?."), mtConfirmation, mbYesNo), mrYes);
}

TEST(QtAboutBox, ShowsTitleVersionAndName) {
    TQtServices services;
    auto seen = std::make_shared<Seen>();
    // ShowAbout is modal too, so the callback that reads and closes the box has to be waiting
    // before it is called.
    QTimer::singleShot(0, [seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        *seen = {box->windowTitle(), box->text(), box->standardButtons(), box->icon()};
        box->close();
    });
    services.ShowAbout({QStringLiteral("Coffervale"), QStringLiteral("Version 1.0"), QStringLiteral("CFVL")});
    // The three texts passed in must stand first, in this order and on a line each.
    EXPECT_TRUE(seen->text.startsWith(QStringLiteral("Coffervale\nVersion 1.0\nCFVL")));
    // Only the labels of the two figures are checked, because the figures depend on the machine.
    EXPECT_TRUE(seen->text.contains(QStringLiteral("Free memory:")));
    EXPECT_TRUE(seen->text.contains(QStringLiteral("Free system resources:")));
}

// The filter text is a list of pairs parted by bars, a description and then its patterns.
// "Archives (*.zip)|*.zip;*.arj" becomes "Archives (*.zip) (*.zip *.arj)": the description keeps
// its own brackets, and the semicolon turns into the blank Qt expects. "*.*" has to become "*",
// since Qt would otherwise match only names with a dot in them.
TEST(QtOpenDialog, FiltersMakeStarDotStarEveryFileAndDefaultExtsWithWildcardsAddNothing) {
    EXPECT_EQ(QtNameFilters(QStringLiteral("All Files *.*|*.*")), QStringList{QStringLiteral("All Files *.* (*)")});
    EXPECT_EQ(QtNameFilters(QStringLiteral("Archives (*.zip)|*.zip;*.arj|All|*.*")),
              (QStringList{QStringLiteral("Archives (*.zip) (*.zip *.arj)"), QStringLiteral("All (*)")}));
    EXPECT_TRUE(QtNameFilters(QString()).isEmpty());
    // A pattern cannot be added to a file name, so it yields no suffix. A plain extension is kept,
    // and a leading dot is dropped.
    EXPECT_EQ(QtDefaultSuffix(QStringLiteral("*.*")), QString());
    EXPECT_EQ(QtDefaultSuffix(QStringLiteral("zip")), QStringLiteral("zip"));
    EXPECT_EQ(QtDefaultSuffix(QStringLiteral(".zip")), QStringLiteral("zip"));
    EXPECT_EQ(QtDefaultSuffix(QString()), QString());
}

// What the real dialog was set to, and the name it returned for a typed file name.
struct DialogSeen {
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QStringList filters;
    QString suffix;
    bool hidden = false;
    bool detailsHidden = false;
};

// Runs OpenFile on the real dialog and plays the user from within its modal loop: an empty typed
// name cancels, any other is entered and accepted. The result is whatever OpenFile returns. The
// callback writes to seen by reference, so seen must live until OpenFile is back.
QString RunDialog(const TOpenFileRequest& request, const QString& typed, DialogSeen& seen) {
    TQtServices services;
    QTimer::singleShot(0, [&seen, typed] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Recorded before a name is selected, so that these are the settings OpenFile made.
        seen = {dialog->fileMode(), dialog->nameFilters(), dialog->defaultSuffix(),
                (dialog->filter() & QDir::Hidden) != 0, dialog->testOption(QFileDialog::HideNameFilterDetails)};
        if (typed.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(typed);
            // QFileDialog overrides accept() as protected, while in QDialog it is public. The call
            // through the base class still reaches the override, as the function is virtual.
            static_cast<QDialog*>(dialog)->accept(); // as the Open button does
        }
    });
    return services.OpenFile(request);
}

TEST(QtOpenDialog, WithoutOptionsATypedNameOfAMissingOrHiddenFileIsReturned) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The leading dot is what makes the file hidden on Unix. It is really created, so its case
    // differs from that of the missing file.
    QFile hidden(dir.path() + QStringLiteral("/.hidden.arj"));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.close();
    const TOpenFileRequest request{
        QString(), QStringLiteral("All Files *.*|*.*"), dir.path(), QStringLiteral("*.*"), false, false};
    DialogSeen seen;
    // The default extension "*.*" gives no suffix, so "Missing" comes back without one, and the
    // AnyFile mode accepts a name that does not exist.
    EXPECT_EQ(RunDialog(request, dir.path() + QStringLiteral("/Missing"), seen),
              dir.path() + QStringLiteral("/Missing"))
        << "a missing file's name, without an extension added";
    EXPECT_EQ(seen.mode, QFileDialog::AnyFile);
    EXPECT_EQ(seen.filters, QStringList{QStringLiteral("All Files *.* (*)")});
    EXPECT_TRUE(seen.suffix.isEmpty());
    EXPECT_FALSE(seen.hidden) << "hidden files are not listed at first";
    EXPECT_TRUE(seen.detailsHidden) << "the filter shows as \"All Files *.*\"";
    EXPECT_EQ(RunDialog(request, dir.path() + QStringLiteral("/.hidden.arj"), seen),
              dir.path() + QStringLiteral("/.hidden.arj"));
    EXPECT_EQ(RunDialog(request, QString(), seen), QString()) << "cancelled";
}

// The dialog is cancelled in this test, since only its settings matter. In the ExistingFile mode
// it would accept no name without a file behind it.
TEST(QtOpenDialog, OptionsAskForAnExistingFileAndListHiddenFiles) {
    const TOpenFileRequest request{
        QString(), QStringLiteral("All Files *.*|*.*"), QString(), QStringLiteral("zip"), true, true};
    DialogSeen seen;
    EXPECT_EQ(RunDialog(request, QString(), seen), QString());
    EXPECT_EQ(seen.mode, QFileDialog::ExistingFile);
    EXPECT_TRUE(seen.hidden);
    EXPECT_EQ(seen.suffix, QStringLiteral("zip"));
}

// The shell's open through xdg-open, with an xdg-open of the test's own first on the PATH: it writes the
// argument it was given, waits until the test lets it end, and ends with the exit status of the case.
// The answer comes once, after ShellOpen has returned, from the message loop.
class FakeDesktop {
public:
    // With onPath the script's folder goes in front of the old PATH, which must stay because the
    // script itself needs sleep and touch. Without it PATH names only a folder that does not
    // exist, so no xdg-open can be found.
    explicit FakeDesktop(int exitCode, bool onPath = true) {
        EXPECT_TRUE(dir.isValid());
        previousPath = qgetenv("PATH");
        if (onPath) {
            QFile script(dir.filePath(QStringLiteral("xdg-open")));
            EXPECT_TRUE(script.open(QIODevice::WriteOnly));
            // The first arg() fills every %1 with the folder and the second fills %2 with the exit
            // status. The '%s' for printf is no place marker and is left alone.
            script.write(QStringLiteral("#!/bin/sh\n"
                                        "printf '%s' \"$1\" > '%1/argument'\n"
                                        "while [ ! -e '%1/go' ]; do sleep 0.01; done\n"
                                        "touch '%1/ended'\n"
                                        "exit %2\n")
                             .arg(dir.path())
                             .arg(exitCode)
                             .toUtf8());
            script.close();
            // Without the execute permission the script could not be started as a program.
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv("PATH", QFile::encodeName(dir.path()) + ':' + previousPath);
        } else {
            qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("nothing"))));
        }
    }
    // PATH belongs to the whole process, so later tests would otherwise go on searching a folder
    // that is removed with this object.
    ~FakeDesktop() { qputenv("PATH", previousPath); }
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    QString Argument() const {
        QFile f(dir.filePath(QStringLiteral("argument")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    bool Started() const { return QFileInfo::exists(dir.filePath(QStringLiteral("argument"))); }
    // The script makes this file after its waiting loop, so it shows that the script lived on past
    // LetItEnd.
    bool Ended() const { return QFileInfo::exists(dir.filePath(QStringLiteral("ended"))); }
    // The script looks for this file every hundredth of a second. Its being there is enough, so
    // nothing is written to it.
    void LetItEnd() {
        QFile go(dir.filePath(QStringLiteral("go")));
        EXPECT_TRUE(go.open(QIODevice::WriteOnly));
    }

    QTemporaryDir dir;
    QByteArray previousPath;
};

// The label also becomes part of the test's name, so it may hold only letters, digits and
// underscores. The exit code has no effect when onPath is false, because no script is written.
struct ShellOpenCase {
    const char* label;
    bool onPath;
    int exitCode;
    bool opened;
};

void PrintTo(const ShellOpenCase& c, std::ostream* os) {
    *os << c.label;
}

class QtShellOpen : public ::testing::TestWithParam<ShellOpenCase> {};

TEST_P(QtShellOpen, AnswersOnceWhenTheDesktopHasEnded) {
    const ShellOpenCase& c = GetParam();
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    // A name a shell would take apart, were it put into a command.
    const QString path = files.path() + QStringLiteral("/it's $HOME; rm x.zip");
    // PATH must be changed before ShellOpen looks for the program.
    FakeDesktop desktop(c.exitCode, c.onPath);
    TQtServices services;
    std::vector<bool> answers;
    services.ShellOpen(path, [&](bool opened) { answers.push_back(opened); });
    EXPECT_TRUE(answers.empty()) << "ShellOpen returns before the desktop answers";
    // Without an xdg-open there is no script to wait for or to release, but the failure must still
    // be reported later and not from within ShellOpen.
    if (c.onPath) {
        ASSERT_TRUE(testsupport::WaitFor([&] { return desktop.Started(); }, 10000));
        EXPECT_EQ(desktop.Argument(), path) << "the path is one argument, as it is";
        // Gives an answer sent too early the chance to arrive before the list is checked.
        QApplication::processEvents();
        EXPECT_TRUE(answers.empty()) << "no answer while the desktop works";
        desktop.LetItEnd();
    }
    ASSERT_TRUE(testsupport::WaitFor([&] { return !answers.empty(); }, 10000));
    // The braces make a list of one answer. Parentheses would take the value as the size.
    EXPECT_EQ(answers, std::vector<bool>{c.opened});
    // A few more rounds of the event loop, so that a second answer would be noticed.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(answers.size(), 1u) << "once";
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, QtShellOpen,
    ::testing::Values(ShellOpenCase{"Opened", true, 0, true}, ShellOpenCase{"NoProgramForTheFile", true, 3, false},
                      ShellOpenCase{"ActionFailed", true, 4, false}, ShellOpenCase{"NoXdgOpen", false, 0, false}),
    [](const ::testing::TestParamInfo<ShellOpenCase>& info) { return std::string(info.param.label); });

// Handed on as it is, "-x.zip" would look like an option to xdg-open. An absolute path begins with
// a slash.
TEST(QtShellOpenPath, ARelativePathIsGivenAbsoluteSoThatNoNameIsTakenForAnOption) {
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString saved = QDir::currentPath();
    // The relative name is resolved against the working directory, which is therefore a folder of
    // the test's own. The file is not created, as only the argument is looked at.
    ASSERT_TRUE(QDir::setCurrent(files.path()));
    FakeDesktop desktop(0);
    TQtServices services;
    int answers = 0;
    services.ShellOpen(QStringLiteral("-x.zip"), [&](bool) { ++answers; });
    ASSERT_TRUE(testsupport::WaitFor([&] { return desktop.Started(); }, 10000));
    EXPECT_TRUE(desktop.Argument().startsWith(QLatin1Char('/'))) << desktop.Argument().toStdString();
    // The folders are compared in canonical form, because the temporary folder may be reached
    // through a symbolic link that the working directory shows resolved.
    EXPECT_EQ(QFileInfo(QFileInfo(desktop.Argument()).path()).canonicalFilePath(),
              QFileInfo(files.path()).canonicalFilePath());
    EXPECT_EQ(QFileInfo(desktop.Argument()).fileName(), QStringLiteral("-x.zip"));
    desktop.LetItEnd();
    ASSERT_TRUE(testsupport::WaitFor([&] { return answers == 1; }, 10000));
    // The working directory is shared by the whole process, so it is put back.
    QDir::setCurrent(saved);
}

TEST(QtShellOpenLifetime, ServicesThatGoWhileTheDesktopWorksLeaveItRunningAndAnswerNothing) {
    // The program ending must not take down a viewer the desktop started for the user.
    FakeDesktop desktop(0);
    int answers = 0;
    {
        // The inner block destroys the services while the script is still waiting. The counter
        // lies outside it, so a late answer would be counted.
        TQtServices services;
        services.ShellOpen(QStringLiteral("/tmp/anything.zip"), [&](bool) { ++answers; });
        ASSERT_TRUE(testsupport::WaitFor([&] { return desktop.Started(); }, 10000));
    }
    // Released only after the services are gone: the script can make its last file only if their
    // destruction did not stop it.
    desktop.LetItEnd();
    ASSERT_TRUE(testsupport::WaitFor([&] { return desktop.Ended(); }, 10000)) << "the desktop's program was stopped";
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(answers, 0);
}

} // namespace
