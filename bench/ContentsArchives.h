#pragma once
// The 1,000 generated archives that the contents benchmarks share (bench/ContentsBench.cpp), and what a
// listing of them wrote.

#include <QString>
#include <cstdint>

namespace bench {

// The 1,000 archives (zip, tar.gz and 7z in turn, 100 entries each: the files of one pool under a folder
// of the archive's own name), made once under the data directory, side by side in one folder (the pool
// in a folder below them).
QString EnsureContentsArchives(const QString& dataDir);

// Every entry written, folded in key order, and the number of archives listed.
std::uint64_t EntriesWritten(const QString& file);

} // namespace bench
