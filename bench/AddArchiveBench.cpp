// add-archive-100: a hundred archives added through the Add Archive window one after another, as the
// user adds them (browse a real file, "&Add", Yes to the question, Yes to adding another), beside raw
// SQLite inserting the same hundred records one transaction each (with the substring index, writing it
// too). Both run on fresh copies of the catalogue of 100,000 archives; the window is made before the
// timed part and goes after it. An independent read checks afterwards that the hundred are there.
#include "BenchServices.h"
#include "BenchSupport.h"
#include "archives/Aarc.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/Services.h"
#include "platform/SysUtils.h"
#include "support/Frame.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>

namespace bench {
namespace {

constexpr int Archives = 100;

// The files the user browses for: add<i>.zip of 1000 + i bytes, last changed on 17 May 1998.
class BrowsedFiles {
public:
    BrowsedFiles() {
        if (!dir_.isValid())
            throw std::runtime_error("cannot make a temporary directory");
        for (int i = 0; i < Archives; ++i) {
            QFile f(Path(i));
            if (!f.open(QIODevice::WriteOnly) || !f.resize(1000 + i) ||
                !f.setFileTime(QDateTime(QDate(1998, 5, 17), QTime(12, 0)), QFileDevice::FileModificationTime))
                throw std::runtime_error("cannot write " + Path(i).toStdString());
        }
    }
    QString Path(int i) const { return dir_.path() + QStringLiteral("/add%1.zip").arg(i); }
    QString Storage() const { return (dir_.path() + u'/').toLower(); }

private:
    QTemporaryDir dir_;
};

// The user's answers: the next file in the dialog, Yes to both questions. Anything else is unexpected.
class AddServices : public BenchServices {
public:
    std::deque<QString> Files;
    int Added = 0;
    int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons) override {
        if (type == mtConfirmation && buttons == mbYesNo && message.startsWith(QLatin1String("Add ")))
            return mrYes;
        if (type == mtConfirmation && buttons == mbYesNo &&
            message.endsWith(QLatin1String(" has been added, would you like to add another ?"))) {
            ++Added;
            return mrYes;
        }
        Unexpected << message;
        return mrCancel;
    }
    QString OpenFile(const TOpenFileRequest&) override {
        if (Files.empty()) {
            Unexpected << QStringLiteral("file dialog");
            return {};
        }
        QString path = Files.front();
        Files.pop_front();
        return path;
    }
};

// The Add Archive window of one run, in its frame, opened on the catalogue in force (not timed).
class AddWindow {
public:
    void Open() {
        Close();
        scope_.emplace();
        services_ = &**scope_;
        frame_ = testsupport::MakeMdiFrame();
        form_ = CreateForm<TAddArchive>();
        QApplication::processEvents();
    }
    // The window goes with its frame, and the services in force before come back.
    void Close() {
        if (!frame_)
            return;
        frame_.reset();
        form_ = nullptr;
        scope_.reset();
        services_ = nullptr;
    }
    ~AddWindow() { Close(); }

    // The timed part: the hundred archives, each browsed for and added. Gives how many were added.
    std::uint64_t AddAll(const BrowsedFiles& files) {
        for (int i = 0; i < Archives; ++i) {
            services_->Files.push_back(files.Path(i));
            form_->Button1->Click();
            form_->BitBtn2->Click();
        }
        if (!services_->Unexpected.isEmpty())
            throw std::runtime_error("add-archive-100: unexpected \"" +
                                     services_->Unexpected.join(QStringLiteral("\", \"")).toStdString() + "\"");
        return std::uint64_t(services_->Added);
    }

private:
    std::optional<ScopedServices<AddServices>> scope_;
    AddServices* services_ = nullptr;
    std::unique_ptr<TForm> frame_;
    TAddArchive* form_ = nullptr;
};

// The same hundred records inserted with raw SQLite, one transaction each. On a catalogue that holds the
// substring index, each transaction also writes the new record's name and storage into the index, and
// takes away the triggers' note of it, as the window's commit does: the same work.
std::uint64_t InsertRaw(const QString& file, std::int64_t category, const BrowsedFiles& files) {
    RawDb db(file);
    RawStatement insert(db, "INSERT INTO \"FILE\" (\"Archive Name\", \"Archive Storage\", \"Size\", \"Date\", "
                            "\"Description\", \"Importance\", \"Catagory ID\") VALUES (?, ?, ?, ?, NULL, 3, ?)");
    const bool indexed = WithIndex();
    std::optional<RawStatement> name_index, storage_index, noted;
    if (indexed) {
        name_index.emplace(db, "INSERT INTO \"SEARCH_Archive Name\" (rowid, \"Archive Name\") VALUES (?, ?)");
        storage_index.emplace(db, "INSERT INTO \"SEARCH_Archive Storage\" (rowid, \"Archive Storage\") VALUES (?, ?)");
        noted.emplace(db, "DELETE FROM \"SEARCH_FILE Changes\" WHERE \"File ID\" = ?");
    }
    const QByteArray storage = files.Storage().toUtf8();
    for (int i = 0; i < Archives; ++i) {
        const QByteArray name = QStringLiteral("add%1.zip").arg(i).toUtf8();
        if (indexed)
            db.Exec("BEGIN IMMEDIATE");
        sqlite3_bind_text(insert.Handle(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert.Handle(), 2, storage.constData(), int(storage.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert.Handle(), 3, 1000 + i);
        sqlite3_bind_text(insert.Handle(), 4, "1998-05-17", -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert.Handle(), 5, category);
        insert.Step();
        insert.Reset();
        if (indexed) {
            const sqlite3_int64 key = sqlite3_last_insert_rowid(db.Handle());
            for (auto [statement, text] : {std::pair{&*name_index, &name}, std::pair{&*storage_index, &storage}}) {
                sqlite3_bind_int64(statement->Handle(), 1, key);
                sqlite3_bind_text(statement->Handle(), 2, text->constData(), int(text->size()), SQLITE_TRANSIENT);
                statement->Step();
                statement->Reset();
            }
            sqlite3_bind_int64(noted->Handle(), 1, key);
            noted->Step();
            noted->Reset();
            db.Exec("COMMIT");
        }
    }
    return Archives;
}

// What an independent read finds of the hundred: how many, with their sizes, under which category.
std::uint64_t ReadBack(const QString& file, const BrowsedFiles& files) {
    RawDb db(file);
    RawStatement st(db, "SELECT \"Archive Name\", \"Archive Storage\", \"Size\", \"Date\", \"Importance\", "
                        "\"Catagory ID\" FROM \"FILE\" WHERE \"Archive Name\" LIKE 'add%.zip' ORDER BY \"File ID\"");
    Checksum sum;
    const QString storage = files.Storage();
    while (st.Step()) {
        sqlite3_stmt* s = st.Handle();
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        const bool right = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))) == storage &&
                           QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 3))) ==
                               QLatin1String("1998-05-17") &&
                           sqlite3_column_int64(s, 4) == 3;
        sum.Add(name.mid(3).section(u'.', 0, 0).toLongLong());
        sum.Add(sqlite3_column_int64(s, 2));
        sum.Add(sqlite3_column_int64(s, 5));
        sum.Add(right ? 1 : 0);
    }
    return sum.Value();
}

std::vector<Result> AddArchive(BenchContext& ctx) {
    if (!ctx.At100k())
        return {};
    const BrowsedFiles files;
    QString file;
    // The window adds to the first category of the first topic, as it opens; the raw side to the same.
    std::int64_t category = 0;
    {
        RawDb db(ctx.Catalogue().file);
        category = db.Int("SELECT \"Catagory ID\" FROM \"CATAGORY\" WHERE \"Topic ID\" = (SELECT min(\"Topic ID\") "
                          "FROM \"TOPIC\") ORDER BY \"Catagory ID\" LIMIT 1");
    }
    AddWindow window;
    const Side engine{[&ctx, &file, &window] {
                          file = ctx.UseFreshCopy();
                          window.Open();
                      },
                      [&files, &window] { return window.AddAll(files); },
                      [&file, &files, &window] {
                          window.Close();
                          return ReadBack(file, files);
                      }};
    const Side raw{[&ctx, &file] { file = ctx.UseFreshCopy(); },
                   [&file, category, &files] { return InsertRaw(file, category, files); },
                   [&file, &files] { return ReadBack(file, files); }};
    Result result = Compare(ctx, "add-archive", 3.0, engine, raw);
    result.name = "add-archive-100";
    return {result};
}

const BenchRegistrar addArchive("add-archive", "the Add Archive window: 100 archives added one after another", 75,
                                AddArchive);

} // namespace
} // namespace bench
