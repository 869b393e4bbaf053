#pragma once
// The saver window: full screen and on top of everything while the saver runs,
// or a child of the host window in the preview. It holds the settings, sets up
// the frame composer when it first becomes active, draws a frame on every tick
// of its draw timer, reloads folder pictures at their interval, plays the
// background music, and closes on user input.
//
// With several monitors the run mode puts one more window over each further
// screen. Those hold nothing of their own: they show the main window's frames
// and hand it their input. The one composer makes its frames as wide as the
// widest screen and as high as the highest; as the tile repeats from the
// top-left corner, the top-left part of that frame is exactly the frame for a
// smaller screen, so every screen shows the pattern at its own size and all of
// them move together, for the cost of one frame.

#include "host/present/PresenterChoice.h"
#include "host/window/FrameReport.h"
#include "host/window/ScreenWindow.h"
#include "host/start/UScreenSaverInit.h"
#include "platform/Picture.h"

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QScreen;

namespace prismara {

class TTessellarReg;
class TOptionReg;
class THostWindow;
class TSaverRun;
class TFurtherScreens;
class TSaverBoxStage;
class TSaverMusic;
class TWindowErrorText;

class TfrmMain : public TScreenWindow, private TScreenEvents {
    Q_OBJECT
public:
    // In the preview mode host is the window to draw in; it must outlive the
    // saver window. In the other modes it is not used.
    explicit TfrmMain(THostWindow* host = nullptr);
    ~TfrmMain() override;
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    // Puts the window on the screen: over the whole screen under the mouse in
    // the run mode, with one more window over each other screen (screens that
    // come later get theirs too), over the inside of the host in the preview.
    void ShowSaver();

    // The screens the run mode covers now, the main window's first.
    std::vector<QScreen*> CoveredScreens() const;
    // The windows of the run mode, the main one first.
    std::vector<QWidget*> SaverWindows();

    // Test and measuring knobs, read from the environment at creation:
    // PRISMARA_FRAMES=N stops the drawing after step N, which is shown, so
    // the screen keeps a known frame; PRISMARA_FRAME_REPORT=1 prints the
    // frames shown and the steps the motion took (with their rates) and the
    // longest pause between two frames, the time from the last frame to the
    // end included, to standard error when the window goes, and how the
    // frames went to the screen with the reason for that presenter (also
    // said once when it is chosen). The count for the limit starts again
    // when the frame takes a new size (a resized host, a screen that came or
    // went).
    int FramesDrawn() const { return report_.Frames(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    using Clock = std::chrono::steady_clock;

    static constexpr int kMouseInterval = 200; // ms; five ticks make the grace time
    static constexpr int kGraceTicks = 5;

    void Clicked() override { FormClick(); }
    void KeyPressed() override { FormKeyDown(); }
    void MouseMoved(Point at) override { FormMouseMove(at.x, at.y); }
    void ScreenResized() override { FrameSizeChanged(); }
    void TakesFramesAgain(TScreenWindow& window) override;

    void FormCreate();
    void FormActivate();
    void FormDestroy() noexcept;
    void FormClick();
    void FormKeyDown();
    void FormMouseMove(int x, int y);
    void timDrawTimer();
    void timMouseTimer();
    // Runs a step of the saver run; an engine failure that ends it is shown.
    void RunStep(const std::function<void()>& step);
    // The frame's size in screen pixels: the host's inside in the preview, the
    // largest width and height of the covered screens in the run mode.
    Point FrameSize() const;
    void FrameSizeChanged();
    void HostResized();
    void ShowFrame();
    // The next frame on this window and on every further one.
    void PresentNextFrame();
    // Some window takes a frame now. When none does, the frames wait and the
    // next one comes as soon as one does: the motion pauses meanwhile.
    bool ScreensTakeFrames();
    void HostGone();
    void ReportFrames() const;

    bool FirstActivate = true;
    // The unit, the source picture, the composer and the folder's interval:
    // everything of the run that needs no window.
    std::unique_ptr<TSaverRun> run_;
    int GraceCount = 0;
    std::unique_ptr<TSaverMusic> Player;
    std::unique_ptr<TTessellarReg> SettingsRecord;
    std::unique_ptr<TOptionReg> OptionsRecord;
    Point FirstMouse{-1, -1};

    QTimer timDraw;
    QTimer timMouse;

    THostWindow* host_ = nullptr;
    TScreenFrame frame_;
    std::unique_ptr<TFurtherScreens> others_; // the windows over further screens
    bool drawing_ = false;         // frames are being drawn: set up, no failure since
    std::int64_t stepsForSize_ = 0; // for the limit, which counts steps
    bool cursorHidden_ = false;
    bool destroyed_ = false;
    int frameLimit_ = 0;
    bool frameReport_ = false;
    TFrameReport report_;
    bool waitingForScreen_ = false; // a frame is due but no window takes it yet
    // The frame's size changed while a plug-in was being set up.
    bool sizeChangedMeanwhile_ = false;
    // The run mode's windows make way for every error box.
    std::unique_ptr<TSaverBoxStage> boxStage_;
    // In a daemon's window the preview's errors are drawn, not boxed.
    std::unique_ptr<TWindowErrorText> windowErrors_;
};

// A timer interval of 0 means stopped, as the saver's timers count it.
void SetTimerInterval(QTimer& timer, int milliseconds);

// What the preview mode says on Wayland (RunsOnWayland) before it ends.
// The source text; it is shown through the catalogue (Translated).
inline const std::string kNoPreviewOnWayland = QT_TRANSLATE_NOOP("TfrmMain", "プレビューはWaylandでは使えません");

} // namespace prismara
