#pragma once
// Reading what an archive holds, from its headers only, with libarchive: for each entry its path inside
// the archive (UTF-8), its uncompressed size where the format gives it, its date and whether it is a
// folder. Nothing is extracted by listing; an entry's data is skipped (by seeking where the format
// allows it, else read through a compressed stream block by block, never kept).
//
// Formats: zip, 7z, rar, tar (plain or in gzip, bzip2, xz, lzma, lzip, zstd or compress), iso9660, cab,
// lha, cpio, ar, and a single file in gzip, bzip2, xz, lzip or zstd (one entry: the archive's name
// without its suffix). A file of any other kind is "not an archive". mtree (whose entries name files on
// disk) and filters that run another program are never used.
//
// Names: libarchive converts each name to UTF-8 (a UTF-8 flag, a Unicode extra field, UTF-16 names of 7z
// and Joliet). A zip name without the UTF-8 flag that is not valid UTF-8 is in the zip format's own
// legacy code page, CP437, and is converted from it as libarchive's hdrcharset option converts. Any other
// name that is not valid UTF-8 is kept with U+FFFD in place of each bad byte, and counted.
//
// Bounds: a listing stops past MaxEntries entries or at a path longer than MaxPathBytes: the outcome is
// "too large", with the entries read before. A damaged archive keeps the entries read before the
// damage, with libarchive's message; an archive whose headers are encrypted is "encrypted", no entries.
// Entry paths, absolute ones and ones with "..", are only ever text here.

#include "platform/SysUtils.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

namespace contents {

struct ArchiveEntry {
    QByteArray path;        // UTF-8, as the archive names it
    std::int64_t size = -1; // uncompressed bytes; -1 where the format gives none (and for a folder)
    int date = 0;           // the local date as yyyymmdd; 0 where the entry has none
    bool folder = false;
};

enum class Outcome { Listed, NotAnArchive, Encrypted, Damaged, TooLarge };
inline constexpr int OutcomeCount = 5;
// The word an outcome is stored as: "listed", "not an archive", "encrypted", "damaged", "too large".
const char* OutcomeWord(Outcome outcome);
// The outcome a stored word names; false for a word that names none.
bool OutcomeOfWord(const QString& word, Outcome& outcome);

inline constexpr std::int64_t MaxEntries = 1000000;
inline constexpr int MaxPathBytes = 4096;

struct ReadLimits {
    std::int64_t maxEntries = MaxEntries;
    int maxPathBytes = MaxPathBytes;
};

struct ReadSummary {
    Outcome outcome = Outcome::Listed;
    QString message;              // damaged: libarchive's message; too large: what was too large; else empty
    std::int64_t entries = 0;     // entries given to the sink
    std::int64_t unconverted = 0; // of them, names kept with U+FFFD
};

// The read was stopped through its stop flag; nothing of it is to be kept.
class EListingStopped : public Exception {
public:
    EListingStopped() : Exception(QStringLiteral("The listing was stopped")) {}
};

struct ReadControl {
    // Set from another thread to stop the read at its next block; the read then throws EListingStopped.
    const std::atomic<bool>* stop = nullptr;
    // Called after every block read from the file (at most 64 KiB apart), with the bytes read so far and
    // the file's size: a long skip through a compressed stream reports as it goes.
    std::function<void(std::int64_t bytesRead, std::int64_t fileSize)> progress;
};

// Lists the archive at path (the file itself; no case lookup here), entry by entry into onEntry.
// displayName is the archive's own name, which a single compressed file's entry is named after.
// Throws EInOutError when the file cannot be opened or is no regular file, EListingStopped when stopped;
// whatever the file holds gives a summary, never an exception.
ReadSummary ReadArchive(const QString& path, const QString& displayName,
                        const std::function<void(const ArchiveEntry&)>& onEntry, const ReadControl& control = {},
                        const ReadLimits& limits = {});

// Writes the data of entry number `ordinal` (from 0, in header order) of the archive at path into the
// file descriptor out, block by block, after checking that the entry there still has expectedPath
// (UTF-8, as listed). Throws EInOutError when the file cannot be read or out cannot be written, and
// Exception when the archive no longer has that entry there or its data cannot be read; EListingStopped
// when stopped. Gives the number of bytes written.
std::int64_t ExtractEntry(const QString& path, const QString& displayName, std::int64_t ordinal,
                          const QByteArray& expectedPath, int out, const ReadControl& control = {});

} // namespace contents
