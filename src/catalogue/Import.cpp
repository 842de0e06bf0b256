#include "catalogue/Import.h"

#include "catalogue/FileWalk.h"
#include "catalogue/ItemsNamed.h"
#include "catalogue/KnownArchives.h"
#include "catalogue/SqlStatement.h"
#include "platform/SysUtils.h"
#include "store/Catalogue.h"
#include "store/SearchIndex.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace catalogue {

namespace {

QString SystemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString StorageOf(const QString& folder) {
    return (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')).toLower();
}

// Why the program's lookup could never find a file again under the lower-case text of a part of its
// path, or empty when it can: a backslash is a folder separator to the lookup, and a part whose lower case
// does not match it ignoring case (a letter whose lower case is two characters, as in U+0130) is never
// matched to it.
QString Unreachable(const QString& part, const QString& lower) {
    if (part.contains(QLatin1Char('\\')))
        return QStringLiteral("holds a backslash, which Coffervale reads as a folder separator");
    if (lower.compare(part, Qt::CaseInsensitive) != 0)
        return QStringLiteral("in lower case is \"%1\", which Coffervale does not match to it ignoring case")
            .arg(lower);
    return {};
}

// A found file that the batch in hand will add, and where it is on disk.
struct Found {
    ImportRecord record;
    QString path;
    QString key; // storage and name folded, which tells two files of the batch apart
};

} // namespace

class ImportJob::Walker : public WalkSink {
public:
    Walker(sqlite3* db, ImportDestination destination, ImportOptions options, ImportListener& listener)
        : db_(db), destination_(std::move(destination)), options_(std::move(options)), listener_(listener) {}

    void Run() {
        SetUpLookup();
        for (const QString& path : std::as_const(options_.paths)) {
            if (Stopped())
                break;
            AddPath(path);
        }
        if (Stopped()) {
            counts_.stopped = true;
            counts_.unwritten = qint64(pending_.size());
            pending_.clear();
            return;
        }
        Write(true);
    }

    const ImportCounts& Counts() const { return counts_; }
    const ImportDestination& Destination() const { return destination_; }

    bool Folder(const QString& path) override {
        folderPrefix_ = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
        storage_ = StorageOf(path);
        storageUtf8_ = storage_.toUtf8();
        storageFolded_ = storage_.toCaseFolded();
        for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            const QString why = Unreachable(part, part.toLower());
            if (!why.isEmpty()) {
                Problem(path, QStringLiteral("the folder \"%1\" %2, so its archives could never be opened; skipped "
                                             "with all it holds")
                                  .arg(part, why));
                return false;
            }
        }
        return true;
    }

    void File(const QString& diskName, const struct stat& st) override {
        ++counts_.seen;
        const QString name = diskName.toLower();
        const QString path = folderPrefix_ + diskName;
        listener_.Progress(counts_.seen, path);
        if (storage_.size() + name.size() > MaxTextLength) {
            Problem(path, QStringLiteral("the path is longer than %1 characters, more than the windows can open")
                              .arg(MaxTextLength));
            return;
        }
        if (const QString why = Unreachable(diskName, name); !why.isEmpty()) {
            Problem(path, QStringLiteral("its name %1, so the archive could never be opened").arg(why));
            return;
        }
        std::tm local{};
        const time_t mtime = st.st_mtim.tv_sec;
        if (!::localtime_r(&mtime, &local) || local.tm_year + 1900 < 1 || local.tm_year + 1900 > 9999) {
            Problem(path, QStringLiteral("the date of its last change is not a date"));
            return;
        }
        char date[40];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        if (pending_.empty())
            firstPending_ = std::chrono::steady_clock::now();
        pending_.push_back({{name.toUtf8(), storageUtf8_, QByteArray(date), qint64(st.st_size)},
                            path,
                            storageFolded_ + QChar(u'\n') + name.toCaseFolded()});
        if (int(pending_.size()) >= BatchSize || std::chrono::steady_clock::now() - firstPending_ >= BatchWait)
            Write(false);
    }

    void Problem(const QString& path, const QString& why) override {
        ++counts_.failed;
        listener_.Problem(path, why);
    }

    bool Stopped() const override { return options_.stop.stop_requested(); }

private:
    // How what is catalogued already is found: through the index (made here, in the first transaction,
    // when it is missing and may be made), else through a copy of the keys.
    void SetUpLookup() {
        const bool index = KnownArchives::IndexPresent(db_);
        makeIndex_ = !index && !options_.dryRun && options_.makeIndex;
        const bool throughIndex = index || makeIndex_;
        known_ = std::make_unique<KnownArchives>(db_, !throughIndex     ? KnownArchives::Source::Copy
                                                      : options_.dryRun ? KnownArchives::Source::CatalogueAndCopy
                                                                        : KnownArchives::Source::Catalogue);
    }

    // A path given: a file, or a folder to walk.
    void AddPath(const QString& path) {
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
            Problem(path, QStringLiteral("cannot read: %1").arg(SystemError()));
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            WalkFolder(path, options_.recursive, *this);
        } else if (S_ISREG(st.st_mode)) {
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            if (Folder(slash == 0 ? QStringLiteral("/") : path.left(slash)))
                File(path.mid(slash + 1), st);
        } else {
            Problem(path, QStringLiteral("not a regular file or a folder"));
        }
    }

    // One transaction, with the write lock taken before anything is read: which of the pending files the
    // catalogue holds already, the topic and category when they are still to be made, and the records of
    // the others. Nothing is counted as added, and no file is said to be added by this run, before the
    // commit has succeeded.
    // The last transaction folds every change noted for the substring index; the others leave them
    // noted until there are many (searchindex::BulkFoldAtLeast).
    void Write(bool last) {
        if (pending_.empty()) {
            if (last && !options_.dryRun)
                FoldTheRest();
            return;
        }
        std::vector<ImportRecord> fresh;
        std::vector<std::pair<QString, QString>> twins; // a skipped file, and the one this run added
        std::int64_t skipped = 0;
        bool sorted = false; // the pending files are told apart: catalogued already, or to be written
        try {
            std::optional<WriteTransaction> write;
            std::optional<ReadTransaction> read;
            if (options_.dryRun)
                read.emplace(db_);
            else
                write.emplace(db_);
            if (makeIndex_) {
                Execute(db_, ArchivePathIndexSql("IF NOT EXISTS").toUtf8().constData(),
                        QStringLiteral("Cannot write to the catalogue"));
                makeIndex_ = false;
            }
            known_->BeginTransaction();
            QHash<QString, QString> batch; // the files the batch adds, by folded storage and name
            for (Found& f : pending_) {
                if (const auto it = batch.constFind(f.key); it != batch.constEnd()) {
                    ++skipped;
                    twins.emplace_back(f.path, it.value());
                    continue;
                }
                if (const auto known = known_->Find(f.record.storage, f.record.name)) {
                    ++skipped;
                    if (AddedByThisRun(known->fileId))
                        twins.emplace_back(f.path, QString::fromUtf8(known->storage + known->name));
                    continue;
                }
                batch.insert(f.key, f.path);
                fresh.push_back(std::move(f.record));
            }
            sorted = true;
            if (write && !fresh.empty())
                Insert(fresh);
            if (read)
                for (const ImportRecord& r : fresh)
                    known_->Added(-(++wouldAdd_), r.storage, r.name);
            if (write)
                write->Commit(last ? 0 : searchindex::BulkFoldAtLeast);
        } catch (const SqlError&) {
            // What the files found since are: those the catalogue was not yet seen to hold.
            counts_.unwritten = sorted ? qint64(fresh.size()) : qint64(pending_.size());
            throw;
        }
        if (!options_.dryRun && !fresh.empty()) {
            destination_.createdTopic = destination_.createdTopic || newTopic_;
            destination_.createdCategory = destination_.createdCategory || newCategory_;
            runKeys_.emplace_back(firstKey_, lastKey_);
        }
        newTopic_ = newCategory_ = false;
        counts_.added += qint64(fresh.size());
        counts_.skipped += skipped;
        pending_.clear();
        for (const auto& [path, added] : twins)
            listener_.CaseTwin(path, added);
        if (!fresh.empty())
            listener_.Stored(fresh, destination_);
    }

    // A run whose last batch wrote nothing folds what its earlier ones left noted for the index.
    void FoldTheRest() {
        if (runKeys_.empty())
            return;
        WriteTransaction write(db_);
        write.Commit();
    }

    // Inserts the records (inside the transaction), the topic and category first when they are still to
    // be made: looked for again by name here, where no other program can add them meanwhile.
    void Insert(std::vector<ImportRecord>& records) {
        if (!destination_.categoryId)
            MakeDestination();
        SqlStatement insert(db_, "INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", \"Archive Storage\", "
                                 "\"Size\", \"Date\", \"Description\", \"Importance\") "
                                 "VALUES (?1, ?2, ?3, ?4, ?5, NULL, ?6)");
        for (ImportRecord& r : records) {
            insert.Bind(1, *destination_.categoryId);
            insert.Bind(2, r.name);
            insert.Bind(3, r.storage);
            insert.Bind(4, r.size);
            insert.Bind(5, r.date);
            insert.Bind(6, qint64(options_.level));
            insert.Step();
            insert.Reset();
            const qint64 key = sqlite3_last_insert_rowid(db_);
            r.fileId = key;
            if (&r == &records.front())
                firstKey_ = key;
            lastKey_ = key;
            known_->Added(key, r.storage, r.name);
        }
    }

    void MakeDestination() {
        if (!destination_.topicId) {
            const auto topics = NamedItems(db_, "SELECT \"Topic ID\", \"Topic Name\" FROM \"TOPIC\" ORDER BY 1", {},
                                           destination_.topicName);
            if (topics.size() > 1)
                throw Exception(QStringLiteral("%1 topics are named \"%2\" now; no archive was added to either")
                                    .arg(topics.size())
                                    .arg(destination_.topicName));
            if (topics.empty()) {
                destination_.topicId =
                    InsertNamed("INSERT INTO \"TOPIC\" (\"Topic Name\") VALUES (?1)", destination_.topicName, {});
                newTopic_ = true;
            } else {
                destination_.topicId = topics.front().id;
                destination_.topicName = topics.front().name;
            }
        }
        const auto categories =
            NamedItems(db_,
                       "SELECT \"Catagory ID\", \"Catagory Name\" FROM \"CATAGORY\" WHERE \"Topic ID\" = ?1 "
                       "ORDER BY 1",
                       destination_.topicId, destination_.categoryName);
        if (categories.size() > 1)
            throw Exception(QStringLiteral("the topic \"%1\" has %2 categories named \"%3\" now; no archive was added "
                                           "to either")
                                .arg(destination_.topicName)
                                .arg(categories.size())
                                .arg(destination_.categoryName));
        if (categories.empty()) {
            destination_.categoryId =
                InsertNamed("INSERT INTO \"CATAGORY\" (\"Catagory Name\", \"Topic ID\") VALUES (?1, ?2)",
                            destination_.categoryName, destination_.topicId);
            newCategory_ = true;
        } else {
            destination_.categoryId = categories.front().id;
            destination_.categoryName = categories.front().name;
        }
    }

    struct Named {
        qint64 id;
        QString name;
    };
    // The items a query of key and name gives (with a key bound, when given) that are named name.
    static std::vector<Named> NamedItems(sqlite3* db, const char* sql, std::optional<qint64> key, const QString& name) {
        SqlStatement s(db, sql);
        if (key)
            s.Bind(1, *key);
        std::vector<Named> items;
        while (s.Step())
            items.push_back({s.Int(0), s.Text(1)});
        return ItemsNamed(items, name);
    }

    // Inserts a record of one name and perhaps a key; gives its key.
    qint64 InsertNamed(const char* sql, const QString& name, std::optional<qint64> key) {
        SqlStatement s(db_, sql);
        const QByteArray utf8 = name.toUtf8();
        s.Bind(1, utf8);
        if (key)
            s.Bind(2, *key);
        s.Step();
        return sqlite3_last_insert_rowid(db_);
    }

    bool AddedByThisRun(qint64 key) const {
        if (key < 0)
            return true; // a record a dry run would add
        for (const auto& [first, last] : runKeys_)
            if (key >= first && key <= last)
                return true;
        return false;
    }

    sqlite3* const db_;
    ImportDestination destination_;
    const ImportOptions options_;
    ImportListener& listener_;
    ImportCounts counts_;
    std::unique_ptr<KnownArchives> known_;
    bool makeIndex_ = false;
    QString folderPrefix_; // the folder being read, ending with '/'
    QString storage_;
    QByteArray storageUtf8_;
    QString storageFolded_;
    std::vector<Found> pending_;
    std::chrono::steady_clock::time_point firstPending_;
    // The keys this run's committed transactions gave (each transaction's are one run of keys, since it
    // held the write lock), and those of the transaction in hand.
    std::vector<std::pair<qint64, qint64>> runKeys_;
    qint64 firstKey_ = 0;
    qint64 lastKey_ = 0;
    qint64 wouldAdd_ = 0;
    bool newTopic_ = false;
    bool newCategory_ = false;
};

ImportJob::ImportJob(sqlite3* db, ImportDestination destination, ImportOptions options, ImportListener& listener)
    : walker_(std::make_unique<Walker>(db, std::move(destination), std::move(options), listener)) {}

ImportJob::~ImportJob() = default;

void ImportJob::Run() {
    walker_->Run();
}

const ImportCounts& ImportJob::Counts() const {
    return walker_->Counts();
}

const ImportDestination& ImportJob::Destination() const {
    return walker_->Destination();
}

} // namespace catalogue
