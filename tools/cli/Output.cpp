/*
 * Reports on stderr how many texts a writer had to repair, and otherwise stays silent.
 */
#include "Output.h"

#include "Cli.h"

namespace cli {

void WarnRepaired(const RowWriter& rows) {
    if (rows.Repaired() > 0)
        Warn(QStringLiteral("%1 texts held bytes that are not UTF-8; they were written with U+FFFD in their place")
                 .arg(rows.Repaired()));
}

} // namespace cli
