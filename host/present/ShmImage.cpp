/*
 * Carries a block of pixels to an X drawable, through a shared segment or in the requests
 * themselves. The constructor asks the server which way is open, Allocate settles it by trying to
 * attach a segment, and Upload follows that choice. A shared upload returns while the server may
 * still be reading, so a fence request is left pending, and WaitForUpload must collect its reply
 * before the pixels are written again or freed.
 */
#include "host/present/ShmImage.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace prismara {

namespace {

bool ServerHasShm(xcb_connection_t* connection)
{
    // xcb keeps this reply in its own cache, so it is not freed here, unlike the version reply
    // below.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!extension || !extension->present)
        return false;
    xcb_shm_query_version_reply_t* version =
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr);
    const bool answered = version != nullptr;
    std::free(version);
    return answered;
}

// X sizes are 16 bits wide. Clamping keeps an oversized value from wrapping: 70000 becomes 65535,
// where a bare cast would give 4464.
std::uint16_t Side(int value)
{
    return static_cast<std::uint16_t>(std::clamp(value, 0, 65535));
}

std::int16_t Coordinate(int value)
{
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

} // namespace

TShmImage::TShmImage(xcb_connection_t* connection) : connection_(connection)
{
    serverOffersShm_ = ServerHasShm(connection_);
    shmAvailable_ = serverOffersShm_;
}

TShmImage::~TShmImage()
{
    Free();
}

void TShmImage::Free() noexcept
{
    // The server may still be reading the segment, and the pending fence reply has to be
    // collected.
    WaitForUpload();
    if (shmSegment_) {
        xcb_shm_detach(connection_, shmSegment_);
        shmSegment_ = 0;
    }
    if (shmBits_) {
        // The server's attachment goes with the detach above; the segment
        // itself was marked for removal when it was attached.
        xcb_flush(connection_);
        shmdt(shmBits_);
        shmBits_ = nullptr;
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
    width_ = height_ = 0;
    stride_ = 0;
}

void TShmImage::Allocate(int width, int height)
{
    Free();
    width_ = width;
    height_ = height;
    stride_ = static_cast<std::size_t>(width) * 4;
    const std::size_t bytes = stride_ * static_cast<std::size_t>(height);

    if (shmAvailable_) {
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id >= 0) {
            void* address = shmat(id, nullptr, 0);
            if (address != reinterpret_cast<void*>(-1)) {
                shmBits_ = static_cast<std::uint8_t*>(address);
                shmSegment_ = xcb_generate_id(connection_);
                // The checked attach waits for the server's verdict, so a refusal is known before
                // any upload names the segment. Read-only is enough, as the server only copies out
                // of it.
                xcb_generic_error_t* error = xcb_request_check(
                    connection_, xcb_shm_attach_checked(connection_, shmSegment_, static_cast<std::uint32_t>(id),
                                                        /*read_only=*/1));
                const bool attached = error == nullptr;
                std::free(error);
                if (!attached) {
                    shmSegment_ = 0;
                    shmdt(shmBits_);
                    shmBits_ = nullptr;
                }
            }
            // Gone once both sides have let go of it, even if we crash.
            shmctl(id, IPC_RMID, nullptr);
        }
        // A server that offers shared memory but cannot reach ours (another
        // machine, another user) gets the pixels in requests.
        if (!shmSegment_)
            shmAvailable_ = false;
    }
    // Also reached when the attempt above has just failed. The flag is never set again, so later
    // calls come straight here.
    if (!shmAvailable_)
        buffer_.assign(bytes, 0);
}

void TShmImage::WaitForUpload() noexcept
{
    if (!uploadPending_)
        return;
    uploadPending_ = false;
    // Only the reply's arrival matters, not its content. The cookie is rebuilt from the sequence
    // number Upload kept.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus_cookie_t{uploadFence_}, nullptr));
}

void TShmImage::Upload(std::uint32_t drawable, std::uint32_t gc, std::uint8_t depth)
{
    if (shmAvailable_) {
        xcb_shm_put_image(connection_, drawable, gc, Side(width_), Side(height_), 0, 0, Side(width_), Side(height_),
                          0, 0, depth, XCB_IMAGE_FORMAT_Z_PIXMAP, /*send_event=*/0, shmSegment_, 0);
        // Answered only after the server has done the put before it.
        uploadFence_ = xcb_get_input_focus(connection_).sequence;
        uploadPending_ = true;
        return;
    }
    // Bands of rows that fit in one request each.
    const std::size_t limit = static_cast<std::size_t>(xcb_get_maximum_request_length(connection_)) * 4;
    const std::size_t header = 24;
    // With a limit of 262140 bytes and a stride of 2560, 102 rows fit, so 360 rows go as 102, 102,
    // 102 and 54. At least one row is taken, or the loop would not advance.
    const int bandRows = static_cast<int>(std::max<std::size_t>(1, (limit > header ? limit - header : 0) / stride_));
    for (int top = 0; top < height_; top += bandRows) {
        const int rows = std::min(bandRows, height_ - top);
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc, Side(width_), Side(rows), 0,
                      Coordinate(top), 0, depth, static_cast<std::uint32_t>(stride_ * rows),
                      buffer_.data() + stride_ * static_cast<std::size_t>(top));
    }
}

} // namespace prismara
