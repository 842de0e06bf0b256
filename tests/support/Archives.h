#pragma once
// Real archives for tests, made by the tools of each format (bsdtar, zip, 7z, xorriso, gcab, jlha, ar,
// gzip, ...; scripts/deps installs them) from small trees of files the test writes:
//   testsupport::ArchiveTree tree;              // setup.exe, docs/readme.1st, maps/level3.map
//   tree.Run("bsdtar", {"-czf", tree.Out("a.tar.gz"), "setup.exe", "docs", "maps"});
//   contents::ReadArchive(tree.Out("a.tar.gz"), ...);
// A tool that is missing or fails throws std::runtime_error, which fails the test that called it.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// The date every file of a tree carries (local time), as yyyymmdd and as a date-time.
inline constexpr int TreeDate = 19960504;
inline QDateTime TreeDateTime() {
    return QDateTime(QDate(1996, 5, 4), QTime(12, 0));
}

// Runs a program in a directory; throws when it cannot be started or fails.
inline QByteArray RunTool(const QString& program, const QStringList& args, const QString& dir,
                          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessEnvironment(environment);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        throw std::runtime_error(program.toStdString() +
                                 " cannot be started (is it installed? scripts/deps installs it)");
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " " + args.join(' ').toStdString() +
                                 " failed: " + p.readAllStandardError().toStdString());
    return p.readAllStandardOutput();
}

// Writes a file (its name as bytes, so that a test can give one that is no UTF-8) with the tree's date.
inline void WriteTreeFile(const QByteArray& path, const QByteArray& content) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, content.constData(), size_t(content.size())) != ssize_t(content.size()))
        throw std::runtime_error("cannot write " + path.toStdString());
    const qint64 seconds = TreeDateTime().toSecsSinceEpoch();
    const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    ::futimens(fd, times);
    ::close(fd);
}

// A folder holding a small tree of files (setup.exe of 1000 bytes, docs/readme.1st of 11,
// maps/level3.map of 200) and, beside it, a folder for the archives made of it.
class ArchiveTree {
public:
    ArchiveTree() {
        if (!tmp_.isValid() || !QDir().mkpath(Dir() + "/docs") || !QDir().mkpath(Dir() + "/maps") ||
            !QDir().mkpath(OutDir()))
            throw std::runtime_error("cannot make the tree's folders");
        Write("setup.exe", QByteArray(1000, 'x'));
        Write("docs/readme.1st", "Read me 1st");
        Write("maps/level3.map", QByteArray(200, 'm'));
        // The folders carry the date too.
        const qint64 seconds = TreeDateTime().toSecsSinceEpoch();
        const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
        for (const char* folder : {"/docs", "/maps"})
            ::utimensat(AT_FDCWD, QFile::encodeName(Dir() + folder).constData(), times, 0);
    }
    // Taken away with the file system's own calls: a name that is no UTF-8 (some tests write one) is
    // one Qt cannot remove.
    ~ArchiveTree() {
        ::nftw(
            QFile::encodeName(tmp_.path()).constData(),
            [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    ArchiveTree(const ArchiveTree&) = delete;
    ArchiveTree& operator=(const ArchiveTree&) = delete;
    // The tree's folder, where the tools run.
    QString Dir() const { return tmp_.path() + "/tree"; }
    QString OutDir() const { return tmp_.path() + "/out"; }
    // A path for an archive, beside the tree.
    QString Out(const QString& name) const { return OutDir() + '/' + name; }
    // Writes a file into the tree.
    void Write(const QString& relative, const QByteArray& content) const {
        WriteTreeFile(QFile::encodeName(Dir() + '/' + relative), content);
    }
    QByteArray Run(const QString& program, const QStringList& args,
                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) const {
        return RunTool(program, args, Dir(), environment);
    }

private:
    QTemporaryDir tmp_;
};

// The environment with the C locale, so that a tool stores names as the bytes they are.
inline QProcessEnvironment CLocale() {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("LC_ALL", "C");
    e.insert("LANG", "C");
    return e;
}

} // namespace testsupport
