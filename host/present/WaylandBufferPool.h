#pragma once
// The buffers a Wayland presenter writes its frames into: one memory file,
// mapped once, cut into equal buffers of 32-bit pixels (XRGB8888, rows
// without padding) that the compositor reads and hands back
// (wl_buffer.release). The presenter writes the pixels and chooses where
// they show; which buffer is free and where its bytes lie is this class's
// business alone, beside TShmImage's for an X server.

#include <cstddef>
#include <cstdint>
#include <string>

struct wl_buffer;
struct wl_shm;
struct wl_shm_pool;

namespace prismara {

class TWaylandBufferPool {
public:
    static constexpr int MaxBuffers = 3;

    TWaylandBufferPool() = default;
    ~TWaylandBufferPool();
    TWaylandBufferPool(const TWaylandBufferPool&) = delete;
    TWaylandBufferPool& operator=(const TWaylandBufferPool&) = delete;

    // count buffers (at most MaxBuffers) of width x height pixels, in place
    // of those there were. False, with the system's reason in why, when the
    // memory cannot be had (the pool is then empty).
    bool Make(wl_shm* shm, int width, int height, int count, std::string& why);
    // Destroys the buffers (the compositor keeps what it shows) and unmaps
    // the memory.
    void Free() noexcept;

    bool Empty() const { return count_ == 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    std::size_t Stride() const { return stride_; }

    // The first buffer after `after` (-1: from the first) that the compositor
    // does not hold, or -1 when it holds them all.
    int FreeBuffer(int after) const;
    bool AnyFree() const { return FreeBuffer(-1) >= 0; }
    // Where buffer i's pixels go; write only to a free one.
    std::uint8_t* Bits(int i) const { return bits_ + offsets_[i]; }
    wl_buffer* Buffer(int i) const { return buffers_[i]; }
    // Buffer i goes to the compositor: it is busy until handed back.
    void Attached(int i) { busy_[i] = true; }

    // A memory file of the given size, mapped; -1 with the system's reason
    // in why when there is none. For one-off buffers too.
    static int MemoryFile(std::size_t bytes, std::uint8_t*& bits, std::string& why);

private:
    static void OnRelease(void* data, wl_buffer* buffer);

    wl_shm_pool* pool_ = nullptr;
    std::uint8_t* bits_ = nullptr;
    std::size_t mapped_ = 0;
    wl_buffer* buffers_[MaxBuffers] = {};
    std::size_t offsets_[MaxBuffers] = {};
    bool busy_[MaxBuffers] = {};
    int count_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::size_t stride_ = 0;
};

} // namespace prismara
