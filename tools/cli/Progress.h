#pragma once
// The progress line of a long run: on a terminal only, on stderr, redrawn at most ten times a second
// with the count so far (and of how many, where that is known), the rate and the time taken, and cleared when the run
// ends. When stderr is not a terminal nothing is written.

#include <chrono>
#include <cstdint>

namespace cli {

class Progress {
public:
    // noun: what is counted ("files", "archives").
    explicit Progress(const char* noun);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Update(std::int64_t count) {
        if (!enabled_)
            return;
        count_ = count;
        const auto now = Clock::now();
        if (now >= next_)
            Draw(now);
    }
    // The count the run goes to, shown as "count of total" from then on.
    void SetTotal(std::int64_t total) { total_ = total; }
    // Takes the line away (before a message or the summary is written).
    void Clear();

    static constexpr int UpdatesPerSecond = 10;

private:
    using Clock = std::chrono::steady_clock;
    void Draw(Clock::time_point now);

    const char* noun_;
    bool enabled_;
    bool shown_ = false;
    std::int64_t count_ = 0;
    std::int64_t total_ = -1;
    Clock::time_point start_;
    Clock::time_point next_;
};

} // namespace cli
