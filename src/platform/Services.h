#pragma once
// Every effect that leaves the program goes through one replaceable services object: message dialogs,
// the open-file, save-file and folder dialogs, the shell's open, the clock and the about box. The program uses the Qt
// services; tests install a scripted stand-in (tests/support/ScriptedServices.h).

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : int { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
using TMsgDlgButtons = int; // a set of TMsgDlgBtn
inline constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
inline constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

struct TAboutInfo {
    QString CaptionTitle; // "Coffervale"
    QString Version;      // "Version 1.0"
    QString Appname;      // "CFVL"
};

// What the open-file dialog is asked for.
struct TOpenFileRequest {
    QString Title;
    QString Filter;             // "Archives (*.zip)|*.zip|All files (*.*)|*.*"; "*.*" is every file
    QString InitialDir;         // empty: the current directory
    QString DefaultExt;         // added to a typed name without extension; one with wildcards adds nothing
    bool FileMustExist = false; // otherwise the name of a file that does not exist is returned too
    bool ShowHidden = false;    // hidden files are listed from the start (they can always be typed)
};

// What the save-file dialog is asked for. A name the user types is taken as it is; the dialog does not
// ask whether to replace a file that exists (the window that writes decides).
struct TSaveFileRequest {
    QString Title;
    QString Filter;     // as the open-file dialog's
    QString InitialDir; // empty: the current directory
    QString FileName;   // the name proposed
    QString DefaultExt; // added to a typed name without extension
};

// What the folder dialog is asked for.
struct TSelectDirRequest {
    QString Caption;
    QString Directory; // where the dialog starts; empty: the current directory
};

// What the desktop answered a shell open: true when it opened the file with a program.
using TShellOpenDone = std::function<void(bool opened)>;

class TServices {
public:
    virtual ~TServices() = default;
    // Shows a modal message; in the text "\r" is a line break. Returns the button pressed
    // (mrOk, mrYes, mrNo, mrCancel), or mrCancel/mrNo when the dialog was closed.
    virtual int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
    // The chosen file's path, or an empty text when the user cancelled.
    virtual QString OpenFile(const TOpenFileRequest& request) = 0;
    // The chosen path to save to, or an empty text when the user cancelled.
    virtual QString SaveFile(const TSaveFileRequest& request) = 0;
    // The chosen folder, or an empty text when the user cancelled.
    virtual QString SelectDirectory(const TSelectDirRequest& request) = 0;
    // Opens a file with the program associated with it, shown normally, and returns at once. The
    // desktop's answer comes later: `done` runs once, on the main thread, from the message loop.
    virtual void ShellOpen(const QString& path, TShellOpenDone done) = 0;
    // Now, for the status bar's clock and anything else that asks for the time.
    virtual QDateTime Now() = 0;
    // The about box, modal.
    virtual void ShowAbout(const TAboutInfo& info) = 0;
};

// The services in force. Without an installed one, the Qt services are created on first use.
TServices& Services();
// Installs services and returns the ones that were in force (null when none was).
std::unique_ptr<TServices> SetServices(std::unique_ptr<TServices> services);

// Shows a message through the services, after the command boundary (nothing stays half written while
// the user looks at a dialog). Returns the modal result.
int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);

// Shows the about box through the services, after the command boundary.
void ShowAboutBox(const TAboutInfo& info);

// Asks the shell to open a file with its associated program, and returns at once. When the desktop
// then says it could not open the file, `failed` runs, once, as a handler of its own through the
// application's dispatch.
void ShellExecute(const QString& path, std::function<void()> failed = {});
