/*
 * Checks UTF-8 one sequence at a time and makes arbitrary bytes printable. Printable walks its
 * input by the lengths Utf8SequenceLength returns, taking 0 as the sign to escape a single byte.
 */
#include "catalogue/Utf8.h"

namespace catalogue {

std::size_t Utf8SequenceLength(const char* p, const char* end) {
    if (p >= end)
        return 0;
    const auto b0 = static_cast<unsigned char>(p[0]);
    if (b0 < 0x80)
        return 1;
    std::size_t len = 0;
    unsigned char lo = 0x80; // the range of the second byte, narrowed where the first byte demands it
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (b0 == 0xED)
            hi = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        // F0 followed by 80 to 8F would encode a value below U+10000, which three bytes already
        // hold.
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F; // nothing past U+10FFFF
    } else {
        return 0;
    }
    // Must come before the reads of p[1] and later bytes, which could otherwise run past end.
    if (end - p < static_cast<std::ptrdiff_t>(len))
        return 0;
    const auto b1 = static_cast<unsigned char>(p[1]);
    if (b1 < lo || b1 > hi)
        return 0;
    for (std::size_t i = 2; i < len; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        if (b < 0x80 || b > 0xBF)
            return 0;
    }
    return len;
}

QString Printable(const QByteArray& bytes) {
    QString out;
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end) {
        const size_t n = Utf8SequenceLength(p, end);
        if (n == 0) {
            out += QStringLiteral("\\x%1").arg(uint(static_cast<unsigned char>(*p)), 2, 16, QLatin1Char('0'));
            // Moves on by one byte only, so valid text after a bad byte is kept: a cut E2 82
            // before "a" gives \xe2\x82a.
            ++p;
        } else {
            out += QString::fromUtf8(p, qsizetype(n));
            p += n;
        }
    }
    return out;
}

} // namespace catalogue
