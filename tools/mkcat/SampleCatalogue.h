#pragma once
// The sample catalogue that coffervale-mkcat --sample writes into a catalogue it has just created.

#include <QString>

namespace mkcat {

// Fills a newly created, empty catalogue with a small sample: four topics (one without categories),
// six categories (two of one topic share a name) and archives at every importance level. The archives'
// files are written under <directory>/samples/<category>/ (never over an existing file), with their
// "Archive Storage" that directory in lower case ending with '/', "Size" their byte count and "Date"
// their date stamp. Refuses a catalogue that holds topics already. Throws Exception on failure, after
// removing the sample files it wrote.
void WriteSampleCatalogue(const QString& directory);

} // namespace mkcat
