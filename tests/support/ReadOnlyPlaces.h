#pragma once
// Catalogues the user may not write, as they are found: a read-only file or directory, another user's
// catalogue, a catalogue on a read-only mount; in the rollback journal or in WAL, with or without the
// -wal and -shm files a writer leaves when it is killed. And running a program on one as a user who is
// not root (the tests run as root here and in CI), inside a mount namespace of its own where the
// catalogue's directory is mounted read-only when the case asks for it, so that no mount outlives the
// program, whatever happens to it or to the test.
//
//   ReadOnlyPlace place(cat, Places()[0], Journals()[1]);   // seeds, locks down, puts back when it goes
//   if (place.Unavailable()) GTEST_SKIP() << *place.Unavailable();
//   QProcess p; place.RunAsReader(p); p.start(...);
//   EXPECT_EQ(place.Changes(), "");                             // nothing written, made or removed

#include "support/CatalogueFixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <map>
#include <optional>
#include <ostream>
#include <sched.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

// The user programs run as ("nobody"), and another user who owns a catalogue.
inline constexpr uid_t ReaderUid = 65534;
inline constexpr gid_t ReaderGid = 65534;
inline constexpr uid_t OtherUid = 4242;
inline constexpr gid_t OtherGid = 4242;

// Exit statuses of a child that could not be set up.
inline constexpr int CannotMountReadOnly = 122;
inline constexpr int CannotBecomeReader = 123;

enum class Owner {
    Root,   // the user the tests run as
    Reader, // the user the program runs as: it may not write, but could change the modes
    Other,  // a third user, who lets others read
};

struct Place {
    const char* name;
    mode_t file;
    mode_t directory;
    Owner owner;
    bool readOnlyMount; // the directory is mounted read-only for the program
};

inline void PrintTo(const Place& p, std::ostream* os) {
    *os << p.name;
}

inline const std::vector<Place>& Places() {
    static const std::vector<Place> places = {
        {"ReadOnlyFileAndDirectory", 0444, 0555, Owner::Root, false},
        {"WritableFileInReadOnlyDirectory", 0666, 0555, Owner::Root, false},
        {"ReadOnlyFileInOpenDirectory", 0444, 0777, Owner::Root, false},
        {"AnotherUsersCatalogue", 0644, 0755, Owner::Other, false},
        {"OwnCatalogueWithoutWritePermission", 0444, 0555, Owner::Reader, false},
        {"OpenFileOnReadOnlyMount", 0666, 0777, Owner::Root, true},
    };
    return places;
}

enum class Journal {
    Rollback,    // the rollback journal, no other file
    Wal,         // WAL, closed cleanly: no -wal, no -shm
    WalLeftWal,  // WAL, a writer killed before its checkpoint; the -shm removed since
    WalLeftShm,  // WAL, the -shm of a killed writer, its -wal removed since
    WalLeftBoth, // WAL, both files of a writer killed before its checkpoint
};

struct JournalState {
    const char* name;
    Journal journal;
    int archives; // the archives a reader must find
};

inline void PrintTo(const JournalState& j, std::ostream* os) {
    *os << j.name;
}

inline const std::vector<JournalState>& Journals() {
    static const std::vector<JournalState> journals = {{"Rollback", Journal::Rollback, 3},
                                                       {"Wal", Journal::Wal, 3},
                                                       {"WalLeftWal", Journal::WalLeftWal, 5},
                                                       {"WalLeftShm", Journal::WalLeftShm, 3},
                                                       {"WalLeftBoth", Journal::WalLeftBoth, 5}};
    return journals;
}

// Makes p start its program as the user uid (when the tests run as root), first mounting the directory
// readOnlyMount read-only, when given, in a mount namespace of the program's own.
inline void RunAs(QProcess& p, uid_t uid, gid_t gid, const QByteArray& readOnlyMount = {}) {
    p.setChildProcessModifier([uid, gid, readOnlyMount] {
        const char* dir = readOnlyMount.constData();
        if (!readOnlyMount.isEmpty() &&
            (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount(dir, dir, nullptr, MS_BIND, nullptr) != 0 ||
             ::mount(nullptr, dir, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0))
            ::_exit(CannotMountReadOnly);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(CannotBecomeReader);
    });
}

// Why a read-only mount cannot be made here; empty when it can. Tried once, in a child.
inline const std::optional<std::string>& MountUnavailable() {
    static const std::optional<std::string> why = []() -> std::optional<std::string> {
        QTemporaryDir dir;
        if (!dir.isValid())
            return "no temporary directory to try a mount on";
        const QByteArray path = QFile::encodeName(dir.path());
        QProcess p;
        RunAs(p, ::geteuid(), ::getegid(), path);
        p.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("! touch \"$0\"/x 2>/dev/null"), dir.path()});
        if (!p.waitForFinished(30000))
            return "a child that tries a mount did not finish";
        if (p.exitCode() == CannotMountReadOnly)
            return "this process may not make a read-only bind mount in a mount namespace of its own "
                   "(it needs root, or CAP_SYS_ADMIN)";
        if (p.exitCode() != 0)
            return "a read-only bind mount made here still let a file be written";
        return std::nullopt;
    }();
    return why;
}

// A catalogue seeded for a journal state and then locked down as a place says; everything is put back
// (modes, owners) when it goes, so that the temporary directory can be removed.
//
// Seeding: Games > Arcade with a.zip, b.zip, c.zip in the database file; where the state keeps a -wal,
// d.zip and e.zip are only in the -wal, as a writer killed before its checkpoint leaves them.
class ReadOnlyPlace {
public:
    ReadOnlyPlace(TempCatalogue& cat, const Place& place, const JournalState& journal)
        : cat_(cat), place_(place), journal_(journal) {
        if (place.readOnlyMount && MountUnavailable())
            unavailable_ = *MountUnavailable();
        else if (::geteuid() != 0 && place.owner != Owner::Root)
            unavailable_ = "giving the catalogue to another user needs root";
        if (unavailable_)
            return;
        Seed();
        LockDown();
        before_ = Snapshot();
    }
    ~ReadOnlyPlace() { PutBack(); }
    ReadOnlyPlace(const ReadOnlyPlace&) = delete;
    ReadOnlyPlace& operator=(const ReadOnlyPlace&) = delete;

    // Why the case cannot be set up here, if it cannot.
    const std::optional<std::string>& Unavailable() const { return unavailable_; }
    int Archives() const { return journal_.archives; }
    const Place& Where() const { return place_; }

    // Every file of the catalogue's directory with its owner, mode and bytes; of the -shm only its owner
    // and mode, since a reader may rebuild that index of the -wal where it may write it.
    std::map<QString, QByteArray> Snapshot() const {
        std::map<QString, QByteArray> files;
        const QDir dir(cat_.Directory());
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QString path = dir.filePath(name);
            struct stat st {};
            ::stat(QFile::encodeName(path).constData(), &st);
            QFile f(path);
            QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<cannot read>");
            if (name.endsWith(QLatin1String("-shm")))
                bytes = "<index>";
            files[name] = QByteArray::number(st.st_uid) + ' ' + QByteArray::number(st.st_mode & 07777, 8) + ' ' +
                          QByteArray::number(bytes.size()) + '\n' + bytes;
        }
        return files;
    }
    // What differs from the snapshot taken when the place was locked down: "made NAME", "removed NAME",
    // "changed NAME", separated by blanks; empty when nothing does.
    std::string Changes() const {
        const std::map<QString, QByteArray> now = Snapshot();
        std::string changes;
        for (const auto& [name, was] : before_) {
            const auto it = now.find(name);
            if (it == now.end())
                changes += "removed " + name.toStdString() + ' ';
            else if (it->second != was)
                changes += "changed " + name.toStdString() + ' ';
        }
        for (const auto& [name, is] : now)
            if (!before_.count(name))
                changes += "made " + name.toStdString() + ' ';
        return changes;
    }
    // The names in the catalogue's directory, for a message.
    std::string Names() const { return QDir(cat_.Directory()).entryList(QDir::Files).join(' ').toStdString(); }

    // Makes p start its program as the reader, in a mount namespace of its own where the catalogue's
    // directory is mounted read-only when the place says so.
    void RunAsReader(QProcess& p) const {
        RunAs(p, ReaderUid, ReaderGid, place_.readOnlyMount ? QFile::encodeName(cat_.Directory()) : QByteArray());
    }

    // Gives the catalogue's directory back to the tests' user, writable, for a writer of the test's own.
    void PutBack() {
        if (unavailable_ || putBack_)
            return;
        putBack_ = true;
        const QByteArray dir = QFile::encodeName(cat_.Directory());
        for (const QString& name : QDir(cat_.Directory()).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QByteArray file = QFile::encodeName(cat_.Directory() + QLatin1Char('/') + name);
            if (::geteuid() == 0)
                (void)::chown(file.constData(), 0, 0);
            ::chmod(file.constData(), 0644);
        }
        if (::geteuid() == 0)
            (void)::chown(dir.constData(), 0, 0);
        ::chmod(dir.constData(), 0755);
    }

private:
    void Seed() {
        const qint64 c = cat_.AddCategory(cat_.AddTopic(QStringLiteral("Games")), QStringLiteral("Arcade"));
        for (const char* name : {"a.zip", "b.zip", "c.zip"})
            cat_.AddArchive(c, QString::fromLatin1(name), QStringLiteral("c:\\arc\\"), 10, QDate(1998, 5, 17),
                            QStringLiteral("d"), 3);
        cat_.FoldSearchIndex(); // written as Coffervale writes: the substring index holds them
        const Journal j = journal_.journal;
        if (j == Journal::Rollback) {
            cat_.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
            return;
        }
        cat_.Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        if (j == Journal::Wal)
            return;
        // A writer that never checkpoints, not even at its close: its last commits stay in the -wal.
        RawDb killed(cat_.File());
        sqlite3_db_config(killed.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        killed.Exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        killed.Exec(QStringLiteral("BEGIN IMMEDIATE"));
        for (const char* name : {"d.zip", "e.zip"})
            killed.Insert(
                QStringLiteral("INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", \"Archive Storage\", "
                               "\"Size\", \"Date\", \"Description\", \"Importance\") "
                               "VALUES (?, ?, 'c:\\arc\\', 10, '1998-05-17', 'd', 3)"),
                {c, QString::fromLatin1(name)});
        searchindex::FoldChanges(killed.Handle());
        killed.Exec(QStringLiteral("COMMIT"));
        if (j == Journal::WalLeftWal)
            QFile::remove(cat_.File() + QStringLiteral("-shm"));
        if (j == Journal::WalLeftShm)
            QFile::remove(cat_.File() + QStringLiteral("-wal"));
    }

    // The way there is open to everyone; the directory and its files get the place's owner and modes
    // (the -wal and -shm the file's, as SQLite gives them).
    void LockDown() {
        ::chmod(QFile::encodeName(cat_.Root()).constData(), 0755);
        uid_t uid = 0;
        gid_t gid = 0;
        if (place_.owner == Owner::Reader) {
            uid = ReaderUid;
            gid = ReaderGid;
        } else if (place_.owner == Owner::Other) {
            uid = OtherUid;
            gid = OtherGid;
        }
        for (const QString& name : QDir(cat_.Directory()).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QByteArray file = QFile::encodeName(cat_.Directory() + QLatin1Char('/') + name);
            if (place_.owner != Owner::Root)
                Check(::chown(file.constData(), uid, gid), file);
            Check(::chmod(file.constData(), place_.file), file);
        }
        const QByteArray dir = QFile::encodeName(cat_.Directory());
        if (place_.owner != Owner::Root)
            Check(::chown(dir.constData(), uid, gid), dir);
        Check(::chmod(dir.constData(), place_.directory), dir);
    }

    static void Check(int rc, const QByteArray& path) {
        if (rc != 0)
            throw std::runtime_error("cannot lock down " + path.toStdString() + ": " + std::strerror(errno));
    }

    TempCatalogue& cat_;
    const Place& place_;
    const JournalState& journal_;
    std::optional<std::string> unavailable_;
    std::map<QString, QByteArray> before_;
    bool putBack_ = false;
};

} // namespace testsupport
