// coffervale-cli import: adds every regular file under the given paths to one category, each record
// filled as the Add Archive window's "browse file" fills it.
#include "CatalogueSql.h"
#include "Cli.h"
#include "FileWalk.h"
#include "Progress.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace cli {

namespace {

const char* const Description =
    "Adds every regular file under the PATHs (files, or folders whose files are added) to the archives of\n"
    "one category, each record filled as the Add Archive window's \"browse file\" fills it: the name and\n"
    "the folder (storage, ending with '/') in lower case, the file's size in bytes, the date of its last\n"
    "change, importance level 3 unless --level says otherwise, and no description. Hidden files are\n"
    "included. A file the catalogue holds already (the same storage and name, ignoring case, in any\n"
    "category) is skipped. Symbolic links to files are added as the files they name; symbolic links to\n"
    "folders are not followed (a PATH that is one is: it was named). Entries that cannot be read, and names\n"
    "that are not valid UTF-8, are reported on stderr and skipped; the run goes on. Nothing is ever\n"
    "deleted or changed: archives are only added, in transactions of at most 1,000 records, so the windows\n"
    "can stay open, and a run that is stopped keeps what it had written before.\n"
    "\n"
    "At the end a summary says how many archives were added, how many were skipped as already there and\n"
    "how many entries failed.\n"
    "\n"
    "Exit status: 0 all added, 1 some entries failed, 2 wrong usage (a topic or category that does not\n"
    "exist without --create, among others; nothing is written), 3 the catalogue could not be used or\n"
    "written (what was added before that is kept).";

// Records written per transaction, and the longest a found file waits before it is written.
constexpr int BatchSize = 1000;
constexpr auto BatchWait = std::chrono::seconds(1);

struct Record {
    QByteArray name;    // lower case, UTF-8
    QByteArray storage; // lower case, ending with '/', UTF-8
    QByteArray date;    // ISO
    qint64 size;
};

// The category the archives go to, or the topic and category that --create will add.
struct Destination {
    std::optional<qint64> topicId;
    std::optional<qint64> categoryId;
    QString topicName;
    QString categoryName;
};

// The ids of the items (topics, categories), separated by commas.
template <typename Item> QString IdList(const std::vector<Item>& items) {
    QStringList texts;
    for (const Item& item : items)
        texts << QString::number(item.id);
    return texts.join(QStringLiteral(", "));
}

Destination FindDestination(const CatalogueDb& db, const QString& topic, const QString& category, bool create) {
    Destination d;
    d.topicName = topic;
    d.categoryName = category;
    const auto topics = ItemsNamed(db.Topics(), topic);
    if (topics.size() > 1) {
        throw UsageError(QStringLiteral("%1 topics are named \"%2\" (Topic ID %3); give each its own name in the "
                                        "windows first")
                             .arg(topics.size())
                             .arg(topic, IdList(topics)));
    }
    if (topics.empty()) {
        if (!create)
            throw UsageError(
                QStringLiteral("there is no topic named \"%1\"; add it in the windows, or give --create").arg(topic));
        return d;
    }
    d.topicId = topics.front().id;
    d.topicName = topics.front().name;
    std::vector<CatalogueDb::Category> ofTopic;
    for (const auto& c : db.Categories())
        if (c.topicId == *d.topicId)
            ofTopic.push_back(c);
    const auto categories = ItemsNamed(ofTopic, category);
    if (categories.size() > 1) {
        throw UsageError(QStringLiteral("the topic \"%1\" has %2 categories named \"%3\" (Catagory ID %4); give each "
                                        "its own name in the windows first")
                             .arg(d.topicName)
                             .arg(categories.size())
                             .arg(category, IdList(categories)));
    }
    if (categories.empty()) {
        if (!create)
            throw UsageError(QStringLiteral("the topic \"%1\" has no category named \"%2\"; add it in the windows, or "
                                            "give --create")
                                 .arg(d.topicName, category));
        return d;
    }
    d.categoryId = categories.front().id;
    d.categoryName = categories.front().name;
    return d;
}

class Importer : public WalkSink {
public:
    // The catalogue is opened for writing only when there is something to write.
    Importer(QString file, Destination destination, int level, bool dryRun)
        : file_(std::move(file)), destination_(std::move(destination)), level_(level), dryRun_(dryRun),
          progress_("files") {}

    // Reads the keys of the archives whose storage lies under one of the folders, so that files already
    // catalogued are found without a query per file.
    void LoadExisting(const CatalogueDb& db, const QStringList& folders) {
        QStringList prefixes;
        for (const QString& f : folders)
            prefixes << StorageOf(f).toCaseFolded();
        Statement existing = db.ExistingArchives();
        while (existing.Step()) {
            const QString storage = existing.Text(0).toCaseFolded();
            bool under = false;
            for (const QString& p : std::as_const(prefixes))
                under = under || storage.startsWith(p);
            if (under)
                known_.insert(storage + QChar(u'\n') + existing.Text(1).toCaseFolded(), QString());
        }
    }

    // A PATH from the command line: a file, or a folder to walk.
    void AddPath(const QString& path, bool recursive) {
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
            Problem(path, QStringLiteral("cannot read: %1").arg(SystemError()));
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            WalkFolder(path, recursive, *this);
        } else if (S_ISREG(st.st_mode)) {
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            Folder(slash == 0 ? QStringLiteral("/") : path.left(slash));
            File(path.mid(slash + 1), st);
        } else {
            Problem(path, QStringLiteral("not a regular file or a folder"));
        }
    }

    static QString StorageOf(const QString& folder) {
        return (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')).toLower();
    }

    void Folder(const QString& path) override {
        folderPrefix_ = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
        storage_ = StorageOf(path);
        storageUtf8_ = storage_.toUtf8();
        storageFolded_ = storage_.toCaseFolded();
    }

    void File(const QString& diskName, const struct stat& st) override {
        ++seen_;
        progress_.Update(seen_);
        const QString name = diskName.toLower();
        const QString path = folderPrefix_ + diskName;
        if (storage_.size() + name.size() > MaxTextLength) {
            Problem(path, QStringLiteral("the path is longer than %1 characters, more than the windows can open")
                              .arg(MaxTextLength));
            return;
        }
        std::tm local{};
        const time_t mtime = st.st_mtim.tv_sec;
        if (!::localtime_r(&mtime, &local) || local.tm_year + 1900 < 1 || local.tm_year + 1900 > 9999) {
            Problem(path, QStringLiteral("the date of its last change is not a date"));
            return;
        }
        const QString key = storageFolded_ + QChar(u'\n') + name.toCaseFolded();
        if (const auto it = known_.constFind(key); it != known_.constEnd()) {
            ++skipped_;
            if (!it.value().isEmpty() && it.value() != path)
                Report(QStringLiteral("%1: skipped: its name differs only in letter case from %2, added by this run "
                                      "(names are kept in lower case)")
                           .arg(path, it.value()));
            return;
        }
        known_.insert(key, path);
        char date[40];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        if (pending_.empty())
            firstPending_ = std::chrono::steady_clock::now();
        pending_.push_back({name.toUtf8(), storageUtf8_, QByteArray(date), qint64(st.st_size)});
        if (int(pending_.size()) >= BatchSize || std::chrono::steady_clock::now() - firstPending_ >= BatchWait)
            Write();
    }

    void Problem(const QString& path, const QString& why) override {
        ++failed_;
        Report(QStringLiteral("%1: %2; skipped").arg(path, why));
    }

    // Writes what is pending; at the end of the walk.
    void Finish() {
        Write();
        progress_.Clear();
    }

    qint64 Added() const { return added_; }
    qint64 Skipped() const { return skipped_; }
    qint64 Failed() const { return failed_; }
    const Destination& Where() const { return destination_; }
    bool CreatedTopic() const { return createdTopic_; }
    bool CreatedCategory() const { return createdCategory_; }

private:
    void Report(const QString& text) {
        progress_.Clear();
        Warn(text);
    }

    // One transaction: the topic and category when they are still to be created, then the pending
    // records. Nothing is counted as added before the commit has succeeded.
    void Write() {
        if (pending_.empty())
            return;
        if (dryRun_) {
            WriteDryRun();
            return;
        }
        const bool newTopic = !destination_.topicId;
        const bool newCategory = !destination_.categoryId;
        if (!db_)
            db_ = std::make_unique<CatalogueDb>(file_, CatalogueDb::ReadWrite);
        try {
            db_->Begin();
            qint64 topicId = destination_.topicId.value_or(0);
            if (newTopic)
                topicId = db_->AddTopic(destination_.topicName);
            qint64 categoryId = destination_.categoryId.value_or(0);
            if (newCategory)
                categoryId = db_->AddCategory(topicId, destination_.categoryName);
            Statement insert = db_->ArchiveInsert();
            for (const Record& r : pending_) {
                insert.Bind(1, categoryId);
                insert.Bind(2, r.name);
                insert.Bind(3, r.storage);
                insert.Bind(4, r.size);
                insert.Bind(5, r.date);
                insert.Bind(6, qint64(level_));
                insert.Step();
                insert.Reset();
            }
            db_->Commit();
            destination_.topicId = topicId;
            destination_.categoryId = categoryId;
            createdTopic_ = createdTopic_ || newTopic;
            createdCategory_ = createdCategory_ || newCategory;
        } catch (const Failure& e) {
            db_->Rollback();
            progress_.Clear();
            throw Failure(QStringLiteral("%1. %2 archives were added before and are kept; the %3 found since were "
                                         "not added")
                              .arg(e.Message())
                              .arg(added_)
                              .arg(pending_.size()));
        }
        added_ += qint64(pending_.size());
        pending_.clear();
    }

    void WriteDryRun() {
        progress_.Clear();
        QByteArray lines;
        if (!destination_.topicId && !announcedTopic_)
            lines += "would create the topic \"" + destination_.topicName.toUtf8() + "\"\n";
        if (!destination_.categoryId && !announcedTopic_)
            lines += "would create the category \"" + destination_.categoryName.toUtf8() + "\" in the topic \"" +
                     destination_.topicName.toUtf8() + "\"\n";
        announcedTopic_ = true;
        for (const Record& r : pending_)
            lines +=
                "would add " + r.storage + r.name + " (" + QByteArray::number(r.size) + " bytes, " + r.date + ")\n";
        if (!WriteStdout(lines))
            throw Failure(QStringLiteral("Cannot write the output: %1").arg(SystemError()));
        added_ += qint64(pending_.size());
        pending_.clear();
    }

    const QString file_;
    std::unique_ptr<CatalogueDb> db_;
    Destination destination_;
    const int level_;
    const bool dryRun_;
    Progress progress_;
    // Keys of the archives under the folders: empty for those in the catalogue, the path for those
    // this run added.
    QHash<QString, QString> known_;
    QString folderPrefix_; // the folder being read, ending with '/'
    QString storage_;
    QByteArray storageUtf8_;
    QString storageFolded_;
    std::vector<Record> pending_;
    std::chrono::steady_clock::time_point firstPending_;
    qint64 seen_ = 0;
    qint64 added_ = 0;
    qint64 skipped_ = 0;
    qint64 failed_ = 0;
    bool createdTopic_ = false;
    bool createdCategory_ = false;
    bool announcedTopic_ = false;
};

} // namespace

int RunImport(const QStringList& args) {
    CommandLine line("import", QStringLiteral("--topic NAME --catagory NAME [options] PATH..."),
                     QString::fromLatin1(Description));
    QCommandLineParser& p = line.Parser();
    p.addOption(
        {QStringLiteral("topic"), QStringLiteral("The topic of the category (required)."), QStringLiteral("NAME")});
    p.addOption({QStringLiteral("catagory"), QStringLiteral("The category the archives go to (required)."),
                 QStringLiteral("NAME")});
    p.addOption({QStringLiteral("level"), QStringLiteral("The importance level of the new archives: 1, 2 or 3 (3)."),
                 QStringLiteral("1|2|3")});
    p.addOption({QStringLiteral("recursive"), QStringLiteral("Add the files of the folders below each folder too.")});
    p.addOption({QStringLiteral("create"), QStringLiteral("Add the topic and the category when they do not exist.")});
    p.addOption({QStringLiteral("dry-run"), QStringLiteral("Write nothing; print what would be added.")});
    p.addPositionalArgument(QStringLiteral("PATH"), QStringLiteral("Files to add, and folders whose files to add."),
                            QStringLiteral("PATH..."));
    if (!line.Parse(args))
        return ExitOk;

    if (!p.isSet(QStringLiteral("topic")) || !p.isSet(QStringLiteral("catagory")))
        throw UsageError(QStringLiteral("import needs --topic NAME and --catagory NAME"));
    const QString topic = NameOption(p, QStringLiteral("topic"));
    const QString category = NameOption(p, QStringLiteral("catagory"));
    const int level = line.Choice(QStringLiteral("level"),
                                  {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, QStringLiteral("3"))
                          .toInt();
    const QStringList paths = p.positionalArguments();
    if (paths.isEmpty())
        throw UsageError(QStringLiteral("import needs at least one PATH"));
    const bool recursive = p.isSet(QStringLiteral("recursive"));
    const bool dryRun = p.isSet(QStringLiteral("dry-run"));

    QStringList absolute;
    QStringList folders;
    for (const QString& path : paths) {
        if (path.isEmpty())
            throw UsageError(QStringLiteral("a PATH is empty"));
        const QString a = QDir::cleanPath(QDir::current().absoluteFilePath(path));
        absolute << a;
        folders << (QFileInfo(a).isDir() ? a : QFileInfo(a).path());
    }

    const QString file = LocateCatalogue(line.CatalogueOption());
    // A catalogue this user may not write is refused before anything is read or walked.
    if (!dryRun)
        CatalogueDb::RefuseReadOnly(file);
    std::unique_ptr<Importer> importer;
    {
        const CatalogueDb reader(file, CatalogueDb::ReadOnly);
        importer = std::make_unique<Importer>(
            file, FindDestination(reader, topic, category, p.isSet(QStringLiteral("create"))), level, dryRun);
        importer->LoadExisting(reader, folders);
    }
    for (const QString& path : std::as_const(absolute))
        importer->AddPath(path, recursive);
    importer->Finish();

    const Destination& where = importer->Where();
    QByteArray summary;
    if (importer->CreatedTopic())
        summary += "created the topic \"" + where.topicName.toUtf8() + "\" (Topic ID " +
                   QByteArray::number(*where.topicId) + ")\n";
    if (importer->CreatedCategory())
        summary += "created the category \"" + where.categoryName.toUtf8() + "\" (Catagory ID " +
                   QByteArray::number(*where.categoryId) + ") in \"" + where.topicName.toUtf8() + "\"\n";
    summary += QStringLiteral("%1 %2, skipped %3 (already catalogued), failed %4\n")
                   .arg(dryRun ? QStringLiteral("would add") : QStringLiteral("added"))
                   .arg(importer->Added())
                   .arg(importer->Skipped())
                   .arg(importer->Failed())
                   .toUtf8();
    if (!WriteStdout(summary))
        throw Failure(QStringLiteral("Cannot write the output: %1").arg(SystemError()));
    return importer->Failed() > 0 ? ExitFound : ExitOk;
}

} // namespace cli
