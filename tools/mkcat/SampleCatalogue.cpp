/*
 * Fills an empty catalogue with sample records and writes the files they describe. Constant tables
 * hold the topics, categories and archives, linked by position, and WriteSampleCatalogue goes
 * through them in that order, so a record's parent has its key before the record is inserted. For
 * an archive the content is made first, then the file is written and dated, and the record is
 * filled from what the disk reports. On failure the transaction undoes the records, while two
 * lists kept along the way tell which files and folders to remove.
 */
#include "SampleCatalogue.h"

#include "Zip.h"
#include "catalogue/SqlStatement.h"
#include "platform/SysUtils.h"
#include "store/Catalogue.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace mkcat {

namespace {

// A category names its topic by position, so reordering SampleTopics would move the categories to
// other topics.
struct SampleCategory {
    int topic; // index into the topics
    const char* name;
    const char* folder; // under samples/, lower case
};

// Holds the fields of a record together with what is needed to make its file. The size is absent
// because it is read from the finished file.
struct SampleArchive {
    int category; // index into the categories
    const char* name;
    int importance;
    int year, month, day; // the file's date
    const char* description;
    int lines; // lines of text in the file (a zip holds two such texts)
};

const char* const SampleTopics[] = {"Utilities", "Games", "Documents", "Graphics"}; // Graphics has no categories

// The two categories called Disk Tools have separate folders, so the files of one can't collide
// with those of the other.
const SampleCategory SampleCategories[] = {
    {0, "Compression", "compression"}, {0, "Disk Tools", "disk-tools"}, {0, "Disk Tools", "disk-tools-2"},
    {1, "Puzzles", "puzzles"},         {1, "Arcade", "arcade"},         {2, "Manuals", "manuals"},
};

// Each date has to exist, or stamping the file fails: 29 February 1992 does, 1992 being a leap
// year. The dates of the zips also have to be 1980 or later, where the ZIP format's years begin.
const SampleArchive SampleArchives[] = {
    {0, "pkzip-notes.txt", 1, 1994, 3, 14, "Notes on the PKZIP command line switches", 40},
    {0, "compress-demo.zip", 2, 1995, 7, 2, "A small zip holding two texts, stored uncompressed", 25},
    {0, "arj-readme.txt", 3, 1993, 11, 30, "ARJ readme: multi-volume archives", 12},
    {1, "defrag-howto.txt", 2, 1996, 1, 9, "How to defragment a disk before backing it up", 60},
    {1, "scandisk-log.txt", 3, 1997, 5, 21, "Log of a surface scan, kept for reference", 300},
    {2, "partition-table.txt", 1, 1998, 8, 17, "The partition layout of the old 540 MB drive", 8},
    {3, "tetris-rules.txt", 1, 1992, 2, 29, "Rules and scoring of falling-block puzzles", 20},
    {3, "sokoban-levels.zip", 3, 1999, 12, 31, "Fifty Sokoban levels in plain text", 50},
    {4, "highscores.csv", 2, 2001, 4, 1, "High scores, don't lose them", 15},
    {5, "user-guide.html", 3, 2003, 6, 6, "The user's guide as one HTML page", 30},
    {5, "quick-reference.txt", 1, 2000, 10, 10, "A one-page quick reference", 5},
};

// Depends on the table row and the part alone, so the same row gives the same bytes on each run.
// The name's ending picks HTML, CSV or plain text, and a zip's texts take the plain form. The
// part, 0 or 1, makes the two texts of a zip differ.
QByteArray SampleText(const SampleArchive& a, int part) {
    QByteArray text;
    const QByteArray name(a.name);
    if (name.endsWith(".html"))
        text += "<html><head><title>" + QByteArray(a.description) + "</title></head><body>\n";
    else if (name.endsWith(".csv"))
        text += "name,score\n";
    else
        text += QByteArray(a.description) + "\n\n";
    for (int i = 1; i <= a.lines; ++i) {
        // Scores fall by 1370 from line to line: with 15 lines and part 0, player1 gets 15 * 1370
        // = 20550 and player15 gets 1370.
        if (name.endsWith(".csv"))
            text += "player" + QByteArray::number(i) + "," + QByteArray::number((a.lines - i + 1) * 1370 + part) + "\n";
        else if (name.endsWith(".html"))
            text += "<p>Section " + QByteArray::number(i) + ": how the catalogue keeps archives.</p>\n";
        else
            text +=
                "Line " + QByteArray::number(i) + " of part " + QByteArray::number(part + 1) + " of " + name + ".\n";
    }
    if (name.endsWith(".html"))
        text += "</body></html>\n";
    return text;
}

QDate SampleDate(const SampleArchive& a) {
    return QDate(a.year, a.month, a.day);
}

// An ordinary file is its text. A zip holds two texts named after it: compress-demo.zip holds
// compress-demo-1.txt and compress-demo-2.txt, both dated like the archive.
QByteArray SampleContent(const SampleArchive& a) {
    const QByteArray name(a.name);
    if (!name.endsWith(".zip"))
        return SampleText(a, 0);
    const QByteArray stem = name.left(name.size() - 4);
    return ZipOf({{stem + "-1.txt", SampleText(a, 0)}, {stem + "-2.txt", SampleText(a, 1)}}, SampleDate(a));
}

// What the record needs to know of a finished file, read back from the disk and not copied from
// the table.
struct WrittenFile {
    QString path;
    qint64 size;
    QDate date;
};

// Writes a new file (never over an existing one) and gives it the date stamp.
WrittenFile WriteSampleFile(const QString& path, const QByteArray& content, const QDate& date) {
    QFile f(path);
    // An open refused because the file exists throws before the caller notes the path, so the
    // clean-up does not delete a file this run did not make.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw Exception(QStringLiteral("Could not write the sample file %1: %2").arg(path, f.errorString()));
    // The flush hands Qt's buffer to the system, so a full disk is noticed here. It also has to
    // come before the date is set, since a later write would renew the modification time.
    if (f.write(content) != content.size() || !f.flush())
        throw Exception(QStringLiteral("Could not write the sample file %1: %2").arg(path, f.errorString()));
    // Noon leaves hours on either side, so a small shift of the clock does not move the file to a
    // neighbouring day.
    if (!f.setFileTime(QDateTime(date, QTime(12, 0)), QFileDevice::FileModificationTime))
        throw Exception(QStringLiteral("Could not set the date of the sample file %1: %2").arg(path, f.errorString()));
    f.close();
    const QFileInfo info(path);
    return {path, info.size(), info.lastModified().date()};
}

} // namespace

void WriteSampleCatalogue(const QString& directory) {
    const QString file = CatalogueFileIn(directory);
    // Made absolute, so that the storage kept in the records does not depend on the directory the
    // tool was started in.
    const QString root = QDir(QDir(directory).absolutePath()).filePath(QStringLiteral("samples"));
    // What SQLite refused, in the tool's words.
    const auto sampleFailure = [&](const catalogue::SqlError& e) {
        return Exception(QStringLiteral("Could not write the sample into %1: %2").arg(file, e.SqliteMessage()));
    };
    // Declared outside the try because the connection is opened inside it but used to the end of
    // the function.
    std::unique_ptr<catalogue::SqlDatabase> db;
    try {
        // Opened without the flag that creates files, so a missing catalogue is an error and not a
        // new empty database.
        db = std::make_unique<catalogue::SqlDatabase>(file, SQLITE_OPEN_READWRITE);
    } catch (const catalogue::SqlError& e) {
        throw Exception(QStringLiteral("Could not open %1: %2").arg(file, e.SqliteMessage()));
    }
    try {
        // This check comes before anything is written, so a refusal has nothing to undo. The
        // statement ends with its block, before the transaction starts.
        catalogue::SqlStatement count(db->Handle(), "SELECT COUNT(*) FROM \"TOPIC\"");
        if (count.Step() && count.Int(0) != 0)
            throw Exception(QStringLiteral("The catalogue %1 holds topics already; no sample was added.").arg(file));
    } catch (const catalogue::SqlError& e) {
        throw sampleFailure(e);
    }

    // Both lists stand outside the try so that the handler can still read them. They hold only
    // what this run made.
    std::vector<QString> written;
    std::vector<QString> madeDirs;
    try {
        // Declared before the statements, so on the way out they are destroyed first and the
        // transaction last.
        catalogue::WriteTransaction transaction(db->Handle());
        catalogue::SqlStatement topic(db->Handle(), "INSERT INTO \"TOPIC\" (\"Topic Name\") VALUES (?)");
        catalogue::SqlStatement category(db->Handle(),
                                         "INSERT INTO \"CATAGORY\" (\"Topic ID\", \"Catagory Name\") VALUES (?, ?)");
        catalogue::SqlStatement archive(
            db->Handle(), "INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", \"Archive Storage\", \"Size\", "
                          "\"Date\", \"Description\", \"Importance\") VALUES (?, ?, ?, ?, ?, ?, ?)");
        // Runs a prepared insert and gives the new record's key.
        const auto insert = [&](catalogue::SqlStatement& st) {
            st.Step();
            st.Reset();
            // SQLite keeps only the connection's latest key, so it has to be read before the next
            // insert.
            return qint64(sqlite3_last_insert_rowid(db->Handle()));
        };

        // Keys are kept by table position: a category with topic 2 takes topicIds[2], the key
        // Documents was given, whatever its number.
        std::vector<qint64> topicIds;
        for (const char* name : SampleTopics) {
            const QByteArray text(name);
            topic.Bind(1, text);
            topicIds.push_back(insert(topic));
        }
        std::vector<qint64> categoryIds;
        for (const SampleCategory& c : SampleCategories) {
            const QByteArray name(c.name);
            category.Bind(1, topicIds.at(static_cast<size_t>(c.topic)));
            category.Bind(2, name);
            categoryIds.push_back(insert(category));
        }
        for (const SampleArchive& a : SampleArchives) {
            const QString folder =
                root + QLatin1Char('/') + QString::fromUtf8(SampleCategories[static_cast<size_t>(a.category)].folder);
            // The first archive of a category makes the folder and the later ones find it. A
            // folder that was there before is not noted, so the clean-up leaves it alone.
            if (!QFileInfo(folder).isDir()) {
                if (!QDir().mkpath(folder))
                    throw Exception(QStringLiteral("Could not create the directory %1.").arg(folder));
                madeDirs.push_back(folder);
            }
            const QString name = QString::fromUtf8(a.name);
            // The file comes before its record, because the size and date bound below are those
            // found on the disk.
            const WrittenFile f = WriteSampleFile(folder + QLatin1Char('/') + name, SampleContent(a), SampleDate(a));
            written.push_back(f.path);
            const QByteArray lowerName = name.toLower().toUtf8();
            // The whole path is put in lower case, the caller's directory included, and ends with
            // a slash so that the name can follow directly.
            const QByteArray storage = (folder + QLatin1Char('/')).toLower().toUtf8();
            // Stored as year, month and day, so 2 July 1995 becomes 1995-07-02.
            const QByteArray date = f.date.toString(Qt::ISODate).toUtf8();
            const QByteArray description(a.description);
            archive.Bind(1, categoryIds.at(static_cast<size_t>(a.category)));
            archive.Bind(2, lowerName);
            archive.Bind(3, storage);
            archive.Bind(4, f.size);
            archive.Bind(5, date);
            archive.Bind(6, description);
            archive.Bind(7, qint64(a.importance));
            insert(archive);
        }
        transaction.Commit(); // folds the changes noted for the substring index first
    } catch (const std::exception& e) {
        // Nothing of the sample stays behind (the transaction was rolled back); the failure goes on to the
        // caller, in the tool's words when SQLite refused.
        for (const QString& path : written)
            QFile::remove(path);
        // The files are gone by now, so the folders are empty. rmdir removes nothing but an empty
        // directory, so a folder into which something else was put stays.
        for (auto it = madeDirs.rbegin(); it != madeDirs.rend(); ++it)
            QDir().rmdir(*it);
        QDir().rmdir(root);
        // Only SQLite's errors are reworded; the bare throw passes others on with their own type
        // and message.
        if (const auto* sql = dynamic_cast<const catalogue::SqlError*>(&e))
            throw sampleFailure(*sql);
        throw;
    }
}

} // namespace mkcat
