#pragma once
// Where the commands write their results: standard output or a file given with --output, in one of
// three forms (text, CSV, JSON lines), through the catalogue work's writers (catalogue/Output.h).

#include "catalogue/Output.h"

namespace cli {

using catalogue::Format;
using catalogue::OutputStream;
using catalogue::ParseFormat;
using catalogue::RowWriter;

// Tells on stderr how many texts a writer repaired, when it repaired any.
void WarnRepaired(const RowWriter& rows);

} // namespace cli
