/*
 * Runs a job on its own std::thread and brings its reports and its end back through calls queued
 * on this object, so reports the job queued run before OnTerminate.
 */
#include "platform/Threads.h"

#include "platform/Commands.h"

#include <QMetaObject>

TThread::TThread(std::function<void(TThread&)> execute, QObject* parent)
    : QObject(parent), execute_(std::move(execute)) {}

TThread::~TThread() {
    // Asked to stop first, or the join would last as long as the job likes.
    Terminate();
    WaitFor();
}

void TThread::Start() {
    if (thread_.joinable() || finished_)
        return;
    thread_ = std::thread([this] {
        try {
            execute_(*this);
        } catch (const std::exception&) {
            // Kept for OnTerminate, which runs on the main thread and throws it again there.
            fatal_ = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Joined first, so fatal_ is fully written before OnTerminate reads it.
                WaitFor();
                finished_ = true;
                RaiseEvent(OnTerminate);
            },
            Qt::QueuedConnection);
    });
}

void TThread::WaitFor() {
    // A thread cannot join itself, so a call from within the job returns at once.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void TThread::Queue(std::function<void()> report) {
    QMetaObject::invokeMethod(
        this, [report = std::move(report)] { RunHandler(report); }, Qt::QueuedConnection);
}
