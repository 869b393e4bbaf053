#pragma once
// The windows of the run mode over every monitor but the main window's: one
// per further QScreen, following screens added and removed. They hold nothing
// of their own: they show the main window's frame through presenters of their
// own and hand their input to the main window's events. When the main
// window's screen goes, the main window takes over another window's screen.

#include "host/window/ScreenWindow.h"

#include <QObject>

#include <memory>
#include <vector>

class QScreen;

namespace prismara {

class TFurtherScreens : public QObject {
public:
    // main, the frame and the events must outlive this object.
    TFurtherScreens(TScreenWindow& main, const TScreenFrame& frame, TScreenEvents& events);
    ~TFurtherScreens() override;
    TFurtherScreens(const TFurtherScreens&) = delete;
    TFurtherScreens& operator=(const TFurtherScreens&) = delete;

    // A window over every screen but the main window's, now and as screens
    // come and go.
    void Follow();

    // The screens covered now, the main window's first.
    std::vector<QScreen*> Covered() const;
    // The further windows as they are now.
    std::vector<QWidget*> Windows() const;

    // Every further window shows the frame the main window made.
    void PresentMadeFrame(TScreenFrame& frame);
    // Some further window takes frames now; each is asked, so that each one
    // that does not says when it does again.
    bool TakeFrames();
    void Repaint();
    void EndPresenting();
    // The windows go, at once.
    void Clear();

private:
    void ScreenAdded(QScreen* screen);
    void ScreenRemoved(QScreen* screen);

    TScreenWindow& main_;
    const TScreenFrame& frame_;
    TScreenEvents& events_;
    std::vector<std::unique_ptr<TScreenWindow>> windows_;
};

} // namespace prismara
