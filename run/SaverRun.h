#pragma once
// One run of the saver without a window: from the stored settings' values and
// a frame size to frames. It chooses the unit type, fills the source picture
// (a folder picture the composer refuses makes way for another, a folder's
// picture is replaced at its interval), sets the composer up, makes each next
// frame or tile and says how long to wait before the next one, follows a new
// frame size, and says what the settings' write-back must store. The saver
// window and prismara-render drive it alike, so the screen is the tool's
// frames by construction. No Qt here: the window reads the records and hands
// their values over.
//
// Failures are the engine's: the composer's code and detail, and the silent
// abort. Who shows them is the driver's business (TakeFailure); so is what a
// source picture that cannot be loaded looks like to the user.

#include "engine/UCommon.h"
#include "engine/UMakeImage.h"
#include "pictures/UImageShelf.h"
#include "platform/Picture.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace prismara {

// The fields of the main and options records that a run reads, with the
// values an empty store gives them. Paths are in the file system's encoding.
struct TRunSettings {
    std::uint8_t FileType = ftRandomImage;
    std::string BmpFileName;
    std::string ImageFolderName;
    int Size = 8;              // a quarter of the unit size in pixels
    int Move = 3;
    int Weight = 1;            // the wait between frames, FrameWaitFor
    std::uint8_t UnitType = 1; // a unit type, not the stored number
    bool BrightnessChange = false;
    bool ShadeOff = false;
    bool Shuffle = false;
    bool TransType = false;    // true: the plug-in conversion
    std::string DllFileName;
    std::uint8_t MovePositionType = 0;
    int ImageChangeTime = 60;  // seconds
    int NoneXY = 0;
    int XY = 0;
    int Rotate = 3;
    std::string Random{DefaultRandomFlagText()};
};

// What a run is made of. SaverChoices gives the saver's own from the stored
// values; the render tool changes some of them by its options.
struct TRunChoices {
    std::uint8_t UnitType = 1; // 8: one drawn from RandomFlags at the start
    std::string RandomFlags{DefaultRandomFlagText()};
    std::string PluginFile;
    std::int32_t Rotate = 3;
    std::uint8_t MovePositionType = 0;
    std::int32_t UnitSize = 32; // in pixels
    std::int32_t MoveAmount = 3;
    std::int32_t XY = 0;        // the aspect step of the rectangle (5)
    std::int32_t NoneXY = 0;    // and of the unconverted tile (6)
    bool Shuffle = false;
    bool Brightness = false;
    bool ShadeOff = false;
    std::uint8_t FileType = ftRandomImage; // anything but 2 and 3: the random picture
    std::string BmpFileName;
    std::string ImageFolderName;
    // A folder picture is replaced after ImageChangeTime seconds.
    bool Reload = false;
    int ImageChangeTime = 0;
    int Weight = 1;
    // A source picture that cannot be loaded ends the run silently (the
    // preview, which sits in someone else's window).
    bool QuietSourceErrors = false;
};

// As the saver reads its settings: the plug-in when 変換方式 says so, the
// unit size four times 大きさ, a folder's pictures replaced at its interval.
TRunChoices SaverChoices(const TRunSettings& stored);

// The unit type of a run: the random choice (8) drawn from the flags, any
// other type as it is.
std::uint8_t ChooseUnitType(const TRunChoices& choices);

// The aspect step the composer gets for the unit type: the option its row of
// engine/Conversions.h names, 0 for a square conversion.
std::int32_t AspectFor(const TRunChoices& choices, std::uint8_t unitType);

// Fills the picture as the choices say (a folder's picture from the shelf
// when one is given, else from a shelf of its own). The loaders' errors pass
// on; with QuietSourceErrors they become the silent abort. The shade-off
// (ShadeOff of effects/EffectLib.h) comes after, when the choices ask for it.
void FillSource(const TRunChoices& choices, Picture& picture, TImageShelf* shelf = nullptr);

// The source picture of a run: filled as FillSource says, then softened when
// the choices ask for it. What the run sets its composer up with, and what
// the render tool cuts its single tile from.
Picture LoadSourcePicture(const TRunChoices& choices, TImageShelf* shelf = nullptr);

// The composer's settings besides the unit type, as the run's choices give
// them: the plug-in file, the angle factor, the move type.
TMakeImageParam ComposerParam(const TRunChoices& choices);

class TSaverRun {
public:
    using Clock = std::chrono::steady_clock;

    // now tells the time for the folder's interval; tests give their own.
    explicit TSaverRun(TRunChoices choices, std::function<Clock::time_point()> now = Clock::now);
    ~TSaverRun();
    TSaverRun(const TSaverRun&) = delete;
    TSaverRun& operator=(const TSaverRun&) = delete;

    // Chooses the unit type and creates the composer for it. The silent
    // abort, with a failure to show, when the composer has no unit for it.
    void Begin();
    // Fills the source picture and sets the composer up for frames of the
    // size; a folder picture that the composer refuses as too small makes
    // way for another one of the folder, and only when none is left does the
    // refusal stand. The loaders' errors pass on; a refused set-up is the
    // silent abort with a failure to show, after which the write-back stores
    // the random picture (unless a termination signal broke the set-up off).
    void LoadAndSetUp(Point frameSize);
    // A new frame size: the composer set up again for the same source
    // picture. False when the frame has that size already. Fails as
    // LoadAndSetUp.
    bool FollowFrameSize(Point frameSize);

    // The next frame, whole in FrameImage, or only its tile (for a display
    // that repeats it). On failure the silent abort, with a failure to show.
    void NextFrame();
    void NextTile();
    // After a frame is shown: a folder's picture replaced when its interval
    // has passed, for frames of the size. Fails as LoadAndSetUp. The wait
    // before the next frame, ms.
    int FrameDone(Point frameSize);
    // The wait between frames, ms (FrameWaitFor).
    int FrameWait() const;

    // The pace. The run's clock decides which frame is shown: the motion takes
    // a step every FrameWait, counted from the first frame after a set-up
    // (step 1), whenever the screen can show one. A frame shown now is the
    // step due now, and the steps that fell between two frames the screen
    // took (a refresh slower than the motion) are skipped: they move the
    // motion and the brightness wave without making a tile, so the frames
    // shown are still exactly the frames the engine makes one by one.
    //
    // The frames made or skipped since the last set-up.
    std::int64_t Steps() const { return steps_; }
    // The step the clock says is due now: the next one at least, and the
    // first one at once after a set-up. A pause of more than a second (no
    // screen took frames: a hidden window, a monitor switched off) is not
    // made up: the clock then stops for it, as the motion did.
    std::int64_t StepDue();
    // The composer moved on by count steps without frames (SkipFrame).
    // Fails as NextFrame.
    void SkipSteps(std::int64_t count);
    // How long until the next step is due, ms, rounded up; 0 when it is due
    // now or before the run's first step. The first step after a set-up
    // comes a step's wait after the last one before it.
    int WaitForNextStep() const;

    TMakeImage& Composer() { return *composer_; }
    bool HasComposer() const { return composer_ != nullptr; }
    // The source picture the composer was last set up with (or refused);
    // empty while the next one loads and after it failed to.
    const Picture& Source() const;
    // The size of that picture, kept when the picture itself has gone: after
    // a folder's last picture was refused and no other one loaded.
    Point SourceSize() const { return sourceSize_; }
    std::uint8_t UnitType() const { return unitType_; }
    Point FrameSize() const;

    // The engine failure that ended the last step, to be shown once: true
    // and its code and detail the first time it is asked. A set-up broken off
    // by a termination signal has none.
    bool TakeFailure(int& code, std::string& detail);
    // Whether the last step failed while loading the source picture.
    bool SourceFailed() const { return sourceFailed_; }
    // What the write-back must store: the random picture, so that the next
    // start does not fail again on the same one. Not after a failure of the
    // plug-in (codes 7 to 18), which says nothing about the picture.
    bool StoreRandomPicture() const { return storeRandomPicture_; }

    // How the composer's set-up with the plug-in conversion runs: it waits
    // for the plug-in helper, and a driver with an event loop runs it beside
    // that loop, so that input is still handled. Nothing: in line.
    using SetUpRunner = std::function<void(const std::function<void()>& setUp)>;
    void SetPluginSetUpRunner(SetUpRunner runner) { pluginSetUpRunner_ = std::move(runner); }
    // How many folder pictures the composer has refused as too small.
    int PicturesRefused() const { return picturesRefused_; }

private:
    void LoadFromFolderAndSetUp(Point frameSize);
    Picture LoadSource(TImageShelf* shelf);
    bool TrySetUp(Point frameSize, Picture source);
    // Counts a frame made or skipped; the first after a set-up starts the clock.
    void StepTaken();
    [[noreturn]] void SetUpFailed();
    [[noreturn]] void EngineFailed();

    TRunChoices choices_;
    std::function<Clock::time_point()> now_;
    std::unique_ptr<TMakeImage> composer_;
    std::uint8_t unitType_ = 0;
    std::int32_t aspect_ = 0;
    Point sourceSize_{0, 0};
    Clock::time_point lastLoad_{};
    std::int64_t steps_ = 0;
    Clock::time_point firstStep_{}; // when step 1 was made, moved on by the pauses not made up
    Clock::time_point lastStep_{};
    bool stepped_ = false; // a step was made since the run began
    bool failed_ = false;
    bool sourceFailed_ = false;
    bool storeRandomPicture_ = false;
    int picturesRefused_ = 0;
    SetUpRunner pluginSetUpRunner_;
};

} // namespace prismara
