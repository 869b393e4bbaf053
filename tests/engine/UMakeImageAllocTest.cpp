// Once set up, the composer makes its frames without touching the heap, from the
// first frame on: the cut-out, the brightness pictures and the frame keep the
// buffers they got in SetUp, and the unit's pictures the ones its Prepare gave them.

#include "AllocationCounter.h"

#include "engine/UCommon.h"
#include "engine/UMakeImage.h"
#include "platform/SysUtils.h"
#include "tests/common/NoisePicture.h"

#include <gtest/gtest.h>

#include <string>

using namespace prismara;
using prismara::test::AllocationCounter;

namespace {


} // namespace

TEST(MakeImageAllocation, NoHeapAllocationPerFrameOnceSetUp)
{
    const std::uint8_t types[] = {utSankaku, utSankaku2, utTShikaku, utThTShikaku,
                                  utShikaku, utNone,     utSharp,    utRotateCompress};
    for (PixelFormat format : {PixelFormat::pf24bit, PixelFormat::pf32bit}) {
        const Picture source = test::NoisePicture(420, 330, 42, format);
        for (std::uint8_t type : types) {
            for (bool brightness : {false, true}) {
                for (std::uint8_t move : {0, 1, 2}) {
                    SCOPED_TRACE("type " + std::to_string(type) + (brightness ? " brightness" : "") + " move " +
                                 std::to_string(move));
                    TMakeImageParam param;
                    param.MovePositionType = move;
                    param.Rotate = 3;
                    TMakeImage composer(type, param);
                    composer.SetUp({500, 300}, source, 128, 10, type == utShikaku ? -2 : 0, move == 1, brightness);
                    // The composer's own pictures are sized in SetUp; the frames
                    // reuse their buffers.
                    const std::uint8_t* frameBits = composer.FrameImage.bits();
                    const std::uint8_t* cutBits = composer.CutImage.bits();
                    const std::uint8_t* effectBits[] = {composer.Effect.SourceImage.bits(),
                                                        composer.Effect.ResultImage.bits()};
                    const AllocationCounter counter;
                    for (int frame = 0; frame < 6; ++frame)
                        composer.NextFrame();
                    EXPECT_EQ(counter.count(), 0);
                    EXPECT_EQ(composer.FrameImage.bits(), frameBits);
                    EXPECT_EQ(composer.CutImage.bits(), cutBits);
                    if (brightness) {
                        EXPECT_EQ(composer.Effect.SourceImage.bits(), effectBits[0]);
                        EXPECT_EQ(composer.Effect.ResultImage.bits(), effectBits[1]);
                    }
                }
            }
        }
    }
}

TEST(MakeImageAllocation, PlugInFramesAllocateNothingEither)
{
    TMakeImageParam param;
    param.DllFileName = std::string(PRISMARA_BIN_DIR) + "/orb01.so";
    TMakeImage composer(utDll, param);
    composer.SetUp({640, 480}, test::NoisePicture(300, 300, 42), 64, 5, 0, true, true);
    const AllocationCounter counter;
    for (int frame = 0; frame < 4; ++frame)
        composer.NextFrame();
    EXPECT_EQ(counter.count(), 0);
}
