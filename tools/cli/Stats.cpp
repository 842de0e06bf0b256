// coffervale-cli stats: what the catalogue holds, in numbers.
#include "CatalogueSql.h"
#include "Cli.h"
#include "catalogue/ContentsStore.h"
#include "catalogue/SqlStatement.h"
#include "store/SearchIndex.h"

#include <cstdio>

namespace cli {

namespace {

const char* const Description =
    "Prints the number of topics, categories and archives, the archives at each importance level (and at\n"
    "none of 1, 2 and 3, when there are such), and the total size of the archives in bytes and in KiB,\n"
    "MiB, GiB or TiB; where the archives' contents are kept (coffervale-cli contents), the archives listed,\n"
    "their entries and the listings by outcome; and whether it holds the substring index (coffervale-cli\n"
    "index). The catalogue is only read.\n"
    "\n"
    "Exit status: 0 printed, 2 wrong usage, 3 the catalogue could not be used.";

// A whole number in decimal digits.
QString Decimal(WideInt value) {
    // The sign is only noted and the value stays as it is, because negating the lowest value of a
    // signed type would overflow.
    const bool negative = value < 0;
    QString digits;
    // The body runs at least once, so 0 gives the digit 0 and not an empty string.
    do {
        // The remainder takes the sign of the value: -42 % 10 is -2, which is turned into the
        // digit 2, and -42 / 10 is -4. The division rounds towards zero, so the loop ends for
        // either sign.
        const int digit = int(value % 10);
        digits.prepend(QChar(u'0' + (negative ? -digit : digit)));
        value /= 10;
    } while (value != 0);
    return negative ? QLatin1Char('-') + digits : digits;
}

// Divides by 1024 until the number falls below 1024 or the units run out, and shows one decimal:
// 1536 gives 1.5 KiB and 1048576 gives 1.0 MiB. Smaller sizes are given as whole bytes.
QString HumanSize(WideInt bytes) {
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"};
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(Decimal(bytes));
    double v = double(bytes);
    // Starts before the first unit: the early return leaves at least 1024 here, so the loop runs
    // once or more and the index is valid afterwards. 7 is the index of the last unit.
    int unit = -1;
    while (v >= 1024 && unit < 7) {
        v /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(v, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

} // namespace

// Gathers the whole report in one string and writes it at the end, so a failure while counting
// leaves no half report on standard output.
int RunStats(const QStringList& args) {
    CommandLine line("stats", QStringLiteral("[options]"), QString::fromLatin1(Description));
    if (!line.Parse(args))
        return ExitOk;
    line.RefuseArguments();
    const CatalogueDb db(LocateCatalogue(line.CatalogueOption()), CatalogueDb::ReadOnly);
    // Every number from one state of the catalogue, though other programs write while they are counted:
    // the levels add up to the archives, and the size is theirs.
    const catalogue::ReadTransaction read(db.Handle());
    const CatalogueDb::Totals t = db.Stats();
    QString text = QStringLiteral("catalogue: %1\n").arg(db.File());
    text +=
        QStringLiteral("topics: %1\ncategories: %2\narchives: %3\n").arg(t.topics).arg(t.categories).arg(t.archives);
    // The array counts from 0, so level 1 is in perLevel[0].
    for (int level = 1; level <= 3; ++level)
        text += QStringLiteral("  level %1: %2\n").arg(level).arg(t.perLevel[level - 1]);
    if (t.otherLevel > 0)
        text += QStringLiteral("  other level or none: %1\n").arg(t.otherLevel);
    text += QStringLiteral("total size: %1 bytes (%2)\n").arg(Decimal(t.size), HumanSize(t.size));
    // The contents and the index are read on the same connection: a second one would read the schema again.
    const contents::ContentsDb contentsDb(db.Handle(), db.File());
    if (contentsDb.HasTables()) {
        const contents::ContentsTotals c = contents::ReadContentsTotals(contentsDb);
        text += QStringLiteral("listed archives: %1\nentries: %2\n").arg(c.listed).arg(c.entries);
        // The outcomes are numbered from 0 without gaps, and the same number picks both the word
        // and its count.
        for (int i = 0; i < contents::OutcomeCount; ++i)
            text += QStringLiteral("  %1: %2\n")
                        .arg(QLatin1String(contents::OutcomeWord(contents::Outcome(i))))
                        .arg(c.outcomes[i]);
        // Outcomes outside that range get a line of their own, and only when there are some.
        if (c.otherOutcome > 0)
            text += QStringLiteral("  other outcome: %1\n").arg(c.otherOutcome);
        if (c.unconverted > 0)
            text += QStringLiteral("names kept with U+FFFD: %1\n").arg(c.unconverted);
    } else {
        text += QStringLiteral("listed archives: none (coffervale-cli contents lists them)\n");
    }
    // One line is added for each state. Only a complete index is reported as usable; the other
    // lines name the command that builds it.
    switch (searchindex::ReadIndexState(contentsDb.Handle())) {
    case searchindex::IndexState::Complete: {
        // A complete index may still lag behind what other programs wrote: with 3 such changes the
        // line says yes and names the 3, with none it says just yes.
        const std::int64_t pending = searchindex::PendingChanges(contentsDb.Handle());
        text += pending == 0
                    ? QStringLiteral("substring index: yes\n")
                    : QStringLiteral("substring index: yes, %1 changes of other programs not yet in it\n").arg(pending);
        break;
    }
    case searchindex::IndexState::Building:
        text += QStringLiteral("substring index: being built, not used yet (coffervale-cli index build goes on)\n");
        break;
    case searchindex::IndexState::Damaged:
        text += QStringLiteral("substring index: incomplete, not used (coffervale-cli index build makes it)\n");
        break;
    case searchindex::IndexState::None:
        text += QStringLiteral("substring index: none (coffervale-cli index build makes it)\n");
        break;
    }
    // The report goes out as UTF-8 whatever the locale is.
    const QByteArray utf8 = text.toUtf8();
    // A failed write, such as to a full disk, has to end in an error, or a script would take a cut
    // report for a whole one.
    if (!WriteStdout(utf8))
        throw Failure(QStringLiteral("Cannot write the output"));
    return ExitOk;
}

} // namespace cli
