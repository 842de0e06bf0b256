#pragma once
// What the tests of coffervale-cli share: running the real program (and the signals that stop it), files
// on disk with given dates, the catalogue's whole content for before-and-after comparisons and a reader
// for RFC 4180 CSV.

#include "support/BackgroundWriter.h"
#include "support/CatalogueFixture.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <ostream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace clitest {

inline const QString Program = QStringLiteral(COFFERVALE_BUILD_DIR "/coffervale-cli");

struct CliRun {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
    std::string Err() const { return err.toStdString(); }
    QString Out() const { return QString::fromUtf8(out); }
    std::string Text() const { return out.toStdString(); }
};

// An exit status the child gives when it could not shed root's right to read every file.
constexpr int CannotDropFileAccess = 121;

// Makes the program started by p meet file modes as any other user does, even when the tests run as
// root: root's capabilities to read and search any file are dropped before the program starts.
inline void DropFileAccessOverride(QProcess& p) {
    p.setChildProcessModifier([] {
        if (::geteuid() != 0)
            return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        const unsigned drop = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        if (::syscall(SYS_capget, &header, data) != 0)
            ::_exit(CannotDropFileAccess);
        data[0].inheritable &= ~drop;
        if (::syscall(SYS_capset, &header, data) != 0 || ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)
            ::_exit(CannotDropFileAccess);
    });
}

struct RunOptions {
    QString home;           // HOME for the program; empty: the tests' own
    QString workingDir;     // empty: the tests' own
    bool asAnyUser = false; // DropFileAccessOverride
    // Sets up the process before it starts (a child modifier: another user, a mount of its own).
    std::function<void(QProcess&)> prepare;
    RunOptions& Home(const QString& dir) {
        home = dir;
        return *this;
    }
    RunOptions& In(const QString& dir) {
        workingDir = dir;
        return *this;
    }
    RunOptions& AsAnyUser() {
        asAnyUser = true;
        return *this;
    }
    RunOptions& Prepared(std::function<void(QProcess&)> setUp) {
        prepare = std::move(setUp);
        return *this;
    }
};

// A run stopped in the middle by a signal: killed (SIGKILL) or interrupted as Ctrl+C does (SIGINT).
struct StopCase {
    const char* name;
    int signal;
};
inline void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

inline CliRun RunCli(const QStringList& args, const RunOptions& options = {}) {
    QProcess p;
    if (!options.home.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), options.home);
        p.setProcessEnvironment(env);
    }
    if (!options.workingDir.isEmpty())
        p.setWorkingDirectory(options.workingDir);
    if (options.asAnyUser)
        DropFileAccessOverride(p);
    if (options.prepare)
        options.prepare(p);
    p.start(Program, args);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(120000)) << "coffervale-cli did not finish: " << args.join(' ').toStdString();
    CliRun run;
    run.crashed = p.exitStatus() != QProcess::NormalExit;
    run.exitCode = p.exitCode();
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    EXPECT_FALSE(run.crashed) << args.join(' ').toStdString();
    EXPECT_NE(run.exitCode, CannotDropFileAccess) << "could not make the program meet file modes as a user";
    return run;
}

// --catalogue DIR for a test catalogue, ahead of the command's other arguments.
inline QStringList WithCatalogue(const testsupport::TempCatalogue& cat, const QString& command,
                                 const QStringList& args = {}) {
    return QStringList{command, QStringLiteral("--catalogue"), cat.Directory()} + args;
}

// Writes a new file (bytes given as they are, so names need not be UTF-8) with a date stamp.
inline void WriteFile(const QByteArray& path, const QByteArray& content, const QDateTime& changed = {}) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString() << ": " << std::strerror(errno);
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
    if (changed.isValid()) {
        const timespec times[2] = {{0, UTIME_OMIT}, {time_t(changed.toSecsSinceEpoch()), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0) << std::strerror(errno);
    }
}
inline void WriteFile(const QString& path, const QByteArray& content, const QDateTime& changed = {}) {
    WriteFile(QFile::encodeName(path), content, changed);
}

// Every record of the three tables, in key order, as independent SQLite reads them.
inline std::vector<testsupport::Row> Everything(const testsupport::TempCatalogue& cat) {
    std::vector<testsupport::Row> all;
    for (const char* sql : {"SELECT 'T', * FROM \"TOPIC\" ORDER BY 2", "SELECT 'C', * FROM \"CATAGORY\" ORDER BY 2",
                            "SELECT 'F', * FROM \"FILE\" ORDER BY 2"})
        for (auto& row : cat.Rows(QString::fromLatin1(sql)))
            all.push_back(std::move(row));
    return all;
}

inline QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<cannot read>");
}

// Records of RFC 4180 CSV: fields separated by commas, records by CRLF, a field in double quotes may hold
// commas, quotes (doubled) and line breaks. Fails the test on anything else.
inline std::vector<QStringList> ParseCsv(const QByteArray& bytes) {
    std::vector<QStringList> records;
    QStringList record;
    QByteArray field;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        if (bytes[i] == '"') {
            ++i;
            for (;;) {
                if (i >= n) {
                    ADD_FAILURE() << "a quoted field does not end";
                    return records;
                }
                if (bytes[i] == '"') {
                    if (i + 1 < n && bytes[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += bytes[i++];
            }
        } else {
            while (i < n && bytes[i] != ',' && bytes[i] != '\r') {
                if (bytes[i] == '"' || bytes[i] == '\n') {
                    ADD_FAILURE() << "a quote or line break in an unquoted field at byte " << i;
                    return records;
                }
                field += bytes[i++];
            }
        }
        record << QString::fromUtf8(field);
        field.clear();
        if (i < n && bytes[i] == ',') {
            ++i;
            continue;
        }
        if (i + 1 < n && bytes[i] == '\r' && bytes[i + 1] == '\n') {
            i += 2;
            records.push_back(record);
            record.clear();
            continue;
        }
        ADD_FAILURE() << "a record does not end with CRLF at byte " << i;
        return records;
    }
    if (!record.isEmpty())
        ADD_FAILURE() << "the last record does not end with CRLF";
    return records;
}

// Lines of text output, split at the tabs.
inline std::vector<QStringList> ParseText(const QByteArray& bytes) {
    std::vector<QStringList> lines;
    for (const QByteArray& line : bytes.split('\n'))
        if (!line.isEmpty())
            lines.push_back(QString::fromUtf8(line).split(QLatin1Char('\t')));
    return lines;
}

} // namespace clitest
