#pragma once
// A ZIP archive written by the program itself: stored (uncompressed) entries with their CRC-32, readable
// by any unzip program. The sample catalogue's archives are such files.

#include <QByteArray>
#include <QDate>
#include <utility>
#include <vector>

namespace mkcat {

// The archive of the entries (name, data), each dated `date` at noon.
QByteArray ZipOf(const std::vector<std::pair<QByteArray, QByteArray>>& entries, const QDate& date);

} // namespace mkcat
