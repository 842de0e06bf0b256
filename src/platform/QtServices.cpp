#include "platform/QtServices.h"

#include "platform/Application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace {
QString DialogTitle() { return Application ? Application->Title() : QCoreApplication::applicationName(); }
} // namespace

int TQtServices::MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons) {
    QMessageBox box(QApplication::activeWindow());
    QString text = message;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(text);
    switch (type) {
    case mtError:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("Error"));
        break;
    case mtWarning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Warning"));
        break;
    case mtInformation:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Information"));
        break;
    case mtConfirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("Confirm"));
        break;
    case mtCustom:
        box.setWindowTitle(DialogTitle());
        break;
    }
    QMessageBox::StandardButtons std = QMessageBox::NoButton;
    if (buttons & mbYes)
        std |= QMessageBox::Yes;
    if (buttons & mbNo)
        std |= QMessageBox::No;
    if (buttons & mbOK)
        std |= QMessageBox::Ok;
    if (buttons & mbCancel)
        std |= QMessageBox::Cancel;
    box.setStandardButtons(std);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    case QMessageBox::Ok:
        return mrOk;
    default:
        return mrCancel;
    }
}

QString TQtServices::OpenFile(const TOpenFileRequest& request) {
    // "Archives (*.zip)|*.zip|All (*.*)|*.*" becomes Qt's "Archives (*.zip);;All (*.*)".
    QStringList filters;
    const QStringList parts = request.Filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), request.Title, request.InitialDir,
                                        filters.join(QStringLiteral(";;")));
}

void TQtServices::ShellOpen(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

QDateTime TQtServices::Now() { return QDateTime::currentDateTime(); }

void TQtServices::ShowAbout(const TAboutInfo& info) {
    QMessageBox::about(QApplication::activeWindow(), info.CaptionTitle,
                       QStringLiteral("%1\n%2\n%3").arg(info.CaptionTitle, info.Version, info.Appname));
}
