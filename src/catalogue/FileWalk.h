#pragma once
// Walking folders for the import: every regular file of a folder and, when asked, of every folder below
// it. Names come in byte order, a folder's files before its subfolders. A symbolic link to a file counts
// as that file (its size and date); a symbolic link to a folder is not followed, so a link back up the
// tree makes no loop; devices, pipes and sockets are passed over. Files are only looked at (stat), never
// opened. Whatever cannot be read, or has a name that is not valid UTF-8, is handed to the sink as a
// problem and skipped; the walk goes on. The walk touches nothing but the file system and the sink, so it
// may run on any thread.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stop_token>
#include <sys/stat.h>

namespace catalogue {

class WalkSink {
public:
    virtual ~WalkSink() = default;
    // The files that follow lie in this folder (an absolute path, without a final '/' unless it is "/").
    // False: the folder's files and the folders below it are passed over.
    virtual bool Folder(const QString& path) = 0;
    // A regular file of the current folder, with what stat gave for it.
    virtual void File(const QString& name, const struct stat& st) = 0;
    // An entry that was skipped: its path (invalid bytes written \xNN) and why.
    virtual void Problem(const QString& path, const QString& why) = 0;
    // True when the walk is to end now (asked between two entries).
    virtual bool Stopped() const { return false; }
};

// How many entries a walk of root would look at as files: every entry that is no folder (a symbolic link
// to a folder counts, since the walk does not follow it), in root and, when recursive, in the folders
// below it. Reads the folders only (no stat where the file system tells an entry's type). Folders that
// cannot be read count nothing. Ends early, with what it counted, when stop is asked to stop.
std::int64_t CountEntries(const QString& root, bool recursive, std::stop_token stop = {});

// Walks the folder at root (followed even when root itself is a symbolic link: it was named), until the
// sink says it is stopped.
void WalkFolder(const QString& root, bool recursive, WalkSink& sink);

} // namespace catalogue
