#pragma once
// Dialogs: the open-file and save-file dialogs, the folder dialog, and the message dialogs (MessageDlg,
// from Services.h).

#include "platform/Services.h"

#include <QObject>
#include <QString>

// The options of the open-file dialog. With none set the dialog also returns the name of a file that
// does not exist (typed by the user), and hidden files are reached by typing their name or by showing
// them from the dialog's context menu.
enum TOpenOption : int {
    ofFileMustExist = 1,   // only an existing file can be chosen
    ofForceShowHidden = 2, // hidden files are listed from the start
};
using TOpenOptions = int; // a set of TOpenOption

// The common open-file dialog. Filter is "Description|*.ext|Other|*.*", where "*.*" means every file,
// also one without a dot in its name. DefaultExt is added (after a dot) to a typed name that has no
// extension; a DefaultExt with wildcards ("*.*") adds nothing. Execute shows the dialog (through the
// services, after the command boundary) and returns true with FileName set when a file was chosen.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* owner = nullptr) : QObject(owner) {}
    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    QString Title;
    QString Filter;
    QString InitialDir;
    QString FileName;
    QString DefaultExt;
    TOpenOptions Options = 0;

    bool Execute();
};

// The common save-file dialog: Filter and DefaultExt as the open-file dialog's; FileName is the name
// proposed and, after Execute returned true, the one chosen. Execute shows the dialog through the
// services, after the command boundary.
class TSaveDialog : public QObject {
    Q_OBJECT
public:
    explicit TSaveDialog(QObject* owner = nullptr) : QObject(owner) {}
    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    QString Title;
    QString Filter;
    QString InitialDir;
    QString FileName;
    QString DefaultExt;

    bool Execute();
};

// The folder dialog: starts at Directory and, when the user chose a folder, puts it there and returns
// true. Shown through the services, after the command boundary.
bool SelectDirectory(const QString& Caption, QString& Directory);
