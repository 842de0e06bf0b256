#pragma once
// Opening one entry of a listed archive: the entry is written, alone, into a private folder of this run
// (made with mode 0700 the first time it is needed, removed with everything in it when the program
// ends) under a name made here: the entry's "Entry ID" and the letters, digits, dots, dashes and
// underscores of the last part of its path (never a path taken from the archive; no name that starts
// with a dot). The program associated with the file is then asked to open it.

#include "catalogue/ArchiveReader.h"
#include "catalogue/ContentsStore.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace contents {

// The private folder, made now when it is not there yet. Throws EInOutError when it cannot be made.
QString PrivateEntryFolder();
// The name an entry is written under in it.
QString SafeEntryName(std::int64_t entryId, const QByteArray& entryPath);

// Writes the entry with that "Entry ID" into the private folder and gives the file's path. Throws
// Exception when the catalogue has no such entry, or the entry is a folder; EInOutError when the archive's
// file is not there or the entry cannot be written; Exception when the archive has changed since it was
// listed; EListingStopped when stopped.
QString ExtractForOpening(const ContentsDb& db, std::int64_t entryId, const ReadControl& control = {});

} // namespace contents
