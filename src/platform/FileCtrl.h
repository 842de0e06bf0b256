#pragma once
// Files as the windows see them: existence, the current directory and the parts of a path.
//
// The program keeps archive names and directories in lower case. On a case-sensitive file system a
// path that does not exist as written is looked up again component by component ignoring case, an
// exact match winning at every step; FileExists, DirectoryExists, ChDir and the opening of a file all
// go through that lookup (ExpandFileNameCase).

#include <QString>

// The path of an existing file or directory that path names, found as written or, failing that, by
// comparing each component without regard to case (an exact match first, else the first match in name
// order). A backslash separates components too when the path as written does not exist. Returns the
// path unchanged when nothing matches.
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
