#pragma once
// Listing archives' contents from the companion: what `contents` runs, and `import --contents` for the
// archives it has added. Ctrl+C (or SIGTERM) stops the listing after the archive in hand: what was
// written stays.
#include "catalogue/ContentsJob.h"

#include <QString>

namespace cli {

// Lists the selected archives of the catalogue file with the progress line and a line on stderr for
// each archive not listed; creates the contents tables when the catalogue has none.
contents::ListingTotals RunListingWithProgress(const QString& file, const contents::ListingSelection& selection);
// The summary lines of a listing, as `contents` prints them.
QString ListingSummary(const contents::ListingTotals& totals);
// Whether a listing leaves something to report (exit status 1).
bool ListingLeftSomething(const contents::ListingTotals& totals);

} // namespace cli
