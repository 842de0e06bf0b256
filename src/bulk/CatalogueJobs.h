#pragma once
// The work of the three catalogue jobs the windows run (TBulkJob), each on the job's own connection and
// thread: the catalogue work of src/catalogue with its progress put into the job's report.
//  - Import: counts the entries to look at (the bar's end), then imports them (catalogue/Import.h);
//    Done is the files seen, Added, Skipped and Failed the import's counts, Lines one per entry not added.
//    When asked, it then lists the contents of each archive it added, and only those (RunListing of
//    catalogue/ContentsJob.h, on the job's connection): Listing is set, Done and Total count the archives
//    to list, Path is the one in hand, Listed what was written, and Lines one per archive not listed.
//    Cancel stops the listing after the archive in hand (dropped, as every archive is written whole or
//    not at all); what was written stays. A catalogue without the contents tables is never given them:
//    the listing fails instead. A cancelled import lists nothing.
//  - Find missing: counts the archives, then checks every one (catalogue/Check.h); Keys are the File IDs
//    of the archives whose file is not there.
//  - Export: writes every archive (catalogue/Export.h) to a new file, which gets its name only when it is
//    complete; a stopped or failed export leaves no file. Added is the rows written once the file is
//    complete.

#include "bulk/BulkJob.h"
#include "catalogue/Import.h"
#include "catalogue/Output.h"

#include <QString>
#include <functional>

// A failed import's message tells what was kept: "<error>. N archives were added before and are kept;
// the M found since were not added"; a failed listing's, that the import's archives are kept and how
// many of them were listed.
std::function<void(TJobContext&)> ImportWork(catalogue::ImportDestination destination, catalogue::ImportOptions options,
                                             bool listContents = false);
std::function<void(TJobContext&)> FindMissingWork();
std::function<void(TJobContext&)> ExportWork(const QString& file, catalogue::Format format);
