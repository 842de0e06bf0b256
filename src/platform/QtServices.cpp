/*
 * Carries out the program's dialogs, shell opens and clock with Qt. The dialogs are built on the
 * stack over the active window, run modally with exec(), and where a result is wanted it is turned
 * into the program's own terms: an mr code, or a path that is empty on cancel. ShellOpen instead
 * returns at once and answers later through a callback; its processes are children of shellOpens_,
 * which lets the destructor find those still there. The about text is made in two steps, first the
 * figures read from Linux, then their formatting, which depends on its arguments alone.
 */
#include "platform/QtServices.h"

#include "platform/Application.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <algorithm>
#include <functional>
#include <sys/resource.h>
#include <utility>

namespace {
QString DialogTitle() {
    // Falls back on Qt's application name as long as there is no Application object.
    return Application ? Application->Title() : QCoreApplication::applicationName();
}
} // namespace

int TQtServices::MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons) {
    QMessageBox box(QApplication::activeWindow());
    QString text = message;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Plain text shows characters such as "<" and "&" as they are; Qt's default would render a
    // message that looks like HTML.
    box.setTextFormat(Qt::PlainText);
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
    // The set is translated bit by bit: mbYesNoCancel is 1 + 2 + 8 = 11, which gives Yes, No and
    // Cancel.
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
    // Escape or closing the window makes exec() return the box's escape button: Cancel if there is
    // one, otherwise a lone button or the No of a Yes/No pair. A box with just mbOK therefore
    // answers mrOk even when it is closed.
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

QStringList QtNameFilters(const QString& filter) {
    // "All Files *.*|*.*" becomes "All Files *.* (*)": the old dialog's "*.*" is every file, also one
    // without a dot in its name, which Qt's "*.*" would leave out. Patterns are separated by ';'.
    QStringList filters;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Descriptions and patterns alternate, so "Archives|*.zip; *.tar|All|*.*" gives "Archives
    // (*.zip *.tar)" and "All (*)". A last description without patterns is dropped. An empty
    // filter splits into one empty part and gives an empty list, on which the callers leave the
    // dialog's own filter in place.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        // Both texts go in through one arg() call, so a "%1" or "%2" inside a description is not
        // replaced in turn.
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

QString QtDefaultSuffix(const QString& defaultExt) {
    QString suffix = defaultExt.trimmed();
    // ".txt" becomes "txt" and ".tar.gz" becomes "tar.gz"; "*.txt" is refused below because a
    // wildcard cannot be part of a real name.
    while (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    if (suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?')))
        return {};
    return suffix;
}

QString TQtServices::OpenFile(const TOpenFileRequest& request) {
    QFileDialog dialog(QApplication::activeWindow(), request.Title, request.InitialDir);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile accepts a typed name of a file that does not exist, as the old dialog without options did.
    dialog.setFileMode(request.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The filter shows as its description alone ("All Files *.*"), as the old dialog showed it.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    const QStringList filters = QtNameFilters(request.Filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QtDefaultSuffix(request.DefaultExt));
    // Hidden is added to the dialog's present flags; setting it alone would lose the flags that
    // list files and folders.
    if (request.ShowHidden)
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) gives an empty text for an empty list, where indexing would be out of bounds.
    return dialog.selectedFiles().value(0);
}

QString TQtServices::SaveFile(const TSaveFileRequest& request) {
    QFileDialog dialog(QApplication::activeWindow(), request.Title, request.InitialDir);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The window that writes refuses a file that exists, with its own message.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    const QStringList filters = QtNameFilters(request.Filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QtDefaultSuffix(request.DefaultExt));
    if (!request.FileName.isEmpty())
        dialog.selectFile(request.FileName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QString TQtServices::SelectDirectory(const TSelectDirRequest& request) {
    QFileDialog dialog(QApplication::activeWindow(), request.Caption, request.Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

TQtServices::TQtServices() : shellOpens_(std::make_unique<QObject>()) {}

TQtServices::~TQtServices() {
    // Opens still running are answered no more; their shells are stopped, the viewers stay.
    for (QProcess* process : shellOpens_->findChildren<QProcess*>()) {
        // The order matters: disconnecting first keeps the finished signal of the killed shell
        // from running a callback during destruction. kill() only sends the signal, so
        // waitForFinished() lets the process end before shellOpens_ deletes its QProcess.
        process->disconnect();
        process->kill();
        process->waitForFinished();
    }
}

void TQtServices::ShellOpen(const QString& path, TShellOpenDone done) {
    auto* process = new QProcess(shellOpens_.get());
    // After -c and the script, "sh" becomes $0 and the path $1, so a name with spaces or quotes
    // arrives whole. The absolute path starts with "/", so xdg-open cannot take it for an option.
    // Waiting on "$!" makes xdg-open's exit status the shell's own.
    process->setProgram(QStringLiteral("/bin/sh"));
    // The path is the shell's first argument, never part of its script.
    process->setArguments({QStringLiteral("-c"), QStringLiteral("xdg-open \"$1\" & wait \"$!\""), QStringLiteral("sh"),
                           QFileInfo(path).absoluteFilePath()});
    // A viewer inherits these channels and may outlive the program, so they lead to the null
    // device instead of to pipes that would break when the program ends.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel); // the desktop's complaints, as before
    // Both connections below share this one function, so whichever signal comes first uses up the
    // answer. It disconnects the process before anything else and empties done before calling it.
    // The process is deleted later because its own signal is still being delivered here.
    auto answer = std::make_shared<std::function<void(bool)>>([process, done = std::move(done)](bool opened) mutable {
        process->disconnect();
        process->deleteLater();
        if (done)
            std::exchange(done, nullptr)(opened);
    });
    // A missing xdg-open also ends here, as the shell itself starts and then exits with 127.
    QObject::connect(process, &QProcess::finished, process, [answer](int code, QProcess::ExitStatus status) {
        (*answer)(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [answer](QProcess::ProcessError error) {
        // A process that fails to start never emits finished, so it is answered here. After a
        // crash finished does follow, and answering both would be one too many.
        if (error == QProcess::FailedToStart)
            (*answer)(false);
    });
    process->start();
}

QDateTime TQtServices::Now() {
    return QDateTime::currentDateTime();
}

void TQtServices::ShowAbout(const TAboutInfo& info) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QStringLiteral("About %1").arg(info.CaptionTitle));
    box.setIcon(QMessageBox::Information);
    box.setTextFormat(Qt::PlainText);
    box.setText(AboutText(info, ReadSystemResources()));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

TSystemResources ReadSystemResources() {
    TSystemResources r;
    // Free memory as the kernel reports it: MemAvailable in /proc/meminfo.
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // The file is read whole because files in /proc report a size of 0, which makes atEnd()
        // useless. "MemAvailable:" has 13 characters, so "MemAvailable:  8123456 kB" is cut to
        // "8123456 kB" and then to its first word, 8123456. Without such a line the figure stays
        // -1.
        const QStringList lines = QString::fromLatin1(meminfo.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("MemAvailable:")))
                r.FreeMemoryKB = line.mid(13).trimmed().section(QLatin1Char(' '), 0, 0).toLongLong();
    }
    // Free system resources: the file handles this process may still open.
    rlimit limit{};
    // Without a finite limit both handle figures stay -1, which AboutText shows as unknown.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        r.HandleLimit = static_cast<qint64>(limit.rlim_cur);
        const qint64 open =
            QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
        r.FreeHandles = std::max<qint64>(0, r.HandleLimit - open);
    }
    return r;
}

QString AboutText(const TAboutInfo& info, const TSystemResources& resources) {
    QString text = QStringLiteral("%1\n%2\n%3\n\n").arg(info.CaptionTitle, info.Version, info.Appname);
    text += resources.FreeMemoryKB >= 0 ? QStringLiteral("Free memory: %1 KB\n").arg(resources.FreeMemoryKB)
                                        : QStringLiteral("Free memory: unknown\n");
    // A limit of 0 also counts as unknown, which keeps the percentage from dividing by zero.
    // Multiplying first keeps the whole-number division useful: 1000 free of 1024 is 100000 / 1024
    // = 97%.
    if (resources.HandleLimit > 0)
        text += QStringLiteral("Free system resources: %1 of %2 file handles (%3%)")
                    .arg(resources.FreeHandles)
                    .arg(resources.HandleLimit)
                    .arg(resources.FreeHandles * 100 / resources.HandleLimit);
    else
        text += QStringLiteral("Free system resources: unknown");
    return text;
}
