/*
 * Draws a counter line over itself on stderr. Update, in the header, lets Draw through once per
 * interval, and Clear wipes the line before other output and on destruction.
 */
#include "Progress.h"

#include <cstdio>
#include <unistd.h>

namespace cli {

Progress::Progress(const char* noun)
    : noun_(noun), enabled_(::isatty(STDERR_FILENO) == 1), start_(Clock::now()), next_(start_) {}

Progress::~Progress() {
    Clear();
}

void Progress::Draw(Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const auto whole = static_cast<long long>(seconds);
    const double rate = seconds > 0.05 ? static_cast<double>(count_) / seconds : 0.0;
    char line[200];
    char of[48] = "";
    if (total_ >= 0)
        std::snprintf(of, sizeof of, " of %lld", static_cast<long long>(total_));
    // The carriage return goes back to the line's start, and the escape sequence erases what a
    // longer earlier line left. 125 seconds show as 2:05.
    const int n = std::snprintf(line, sizeof line, "\r%lld%s %s, %.0f/s, %lld:%02lld\033[K",
                                static_cast<long long>(count_), of, noun_, rate, whole / 60, whole % 60);
    if (n > 0) {
        std::fwrite(line, 1, static_cast<size_t>(n), stderr);
        std::fflush(stderr);
        shown_ = true;
    }
    next_ = now + std::chrono::milliseconds(1000 / UpdatesPerSecond);
}

void Progress::Clear() {
    if (!shown_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

} // namespace cli
