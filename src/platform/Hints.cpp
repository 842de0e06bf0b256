/*
 * Keeps the application's hint text in step with the pointer by filtering the events of the whole
 * Qt application. Enter and leave events choose the widget whose hint goes to Application, except
 * around menus and tooltip windows, and tooltip events are stopped where hints are not to be
 * shown. TrackHints installs the filter and may be called repeatedly.
 */
#include "platform/Hints.h"

#include "platform/Application.h"
#include "platform/Controls.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

namespace {

class THintTracker : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool crossing = event->type() == QEvent::Enter || event->type() == QEvent::Leave;
        // In menus the highlighted item decides (TMenuItem); leaving the menu bar with no menu open ends it.
        if (crossing && qobject_cast<QMenu*>(watched))
            return false;
        if (auto* bar = qobject_cast<QMenuBar*>(watched); bar && crossing) {
            const QAction* open = bar->activeAction();
            if (event->type() == QEvent::Leave && !(open && open->menu() && open->menu()->isVisible()))
                SetHint(QString());
            return false;
        }
        // While a menu is open, only its highlighted item gives the hint; a tooltip window gives none.
        if (crossing &&
            (qobject_cast<QMenu*>(QApplication::activePopupWidget()) ||
             (watched->isWidgetType() && static_cast<QWidget*>(watched)->window()->windowType() == Qt::ToolTip)))
            return false;
        switch (event->type()) {
        case QEvent::Enter:
            if (auto* w = qobject_cast<QWidget*>(watched))
                SetHint(GetLongHint(HintOf(w)));
            break;
        case QEvent::Leave:
            if (auto* w = qobject_cast<QWidget*>(watched)) {
                // Going from a child back to its parent sends the parent no Enter event, so the
                // parent's hint is set here. A window or form has nothing around it, so its hint
                // is cleared.
                const bool top = w->isWindow() || w->property("coffervaleForm").toBool();
                SetHint(top ? QString() : GetLongHint(HintOf(w->parentWidget())));
            }
            break;
        case QEvent::ToolTip:
            // Returning true keeps the event from the widget, so no tooltip appears.
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->property("hint").isValid() && !ShowHintOf(w))
                return true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void SetHint(const QString& hint) {
        if (Application)
            Application->SetHint(hint);
    }
};

} // namespace

void TrackHints() {
    // One tracker per Qt application; it goes with the application.
    static QPointer<THintTracker> tracker;
    QCoreApplication* app = QCoreApplication::instance();
    // The pointer becomes null when the application deletes the tracker, so a later application
    // gets a new one.
    if (tracker || !app)
        return;
    tracker = new THintTracker(app);
    app->installEventFilter(tracker);
}
