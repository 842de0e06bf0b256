// The Import Folder window's job beside the command-line companion:
//   import-window-100k: importing the generated tree of 100,000 files into a copy of the 100,000-archive
//                catalogue through the window (its job on a worker thread, the progress shown), beside
//                coffervale-cli import of the same tree (target 1.1: showing the progress costs nothing that
//                shows);
//   import-window-100k-gap-ms: the longest gap between two ticks of a 10 ms timer on the main thread while
//                the window's import runs (target under 50: the window answers);
//   import-window-contents-1000: importing the 1,000 generated archives (zip, tar.gz, 7z) into a copy of
//                the 100,000-archive catalogue with "List archive contents" checked, the import and the
//                listing of what it added in the window's one job, beside coffervale-cli import --contents
//                of the same folder (target 1.2), and its -gap-ms as above.
#include "BenchServices.h"
#include "BenchSupport.h"
#include "ContentsArchives.h"
#include "ImportTree.h"
#include "bulk/ImportFolder.h"
#include "platform/Forms.h"
#include "support/Frame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <stdexcept>

namespace bench {
namespace {

class ImportServices : public BenchServices {
public:
    int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons) override {
        if (type != mtInformation || !message.startsWith(QStringLiteral("Import finished")))
            Unexpected << message;
        return mrOk;
    }
};

// The window of one run, on a fresh copy of the catalogue with the topic and category to import into.
class ImportWindow {
public:
    void Open(const QString& file, const QString& tree, bool recursive = true, bool listContents = false) {
        Close();
        {
            RawDb db(file);
            db.Exec("INSERT INTO \"TOPIC\" (\"Topic Name\") VALUES ('Imported')");
            RawStatement c(db, "INSERT INTO \"CATAGORY\" (\"Topic ID\", \"Catagory Name\") VALUES (?, 'Tree')");
            sqlite3_bind_int64(c.Handle(), 1, sqlite3_last_insert_rowid(db.Handle()));
            c.Step();
        }
        scope_.emplace();
        frame_ = testsupport::MakeMdiFrame();
        form_ = CreateForm<TImportFolder>();
        form_->Table1->Last(); // the new topic, and with it its category
        form_->EFolder->SetText(tree);
        form_->CheckBox1->SetChecked(recursive);
        if (listContents && !form_->CheckBox2->Enabled())
            throw std::runtime_error("import-window: the catalogue has no contents tables");
        form_->CheckBox2->SetChecked(listContents);
        QApplication::processEvents();
    }
    void Close() {
        frame_.reset();
        form_ = nullptr;
        scope_.reset();
    }
    ~ImportWindow() { Close(); }

    // The timed part: Import pressed, the event loop run until the import has ended, a 10 ms timer
    // ticking on the main thread meanwhile. Gives the longest gap between two ticks, in milliseconds.
    double Import() {
        QEventLoop loop;
        QElapsedTimer clock;
        double longest = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, double(clock.nsecsElapsed()) / 1e6);
            clock.restart();
            if (!form_->Progress->Running())
                loop.quit();
        });
        clock.start();
        tick.start();
        form_->BitBtn2->Click();
        loop.exec();
        if (!(*scope_)->Unexpected.isEmpty())
            throw std::runtime_error("import-window: unexpected \"" +
                                     (*scope_)->Unexpected.join(QStringLiteral("\", \"")).toStdString() + "\"");
        return longest;
    }

private:
    std::optional<ScopedServices<ImportServices>> scope_;
    std::unique_ptr<TForm> frame_;
    TImportFolder* form_ = nullptr;
};

std::vector<Result> ImportThroughTheWindow(BenchContext& ctx) {
    if (!ctx.At100k())
        return {};
    const QString tree = EnsureImportTree(ctx.DataDir());
    const std::int64_t firstNew = ctx.Catalogue().shape.archives + 1;
    QString file;
    ImportWindow window;
    double gap = 0;
    const Side engine{[&] {
                          file = ctx.UseFreshCopy();
                          window.Open(file, tree);
                      },
                      [&] {
                          gap = std::max(gap, window.Import());
                          return std::uint64_t(0);
                      },
                      [&] {
                          window.Close();
                          return AddedRecords(file, firstNew);
                      }};
    const Side cli{[&] { file = ctx.UseFreshCopy(); },
                   [&] {
                       RunCliImport(file, tree);
                       return std::uint64_t(0);
                   },
                   [&] { return AddedRecords(file, firstNew); }};
    const Result r = Compare(ctx, "import-window", 1.1, engine, cli);
    return {r, ValueResult(ctx.Name("import-window") + "-gap-ms", gap, 1, 50.0)};
}

// What an import that lists what it adds wrote: the records and their contents.
std::uint64_t AddedAndListed(const QString& file, std::int64_t firstNew) {
    Checksum sum;
    sum.Add(std::int64_t(AddedRecords(file, firstNew)));
    sum.Add(std::int64_t(EntriesWritten(file)));
    return sum.Value();
}

std::vector<Result> ImportAndListThroughTheWindow(BenchContext& ctx) {
    if (!ctx.At100k())
        return {};
    const QString archives = EnsureContentsArchives(ctx.DataDir());
    const std::int64_t firstNew = ctx.Catalogue().shape.archives + 1;
    QString file;
    ImportWindow window;
    double gap = 0;
    const Side engine{[&] {
                          file = ctx.UseFreshCopy();
                          window.Open(file, archives, false, true);
                      },
                      [&] {
                          gap = std::max(gap, window.Import());
                          return std::uint64_t(0);
                      },
                      [&] {
                          window.Close();
                          return AddedAndListed(file, firstNew);
                      }};
    const Side cli{[&] { file = ctx.UseFreshCopy(); },
                   [&] {
                       const Finished f =
                           RunProgram({CliProgram(), QStringLiteral("import"), QStringLiteral("--catalogue"),
                                       QFileInfo(file).path(), QStringLiteral("--topic"), QStringLiteral("Imported"),
                                       QStringLiteral("--catagory"), QStringLiteral("Tree"), QStringLiteral("--create"),
                                       QStringLiteral("--contents"), archives},
                                      {}, QStringLiteral("/dev/null"));
                       if (f.exitCode != 0)
                           throw std::runtime_error("coffervale-cli import --contents failed");
                       return std::uint64_t(0);
                   },
                   [&] { return AddedAndListed(file, firstNew); }};
    Result r = Compare(ctx, "import-window-contents", 1.2, engine, cli);
    r.name = "import-window-contents-1000";
    return {r, ValueResult("import-window-contents-1000-gap-ms", gap, 1, 50.0)};
}

const BenchRegistrar importWindowBench("import-window",
                                       "the Import Folder window's import of 100,000 files vs coffervale-cli import, "
                                       "and the main thread's longest gap meanwhile (100k only)",
                                       85, ImportThroughTheWindow);

const BenchRegistrar importWindowContentsBench("import-window-contents",
                                               "the Import Folder window's import of 1,000 archives listing their "
                                               "contents vs coffervale-cli import --contents (100k only)",
                                               86, ImportAndListThroughTheWindow);

} // namespace
} // namespace bench
