#pragma once
// UTF-8 as the file system and SQLite hand it over, for the companion's output: the catalogue work's own.

#include "catalogue/Utf8.h"

namespace cli {

using catalogue::IsValidUtf8;
using catalogue::Printable;
using catalogue::Utf8SequenceLength;

} // namespace cli
