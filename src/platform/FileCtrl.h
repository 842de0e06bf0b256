#pragma once
// Files as the windows see them: existence, the current directory and the parts of a path.
//
// The program keeps archive names and directories in lower case. On a case-sensitive file system a
// path that does not exist as written is looked up again component by component ignoring case, an
// exact match winning at every step; FileExists, DirectoryExists, ChDir and the opening of a file all
// go through that lookup (ExpandFileNameCase).

#include <QDateTime>
#include <QString>

// The path of an existing file or directory that path names, found as written or, failing that, by
// comparing each component without regard to case. A folder component tries every folder whose name
// matches (the exact name first, then the others in name order) until one holds the rest of the path, so
// that of t/Pod and t/pod the one that holds the file is found; the last component is the exact name, else
// the first match in name order. A backslash separates components too when the path as written does not
// exist. Returns the path unchanged when nothing matches.
QString ExpandFileNameCase(const QString& path);

// True when path names an existing file (not a directory), after the case lookup.
bool FileExists(const QString& path);
// True when path names an existing directory, after the case lookup.
bool DirectoryExists(const QString& path);

// Makes dir the current directory (after the case lookup). An empty text changes nothing. A directory
// that does not exist or cannot be entered throws EInOutError "I/O error 3".
void ChDir(const QString& dir);

// The directory part of a path: up to and including its last '/', '\' or ':'; empty when it has none.
QString ExtractFilePath(const QString& path);
// The name part of a path: what follows its last '/', '\' or ':'.
QString ExtractFileName(const QString& path);

// Opening a file and reading its date stamp.
using THandle = int;
inline constexpr int fmOpenRead = 0;
// Opens a file for reading (after the case lookup); gives its handle, or -1 when it cannot be opened.
// Opening never waits: a pipe without a writer opens at once.
THandle FileOpen(const QString& fileName, int mode);
void FileClose(THandle handle);
// The date-and-time stamp of an open file: the time of its last change, in seconds since 1970 (UTC);
// -1 when it cannot be read.
qint64 FileGetDate(THandle handle);
// A stamp as a local date and time; an invalid one for -1 or a stamp that forms no date.
QDateTime FileDateToDateTime(qint64 fileDate);

// Directory entries and their attributes. On Linux an entry is hidden when its name begins with a dot,
// a system file when it is neither a regular file nor a directory (a device, a pipe, a socket),
// read-only when nobody may write it, and archive when it is a regular file; there are no volume labels.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faVolumeID = 0x08;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faAnyFile = 0x3F;

struct TSearchRec {
    qint64 Size = 0; // in bytes, 64-bit
    int Attr = 0;
    QString Name;
    QDateTime Time; // the last change, local
};

// Searches the directory entry that path names (after the case lookup; '*' and '?' are ordinary
// characters of a name here). Hidden entries, system files and directories are found only when attr
// holds their bit (faAnyFile finds every entry); other entries always. Gives 0 and fills rec when an
// entry is found, else 2 (no such file).
int FindFirst(const QString& path, int attr, TSearchRec& rec);
