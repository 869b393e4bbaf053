#include "run/SaverRun.h"

#include "effects/EffectLib.h"
#include "engine/Conversions.h"
#include "engine/UCommon.h"
#include "engine/UmuDll.h"
#include "run/FrameWait.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace prismara {

// A set TransType wins over the stored unit type, utRandom included. Size is multiplied in 64 bits
// before it is clamped, so a stored 600000000 gives 2147483647 instead of overflowing.
TRunChoices SaverChoices(const TRunSettings& stored)
{
    TRunChoices choices;
    choices.UnitType = stored.TransType ? utDll : stored.UnitType;
    choices.RandomFlags = stored.Random;
    choices.PluginFile = stored.DllFileName;
    choices.Rotate = stored.Rotate;
    choices.MovePositionType = stored.MovePositionType;
    // Whatever a hand-edited store holds; the engine judges the size.
    choices.UnitSize = static_cast<std::int32_t>(std::clamp<long long>(static_cast<long long>(stored.Size) * 4,
                                                                       INT_MIN, INT_MAX));
    choices.MoveAmount = stored.Move;
    choices.XY = stored.XY;
    choices.NoneXY = stored.NoneXY;
    choices.Shuffle = stored.Shuffle;
    choices.Brightness = stored.BrightnessChange;
    choices.ShadeOff = stored.ShadeOff;
    choices.FileType = stored.FileType;
    choices.BmpFileName = stored.BmpFileName;
    choices.ImageFolderName = stored.ImageFolderName;
    choices.Reload = stored.FileType == ftImageFolder;
    choices.ImageChangeTime = stored.ImageChangeTime;
    choices.Weight = stored.Weight;
    return choices;
}

std::uint8_t ChooseUnitType(const TRunChoices& choices)
{
    if (choices.UnitType == utRandom)
        return PickRandomUnitType(choices.RandomFlags);
    return choices.UnitType;
}

std::int32_t AspectFor(const TRunChoices& choices, std::uint8_t unitType)
{
    const Conversion* conversion = ConversionOf(unitType);
    switch (conversion ? conversion->option : OwnOption::None) {
    case OwnOption::AspectXY:
        return choices.XY;
    case OwnOption::AspectNoneXY:
        return choices.NoneXY;
    default:
        return 0;
    }
}

// EAbort passes through unchanged. With QuietSourceErrors any other exception becomes EAbort too,
// the shelf's own errors among them, so callers have to expect both kinds.
void FillSource(const TRunChoices& choices, Picture& picture, TImageShelf* shelf)
{
    try {
        if (shelf && choices.FileType == ftImageFolder)
            shelf->Pick(picture);
        else
            FillSourcePicture(choices.FileType, choices.BmpFileName, choices.ImageFolderName, picture);
    } catch (const EAbort&) {
        throw;
    } catch (...) {
        if (choices.QuietSourceErrors)
            throw EAbort();
        throw;
    }
}

Picture LoadSourcePicture(const TRunChoices& choices, TImageShelf* shelf)
{
    Picture picture;
    FillSource(choices, picture, shelf);
    if (choices.ShadeOff)
        ShadeOff(picture);
    return picture;
}

TMakeImageParam ComposerParam(const TRunChoices& choices)
{
    TMakeImageParam param;
    param.DllFileName = choices.PluginFile;
    param.Rotate = choices.Rotate;
    param.MovePositionType = choices.MovePositionType;
    return param;
}

TSaverRun::TSaverRun(TRunChoices choices, std::function<Clock::time_point()> now)
    : choices_(std::move(choices)), now_(std::move(now))
{
}

TSaverRun::~TSaverRun() = default;

void TSaverRun::Begin()
{
    unitType_ = ChooseUnitType(choices_);
    composer_ = std::make_unique<TMakeImage>(unitType_, ComposerParam(choices_));
    if (composer_->ErrorCode != Code(EngineError::None))
        EngineFailed();
    aspect_ = AspectFor(choices_, composer_->UnitType);
}

Picture TSaverRun::LoadSource(TImageShelf* shelf)
{
    // A picture at the size limit takes a quarter of a gigabyte: the one the
    // composer holds goes before the next one is decoded, so that the run
    // never holds two. A load that fails ends the run, which then has
    // nothing left to draw from anyway.
    composer_->ReleaseSource();
    sourceFailed_ = true;
    Picture picture = LoadSourcePicture(choices_, shelf);
    sourceFailed_ = false;
    return picture;
}

const Picture& TSaverRun::Source() const
{
    static const Picture none;
    return composer_ ? composer_->SourceImage : none;
}

bool TSaverRun::TrySetUp(Point frameSize, Picture source)
{
    // The composer takes the picture over: the run keeps no copy of its own.
    sourceSize_ = {source.width(), source.height()};
    const auto setUp = [this, frameSize, &source] {
        composer_->SetUp(frameSize, std::move(source), choices_.UnitSize, choices_.MoveAmount, aspect_,
                         choices_.Shuffle, choices_.Brightness);
    };
    try {
        if (unitType_ == utDll && pluginSetUpRunner_)
            pluginSetUpRunner_(setUp);
        else
            setUp();
        // A composer set up again starts its motion again.
        steps_ = 0;
        return true;
    } catch (const EAbort&) {
        return false;
    }
}

void TSaverRun::SetUpFailed()
{
    // Broken off by the signal that ends the saver: the picture did not fail,
    // and the window is about to close.
    if (!PluginWaitCancelled()) {
        failed_ = true;
        // A plug-in's failure says nothing about the picture: the user's
        // choice of it stays.
        if (!IsPluginError(composer_->ErrorCode))
            storeRandomPicture_ = true;
    }
    throw EAbort();
}

void TSaverRun::EngineFailed()
{
    failed_ = true;
    throw EAbort();
}

void TSaverRun::LoadAndSetUp(Point frameSize)
{
    if (choices_.FileType != ftImageFolder) {
        if (!TrySetUp(frameSize, LoadSource(nullptr)))
            SetUpFailed();
    } else {
        LoadFromFolderAndSetUp(frameSize);
    }
    lastLoad_ = now_();
}

void TSaverRun::LoadFromFolderAndSetUp(Point frameSize)
{
    // Only when the folder has no picture the composer can take does the
    // refusal show.
    TImageShelf shelf(choices_.ImageFolderName);
    bool refused = false;
    for (;;) {
        Picture picture;
        try {
            picture = LoadSource(&shelf);
        } catch (const EImageShelfError&) {
            if (!refused)
                throw;
            break;
        } catch (const EAbort&) {
            if (!refused)
                throw;
            break;
        }
        if (TrySetUp(frameSize, std::move(picture)))
            return;
        if (composer_->ErrorCode != Code(EngineError::SourceTooSmall))
            break;
        refused = true;
        ++picturesRefused_;
        shelf.DropPicked();
    }
    sourceFailed_ = false;
    SetUpFailed();
}

bool TSaverRun::FollowFrameSize(Point frameSize)
{
    if (frameSize == FrameSize())
        return false;
    if (!TrySetUp(frameSize, std::move(composer_->SourceImage)))
        SetUpFailed();
    return true;
}

Point TSaverRun::FrameSize() const
{
    return composer_ ? composer_->FrameSize() : Point{0, 0};
}

void TSaverRun::NextFrame()
{
    try {
        composer_->NextFrame();
    } catch (const EAbort&) {
        EngineFailed();
    }
    StepTaken();
}

void TSaverRun::NextTile()
{
    try {
        composer_->NextTile();
    } catch (const EAbort&) {
        EngineFailed();
    }
    StepTaken();
}

void TSaverRun::StepTaken()
{
    lastStep_ = now_();
    if (steps_++ == 0)
        firstStep_ = lastStep_;
    stepped_ = true;
}

std::int64_t TSaverRun::StepDue()
{
    if (steps_ == 0)
        return 1;
    const Clock::duration interval = std::chrono::milliseconds(FrameWait());
    const Clock::duration since = now_() - firstStep_;
    const std::int64_t due = since < Clock::duration::zero() ? 1 : 1 + since / interval;
    if (due <= steps_)
        return steps_ + 1;
    // Steps worth more than a second behind: nobody watched meanwhile, and
    // the motion takes up where it stood, as if the clock had stopped.
    const std::int64_t catchUp = std::max<std::int64_t>(1, std::chrono::seconds(1) / interval);
    if (due - steps_ > catchUp) {
        firstStep_ += (due - steps_ - 1) * interval;
        return steps_ + 1;
    }
    return due;
}

void TSaverRun::SkipSteps(std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i) {
        try {
            composer_->SkipFrame();
        } catch (const EAbort&) {
            EngineFailed();
        }
        StepTaken();
    }
}

int TSaverRun::WaitForNextStep() const
{
    // After a set-up (a new frame size, a folder's next picture) the first
    // step comes a step's wait after the last one before it.
    if (steps_ == 0 && !stepped_)
        return 0;
    const Clock::time_point next = steps_ == 0 ? lastStep_ + std::chrono::milliseconds(FrameWait())
                                               : firstStep_ + steps_ * std::chrono::milliseconds(FrameWait());
    const Clock::duration left = next - now_();
    if (left <= Clock::duration::zero())
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, INT_MAX));
}

int TSaverRun::FrameDone(Point frameSize)
{
    if (choices_.Reload) {
        // With a change time of 60 seconds, a frame done exactly 60 s after the load keeps the
        // picture; one at 60.001 s replaces it.
        const auto due = lastLoad_ + std::chrono::seconds(choices_.ImageChangeTime);
        // A difference below one millisecond counts as none.
        if (now_() - due >= std::chrono::milliseconds(1))
            LoadAndSetUp(frameSize);
    }
    return FrameWait();
}

int TSaverRun::FrameWait() const
{
    return FrameWaitFor(choices_.Weight, choices_.MovePositionType);
}

// Hands out a failure once: the flag is cleared, so a second call returns false and leaves both
// arguments alone.
bool TSaverRun::TakeFailure(int& code, std::string& detail)
{
    if (!failed_ || !composer_)
        return false;
    failed_ = false;
    code = composer_->ErrorCode;
    detail = composer_->Detail;
    return true;
}

} // namespace prismara
