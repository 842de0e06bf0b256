#pragma once
// Whether an archive's file is there, found as opening the archive in the Archive View finds it: its
// storage and name joined (cut at 255 characters), then FileExists with the program's case-insensitive
// lookup. Checking many archives in a row, what was found for each folder is remembered: the archives of
// a folder that is gone (a disk that is not mounted, say) cost no file system call at all, and those of a
// folder that is there one stat each.

#include <QByteArray>
#include <string>
#include <string_view>
#include <unordered_map>

namespace cli {

class ArchiveLookup {
public:
    // The path that storage and name give (UTF-8), as the Archive View joins them.
    static QByteArray Join(const char* storage, int storageSize, const char* name, int nameSize);
    // True when a file (not a folder) is at the path.
    bool FileFound(const QByteArray& path);

private:
    struct Folder {
        bool asWritten = false; // there, spelt as it is written
        bool found = false;     // there, spelt as written or in other letters
    };
    // What is at dir (which ends with '/').
    Folder FolderAt(std::string_view dir);

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, Folder, Hash, std::equal_to<>> folders_;
};

} // namespace cli
