/*
 * Reads the command line of a subcommand, writes messages to stderr and finds the catalogue file.
 * A subcommand makes a CommandLine, which brings --help and --catalogue, adds its own options
 * through Parser(), and calls Parse before it asks for any value. Wrong input is thrown as
 * UsageError and a catalogue that is not there as Failure, so the type of the exception stands for
 * the exit status. LocateCatalogue turns the --catalogue value, or the default directory when it
 * is empty, into the path of the database file.
 */
#include "Cli.h"

#include "store/Catalogue.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

void Warn(const QString& text) {
    const QByteArray line = QByteArray(ProgramName) + ": " + text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

QString SystemError() {
    // errno is read at the time of the call, so nothing that may change it should run between the
    // failure and this.
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool WriteStdout(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    return std::fflush(stdout) == 0;
}

CommandLine::CommandLine(const char* command, const QString& usage, const QString& description)
    : command_(QString::fromLatin1(command)), usage_(usage), description_(description) {
    // Makes -topic mean --topic; by default Qt would take it as the short options t, o, p, i and
    // c.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser_.addOption(
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this text.")));
    parser_.addOption(QCommandLineOption(QStringLiteral("catalogue"),
                                         QStringLiteral("The catalogue's directory (holding coffervale.db) instead of "
                                                        "the one the windows use, ~/download."),
                                         QStringLiteral("DIR")));
}

QString NearestWord(const QString& given, const QStringList& words) {
    // Edits that turn one text into the other: a letter added, taken away, changed, or two side by side
    // swapped.
    const auto distance = [](const QString& a, const QString& b) {
        const qsizetype n = a.size();
        const qsizetype m = b.size();
        // d[i][j] is the number of edits between the first i letters of a and the first j of b.
        // Row 0 and column 0 stand for an empty text, where each letter is one edit.
        std::vector<std::vector<qsizetype>> d(size_t(n + 1), std::vector<qsizetype>(size_t(m + 1)));
        for (qsizetype i = 0; i <= n; ++i)
            d[size_t(i)][0] = i;
        for (qsizetype j = 0; j <= m; ++j)
            d[0][size_t(j)] = j;
        for (qsizetype i = 1; i <= n; ++i)
            for (qsizetype j = 1; j <= m; ++j) {
                const qsizetype change = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
                qsizetype best = std::min({d[size_t(i - 1)][size_t(j)] + 1, d[size_t(i)][size_t(j - 1)] + 1,
                                           d[size_t(i - 1)][size_t(j - 1)] + change});
                // Counts two swapped neighbours as one edit: "tpoic" is 1 away from "topic", where
                // two changed letters would make it 2.
                if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                    best = std::min(best, d[size_t(i - 2)][size_t(j - 2)] + 1);
                d[size_t(i)][size_t(j)] = best;
            }
        return d[size_t(n)][size_t(m)];
    };
    QString nearest;
    qsizetype nearestDistance = 0;
    QStringList beginningWith;
    for (const QString& word : words) {
        if (given.size() >= 3 && word.startsWith(given))
            beginningWith << word;
        // Only the given text is put in lower case, so the words are expected in lower case. On
        // equal distances the earlier word stays.
        const qsizetype d = distance(given.toLower(), word);
        // One slip in a short word, two in a longer one.
        if (d <= (word.size() >= 6 ? 2 : 1) && (nearest.isEmpty() || d < nearestDistance)) {
            nearest = word;
            nearestDistance = d;
        }
    }
    // The beginning of a word counts only when nothing is near and one word fits. With catalogue
    // and catagory known, "catal" gives catalogue, while "cata" fits both and gives nothing.
    if (nearest.isEmpty() && beginningWith.size() == 1)
        return beginningWith.front();
    return nearest;
}

bool CommandLine::Parse(const QStringList& args) {
    // The parser takes the program's name first.
    if (!parser_.parse(QStringList{QString::fromLatin1(ProgramName)} + args)) {
        QString error = parser_.errorText();
        // The options the command knows, as its help lists them.
        QStringList known;
        // Takes the long names alone: "-h, --help" gives "help".
        QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("(?:^|[\\s,])--([A-Za-z0-9][A-Za-z0-9-]*)"))
                .globalMatch(parser_.helpText());
        while (it.hasNext())
            known << it.next().captured(1);
        // Empty when the error is something else, such as a missing value; the message then gets
        // no suggestion.
        for (const QString& unknown : parser_.unknownOptionNames())
            if (const QString nearest = NearestWord(unknown, known); !nearest.isEmpty())
                error += QStringLiteral(" (did you mean --%1?)").arg(nearest);
        throw UsageError(error);
    }
    // Reached only when parsing succeeded, so an unknown option beside --help is still an error.
    if (parser_.isSet(QStringLiteral("help"))) {
        QString help =
            QStringLiteral("usage: %1 %2 %3\n\n%4\n\n").arg(QLatin1String(ProgramName), command_, usage_, description_);
        // Qt's own text: the usage line and the description come first, then the options.
        const QString qt = parser_.helpText();
        const qsizetype options = qt.indexOf(QLatin1String("Options:"));
        help += options >= 0 ? qt.mid(options) : qt;
        const QByteArray text = help.toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return false;
    }
    // Without this, an empty value would look to LocateCatalogue like an option that was not
    // given, and the default catalogue would be used unnoticed.
    if (parser_.isSet(QStringLiteral("catalogue")) && parser_.value(QStringLiteral("catalogue")).isEmpty())
        throw UsageError(QStringLiteral("--catalogue needs a directory"));
    return true;
}

QString CommandLine::CatalogueOption() const {
    return parser_.value(QStringLiteral("catalogue"));
}

QString CommandLine::Choice(const QString& option, const QStringList& choices, const QString& fallback) const {
    if (!parser_.isSet(option))
        return fallback;
    const QString value = parser_.value(option);
    // The comparison is exact, so "CSV" is refused where "csv" is a choice.
    if (!choices.contains(value))
        throw UsageError(
            QStringLiteral("--%1 must be %2, not '%3'").arg(option, choices.join(QLatin1Char('|')), value));
    return value;
}

void CommandLine::RefuseArguments() const {
    if (!parser_.positionalArguments().isEmpty())
        throw UsageError(QStringLiteral("%1 takes no arguments, only options").arg(command_));
}

QString NameOption(const QCommandLineParser& parser, const QString& option) {
    const QString name = parser.value(option);
    if (name.isEmpty())
        throw UsageError(QStringLiteral("--%1 needs a name").arg(option));
    // size() counts UTF-16 units, so a character beyond U+FFFF counts as two.
    if (name.size() > MaxTextLength)
        throw UsageError(QStringLiteral("--%1: a name has at most %2 characters").arg(option).arg(MaxTextLength));
    return name;
}

QString LocateCatalogue(const QString& directoryOption) {
    // A relative DIR starts from the current directory: "../cat" given in /srv/a becomes /srv/cat.
    const QString written = directoryOption.isEmpty()
                                ? ResolveDatabaseDirectory(QLatin1String(CatalogueDatabaseName))
                                : QDir::cleanPath(QDir::current().absoluteFilePath(directoryOption));
    // The step tells which part was not found. Without the directory the message can only name the
    // path as written; without the file it names the directory that was found.
    const CatalogueLocation location = LocateCatalogueFile(written);
    if (location.step == CatalogueLocation::NoDirectory)
        throw Failure(QStringLiteral("no catalogue at %1: the directory does not exist (coffervale-mkcat creates one)")
                          .arg(written));
    if (location.step == CatalogueLocation::NoFile)
        throw Failure(QStringLiteral("no catalogue at %1: the directory holds no %2 (coffervale-mkcat creates one)")
                          .arg(location.directory, QLatin1String(CatalogueFileName)));
    return location.file;
}

} // namespace cli
