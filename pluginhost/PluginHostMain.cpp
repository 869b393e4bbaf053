// prismara-plugin-host: loads one conversion plug-in, asks it its questions
// in the calling order of the plug-in interface, writes the answers to the
// answer pipe and ends. The saver, the settings dialog and the render tool
// never load a plug-in themselves: whatever the library does (crash, loop,
// scribble over its out-parameters, try to write files) happens here, and
// the program that started this one only sees an answer, or none.
//
//   prismara-plugin-host PARENT marker PATH     TessellarDLL alone
//   prismara-plugin-host PARENT map PATH W H    all four exports for a W x H cut-out
//
// PARENT is the process id of the program that asks. The answer's format is
// in PluginAnswer.h. Exit status 0 after an answer, 2 when started wrongly, 3
// when the program was gone before this one started; the plug-in's own end
// (a signal, _exit) shows as it is.

#define TESSELLAR_HOST
#include "plugin/TessellarPlugin.h"
#include "pluginhost/PluginAnswer.h"
#include "pluginhost/PluginSandbox.h"
#include "pluginhost/ReadConfinement.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Built with the address sanitizer, the helper still has to let a plug-in's
// crash end it with the plug-in's own signal, and must not start a
// symbolizer or a leak checker, which the filter forbids.
extern "C" const char* __asan_default_options()
{
    return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:detect_leaks=0:"
           "symbolize=0";
}
#endif

namespace {

namespace pa = prismara::pluginanswer;

// What a plug-in may take. Loading orb01 (or a test plug-in) and answering for
// the largest converted image peaks at under 4 MiB of address space and
// 132 KiB of stack; the bounds leave plenty of room and still stop one that
// takes without end long before the machine notices.
constexpr rlim_t kDataLimit = rlim_t{256} << 20;
// Every mapping counts here, shared or growing down ones included, which the
// data bound does not see.
constexpr rlim_t kAddressSpaceLimit = rlim_t{512} << 20;
constexpr rlim_t kStackLimit = rlim_t{8} << 20;

constexpr int kStartedWrongly = 2;
constexpr int kOrphaned = 3;

bool ParsePid(const char* text, pid_t& pid)
{
    const std::string_view s(text);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), pid);
    return ec == std::errc{} && end == s.data() + s.size() && pid > 0;
}

void Limit(int resource, rlim_t value)
{
    const rlimit limit {value, value};
    ::setrlimit(resource, &limit);
}

bool ParseSide(const char* text, std::int32_t& side)
{
    const std::string_view s(text);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), side);
    return ec == std::errc{} && end == s.data() + s.size() && side > 0 && side <= pa::kMaxSide;
}

// The out-parameters live in a page of their own between two inaccessible
// pages, surrounded by a known pattern. A plug-in that writes a little past
// them changes the pattern; one that writes far runs into a guard page and
// ends here, not in the program that asked.
class OutParameters {
public:
    OutParameters()
    {
        page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        void* area = ::mmap(nullptr, 3 * page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED)
            return;
        base_ = static_cast<std::byte*>(area);
        if (::mprotect(base_ + page_, page_, PROT_READ | PROT_WRITE) != 0)
            return;
        words_ = reinterpret_cast<std::int32_t*>(base_ + page_);
        count_ = page_ / sizeof(std::int32_t);
        for (std::size_t i = 0; i < count_; ++i)
            words_[i] = kPattern;
        first_ = count_ / 2;
        words_[first_] = 0;
        words_[first_ + kGap] = 0;
    }

    bool ok() const { return words_ != nullptr; }
    std::int32_t* first() const { return words_ + first_; }
    std::int32_t* second() const { return words_ + first_ + kGap; }

    // Only the words near the two: cheap enough for every pixel.
    bool NearbyIntact() const
    {
        for (std::size_t i = first_ - kNear; i < first_ + kGap + kNear + 1; ++i)
            if (i != first_ && i != first_ + kGap && words_[i] != kPattern)
                return false;
        return true;
    }

    bool AllIntact() const
    {
        for (std::size_t i = 0; i < count_; ++i)
            if (i != first_ && i != first_ + kGap && words_[i] != kPattern)
                return false;
        return true;
    }

private:
    static constexpr std::int32_t kPattern = 0x5A3C96E1;
    // The two out-parameters sit this many words apart, the pattern between.
    static constexpr std::size_t kGap = 16;
    static constexpr std::size_t kNear = 16;

    std::size_t page_ = 0;
    std::byte* base_ = nullptr;
    std::int32_t* words_ = nullptr;
    std::size_t count_ = 0;
    std::size_t first_ = 0;
};

class Answer {
public:
    Answer()
    {
        words_.reserve(pa::kMaxAnswerWords);
        words_.push_back(pa::kMagic);
    }

    void Add(std::int32_t value) { words_.push_back(value); }
    std::size_t Size() const { return words_.size(); }
    void Set(std::size_t at, std::int32_t value) { words_[at] = value; }

    void Fault(pa::Fault kind, std::int32_t exportIndex)
    {
        words_.insert(words_.end(), {pa::tagFault, kind, exportIndex});
    }

    // Everything at once, after the library is unloaded again.
    bool Send()
    {
        words_.push_back(pa::tagEnd);
        const auto* data = reinterpret_cast<const char*>(words_.data());
        std::size_t left = words_.size() * sizeof(std::int32_t);
        while (left > 0) {
            const ssize_t n = ::write(pa::kAnswerFd, data, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    std::vector<std::int32_t> words_;
};

// A symbol that names data cannot be called: the call would jump into
// memory that holds no code. Symbols without a type (hand-written assembly)
// are given the benefit of the doubt.
bool IsData(void* address)
{
    Dl_info info {};
    void* entry = nullptr;
    if (::dladdr1(address, &info, &entry, RTLD_DL_SYMENT) == 0 || !entry)
        return false;
    const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
    const unsigned type = ELF64_ST_TYPE(symbol->st_info);
    return type == STT_OBJECT || type == STT_TLS || type == STT_COMMON || type == STT_SECTION || type == STT_FILE;
}

// Looks up the first `count` exports in order; on the first that is missing
// or no function, records the fault and returns false.
bool FindExports(void* library, int count, void* (&found)[pa::kExportCount], Answer& answer)
{
    for (int k = 0; k < count; ++k) {
        found[k] = ::dlsym(library, pa::kExportNames[k]);
        if (!found[k]) {
            answer.Fault(pa::faultMissingExport, k);
            return false;
        }
    }
    for (int k = 0; k < count; ++k) {
        if (IsData(found[k])) {
            answer.Fault(pa::faultNotAFunction, k);
            return false;
        }
    }
    return true;
}

void AskForTheMap(void* const (&found)[pa::kExportCount], std::int32_t width, std::int32_t height,
                  OutParameters& out, Answer& answer)
{
    const auto makeImageSize = reinterpret_cast<TMakeImageSizeProc>(found[1]);
    const auto makeTransMethod = reinterpret_cast<TMakeTransMethodProc>(found[2]);
    const auto symmetryType = reinterpret_cast<TSymmetryTypeProc>(found[3]);

    makeImageSize(width, height, out.first(), out.second());
    if (!out.AllIntact()) {
        answer.Fault(pa::faultOverrun, 1);
        return;
    }
    const std::int32_t outWidth = *out.first();
    const std::int32_t outHeight = *out.second();
    answer.Add(pa::tagSize);
    answer.Add(outWidth);
    answer.Add(outHeight);
    if (outWidth < pa::kMinSide || outWidth > pa::kMaxSide || outHeight < pa::kMinSide || outHeight > pa::kMaxSide)
        return;

    answer.Add(pa::tagPixels);
    const std::size_t countAt = answer.Size();
    answer.Add(0);
    std::int32_t count = 0;
    // A plug-in that leaves an out-parameter unwritten gets the previous
    // pixel's answer back, as it always has.
    *out.first() = 0;
    *out.second() = 0;
    for (std::int32_t x = 0; x < outWidth; ++x) {
        for (std::int32_t y = 0; y < outHeight; ++y) {
            makeTransMethod(outWidth, outHeight, x, y, out.first(), out.second());
            if (!out.NearbyIntact()) {
                answer.Set(countAt, count);
                answer.Fault(pa::faultOverrun, 2);
                return;
            }
            const std::int32_t srcX = *out.first();
            const std::int32_t srcY = *out.second();
            answer.Add(srcX);
            answer.Add(srcY);
            ++count;
            // The program stops at the first pixel outside the cut-out, so
            // the plug-in is not asked any further.
            if (srcX < 0 || srcX >= width || srcY < 0 || srcY >= height) {
                answer.Set(countAt, count);
                return;
            }
        }
    }
    answer.Set(countAt, count);
    if (!out.AllIntact()) {
        answer.Fault(pa::faultOverrun, 2);
        return;
    }
    answer.Add(pa::tagSymmetry);
    answer.Add(symmetryType());
}

} // namespace

int main(int argc, char* argv[])
{
    // Ends with the program that asked, whatever the plug-in is doing.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A program killed before the line above took effect leaves this helper
    // to whoever adopted it, and nothing would ever end it: it has a new
    // parent by now.
    pid_t parent = 0;
    if (argc < 2 || !ParsePid(argv[1], parent))
        return kStartedWrongly;
    if (::getppid() != parent)
        ::_exit(kOrphaned);
    --argc;
    ++argv;

    // A crashing plug-in leaves no core file behind.
    Limit(RLIMIT_CORE, 0);
    // A plug-in needs a few megabytes for its map; one that takes memory
    // without end, by any kind of mapping, finds it failing here long before
    // the machine runs short within the time limit. The address sanitizer's
    // shadow memory would fit under neither bound.
#if !defined(__SANITIZE_ADDRESS__)
    Limit(RLIMIT_DATA, kDataLimit);
    Limit(RLIMIT_AS, kAddressSpaceLimit);
#endif
    // An inherited unlimited stack would let it grow over everything else.
    Limit(RLIMIT_STACK, kStackLimit);
    // The program kills a helper that takes longer than the time limit; should
    // nobody be waiting any more, the kernel does it a second later.
    const auto answerLimit = pa::AnswerLimit().count();
    Limit(RLIMIT_CPU, static_cast<rlim_t>((answerLimit + 999) / 1000 + 1));
    // Nothing but standard input, output, error and the answer pipe.
    ::close_range(pa::kAnswerFd + 1, ~0u, 0);

    const bool askMap = argc == 5 && std::strcmp(argv[1], pa::kAskMap) == 0;
    const bool askMarker = argc == 3 && std::strcmp(argv[1], pa::kAskMarker) == 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!(askMarker || (askMap && ParseSide(argv[3], width) && ParseSide(argv[4], height))))
        return kStartedWrongly;
    if (::fcntl(pa::kAnswerFd, F_GETFD) < 0)
        return kStartedWrongly;

    Answer answer;
    OutParameters out;
    if (!out.ok())
        return kStartedWrongly;

    // The file is looked at once: the rule set and the loader both take the
    // descriptor opened here, so no later lookup of the path can differ.
    // Where the kernel has no Landlock, reads stay open (the program says so);
    // where it has one but refuses, the plug-in does not run. The filter goes
    // on before the library is loaded, which runs its constructors.
    prismara::PluginFile file;
    void* library = nullptr;
    if (!file.Open(argv[2])) {
        answer.Fault(pa::faultNotLoaded, 0);
    } else if (prismara::ConfineReads(file) == prismara::ReadConfinement::failed) {
        answer.Fault(pa::faultNoConfinement, 0);
    } else if (file.CloseFolder(); !prismara::EnterPluginSandbox()) {
        answer.Fault(pa::faultNoSandbox, 0);
    } else if (library = ::dlopen(file.LoadName(), RTLD_NOW | RTLD_LOCAL); !library) {
        answer.Fault(pa::faultNotLoaded, 0);
    } else {
        void* found[pa::kExportCount] = {};
        if (FindExports(library, askMap ? pa::kExportCount : 1, found, answer)) {
            answer.Add(pa::tagMarker);
            answer.Add(reinterpret_cast<TTessellarDLLProc>(found[0])());
            if (askMap)
                AskForTheMap(found, width, height, out, answer);
        }
        ::dlclose(library);
    }
    // Without exit handlers: the library is gone, and a sanitizer's leak
    // check at exit would start a process.
    ::_exit(answer.Send() ? 0 : kStartedWrongly);
}
