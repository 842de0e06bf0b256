#pragma once
// Whether an archive's file is there, found as opening the archive in the Archive View finds it: its
// storage and name joined (cut at 255 characters), then FileExists with the program's case-insensitive
// lookup. Checking many archives in a row, what was found for each folder is remembered: the archives of
// a folder that is gone (a disk that is not mounted, say) cost no file system call at all, and those of a
// folder that is there one stat each. A folder is spelt out in other letters once, and its entries are
// listed once, however many of its files are not there as written.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace catalogue {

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
    // The spelling the case-insensitive lookup finds for dir (which ends with '/'), part by part: the part
    // as written when that is there, else the first entry of its parent that differs only in letter case.
    // Empty when some part is found neither way.
    const std::optional<QString>& ResolvedFolder(std::string_view dir);
    // The names in the folder spelt resolved, in name order, read the first time they are asked for.
    const QStringList& EntriesOf(const QString& resolved);
    static QString Joined(const QString& resolved, const QString& part);

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, Folder, Hash, std::equal_to<>> folders_;
    std::unordered_map<std::string, std::optional<QString>, Hash, std::equal_to<>> resolved_;
    std::unordered_map<QString, QStringList> entries_;
};

} // namespace catalogue
