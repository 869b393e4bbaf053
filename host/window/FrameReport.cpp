/*
 * Keeps running totals as frames are shown and turns them into rates and a longest pause only when
 * printed.
 */
#include "host/window/FrameReport.h"

#include <algorithm>

namespace prismara {

void TFrameReport::Shown(std::int64_t steps, Clock::time_point now)
{
    // The first frame has no pause before it and starts the clock for the rates.
    if (frames_ > 0)
        longestPause_ = std::max(longestPause_, now - last_);
    else
        first_ = now;
    last_ = now;
    ++frames_;
    steps_ += steps;
}

void TFrameReport::Print(std::FILE* out, Clock::time_point end) const
{
    if (frames_ == 0)
        return;
    const double seconds = std::chrono::duration<double>(end - first_).count();
    // The first frame opens the measured time, so 301 frames in 10 seconds are 300 intervals, or
    // 30.00 per second.
    const auto rate = [seconds](long long count) { return seconds > 0 ? (count - 1) / seconds : 0.0; };
    std::fprintf(out, "prismara: %d frames, %.2f frames per second\n", frames_, rate(frames_));
    std::fprintf(out, "prismara: %lld steps, %.2f steps per second\n", static_cast<long long>(steps_),
                 rate(static_cast<long long>(steps_)));
    std::fprintf(out, "prismara: longest pause between frames: %.0f ms\n",
                 std::chrono::duration<double, std::milli>(std::max(longestPause_, end - last_)).count());
}

} // namespace prismara
