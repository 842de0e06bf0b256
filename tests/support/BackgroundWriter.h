#pragma once
// Another program writing to the catalogue while a test reads it.

#include "support/CatalogueFixture.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

// Another program writing to the catalogue while a test runs: `write` is run again and again, each time
// a write of its own, on a connection of its own of a thread of its own, until the writer is finished.
class BackgroundWriter {
public:
    BackgroundWriter(const QString& file, std::function<void(RawDb&, int)> write)
        : thread_([this, file, write = std::move(write)] {
              try {
                  RawDb db(file);
                  for (int n = 0; !stop_; ++n) {
                      write(db, n);
                      ++writes_;
                  }
              } catch (const std::exception& e) {
                  error_ = e.what();
              }
          }) {}
    ~BackgroundWriter() { Finish(); }
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    int Writes() const { return writes_; }
    // Stops the writing and gives what made it fail (empty when nothing did).
    std::string Finish() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return error_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> writes_{0};
    std::string error_;
    std::thread thread_;
};

} // namespace testsupport
