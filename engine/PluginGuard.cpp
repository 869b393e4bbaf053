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

void AppendEscape(std::string& shown, unsigned char byte)
{
    static constexpr char kHex[] = "0123456789abcdef";
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0xF];
}

// How many bytes a UTF-8 character starting with `lead` has, and the range
// its second byte must lie in (which rules out overlong forms, surrogates and
// code points beyond U+10FFFF); 0 for a byte no character starts with.
std::size_t SequenceLength(unsigned char lead, unsigned char& low, unsigned char& high)
{
    low = 0x80;
    high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF) {
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
        return 4;
    }
    return 0;
}

// The next character of `data`: how many bytes it takes, with how it is
// shown put into `shown`. A terminal would act on control characters (ESC
// starts the sequences that move the cursor, retitle the window or, on some
// terminals, answer back into the input), so every one of them but newline
// and tab is shown as \xNN: C0, DEL and C1, the last whether it comes as
// UTF-8 or as a bare byte, which is no valid UTF-8 and is escaped like any
// other such byte. 0 when the bytes are the start of a character whose rest
// has not arrived yet (only when `more` is true).
std::size_t NextCharacter(const unsigned char* data, std::size_t size, bool more, std::string& shown)
{
    shown.clear();
    const unsigned char lead = data[0];
    if (lead < 0x80) {
        if (lead == '\n' || lead == '\t' || (lead >= 0x20 && lead < 0x7F))
            shown += static_cast<char>(lead);
        else
            AppendEscape(shown, lead);
        return 1;
    }
    unsigned char low = 0;
    unsigned char high = 0;
    const std::size_t length = SequenceLength(lead, low, high);
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= size) {
            if (more)
                return 0;
            break;
        }
        const unsigned char byte = data[i];
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF))
            break;
        if (i + 1 == length) {
            // U+0080 to U+009F: C2 80 to C2 9F.
            const bool c1 = lead == 0xC2 && data[1] <= 0x9F;
            for (std::size_t k = 0; k < length; ++k) {
                if (c1)
                    AppendEscape(shown, data[k]);
                else
                    shown += static_cast<char>(data[k]);
            }
            return length;
        }
    }
    AppendEscape(shown, lead);
    return 1;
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
    // A character cut off by the end is shown byte by byte.
    Show(nullptr, 0, false);
    if (dropped_ == 0)
        return;
    std::string line = lineOpen_ ? "\n" : "";
    line += "prismara: the plug-in wrote " + std::to_string(dropped_) + " more bytes to its output; they were dropped\n";
    WriteAll(STDERR_FILENO, line.data(), line.size());
    dropped_ = 0;
}

void PluginOutput::Pass(const char* data, std::size_t size)
{
    Show(data, size, true);
}

void PluginOutput::Show(const char* data, std::size_t size, bool more)
{
    if (full_) {
        dropped_ += pending_.size() + size;
        pending_.clear();
        return;
    }
    // The start of a character left over from the last read comes first.
    std::string bytes;
    bytes.swap(pending_);
    bytes.append(data, size);
    const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string out;
    std::string shown;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = NextCharacter(text + at, bytes.size() - at, more, shown);
        if (length == 0) {
            pending_.assign(bytes, at);
            break;
        }
        // The bound is on what reaches standard error, escapes included, and
        // nothing comes after the first character that does not fit.
        if (!full_ && passed_ + shown.size() <= bound_) {
            out += shown;
            passed_ += shown.size();
        } else {
            full_ = true;
            dropped_ += length;
        }
        at += length;
    }
    if (!out.empty()) {
        WriteAll(STDERR_FILENO, out.data(), out.size());
        lineOpen_ = out.back() != '\n';
    }
}

} // namespace prismara
