/*
 * Keeps a window's timers as QTimer children found again by object name, so no table of them is
 * needed; each timeout is sent straight to the window as a TTimerMessage, handled before the
 * timeout returns.
 */
#include "platform/Timers.h"

#include "platform/SysUtils.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

namespace {
constexpr int MinimumPeriod = 10;
constexpr int MaximumPeriod = 65535;

// A window's timers are QTimer children named after their identifier.
QString TimerName(quintptr id) {
    return QStringLiteral("coffervaleTimer:%1").arg(id);
}

QTimer* FindTimer(const QWidget* window, quintptr id) {
    return window->findChild<QTimer*>(TimerName(id), Qt::FindDirectChildrenOnly);
}
} // namespace

QEvent::Type TTimerMessage::Type() {
    // Registered once, at the first call; later calls must give the same number for receivers to
    // recognise the message.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void SetTimer(QWidget* window, quintptr id, int period) {
    // Checked before the lookup, so 70000 throws with a running timer untouched.
    if (period < 0 || period > MaximumPeriod)
        throw ERangeError(QStringLiteral("Range check error"));
    QTimer* timer = FindTimer(window, id);
    if (!timer) {
        timer = new QTimer(window);
        timer->setObjectName(TimerName(id));
        // Connected only when created: connecting again on reuse would send two messages a tick.
        QObject::connect(timer, &QTimer::timeout, window, [window, id] {
            TTimerMessage message(id);
            QCoreApplication::sendEvent(window, &message);
        });
    }
    timer->start(std::max(period, MinimumPeriod));
}

void KillTimer(QWidget* window, quintptr id) {
    // The timer may be the one whose tick is being handled: let it go once the tick has returned.
    if (QTimer* timer = FindTimer(window, id)) {
        timer->stop();
        // Without its name the timer is no longer found, so SetTimer under the same identifier
        // makes a new one instead of restarting one due for deletion.
        timer->setObjectName(QString());
        timer->deleteLater();
    }
}

bool HasTimer(const QWidget* window, quintptr id) {
    return FindTimer(window, id) != nullptr;
}

int TimerPeriod(const QWidget* window, quintptr id) {
    const QTimer* timer = FindTimer(window, id);
    return timer ? timer->interval() : 0;
}
