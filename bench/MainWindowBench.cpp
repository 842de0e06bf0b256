// Purge All through the real main window: a TMainForm made and shown as the program makes it (its
// first showing opens the Archive View), its own UpdateImportance("purge", level) answered Yes by
// scripted services, timed until it returns (the table closed and the run committed), beside one
// set-based UPDATE on another fresh copy of the catalogue. After every run of the window an independent
// SQLite read checks that every archive is at the new level.
#include "BenchServices.h"
#include "BenchSupport.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/Services.h"
#include "shell/Main.h"
#include "store/Catalogue.h"
#include "store/DB.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QPointer>
#include <memory>
#include <stdexcept>

namespace bench {
namespace {

constexpr int PurgeLevel = 1;

// The dialogs of a purge run, answered as the user would: Yes to the confirmation, OK to the count.
// Any other dialog (an error, say) is recorded as unexpected and answered No, so the run shows it up.
class PurgeServices : public BenchServices {
public:
    QString Confirmation; // the confirmation's text, once asked
    QString CountMessage; // the final message's text, once shown

    void Clear() {
        Confirmation.clear();
        CountMessage.clear();
        Unexpected.clear();
    }

    int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons) override {
        if (type == mtConfirmation && buttons == mbYesNo &&
            message.startsWith(QLatin1String("This function will place all archives at")) && Confirmation.isEmpty()) {
            Confirmation = message;
            return mrYes;
        }
        if (type == mtInformation && buttons == mbOK && message.endsWith(QLatin1String(" archives updated")) &&
            !Confirmation.isEmpty() && CountMessage.isEmpty()) {
            CountMessage = message;
            return mrOk;
        }
        Unexpected << message;
        return buttons & mbNo ? mrNo : mrCancel;
    }
};

void FreeReleasedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The main window of one run, made as the program makes it and shown (the first showing opens the
// Archive View); destroyed with its children before the catalogue is read back or replaced.
class MainWindowRun {
public:
    explicit MainWindowRun(PurgeServices& services) : services_(services) {}
    ~MainWindowRun() { Destroy(); }
    MainWindowRun(const MainWindowRun&) = delete;
    MainWindowRun& operator=(const MainWindowRun&) = delete;

    void Create(const std::string& name) {
        Destroy();
        services_.Clear();
        Application->Dispatch([&] { form_ = CreateForm<TMainForm>(); });
        if (!form_)
            throw std::runtime_error(name + ": the main window could not be made");
        form_->Show();
        Application->ProcessMessages();
        FreeReleasedWindows();
        CheckNoUnexpected(name, "showing the main window");
        children_ = form_->MDIChildCount();
    }

    // How many child windows the main window had open when the last run started.
    int Children() const { return children_; }

    // The timed part: the purge as the menu item runs it, one dispatched command.
    std::uint64_t Purge(const std::string& name, int level) {
        Application->Dispatch([&] { form_->UpdateImportance(QStringLiteral("purge"), level); });
        CheckNoUnexpected(name, "the purge");
        if (services_.Confirmation.isEmpty() || services_.CountMessage.isEmpty())
            throw std::runtime_error(name + ": the purge did not ask for confirmation and give its count");
        bool ok = false;
        const qulonglong count = services_.CountMessage.section(QLatin1Char(' '), 0, 0).toULongLong(&ok);
        if (!ok)
            throw std::runtime_error(name + ": no count in \"" + services_.CountMessage.toStdString() + "\"");
        return count;
    }

    void Destroy() {
        delete form_.data();
        FreeReleasedWindows();
        if (Application)
            Application->OnHint = nullptr;
    }

private:
    void CheckNoUnexpected(const std::string& name, const char* when) const {
        if (!services_.Unexpected.isEmpty())
            throw std::runtime_error(name + ": unexpected dialog during " + when + ": \"" +
                                     services_.Unexpected.join(QStringLiteral("\", \"")).toStdString() + "\"");
    }

    PurgeServices& services_;
    QPointer<TMainForm> form_;
    int children_ = 0;
};

// Every archive at the level, read with SQLite directly; throws (the benchmark fails) when one is not.
// Gives the number of archives.
std::uint64_t CheckAllAtLevel(const std::string& name, const QString& file, int level) {
    RawDb db(file);
    RawStatement st(db, "SELECT COUNT(*), COUNT(CASE WHEN \"Importance\" IS ? THEN 1 END) FROM \"FILE\"");
    sqlite3_bind_int(st.Handle(), 1, level);
    st.Step();
    const std::int64_t all = sqlite3_column_int64(st.Handle(), 0);
    const std::int64_t atLevel = sqlite3_column_int64(st.Handle(), 1);
    if (all != atLevel) {
        std::fprintf(stderr, "%s: ERROR: %lld of %lld archives are not at level %d after the run\n", name.c_str(),
                     static_cast<long long>(all - atLevel), static_cast<long long>(all), level);
        throw std::runtime_error(name + ": not every archive is at the new level");
    }
    return static_cast<std::uint64_t>(all);
}

std::vector<Result> PurgeMainWindow(BenchContext& ctx) {
    const std::string name = ctx.Name("purge-mainwindow");
    ScopedServices<PurgeServices> services;
    MainWindowRun window(*services);
    QString file;

    // Both sides keep a connection to the catalogue open across the run, as a user's Archive View does
    // once a category was picked (its archives' table stays open): the engine's through a table held
    // open beside the window. So neither side's timing holds the checkpoint that closing the last
    // connection makes.
    std::unique_ptr<TTable> held;
    Side engine;
    engine.setup = [&] {
        file = ctx.UseFreshCopy();
        window.Create(name);
        held = std::make_unique<TTable>();
        held->SetDatabaseName(QLatin1String(CatalogueDatabaseName));
        held->SetTableName(QStringLiteral("TOPIC"));
        held->Open();
    };
    engine.run = [&] { return window.Purge(name, PurgeLevel); };
    engine.verify = [&] {
        // The window and the held table go first: nothing of the engine stays open on the file that is
        // read back.
        held.reset();
        window.Destroy();
        RunCommandBoundary();
        return CheckAllAtLevel(name, file, PurgeLevel);
    };

    std::unique_ptr<RawDb> rawDb;
    Side raw;
    raw.setup = [&] {
        file = ctx.UseFreshCopy();
        rawDb = std::make_unique<RawDb>(file);
    };
    raw.run = [&] {
        RawStatement st(*rawDb, "UPDATE \"FILE\" SET \"Importance\" = ?");
        sqlite3_bind_int(st.Handle(), 1, PurgeLevel);
        st.Step();
        return static_cast<std::uint64_t>(sqlite3_changes64(rawDb->Handle()));
    };
    raw.verify = [&] {
        rawDb.reset();
        return CheckAllAtLevel(name, file, PurgeLevel);
    };

    Result result = Compare(ctx, "purge-mainwindow", AtSizes(1.6, 1.8), engine, raw);
    std::fprintf(stderr, "  %s: the main window ran with %d child window(s) open\n", name.c_str(), window.Children());
    return {result};
}

const BenchRegistrar
    purgeMainWindow("purge-mainwindow",
                    "Purge All to level 1 through a shown main window's UpdateImportance vs one UPDATE", 15,
                    PurgeMainWindow);

} // namespace
} // namespace bench
