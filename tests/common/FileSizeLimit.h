#pragma once
// A disk that runs full, for as long as the object lives: files this process
// writes may grow to a given size only, and a write beyond fails with EFBIG
// after writing what fits. Unlike a read-only folder this binds root as well.

#include <sys/resource.h>

#include <csignal>

namespace prismara::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        // The write is to fail with an error, not to end the process.
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_ {};
    void (*oldSignal_)(int) = SIG_DFL;
};

} // namespace prismara::test
