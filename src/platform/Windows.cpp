#include "platform/Windows.h"

#include "platform/Application.h"
#include "platform/SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr const char* IdProperty = "coffervaleTimerId";
constexpr int MinimumPeriod = 10;
constexpr int MaximumPeriod = 65535;

// A timer on a window: ticks at its period, or sleeps until one wake-up.
class WindowTimer : public QObject {
public:
    WindowTimer(QWidget* window, uintptr_t id, int period, std::function<void()> onTick)
        : QObject(window), onTick_(std::move(onTick)) {
        setProperty(IdProperty, QVariant::fromValue<qulonglong>(id));
        ticks_.setInterval(period);
        connect(&ticks_, &QTimer::timeout, this, [this] { Tick(); });
        wake_.setSingleShot(true);
        wake_.setTimerType(Qt::PreciseTimer);
        connect(&wake_, &QTimer::timeout, this, [this] { Wake(); });
        ticks_.start();
    }
    ~WindowTimer() override { Sleeping().erase(this); }
    WindowTimer(const WindowTimer&) = delete;
    WindowTimer& operator=(const WindowTimer&) = delete;

    int Period() const { return ticks_.interval(); }
    bool Running() const { return ticks_.isActive() || wake_.isActive(); }
    bool Asleep() const { return wake_.isActive(); }
    qint64 Remaining() const { return Asleep() ? wake_.remainingTime() : ticks_.remainingTime(); }

    void Sleep(qint64 ms);
    // The sleep is over: a tick now, then the period again.
    void Wake() {
        wake_.stop();
        Sleeping().erase(this);
        ticks_.start();
        Tick();
    }
    void Stop() {
        ticks_.stop();
        wake_.stop();
        Sleeping().erase(this);
        setProperty(IdProperty, QVariant());
    }

    // The timers asleep now, for ClockChanged.
    static std::set<WindowTimer*>& Sleeping() {
        static std::set<WindowTimer*> sleeping;
        return sleeping;
    }

private:
    void Tick() {
        if (onTick_)
            Application->Dispatch(onTick_);
    }

    std::function<void()> onTick_;
    QTimer ticks_{this};
    QTimer wake_{this};
};

// The watch that wakes sleeping timers, made when the first one sleeps; it goes with the application.
class ClockWatchHolder : public QObject {
public:
    explicit ClockWatchHolder(QObject* application)
        : QObject(application), watch_(TClockWatch::ZoneFiles(), [] { ClockChanged(); }) {}

private:
    TClockWatch watch_;
};

void EnsureClockWatch() {
    static QPointer<QObject> holder;
    if (!holder && QCoreApplication::instance())
        holder = new ClockWatchHolder(QCoreApplication::instance());
}

void WindowTimer::Sleep(qint64 ms) {
    EnsureClockWatch();
    ticks_.stop();
    wake_.start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
    Sleeping().insert(this);
}

WindowTimer* FindTimer(const QWidget* window, uintptr_t id) {
    for (QObject* child : window->children()) {
        const QVariant v = child->property(IdProperty);
        if (v.isValid() && v.value<qulonglong>() == id)
            return static_cast<WindowTimer*>(child);
    }
    return nullptr;
}
} // namespace

uintptr_t SetTimer(QWidget* window, uintptr_t id, int periodMs, std::function<void()> onTick) {
    KillTimer(window, id);
    if (periodMs < 0 || periodMs > MaximumPeriod)
        throw ERangeError(QStringLiteral("Range check error"));
    new WindowTimer(window, id, std::max(periodMs, MinimumPeriod), std::move(onTick));
    return id;
}

bool KillTimer(QWidget* window, uintptr_t id) {
    WindowTimer* t = FindTimer(window, id);
    if (!t)
        return false;
    // Not deleted at once: the timer's own tick may be what replaces it.
    t->Stop();
    t->deleteLater();
    return true;
}

int TimerPeriod(const QWidget* window, uintptr_t id) {
    const WindowTimer* t = FindTimer(window, id);
    return t && t->Running() ? t->Period() : 0;
}

void SleepTimer(QWidget* window, uintptr_t id, qint64 delayMs) {
    WindowTimer* t = FindTimer(window, id);
    if (t && t->Running() && delayMs > t->Period())
        t->Sleep(delayMs);
}

void WakeTimer(QWidget* window, uintptr_t id) {
    if (WindowTimer* t = FindTimer(window, id); t && t->Asleep())
        t->Wake();
}

bool TimerSleeping(const QWidget* window, uintptr_t id) {
    const WindowTimer* t = FindTimer(window, id);
    return t && t->Asleep();
}

qint64 TimerRemaining(const QWidget* window, uintptr_t id) {
    const WindowTimer* t = FindTimer(window, id);
    return t && t->Running() ? t->Remaining() : -1;
}

void ClockChanged() {
    // A tick may put its timer to sleep again, or replace or stop others: each is looked for anew.
    std::vector<QPointer<WindowTimer>> asleep;
    for (WindowTimer* t : WindowTimer::Sleeping())
        asleep.emplace_back(t);
    for (const QPointer<WindowTimer>& t : asleep)
        if (t && t->Asleep())
            t->Wake();
}

// ---------------------------------------------------------------------------------------------------

TClockWatch::TClockWatch(const QStringList& zoneFiles, std::function<void()> onChange)
    : onChange_(std::move(onChange)), zoneFiles_(zoneFiles) {
    // Where the kernel cannot say (no such descriptors here), the watch sees nothing and the clock still
    // follows the time at its next change of text.
    clockFd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (clockFd_ >= 0) {
        ArmClock();
        clockNotifier_ = std::make_unique<QSocketNotifier>(clockFd_, QSocketNotifier::Read);
        QObject::connect(clockNotifier_.get(), &QSocketNotifier::activated, clockNotifier_.get(),
                         [this] { ClockSet(); });
    }
    inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ >= 0) {
        WatchZoneFiles();
        zoneNotifier_ = std::make_unique<QSocketNotifier>(inotifyFd_, QSocketNotifier::Read);
        QObject::connect(zoneNotifier_.get(), &QSocketNotifier::activated, zoneNotifier_.get(),
                         [this] { ZoneEvents(); });
    }
}

TClockWatch::~TClockWatch() {
    clockNotifier_.reset();
    zoneNotifier_.reset();
    if (clockFd_ >= 0)
        ::close(clockFd_);
    if (inotifyFd_ >= 0)
        ::close(inotifyFd_);
}

QStringList TClockWatch::ZoneFiles() {
    // As the C library reads it.
    const char* const set = std::getenv("TZ");
    if (!set)
        return {QStringLiteral("/etc/localtime")};
    QString tz = QFile::decodeName(set);
    if (tz.isEmpty())
        tz = QStringLiteral("Universal"); // what the C library reads for an empty TZ
    if (tz.startsWith(QLatin1Char(':')))
        tz.remove(0, 1);
    if (tz.isEmpty())
        return {QStringLiteral("/etc/localtime")};
    if (QDir::isAbsolutePath(tz))
        return {tz};
    const QString zoneDirectory =
        qEnvironmentVariableIsEmpty("TZDIR") ? QStringLiteral("/usr/share/zoneinfo") : qEnvironmentVariable("TZDIR");
    const QString named = zoneDirectory + QLatin1Char('/') + tz;
    if (QFileInfo(named).isFile())
        return {named};
    return {}; // a rule: nothing to watch
}

void TClockWatch::ArmClock() {
    // A wake-up far away on the wall clock, cancelled by the kernel whenever the wall clock is set.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    itimerspec when{};
    when.it_value.tv_sec = now.tv_sec + 365 * 24 * 3600;
    timerfd_settime(clockFd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr);
}

void TClockWatch::ClockSet() {
    quint64 expirations = 0;
    const ssize_t n = ::read(clockFd_, &expirations, sizeof expirations);
    const bool set = n < 0 && errno == ECANCELED;
    ArmClock();
    if (set && onChange_)
        onChange_();
}

void TClockWatch::WatchZoneFiles() {
    for (const int wd : fileWatches_)
        inotify_rm_watch(inotifyFd_, wd);
    fileWatches_.clear();
    for (const QString& file : zoneFiles_) {
        const QFileInfo info(file);
        // The directory, for the file replaced, made or removed (a new link put in its place); the file
        // itself (where a link leads), for its contents rewritten.
        const QByteArray directory = QFile::encodeName(info.absolutePath());
        const int dwd = inotify_add_watch(inotifyFd_, directory.constData(),
                                          IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR);
        if (dwd >= 0)
            directoryWatches_[dwd].insert(QFile::encodeName(info.fileName()));
        const int fwd = inotify_add_watch(inotifyFd_, QFile::encodeName(file).constData(),
                                          IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
        if (fwd >= 0 && !directoryWatches_.count(fwd))
            fileWatches_.insert(fwd);
    }
}

void TClockWatch::ZoneEvents() {
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        const ssize_t n = ::read(inotifyFd_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (const auto dir = directoryWatches_.find(event->wd); dir != directoryWatches_.end()) {
                if (event->len > 0 && dir->second.count(QByteArray(event->name)))
                    changed = true;
            } else if (fileWatches_.count(event->wd) && !(event->mask & IN_IGNORED)) {
                changed = true;
            }
        }
    }
    if (!changed)
        return;
    // The file may be another one now (a link put in the place of the old one): watched anew.
    WatchZoneFiles();
    if (onChange_)
        onChange_();
}

void SendLeftButtonDown(QWidget* window, const QMouseEvent& press) {
    QMouseEvent passed(QEvent::MouseButtonPress, press.position(), press.scenePosition(), press.globalPosition(),
                       Qt::LeftButton, press.buttons(), press.modifiers(), press.pointingDevice());
    QCoreApplication::sendEvent(window, &passed);
}
