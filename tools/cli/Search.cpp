// coffervale-cli search: the Search window's search, printed.
#include "CatalogueSql.h"
#include "Cli.h"
#include "Output.h"
#include "catalogue/ContentsStore.h"
#include "store/SearchIndex.h"
#include "store/SearchQuery.h"

namespace cli {

namespace {

const char* const Description =
    "Finds the archives whose chosen field contains TEXT, as the Search window does: the three tables\n"
    "joined (only archives whose category and topic are in the catalogue), the field compared with SQL's\n"
    "LIKE to '%' TEXT '%', so '%' in TEXT stands for any run of characters and '_' for any one character;\n"
    "every other character stands for itself, and letters match in either case as far as they are ASCII.\n"
    "Fields: name (\"Archive Name\"), storage (\"Archive Storage\"), description, importance (its level as\n"
    "a number). Each row: Topic Name, Catagory Name, Archive Name, Archive Storage, Size, Date,\n"
    "Description, Importance, in ascending File ID (the order of the catalogue's records). Where the\n"
    "catalogue holds the substring index (coffervale-cli index) and TEXT a run of three characters that\n"
    "are neither '%' nor '_', name and storage are looked up in it: the same rows, found at once. The\n"
    "catalogue is only read.\n"
    "\n"
    "Formats: text (a header line, then one line per archive, values separated by tabs), csv (RFC 4180\n"
    "with a header row) or json (one object per line).\n"
    "\n"
    "With --inside, searches the archives' contents instead (see coffervale-cli contents): every entry\n"
    "whose path inside its archive contains TEXT, with the same LIKE rules, printed as Entry Path, Size,\n"
    "Archive Name, Archive Storage, Topic Name, Catagory Name, in the order the entries were listed (the\n"
    "index answers these too).\n"
    "\n"
    "Exit status: 0 searched (also when nothing matched), 2 wrong usage, 3 the catalogue could not be used.";

// The writer gets only these names and the statement, so their order has to agree with the columns
// the archive search selects.
const char* const Columns[] = {"Topic Name", "Catagory Name", "Archive Name", "Archive Storage",
                               "Size",       "Date",          "Description",  "Importance"};
// The size comes from the contents code: more names than InsideSearchShownColumns do not compile,
// while fewer would leave null pointers at the end.
const char* const InsideColumns[contents::InsideSearchShownColumns] = {
    "Entry Path", "Size", "Archive Name", "Archive Storage", "Topic Name", "Catagory Name"};

// True when the catalogue keeps the archives' contents.
bool HasContents(const CatalogueDb& db) {
    // Both tables have to be there: with only one of them the count is 1 and the answer is false.
    // A count gives one row even when nothing matches, so the result of Step needs no test.
    Statement tables(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('CONTENT', 'LISTING')");
    tables.Step();
    return tables.Int(0) == 2;
}

} // namespace

// Checks the whole command line before the catalogue is opened, so wrong usage is reported as such
// even where no catalogue can be used. Problems leave as exceptions, which main turns into
// messages and exit statuses.
int RunSearch(const QStringList& args) {
    CommandLine line("search", QStringLiteral("[options] TEXT"), QString::fromLatin1(Description));
    QCommandLineParser& p = line.Parser();
    p.addOption({QStringLiteral("field"), QStringLiteral("name, storage, description or importance (name)."),
                 QStringLiteral("FIELD")});
    p.addOption({QStringLiteral("format"), QStringLiteral("text, csv or json (text)."), QStringLiteral("FORMAT")});
    p.addOption({QStringLiteral("inside"), QStringLiteral("Search the paths of the entries inside the archives.")});
    p.addPositionalArgument(QStringLiteral("TEXT"), QStringLiteral("What the field must contain (may be empty)."));
    // A false result ends the command here with status 0, without a search.
    if (!line.Parse(args))
        return ExitOk;
    const bool inside = p.isSet(QStringLiteral("inside"));
    // The combination is refused instead of ignoring the field, which would let the user believe
    // it had narrowed the search.
    if (inside && p.isSet(QStringLiteral("field")))
        throw UsageError(QStringLiteral("--inside searches the entries' paths: it takes no --field"));
    const QStringList fields = {"name", "storage", "description", "importance"};
    // ArchiveSearch takes the field as its position in this list: name is 0, storage 1,
    // description 2 and importance 3. The words can't be reordered here alone.
    const int position = int(fields.indexOf(line.Choice(QStringLiteral("field"), fields, QStringLiteral("name"))));
    const Format format =
        ParseFormat(line.Choice(QStringLiteral("format"), {"text", "csv", "json"}, QStringLiteral("text")));
    // An empty TEXT given in quotes still counts as one argument and passes; two words without
    // quotes count as two and are refused.
    if (p.positionalArguments().size() != 1)
        throw UsageError(QStringLiteral("search needs one TEXT (in quotes when it holds blanks; \"\" for all)"));

    CatalogueDb db(LocateCatalogue(line.CatalogueOption()), CatalogueDb::ReadOnly);
    if (inside && !HasContents(db))
        throw Failure(QStringLiteral("the catalogue %1 holds no archive contents yet: list them with "
                                     "coffervale-cli contents")
                          .arg(db.File()));
    const QString text = p.positionalArguments().constFirst();
    // Asked on the connection that will run the search, and for the source being searched, since
    // archives and contents are looked up separately.
    const searchindex::IndexUse use =
        searchindex::IndexUseFor(db.Handle(), inside ? searchindex::ContentSource : searchindex::FileSource);
    // The field's position plays no part in a search inside the archives; it is 0 there, as
    // --field was refused above.
    const SearchStatement search = inside ? InsideSearch(text, use) : ArchiveSearch(position, text, use);
    Statement found(db, search.lines.join(QLatin1Char('\n')).toUtf8());
    const QByteArray pattern = search.pattern.toUtf8();
    // SQLite knows a named parameter together with its leading colon, so the colon is put before
    // the bare name to find its number.
    found.Bind(found.ParamIndex((QByteArray(":") + SearchParamName).constData()), pattern);
    // A statement that does not go through the index gets the pattern alone.
    if (search.UsesIndex())
        found.Bind(found.ParamIndex((QByteArray(":") + IndexParamName).constData()), search.indexQuery);

    OutputStream out;
    RowWriter rows = inside ? RowWriter(out, format, InsideColumns) : RowWriter(out, format, Columns);
    // Written before the first row is fetched, so a search that finds nothing still gives the
    // header in the formats that have one.
    rows.Header();
    while (found.Step()) {
        rows.Row(found.Handle());
    }
    // The results are finished before the warning, so a failure to write them is not preceded by a
    // remark about repaired texts.
    out.Finish();
    WarnRepaired(rows);
    return ExitOk;
}

} // namespace cli
