#pragma once
// The work of the three catalogue jobs the windows run (TBulkJob), each on the job's own connection and
// thread: the catalogue work of src/catalogue with its progress put into the job's report.
//  - Import: counts the entries to look at (the bar's end), then imports them (catalogue/Import.h);
//    Done is the files seen, Added, Skipped and Failed the import's counts, Lines one per entry not added.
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
// the M found since were not added".
std::function<void(TJobContext&)> ImportWork(catalogue::ImportDestination destination,
                                             catalogue::ImportOptions options);
std::function<void(TJobContext&)> FindMissingWork();
std::function<void(TJobContext&)> ExportWork(const QString& file, catalogue::Format format);
