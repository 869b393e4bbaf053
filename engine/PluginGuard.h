#pragma once
// What keeps a plug-in, run in its helper, from reaching further than its
// answers: a bound on what it prints, where its file reads are confined, and
// this program's own memory kept from other processes of the user.

#include <cstddef>
#include <string>

namespace prismara {

// Whether the kernel confines a plug-in's file reads (Landlock). Where it does
// not, a plug-in may read whatever the user may, and carry it into its map.
bool PluginReadsConfined();

// One line for the frame report and --verbose: "plug-in reads: confined
// (Landlock N)" or "plug-in reads: not confined (the kernel has no Landlock)".
std::string PluginConfinementNote();

// Makes this process's memory unreadable for other processes of the user
// (/proc/PID/mem, ptrace), a plug-in's helper among them, and leaves no core
// file of it. The programs call it first thing.
void KeepMemoryPrivate();

// What a plug-in prints, passed on to this program's standard error up to a
// bound: a plug-in that floods its output must not fill the user's session
// log or a temporary file system. Whatever comes beyond is read and dropped,
// so that the helper never blocks on a full pipe, and one line at the end
// says how much was dropped. Control characters other than newline and tab
// (C0, DEL, C1) and bytes that are no UTF-8 are shown as \xNN, never passed
// to a terminal to act on; the bound counts the escapes.
class PluginOutput {
public:
    // The first 4 KiB; a test seam, PRISMARA_PLUGIN_OUTPUT_LIMIT=BYTES, sets
    // another bound for tests that read a plug-in's call log.
    PluginOutput();
    ~PluginOutput();
    PluginOutput(const PluginOutput&) = delete;
    PluginOutput& operator=(const PluginOutput&) = delete;

    // The pipe's ends: the helper writes to WriteFd() (given to it as its
    // standard output and error), this program reads ReadFd(). False if there
    // is no pipe.
    bool Open();
    int ReadFd() const { return readFd_; }
    int WriteFd() const { return writeFd_; }
    // Closes this program's copy of the write end, once the helper has it.
    void CloseWriteEnd();

    // Reads what is there without waiting; false once the helper's end is
    // closed (it ended) or the pipe broke.
    bool Drain();
    // Reads until the end (the helper is gone by then) and says what was
    // dropped.
    void Finish();

private:
    void Pass(const char* data, std::size_t size);
    // Passes on what fits, escaped; with `more`, the start of a character
    // whose rest has not come yet is kept for the next read.
    void Show(const char* data, std::size_t size, bool more);

    int readFd_ = -1;
    int writeFd_ = -1;
    std::size_t bound_;
    std::size_t passed_ = 0;
    std::size_t dropped_ = 0;
    bool lineOpen_ = false;
    // Something did not fit: the rest is only counted.
    bool full_ = false;
    std::string pending_;
};

} // namespace prismara
