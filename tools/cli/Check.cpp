// coffervale-cli check: lists the archives whose file is no longer where the catalogue says.
#include "catalogue/Check.h"

#include "CatalogueSql.h"
#include "Cli.h"
#include "Output.h"
#include "Progress.h"
#include "catalogue/SqlStatement.h"

#include <QHash>
#include <QSet>
#include <optional>

namespace cli {

namespace {

const char* const Description =
    "Lists every archive whose file no longer exists at its storage and name, looked up as opening the\n"
    "archive in the Archive View looks it up (letters in any case): its File ID, topic, category and path.\n"
    "--topic and --catagory check only the archives of the topics or categories of that name; without them\n"
    "every archive is checked, also one whose category is not in the catalogue (its topic and category\n"
    "are then empty). The catalogue is only read.\n"
    "\n"
    "Formats: text (a header line, then one line per archive, values separated by tabs, and a last line\n"
    "with the count), csv (RFC 4180 with a header row) or json (one object per line).\n"
    "\n"
    "Exit status: 0 no archive is missing, 1 some are, 2 wrong usage, 3 the catalogue could not be used.";

// What a row says about the category of a missing archive, converted to UTF-8 once per category
// instead of once per archive.
struct Place {
    QByteArray topic; // UTF-8
    QByteArray category;
    bool hasTopic = false;
};

// The categories whose archives are checked, or none when all are.
std::optional<QSet<qint64>> ChosenCategories(const CatalogueDb& db, std::vector<CatalogueDb::Category> categories,
                                             const QCommandLineParser& p) {
    const bool byTopic = p.isSet(QStringLiteral("topic"));
    const bool byCategory = p.isSet(QStringLiteral("catagory"));
    // Unset and empty are different results: unset means no restriction, while a topic that exists
    // but has no categories gives an empty set.
    if (!byTopic && !byCategory)
        return std::nullopt;
    if (byTopic) {
        const QString name = NameOption(p, QStringLiteral("topic"));
        // Several topics may bear the same name, so all their IDs are gathered and a category of
        // any of them stays.
        const auto topics = ItemsNamed(db.Topics(), name);
        if (topics.empty())
            throw UsageError(QStringLiteral("there is no topic named \"%1\"").arg(name));
        QSet<qint64> ids;
        for (const auto& t : topics)
            ids.insert(t.id);
        std::erase_if(categories, [&](const CatalogueDb::Category& c) { return !ids.contains(c.topicId); });
    }
    if (byCategory) {
        const QString name = NameOption(p, QStringLiteral("catagory"));
        // Searched only among the categories that --topic left. If the topic Games has "editors"
        // and Tools has "Editors", then --topic Games --catagory Editors finds "editors": the
        // exact match in Tools is already gone and cannot win over it.
        categories = ItemsNamed(categories, name);
        if (categories.empty())
            throw UsageError(byTopic ? QStringLiteral("the topic \"%1\" has no category named \"%2\"")
                                           .arg(p.value(QStringLiteral("topic")), name)
                                     : QStringLiteral("there is no category named \"%1\"").arg(name));
    }
    QSet<qint64> chosen;
    for (const auto& c : categories)
        chosen.insert(c.id);
    return chosen;
}

// Each missing archive as a row: File ID, topic, category, path; the progress line meanwhile.
class MissingRows : public catalogue::CheckListener {
public:
    // Keeps references to the writer and the places, so both must live as long as the listener;
    // RunCheck declares them before it.
    MissingRows(RowWriter& rows, const QHash<qint64, Place>& places)
        : rows_(rows), places_(places), progress_("archives") {}

    void Progress(std::int64_t checked, const QByteArray&) override { progress_.Update(checked); }
    void Missing(const catalogue::MissingArchive& archive) override {
        rows_.BeginRow();
        rows_.Integer(archive.fileId);
        // An archive without a category ID, or with one that is not in the catalogue, gets two
        // nulls. A category whose topic is gone gets a null for the topic alone. Either way the
        // row has four values, matching the header RunCheck gives.
        const auto place = archive.categoryId ? places_.constFind(*archive.categoryId) : places_.constEnd();
        if (place == places_.constEnd()) {
            rows_.Null();
            rows_.Null();
        } else {
            if (place->hasTopic)
                rows_.Text(place->topic.constData(), size_t(place->topic.size()));
            else
                rows_.Null();
            rows_.Text(place->category.constData(), size_t(place->category.size()));
        }
        rows_.Text(archive.path.constData(), size_t(archive.path.size()));
        rows_.EndRow();
    }
    void ClearProgress() { progress_.Clear(); }

private:
    RowWriter& rows_;
    const QHash<qint64, Place>& places_;
    cli::Progress progress_;
};

} // namespace

int RunCheck(const QStringList& args) {
    CommandLine line("check", QStringLiteral("[options]"), QString::fromLatin1(Description));
    QCommandLineParser& p = line.Parser();
    p.addOption(
        {QStringLiteral("topic"), QStringLiteral("Check only the archives of this topic."), QStringLiteral("NAME")});
    p.addOption({QStringLiteral("catagory"), QStringLiteral("Check only the archives of this category."),
                 QStringLiteral("NAME")});
    p.addOption({QStringLiteral("format"), QStringLiteral("text, csv or json (text)."), QStringLiteral("FORMAT")});
    if (!line.Parse(args))
        return ExitOk;
    line.RefuseArguments();
    // Checked before the catalogue is looked for, so a wrong format is reported as wrong usage
    // even where there is no catalogue.
    const Format format =
        ParseFormat(line.Choice(QStringLiteral("format"), {"text", "csv", "json"}, QStringLiteral("text")));

    CatalogueDb db(LocateCatalogue(line.CatalogueOption()), CatalogueDb::ReadOnly);
    // The categories and the archives checked of one state of the catalogue: an archive another program
    // adds meanwhile in a new category is named with it, or not checked.
    const catalogue::ReadTransaction read(db.Handle());
    const std::vector<CatalogueDb::Category> categories = db.Categories();
    // Comes before the header is written: a name that is not there throws UsageError, and no
    // output has been started by then.
    const std::optional<QSet<qint64>> chosen = ChosenCategories(db, categories, p);
    QHash<qint64, Place> places;
    // Holds all categories, chosen or not, so the listener needs no further query for the names of
    // a missing archive.
    for (const auto& c : categories)
        places.insert(c.id, {c.topicName.toUtf8(), c.name.toUtf8(), c.hasTopic});

    OutputStream out;
    RowWriter rows(out, format, {"File ID", "Topic Name", "Catagory Name", "Path"});
    rows.Header();
    MissingRows listener(rows, places);
    catalogue::CheckCounts counts;
    try {
        counts = catalogue::CheckArchives(db.Handle(), chosen, listener);
    } catch (const catalogue::SqlError& e) {
        // The check throws SqlError, which knows nothing of the file. FailureOf turns it into the
        // words other catalogue errors have, including the one for a lock that did not clear.
        throw db.FailureOf(e, QStringLiteral("Cannot use %1").arg(db.File()));
    }
    const qint64 checked = counts.checked;
    const qint64 missing = counts.missing;
    listener.ClearProgress();
    // Only text gets the count. In csv or json it would be a line that is not a record.
    if (format == Format::Text)
        out.Append(QStringLiteral("%1 of %2 archives missing\n").arg(missing).arg(checked));
    out.Finish();
    WarnRepaired(rows);
    // Three missing archives give status 1 and none gives 0; statuses 2 and 3 leave this function
    // as exceptions, not as return values.
    return missing > 0 ? ExitFound : ExitOk;
}

} // namespace cli
