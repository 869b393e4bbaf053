/*
 * Relays a plug-in's printed text from a pipe to standard error up to a byte bound, and reports or
 * sets the process's memory and file-read protection. Open comes first, then CloseWriteEnd once
 * the helper holds its end: a write end still open here would keep the pipe from ever reporting
 * its end. Drain hands each block to Pass, which splits it into written and dropped bytes, and
 * Finish empties the pipe and reports the dropped count.
 */
#include "engine/PluginGuard.h"

#include "pluginhost/ReadConfinement.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace prismara {

namespace {

constexpr std::size_t kOutputBound = 4096;

std::size_t OutputBound()
{
    const char* text = std::getenv("PRISMARA_PLUGIN_OUTPUT_LIMIT");
    if (!text)
        return kOutputBound;
    const std::string_view s(text);
    std::size_t bytes = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), bytes);
    // The whole text must be a number: "8192" gives 8192, while "8k", an empty text or an
    // overflowing number keeps the default.
    return ec == std::errc{} && end == s.data() + s.size() ? bytes : kOutputBound;
}

void WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a standard error that is gone loses the plug-in's text, nothing more
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

bool PluginReadsConfined()
{
    return LandlockAbi() > 0;
}

std::string PluginConfinementNote()
{
    const int abi = LandlockAbi();
    if (abi == 0)
        return "plug-in reads: not confined (the kernel has no Landlock)";
    return "plug-in reads: confined (Landlock " + std::to_string(abi) + ")";
}

void KeepMemoryPrivate()
{
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

PluginOutput::PluginOutput() : bound_(OutputBound()) {}

PluginOutput::~PluginOutput()
{
    if (readFd_ >= 0)
        ::close(readFd_);
    CloseWriteEnd();
}

bool PluginOutput::Open()
{
    int fds[2];
    // Without O_NONBLOCK on the read end, Drain's loop would wait in read instead of returning
    // once the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    readFd_ = fds[0];
    // The helper's end blocks, as a terminal or a file would.
    const int flags = ::fcntl(fds[1], F_GETFL);
    ::fcntl(fds[1], F_SETFL, flags & ~O_NONBLOCK);
    writeFd_ = fds[1];
    return true;
}

void PluginOutput::CloseWriteEnd()
{
    if (writeFd_ >= 0)
        ::close(writeFd_);
    // Forgetting the number lets the destructor call this again without closing a descriptor that
    // has since been reused.
    writeFd_ = -1;
}

bool PluginOutput::Drain()
{
    if (readFd_ < 0)
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(readFd_, buffer, sizeof buffer);
        if (n > 0) {
            Pass(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Empty for now, but a writer still exists; zero bytes or another error ends the reading
        // below.
        if (n < 0 && errno == EAGAIN)
            return true;
        ::close(readFd_);
        readFd_ = -1;
        return false;
    }
}

void PluginOutput::Finish()
{
    // The helper has ended, so the end of the pipe comes at once; a moment
    // without any text ends the wait all the same.
    while (readFd_ >= 0) {
        pollfd fd {readFd_, POLLIN, 0};
        const int n = ::poll(&fd, 1, 200);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !Drain())
            break;
    }
    if (dropped_ == 0)
        return;
    std::string line = lineOpen_ ? "\n" : "";
    line += "prismara: the plug-in wrote " + std::to_string(dropped_) + " more bytes to its output; they were dropped\n";
    WriteAll(STDERR_FILENO, line.data(), line.size());
    dropped_ = 0;
}

void PluginOutput::Pass(const char* data, std::size_t size)
{
    // passed_ never exceeds bound_, so this cannot wrap. With a bound of 4096 and 4000 passed, a
    // block of 200 writes 96 bytes and drops 104.
    const std::size_t room = bound_ - passed_;
    const std::size_t now = size < room ? size : room;
    if (now > 0) {
        WriteAll(STDERR_FILENO, data, now);
        passed_ += now;
        lineOpen_ = data[now - 1] != '\n';
    }
    dropped_ += size - now;
}

} // namespace prismara
