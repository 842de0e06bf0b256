#pragma once
// UTF-8 as the file system and SQLite hand it over: bytes that may or may not be valid text.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstring>

namespace catalogue {

// The length (1 to 4) of the valid UTF-8 sequence that starts at p, or 0 when the bytes there are not
// valid UTF-8 (a stray continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a cut
// sequence).
std::size_t Utf8SequenceLength(const char* p, const char* end);

// True when all n bytes are valid UTF-8.
inline bool IsValidUtf8(const char* p, std::size_t n) {
    const char* end = p + n;
    while (p < end) {
        // Runs of ASCII, eight bytes at a time.
        while (end - p >= 8) {
            unsigned long long word;
            std::memcpy(&word, p, sizeof word);
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        if (static_cast<unsigned char>(*p) < 0x80) {
            ++p;
            continue;
        }
        const std::size_t len = Utf8SequenceLength(p, end);
        if (len == 0)
            return false;
        p += len;
    }
    return true;
}

// A path or name for a message: the bytes as UTF-8, each byte that is not part of valid UTF-8 written
// as \xNN, so the message itself is always valid text.
QString Printable(const QByteArray& bytes);

} // namespace catalogue
