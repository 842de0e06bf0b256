#include "catalogue/Import.h"

#include "catalogue/FileWalk.h"
#include "catalogue/SqlStatement.h"
#include "platform/SysUtils.h"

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

} // namespace

class ImportJob::Walker : public WalkSink {
public:
    Walker(sqlite3* db, ImportDestination destination, ImportOptions options, ImportListener& listener)
        : db_(db), destination_(std::move(destination)), options_(std::move(options)), listener_(listener) {}

    void Run() {
        QStringList folders;
        for (const QString& path : std::as_const(options_.paths))
            folders << (QFileInfo(path).isDir() ? path : QFileInfo(path).path());
        LoadExisting(folders);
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
        Write();
    }

    const ImportCounts& Counts() const { return counts_; }
    const ImportDestination& Destination() const { return destination_; }

    void Folder(const QString& path) override {
        folderPrefix_ = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
        storage_ = StorageOf(path);
        storageUtf8_ = storage_.toUtf8();
        storageFolded_ = storage_.toCaseFolded();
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
        std::tm local{};
        const time_t mtime = st.st_mtim.tv_sec;
        if (!::localtime_r(&mtime, &local) || local.tm_year + 1900 < 1 || local.tm_year + 1900 > 9999) {
            Problem(path, QStringLiteral("the date of its last change is not a date"));
            return;
        }
        const QString key = storageFolded_ + QChar(u'\n') + name.toCaseFolded();
        if (const auto it = known_.constFind(key); it != known_.constEnd()) {
            ++counts_.skipped;
            if (!it.value().isEmpty() && it.value() != path)
                listener_.CaseTwin(path, it.value());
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
        ++counts_.failed;
        listener_.Problem(path, why);
    }

    bool Stopped() const override { return options_.stop.stop_requested(); }

private:
    // Reads the keys of the archives whose storage lies under one of the folders, so that files already
    // catalogued are found without a query per file.
    void LoadExisting(const QStringList& folders) {
        QStringList prefixes;
        for (const QString& f : folders)
            prefixes << StorageOf(f).toCaseFolded();
        SqlStatement existing(db_, "SELECT \"Archive Storage\", \"Archive Name\" FROM \"FILE\"");
        while (existing.Step()) {
            const QString storage = existing.Text(0).toCaseFolded();
            bool under = false;
            for (const QString& p : std::as_const(prefixes))
                under = under || storage.startsWith(p);
            if (under)
                known_.insert(storage + QChar(u'\n') + existing.Text(1).toCaseFolded(), QString());
        }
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
            Folder(slash == 0 ? QStringLiteral("/") : path.left(slash));
            File(path.mid(slash + 1), st);
        } else {
            Problem(path, QStringLiteral("not a regular file or a folder"));
        }
    }

    // One transaction: the topic and category when they are still to be created, then the pending
    // records. Nothing is counted as added before the commit has succeeded.
    void Write() {
        if (pending_.empty())
            return;
        if (options_.dryRun) {
            listener_.Stored(pending_, destination_);
            counts_.added += qint64(pending_.size());
            pending_.clear();
            return;
        }
        const bool newTopic = !destination_.topicId;
        const bool newCategory = !destination_.categoryId;
        try {
            WriteTransaction transaction(db_);
            qint64 topicId = destination_.topicId.value_or(0);
            if (newTopic)
                topicId = Insert("INSERT INTO \"TOPIC\" (\"Topic Name\") VALUES (?1)", destination_.topicName.toUtf8());
            qint64 categoryId = destination_.categoryId.value_or(0);
            if (newCategory)
                categoryId = Insert("INSERT INTO \"CATAGORY\" (\"Catagory Name\", \"Topic ID\") VALUES (?1, ?2)",
                                    destination_.categoryName.toUtf8(), topicId);
            SqlStatement insert(db_, "INSERT INTO \"FILE\" (\"Catagory ID\", \"Archive Name\", \"Archive Storage\", "
                                     "\"Size\", \"Date\", \"Description\", \"Importance\") "
                                     "VALUES (?1, ?2, ?3, ?4, ?5, NULL, ?6)");
            for (const ImportRecord& r : pending_) {
                insert.Bind(1, categoryId);
                insert.Bind(2, r.name);
                insert.Bind(3, r.storage);
                insert.Bind(4, r.size);
                insert.Bind(5, r.date);
                insert.Bind(6, qint64(options_.level));
                insert.Step();
                insert.Reset();
            }
            transaction.Commit();
            destination_.topicId = topicId;
            destination_.categoryId = categoryId;
            destination_.createdTopic = destination_.createdTopic || newTopic;
            destination_.createdCategory = destination_.createdCategory || newCategory;
        } catch (const SqlError&) {
            counts_.unwritten = qint64(pending_.size());
            throw;
        }
        counts_.added += qint64(pending_.size());
        listener_.Stored(pending_, destination_);
        pending_.clear();
    }

    // Inserts a record of one text and perhaps a key; gives its key.
    qint64 Insert(const char* sql, const QByteArray& text, std::optional<qint64> key = std::nullopt) {
        SqlStatement s(db_, sql);
        s.Bind(1, text);
        if (key)
            s.Bind(2, *key);
        s.Step();
        return sqlite3_last_insert_rowid(db_);
    }

    sqlite3* const db_;
    ImportDestination destination_;
    const ImportOptions options_;
    ImportListener& listener_;
    ImportCounts counts_;
    // Keys of the archives under the folders: empty for those in the catalogue, the path for those
    // this run added.
    QHash<QString, QString> known_;
    QString folderPrefix_; // the folder being read, ending with '/'
    QString storage_;
    QByteArray storageUtf8_;
    QString storageFolded_;
    std::vector<ImportRecord> pending_;
    std::chrono::steady_clock::time_point firstPending_;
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
