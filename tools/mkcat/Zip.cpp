/*
 * Builds a ZIP archive in memory. For each entry ZipOf appends a local header, the name and the
 * data to the output, and a matching record to a separate central directory; at the end it joins
 * the two and adds the closing record. Put16 and Put32 write the numbers, and Crc32 gives the
 * checksum that both headers repeat.
 */
#include "Zip.h"

#include <array>

namespace mkcat {

namespace {

// The table is built on the first call and kept. The register starts with all bits set and is
// inverted at the end, as ZIP's CRC-32 asks, so empty data gives 0.
quint32 Crc32(const QByteArray& data) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data)
        crc = table[(crc ^ static_cast<quint8>(ch)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// ZIP numbers go low byte first: 0x1234 is written as 34 12.
void Put16(QByteArray& out, quint32 v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(QByteArray& out, quint32 v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

} // namespace

QByteArray ZipOf(const std::vector<std::pair<QByteArray, QByteArray>>& entries, const QDate& date) {
    // The hour sits above bit 11, with zero minutes and seconds below it.
    const quint32 dosTime = 12u << 11;
    // Years count from 1980, so an earlier date can't be expressed. 2 July 1995 gives 15 * 512 + 7
    // * 32 + 2 = 7906.
    const quint32 dosDate = (static_cast<quint32>(date.year() - 1980) << 9) |
                            (static_cast<quint32>(date.month()) << 5) | static_cast<quint32>(date.day());
    QByteArray out;
    QByteArray central;
    for (const auto& [name, data] : entries) {
        // Taken before the header is appended, since the central record has to point to its first
        // byte.
        const quint32 offset = static_cast<quint32>(out.size());
        const quint32 crc = Crc32(data);
        const auto size = static_cast<quint32>(data.size());
        Put32(out, 0x04034b50u);
        Put16(out, 10); // version needed
        Put16(out, 0);  // flags
        Put16(out, 0);  // stored
        Put16(out, dosTime);
        Put16(out, dosDate);
        Put32(out, crc);
        // Compressed and uncompressed size are the same, as the data is stored.
        Put32(out, size);
        Put32(out, size);
        Put16(out, static_cast<quint32>(name.size()));
        Put16(out, 0);
        out += name;
        out += data;

        Put32(central, 0x02014b50u);
        Put16(central, 20); // made by
        Put16(central, 10); // needed
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, dosTime);
        Put16(central, dosDate);
        Put32(central, crc);
        Put32(central, size);
        Put32(central, size);
        Put16(central, static_cast<quint32>(name.size()));
        Put16(central, 0); // extra
        Put16(central, 0); // comment
        Put16(central, 0); // disk
        Put16(central, 0); // internal attributes
        Put32(central, 0); // external attributes
        Put32(central, offset);
        central += name;
    }
    // Read before the directory is appended, because the closing record tells where it starts.
    const auto centralOffset = static_cast<quint32>(out.size());
    out += central;
    Put32(out, 0x06054b50u);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<quint32>(entries.size()));
    Put16(out, static_cast<quint32>(entries.size()));
    Put32(out, static_cast<quint32>(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

} // namespace mkcat
