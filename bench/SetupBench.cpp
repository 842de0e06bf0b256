// Deleting through the real setup windows: Delete Topic on the topic that holds the largest category,
// and Delete Catagory on the largest category, each made in an MDI frame as the menu command makes
// it, the topic (and the category) picked, "D&elete" pressed and both questions answered Yes; timed
// until the command has returned (Table3 closed and the deletion committed). Beside them raw SQLite
// deletes the same archives, categories and topic with set-based statements in one transaction. After
// every run an independent read checks that both sides left the catalogue the same.
#include "BenchServices.h"
#include "BenchSupport.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/Services.h"
#include "setup/Dcat.h"
#include "setup/Dtopic.h"
#include "support/Frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <string>

namespace bench {
namespace {

// The two questions of a deletion answered Yes; any other dialog (an error, say) is kept as unexpected
// and answered No, so that the run shows it up.
class DeleteServices : public BenchServices {
public:
    int Questions = 0;

    int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons) override {
        if (type == mtConfirmation && buttons == mbYesNo &&
            (message.startsWith(QLatin1String("!!WARNING!!")) ||
             message.startsWith(QLatin1String("please reconfirm")))) {
            ++Questions;
            return mrYes;
        }
        Unexpected << message;
        return mrNo;
    }
};

// What the deletion is about: the topic of the largest category, and its categories.
struct Target {
    std::int64_t topic = 0;
    std::int64_t category = 0;
    std::vector<std::int64_t> topicCategories;
};

Target FindTarget(BenchContext& ctx) {
    Target t;
    t.category = ctx.Catalogue().largestCategory;
    RawDb db(ctx.UseCachedCatalogue());
    RawStatement topic(db, "SELECT \"Topic ID\" FROM \"CATAGORY\" WHERE \"Catagory ID\" = ?");
    sqlite3_bind_int64(topic.Handle(), 1, t.category);
    if (!topic.Step())
        throw std::runtime_error("the largest category has no topic");
    t.topic = sqlite3_column_int64(topic.Handle(), 0);
    RawStatement categories(db, "SELECT \"Catagory ID\" FROM \"CATAGORY\" WHERE \"Topic ID\" = ?");
    sqlite3_bind_int64(categories.Handle(), 1, t.topic);
    while (categories.Step())
        t.topicCategories.push_back(sqlite3_column_int64(categories.Handle(), 0));
    return t;
}

// What is left after a run: the size of every table, and what still names the deleted records.
std::uint64_t Remaining(const QString& file, const Target& t) {
    RawDb db(file);
    Checksum sum;
    sum.Add(db.Int("SELECT COUNT(*) FROM \"FILE\""));
    sum.Add(db.Int("SELECT COUNT(*) FROM \"CATAGORY\""));
    sum.Add(db.Int("SELECT COUNT(*) FROM \"TOPIC\""));
    RawStatement topic(db, "SELECT COUNT(*) FROM \"TOPIC\" WHERE \"Topic ID\" = ?");
    sqlite3_bind_int64(topic.Handle(), 1, t.topic);
    topic.Step();
    sum.Add(sqlite3_column_int64(topic.Handle(), 0));
    RawStatement archives(db, "SELECT COUNT(*) FROM \"FILE\" WHERE \"Catagory ID\" = ?");
    for (const std::int64_t c : t.topicCategories) {
        sqlite3_bind_int64(archives.Handle(), 1, c);
        archives.Step();
        sum.Add(sqlite3_column_int64(archives.Handle(), 0));
        archives.Reset();
    }
    RawStatement check(db, "PRAGMA integrity_check");
    check.Step();
    const char* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.Handle(), 0));
    if (!verdict || std::string(verdict) != "ok")
        throw std::runtime_error("the catalogue is damaged: " + std::string(verdict ? verdict : "?"));
    return sum.Value();
}

enum class Kind { Topic, Catagory };

// One window of a run, made in the frame on a fresh copy of the catalogue and destroyed before the
// copy is read back or replaced.
class WindowRun {
public:
    WindowRun(Kind kind, DeleteServices& services) : kind_(kind), services_(services) {}
    ~WindowRun() { Destroy(); }
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

    void Create(const std::string& name, const Target& t) {
        Destroy();
        if (!frame_)
            frame_ = testsupport::MakeMdiFrame();
        services_.Questions = 0;
        services_.Unexpected.clear();
        Application->Dispatch([&] {
            if (kind_ == Kind::Topic)
                window_ = CreateForm<TDeleteTopic>();
            else
                window_ = CreateForm<TDeleteCatagory>();
        });
        if (!window_)
            throw std::runtime_error(name + ": the window could not be made");
        // The user picks the topic, and in Delete Catagory the category, in the lists.
        TTable& topics = kind_ == Kind::Topic ? *Topic()->Table1 : *Catagory()->Table1;
        TTable& categories = kind_ == Kind::Topic ? *Topic()->Table2 : *Catagory()->Table2;
        if (!topics.FindKey(QVariant::fromValue(t.topic)))
            throw std::runtime_error(name + ": the topic is not in the list");
        if (kind_ == Kind::Catagory) {
            while (!categories.Eof() && categories.Fields(2).AsInteger() != t.category)
                categories.Next();
            if (categories.Eof())
                throw std::runtime_error(name + ": the category is not in the list");
        }
        Application->ProcessMessages();
    }

    // The timed part: "D&elete" pressed, both questions answered.
    void Delete(const std::string& name) {
        TBitBtn* button = kind_ == Kind::Topic ? Topic()->BitBtn2 : Catagory()->BitBtn2;
        button->Click();
        if (!services_.Unexpected.isEmpty())
            throw std::runtime_error(name + ": unexpected dialog: \"" +
                                     services_.Unexpected.join(QStringLiteral("\", \"")).toStdString() + "\"");
        if (services_.Questions != 2)
            throw std::runtime_error(name + ": the deletion did not ask its two questions");
    }

    void Destroy() {
        delete window_.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    TDeleteTopic* Topic() const { return static_cast<TDeleteTopic*>(window_.data()); }
    TDeleteCatagory* Catagory() const { return static_cast<TDeleteCatagory*>(window_.data()); }

    Kind kind_;
    DeleteServices& services_;
    std::unique_ptr<TForm> frame_;
    QPointer<TForm> window_;
};

// The set-based deletion: the archives, then the categories, then the topic (or the one category and
// its archives), in one transaction on a connection that is open before and stays open after, as the
// engine's stays open with the window's other tables.
std::uint64_t RawDelete(RawDb& db, Kind kind, const Target& t) {
    db.Exec("BEGIN");
    std::int64_t changed = 0;
    const auto run = [&](const char* sql, std::int64_t id) {
        RawStatement st(db, sql);
        sqlite3_bind_int64(st.Handle(), 1, id);
        st.Step();
        changed += sqlite3_changes64(db.Handle());
    };
    if (kind == Kind::Topic) {
        run("DELETE FROM \"FILE\" WHERE \"Catagory ID\" IN "
            "(SELECT \"Catagory ID\" FROM \"CATAGORY\" WHERE \"Topic ID\" = ?)",
            t.topic);
        run("DELETE FROM \"CATAGORY\" WHERE \"Topic ID\" = ?", t.topic);
        run("DELETE FROM \"TOPIC\" WHERE \"Topic ID\" = ?", t.topic);
    } else {
        run("DELETE FROM \"FILE\" WHERE \"Catagory ID\" = ?", t.category);
        run("DELETE FROM \"CATAGORY\" WHERE \"Catagory ID\" = ?", t.category);
    }
    db.Exec("COMMIT");
    return static_cast<std::uint64_t>(changed);
}

std::vector<Result> DeleteThrough(BenchContext& ctx, Kind kind, const std::string& family) {
    const std::string name = ctx.Name(family);
    const Target target = FindTarget(ctx);
    ScopedServices<DeleteServices> services;
    WindowRun window(kind, *services);
    QString file;
    // What the run deleted, counted from the copy before it (not timed), so that both sides report it.
    std::uint64_t before = 0;
    const auto count = [](const QString& f) {
        RawDb db(f);
        return static_cast<std::uint64_t>(
            db.Int("SELECT (SELECT COUNT(*) FROM \"FILE\") + "
                   "(SELECT COUNT(*) FROM \"CATAGORY\") + (SELECT COUNT(*) FROM \"TOPIC\")"));
    };

    Side engine;
    engine.setup = [&] {
        window.Destroy();
        file = ctx.UseFreshCopy();
        before = count(file);
        window.Create(name, target);
    };
    engine.run = [&] {
        window.Delete(name);
        return std::uint64_t(0);
    };
    engine.verify = [&] {
        window.Destroy(); // nothing of the engine stays open on the copy that is read back
        const std::uint64_t deleted = before - count(file);
        Checksum sum;
        sum.Add(static_cast<std::int64_t>(deleted));
        sum.Add(static_cast<std::int64_t>(Remaining(file, target)));
        return sum.Value();
    };

    std::unique_ptr<RawDb> rawDb;
    std::uint64_t rawDeleted = 0;
    Side raw;
    raw.setup = [&] {
        file = ctx.UseFreshCopy();
        rawDb = std::make_unique<RawDb>(file);
    };
    raw.run = [&] {
        rawDeleted = RawDelete(*rawDb, kind, target);
        return std::uint64_t(0);
    };
    raw.verify = [&] {
        rawDb.reset();
        Checksum sum;
        sum.Add(static_cast<std::int64_t>(rawDeleted));
        sum.Add(static_cast<std::int64_t>(Remaining(file, target)));
        return sum.Value();
    };

    Result result = Compare(ctx, family, AtEverySize(2.0), engine, raw);
    std::fprintf(stderr,
                 "  %s: topic %lld, %zu categories, the largest %lld with %lld archives; %llu records deleted\n",
                 name.c_str(), static_cast<long long>(target.topic), target.topicCategories.size(),
                 static_cast<long long>(target.category), static_cast<long long>(ctx.Catalogue().largestCount),
                 static_cast<unsigned long long>(rawDeleted));
    return {result};
}

const BenchRegistrar
    deleteTopic("delete-topic",
                "Delete Topic on the largest category's topic through the window vs three set-based DELETEs", 55,
                [](BenchContext& ctx) { return DeleteThrough(ctx, Kind::Topic, "delete-topic"); });

const BenchRegistrar
    deleteCatagory("delete-catagory",
                   "Delete Catagory on the largest category through the window vs two set-based DELETEs", 56,
                   [](BenchContext& ctx) { return DeleteThrough(ctx, Kind::Catagory, "delete-catagory"); });

} // namespace
} // namespace bench
