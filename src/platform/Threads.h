#pragma once
// A job on a worker thread of its own, as the old platform's TThread: Execute runs there and touches no
// window and no dataset (a job that works on the catalogue opens a connection of its own); what it has
// to tell goes to the main thread with Queue and runs there through the application's dispatch.
// OnTerminate runs on the main thread, through the dispatch, once Execute has returned; FatalException
// then holds what Execute threw, for OnTerminate to throw again (so the default error handler shows it).
// Terminate asks Execute to stop: it looks at Terminated (or hands StopFlag on) and returns early. The
// destructor asks the job to stop and waits for it; reports still waiting are dropped.

#include "platform/Classes.h"

#include <QObject>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>

class TThread : public QObject {
    Q_OBJECT
public:
    explicit TThread(std::function<void(TThread&)> execute, QObject* parent = nullptr);
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts Execute on its thread (once).
    void Start();
    void Terminate() { stop_.store(true); }
    bool Terminated() const { return stop_.load(); }
    const std::atomic<bool>& StopFlag() const { return stop_; }
    // True once Execute has returned and OnTerminate has run (main thread).
    bool Finished() const { return finished_; }
    // Waits until Execute has returned.
    void WaitFor();

    // From Execute: runs report on the main thread, through the dispatch, unless this object has gone.
    void Queue(std::function<void()> report);

    std::exception_ptr FatalException() const { return fatal_; }
    TNotifyEvent OnTerminate;

private:
    std::function<void(TThread&)> execute_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::exception_ptr fatal_;
    bool finished_ = false;
};
