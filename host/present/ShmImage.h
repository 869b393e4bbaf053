#pragma once
// A block of 32-bit pixels the client writes and an X server copies into a
// pixmap: in a shared-memory segment where the server offers MIT-SHM and can
// reach ours, else in a buffer sent in requests. The tile presenter writes the
// pixels; how they travel is this class's business alone.

#include <cstddef>
#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace prismara {

class TShmImage {
public:
    // Looks once whether the server offers shared memory.
    explicit TShmImage(xcb_connection_t* connection);
    ~TShmImage();
    TShmImage(const TShmImage&) = delete;
    TShmImage& operator=(const TShmImage&) = delete;

    // Room for width x height pixels, 4 bytes each, rows without padding.
    // A segment the server cannot attach (another machine, another user)
    // turns this image to requests for good.
    void Allocate(int width, int height);
    void Free() noexcept;

    // Where the pixels go; valid until the next Allocate or Free. Before
    // writing, WaitForUpload: the server may still be reading the last ones.
    std::uint8_t* Bits() { return shmBits_ ? shmBits_ : buffer_.data(); }
    std::size_t Stride() const { return stride_; }
    void WaitForUpload() noexcept;

    // Copies the whole image into the drawable at its top-left corner.
    void Upload(std::uint32_t drawable, std::uint32_t gc, std::uint8_t depth);

    // Shared memory, or requests.
    bool UsesShm() const { return shmAvailable_; }
    // Whether the server offered it at all: the reason to give when it is
    // not used.
    bool ServerOffersShm() const { return serverOffersShm_; }

private:
    xcb_connection_t* connection_;
    bool serverOffersShm_ = false;
    bool shmAvailable_ = false;
    std::uint32_t shmSegment_ = 0;
    std::uint8_t* shmBits_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    int width_ = 0;
    int height_ = 0;
    std::size_t stride_ = 0;
    // A request sent after the last upload: once it is answered, the server has
    // read the shared memory and the next frame may write it.
    bool uploadPending_ = false;
    unsigned int uploadFence_ = 0;
};

} // namespace prismara
