#pragma once
// Whether an archive's file is there, found as opening the archive in the Archive View finds it: its
// storage and name joined (cut at 255 characters), then FileExists with the program's case-insensitive
// lookup (ExpandFileNameCase): every folder whose name matches ignoring case is looked in, the one spelt
// as written first. Checking many archives in a row, what was found for each folder is remembered: the
// archives of a folder that is gone (a disk that is not mounted, say) cost no file system call at all, and
// those of a folder that is there one stat each. A folder is spelt out in other letters once, and its
// entries are listed once, however many of its files are not there as written.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace catalogue {

class ArchiveLookup {
public:
    // The path that storage and name give (UTF-8), as the Archive View joins them.
    static QByteArray Join(const char* storage, int storageSize, const char* name, int nameSize);
    // True when a file (not a folder) is at the path.
    bool FileFound(const QByteArray& path);

private:
    // The folders the case-insensitive lookup may find for dir (which ends with '/'), in the order it
    // tries them: part by part, the part as written when that is a folder, then every other entry of the
    // parent that differs from it only in letter case and is a folder, in name order. Empty when there
    // is none. The first entry is dir itself when it is there as written.
    const std::vector<QString>& FoldersFor(std::string_view dir);
    // The names in the folder spelt resolved, in name order, read the first time they are asked for.
    const QStringList& EntriesOf(const QString& resolved);
    static QString Joined(const QString& resolved, const QString& part);

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::vector<QString>, Hash, std::equal_to<>> folders_;
    std::unordered_map<QString, QStringList> entries_;
};

} // namespace catalogue
