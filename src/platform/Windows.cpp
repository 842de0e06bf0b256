#include "platform/Windows.h"

#include "platform/Application.h"
#include "platform/SysUtils.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVariant>
#include <algorithm>

namespace {
constexpr const char* IdProperty = "coffervaleTimerId";
constexpr int MinimumPeriod = 10;
constexpr int MaximumPeriod = 65535;

QTimer* FindTimer(const QWidget* window, uintptr_t id) {
    for (QTimer* t : window->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
        const QVariant v = t->property(IdProperty);
        if (v.isValid() && v.value<qulonglong>() == id)
            return t;
    }
    return nullptr;
}
} // namespace

uintptr_t SetTimer(QWidget* window, uintptr_t id, int periodMs, std::function<void()> onTick) {
    KillTimer(window, id);
    if (periodMs < 0 || periodMs > MaximumPeriod)
        throw ERangeError(QStringLiteral("Range check error"));
    auto* timer = new QTimer(window);
    timer->setProperty(IdProperty, QVariant::fromValue<qulonglong>(id));
    timer->setInterval(std::max(periodMs, MinimumPeriod));
    QObject::connect(timer, &QTimer::timeout, timer, [onTick = std::move(onTick)] {
        if (onTick)
            Application->Dispatch(onTick);
    });
    timer->start();
    return id;
}

bool KillTimer(QWidget* window, uintptr_t id) {
    QTimer* t = FindTimer(window, id);
    if (!t)
        return false;
    // Not deleted at once: the timer's own tick may be what replaces it.
    t->stop();
    t->setProperty(IdProperty, QVariant());
    t->deleteLater();
    return true;
}

int TimerPeriod(const QWidget* window, uintptr_t id) {
    const QTimer* t = FindTimer(window, id);
    return t && t->isActive() ? t->interval() : 0;
}

void SendLeftButtonDown(QWidget* window, const QMouseEvent& press) {
    QMouseEvent passed(QEvent::MouseButtonPress, press.position(), press.scenePosition(), press.globalPosition(),
                       Qt::LeftButton, press.buttons(), press.modifiers(), press.pointingDevice());
    QCoreApplication::sendEvent(window, &passed);
}
