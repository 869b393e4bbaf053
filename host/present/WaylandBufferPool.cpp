/*
 * Cuts one shared memory file into equal pixel buffers for a Wayland compositor and keeps track of
 * which ones it holds. Make maps the file and creates the buffers, Attached marks one busy, and
 * the compositor's release event clears that mark through OnRelease. FreeBuffer reads the marks,
 * so it sees a release only once the connection's events have been dispatched.
 */
#include "host/present/WaylandBufferPool.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace prismara {

namespace {

std::string SystemReason(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

int TWaylandBufferPool::MemoryFile(std::size_t bytes, std::uint8_t*& bits, std::string& why)
{
    bits = nullptr;
    // The protocol passes a pool's size as a signed 32-bit number, so 2147483647 bytes is the
    // limit for all the buffers together.
    if (bytes == 0 || bytes > static_cast<std::size_t>(INT32_MAX)) {
        why = "a buffer of " + std::to_string(bytes) + " bytes, more than the protocol's pool can hold";
        return -1;
    }
    const int fd = memfd_create("prismara-block", MFD_CLOEXEC);
    if (fd < 0) {
        why = SystemReason("no memory file");
        return -1;
    }
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        // The reason is taken before close, which may itself change errno.
        why = SystemReason("the memory file cannot grow");
        close(fd);
        return -1;
    }
    void* address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
        why = SystemReason("the memory file cannot be mapped");
        close(fd);
        return -1;
    }
    bits = static_cast<std::uint8_t*>(address);
    return fd;
}

TWaylandBufferPool::~TWaylandBufferPool()
{
    Free();
}

void TWaylandBufferPool::Free() noexcept
{
    for (int i = 0; i < MaxBuffers; ++i) {
        if (buffers_[i])
            wl_buffer_destroy(buffers_[i]);
        buffers_[i] = nullptr;
        busy_[i] = false;
        offsets_[i] = 0;
    }
    if (pool_)
        wl_shm_pool_destroy(pool_);
    pool_ = nullptr;
    if (bits_)
        munmap(bits_, mapped_);
    bits_ = nullptr;
    mapped_ = 0;
    count_ = 0;
    width_ = height_ = 0;
    stride_ = 0;
}

bool TWaylandBufferPool::Make(wl_shm* shm, int width, int height, int count, std::string& why)
{
    Free();
    count = std::clamp(count, 1, MaxBuffers);
    if (width <= 0 || height <= 0) {
        why = "an empty buffer";
        return false;
    }
    // Four bytes a pixel: three buffers of 1920 x 1080 have a stride of 7680, take 8294400 bytes
    // each and need a file of 24883200.
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const std::size_t bytes = stride * static_cast<std::size_t>(height);
    const int fd = MemoryFile(bytes * static_cast<std::size_t>(count), bits_, why);
    if (fd < 0)
        return false;
    mapped_ = bytes * static_cast<std::size_t>(count);
    pool_ = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(mapped_));
    // The mapping outlives the descriptor, and libwayland has duplicated it for sending.
    close(fd);
    static const wl_buffer_listener listener = {&TWaylandBufferPool::OnRelease};
    for (int i = 0; i < count; ++i) {
        offsets_[i] = bytes * static_cast<std::size_t>(i);
        buffers_[i] = wl_shm_pool_create_buffer(pool_, static_cast<std::int32_t>(offsets_[i]), width, height,
                                                static_cast<std::int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
        // The listener keeps the address of this busy mark, so the pool must stay where it is
        // while its buffers live.
        wl_buffer_add_listener(buffers_[i], &listener, &busy_[i]);
    }
    count_ = count;
    width_ = width;
    height_ = height;
    stride_ = stride;
    return true;
}

int TWaylandBufferPool::FreeBuffer(int after) const
{
    for (int step = 1; step <= count_; ++step) {
        // Goes round once and tries `after` itself last: with 3 buffers and after 2 the order is
        // 0, 1, 2. With -1 it starts at 0.
        const int i = ((after < 0 ? -1 : after) + step + count_) % count_;
        if (!busy_[i])
            return i;
    }
    return -1;
}

void TWaylandBufferPool::OnRelease(void* data, wl_buffer* /*buffer*/)
{
    *static_cast<bool*>(data) = false;
}

} // namespace prismara
