#pragma once
// The saver window: full screen and on top of everything while the saver runs,
// or a child of the host window in the preview. It holds the settings, sets up
// the frame composer when it first becomes active, draws a frame on every tick
// of its draw timer, reloads folder pictures at their interval, plays the
// background music, and closes on user input.

#include "host/FrameWait.h"
#include "host/UScreenSaverInit.h"
#include "platform/Picture.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace prismara {

class TMakeImage;
class TTessellarReg;
class TOptionReg;
class THostWindow;
class TX11Tile;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // In the preview mode host is the window to draw in; it must outlive the
    // saver window. In the other modes it is not used.
    explicit TfrmMain(THostWindow* host = nullptr);
    ~TfrmMain() override;
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    // Puts the window on the screen: over the whole screen under the mouse in
    // the run mode, over the inside of the host in the preview.
    void ShowSaver();

    // Test and measuring knobs, read from the environment at creation:
    // PRISMARA_FRAMES=N stops the draw timer after N frames, so the screen keeps
    // a known frame; PRISMARA_FRAME_REPORT=1 prints the number of frames and the
    // frames per second to standard error when the window goes.
    int FramesDrawn() const { return framesDrawn_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QPaintEngine* paintEngine() const override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    using Clock = std::chrono::steady_clock;

    void FormCreate();
    void FormActivate();
    void FormDestroy() noexcept;
    void FormClick();
    void FormKeyDown();
    void FormMouseMove(int x, int y);
    void timDrawTimer();
    void timMouseTimer();
    void LoadSource();
    void SetUpComposer();
    void StartMusic();
    void MusicNotify();
    void StopMusic() noexcept;
    void HostGone();
    void PresentNextFrame();

    // Runs an event's work the way the message loop would: the silent abort
    // ends it quietly, any other error goes to the default error display.
    template <typename F>
    void Guarded(F&& work);

    bool FirstActivate = true;
    std::unique_ptr<TMakeImage> Composer;
    Picture SourcePicture;
    int Aspect = 0;
    int FrameWait = 0;
    int UnitSize = 0;
    int MoveAmount = 0;
    bool UseBrightness = false;
    bool UseShadeOff = false;
    bool UseShuffle = false;
    bool ReloadEnabled = false;
    int ImageChangeTime = 0;
    int GraceCount = 0;
    std::unique_ptr<QMediaPlayer> Player;
    std::unique_ptr<QAudioOutput> PlayerOutput;
    std::unique_ptr<TTessellarReg> SettingsRecord;
    std::unique_ptr<TOptionReg> OptionsRecord;
    Point FirstMouse{-1, -1};
    Clock::time_point LastLoad;

    QTimer timDraw;
    QTimer timMouse;

    THostWindow* host_ = nullptr;
    bool cursorHidden_ = false;
    bool destroyed_ = false;
    bool frameReady_ = false; // the frame picture holds a frame to show
    int frameLimit_ = 0;
    int framesDrawn_ = 0;
    bool frameReport_ = false;
    Clock::time_point firstFrame_;
    Clock::time_point lastFrame_;
    // Where the X server can repeat the tile itself, the frames go to the
    // screen through it; decided at the first frame, once the window exists.
    std::unique_ptr<TX11Tile> presenter_;
    bool presenterTried_ = false;
};

// A timer interval of 0 means stopped, as the saver's timers count it.
void SetTimerInterval(QTimer& timer, int milliseconds);


} // namespace prismara
