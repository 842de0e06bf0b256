#pragma once
// The generated tree of 100,000 small files that the import benchmarks share, and the command-line
// companion's import of it (bench/CliBench.cpp).

#include <QString>
#include <cstdint>

namespace bench {

// The tree of 100,000 small files in 1,000 folders, made once under the data directory. Names in mixed
// case, sizes up to 2 KB, dates spread over thirty years.
QString EnsureImportTree(const QString& dataDir);

// Runs coffervale-cli import of a tree into the catalogue file, as the new category "Tree" of the new
// topic "Imported"; gives its peak memory.
double RunCliImport(const QString& file, const QString& tree);

// What was added after the catalogue's own archives (File ID from firstNew on): a checksum of their count
// and every record's texts and numbers.
std::uint64_t AddedRecords(const QString& file, std::int64_t firstNew);

} // namespace bench
