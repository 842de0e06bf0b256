// The program left alone: how often its main thread wakes, beside a bare Qt main window in the same run.
//  - idle-wakeups: the main thread's wake-ups (its voluntary context switches, /proc/self/task/TID/status)
//    in 10 s with the main window shown as the program shows it (its first showing opens the Archive
//    View on the catalogue) and the real clock, less those of a bare QMainWindow over 10 s; target under
//    13, about one a second for the status bar's clock;
//  - idle-cpu-percent: the main thread's processor time over those 10 s, in percent of one core, with
//    the bare window's beside it.
// Measured once, with the catalogue of 100,000 archives (its size changes nothing here).
#include "BenchServices.h"
#include "BenchSupport.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/Services.h"
#include "shell/Main.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <unistd.h>

namespace bench {
namespace {

constexpr int IdleMs = 10000;
constexpr int SettleMs = 1000; // what showing a window leaves to do is done before the count starts

// The real clock: the status bar's texts change as they do for the user. Any dialog is unexpected.
class IdleServices : public BenchServices {
public:
    int MessageDlg(const QString& message, TMsgDlgType, TMsgDlgButtons) override {
        Unexpected << message;
        return mrCancel;
    }
    QDateTime Now() override { return QDateTime::currentDateTime(); }
};

// The main thread's voluntary context switches so far: each time it went to sleep waiting for an event.
long long MainThreadWakeups() {
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(gettid()));
    if (!status.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the main thread's status");
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(int(sizeof "voluntary_ctxt_switches:") - 1).trimmed().toLongLong();
    throw std::runtime_error("the main thread's status has no voluntary_ctxt_switches");
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The event loop left to itself for ms milliseconds.
void Idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct IdleCount {
    long long wakeups = 0;
    double cpuPercent = 0;
};

// What the main thread does over IdleMs with nothing to do.
IdleCount CountIdle() {
    Idle(SettleMs);
    const long long wakeups = MainThreadWakeups();
    const double cpu = ThreadCpuMs();
    Idle(IdleMs);
    return {MainThreadWakeups() - wakeups, (ThreadCpuMs() - cpu) * 100.0 / IdleMs};
}

std::string Percent(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

std::vector<Result> IdleWakeups(BenchContext& ctx) {
    if (!ctx.At100k())
        return {};
    IdleCount bare;
    {
        QMainWindow window;
        window.resize(900, 700);
        window.show();
        bare = CountIdle();
    }
    IdleCount program;
    {
        ScopedServices<IdleServices> services;
        ctx.UseCachedCatalogue();
        QPointer<TMainForm> form;
        Application->Dispatch([&] { form = CreateForm<TMainForm>(); });
        if (!form)
            throw std::runtime_error("idle-wakeups: the main window could not be made");
        form->Show();
        QCoreApplication::processEvents();
        const int children = form->MDIChildCount();
        program = CountIdle();
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Application->OnHint = nullptr;
        if (!services->Unexpected.isEmpty())
            throw std::runtime_error("idle-wakeups: unexpected dialog \"" +
                                     services->Unexpected.join(", ").toStdString() + "\"");
        if (children != 1)
            throw std::runtime_error("idle-wakeups: the main window did not open the Archive View");
    }
    Result wakeups = ValueResult("idle-wakeups", double(program.wakeups - bare.wakeups), 0, 13.0);
    wakeups.fields.emplace_back("program", std::to_string(program.wakeups));
    wakeups.fields.emplace_back("bare", std::to_string(bare.wakeups));
    wakeups.fields.emplace_back("seconds", std::to_string(IdleMs / 1000));
    Result cpu = ValueResult("idle-cpu-percent", program.cpuPercent, 3);
    cpu.fields.emplace_back("bare", Percent(bare.cpuPercent));
    return {wakeups, cpu};
}

const BenchRegistrar idle("idle-wakeups",
                          "the main window and the Archive View left alone for 10 s: the main thread's wake-ups and "
                          "processor time beside a bare Qt main window",
                          5, IdleWakeups);

} // namespace
} // namespace bench
