#pragma once
// What the frame report (PRISMARA_FRAME_REPORT=1) counts of the frames: the
// frames shown, the steps the motion took (shown or left out between two
// frames), and the longest pause between two frames, counted to the end and
// not only to the last frame, so that a saver that stood still for its last
// minute says so.

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace prismara {

class TFrameReport {
public:
    using Clock = std::chrono::steady_clock;

    // A frame was shown, steps steps after the one before it.
    void Shown(std::int64_t steps, Clock::time_point now = Clock::now());
    int Frames() const { return frames_; }
    // The frames, the steps and the longest pause, a line each; nothing
    // before the first frame.
    void Print(std::FILE* out, Clock::time_point end = Clock::now()) const;

private:
    int frames_ = 0;
    std::int64_t steps_ = 0;
    Clock::time_point first_;
    Clock::time_point last_;
    Clock::duration longestPause_{};
};

} // namespace prismara
