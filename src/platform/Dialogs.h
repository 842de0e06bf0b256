#pragma once
// Dialogs: the open-file dialog, and the message dialogs (MessageDlg, from Services.h).

#include "platform/Services.h"

#include <QObject>
#include <QString>

// The common open-file dialog. Filter is "Description|*.ext|Other|*.*". Execute shows it (through the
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

    bool Execute();
};
