#pragma once
// A disk that takes no more: while a FullDisk lives, this process may not make any file larger (the
// file size limit is 0 and the signal that would end the process is ignored), so SQLite's next commit
// fails the way it fails on a full disk. What a transaction wrote stays in SQLite's cache until the
// commit, so a test posts first and then fills the disk.
//
//   table.Edit(); ...; table.Post();
//   { testsupport::FullDisk full; EXPECT_THROW(table.Close(), EDatabaseError); }

#include <csignal>
#include <stdexcept>
#include <sys/resource.h>

namespace testsupport {

class FullDisk {
public:
    FullDisk() {
        if (getrlimit(RLIMIT_FSIZE, &saved_) != 0)
            throw std::runtime_error("cannot read the file size limit");
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        none.rlim_cur = 0;
        if (setrlimit(RLIMIT_FSIZE, &none) != 0)
            throw std::runtime_error("cannot set the file size limit");
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace testsupport
