#include "host/window/Main.h"

#include "host/window/PluginSetUp.h"

#include <QCloseEvent>
#include <QCoreApplication>

// The saver window's input and its end: a click, a key, or the mouse moved
// to a second position after the grace time closes it; closing ends the
// program, and the host's end ends the preview.

namespace prismara {

void TfrmMain::timMouseTimer()
{
    if (GraceCount >= kGraceTicks)
        SetTimerInterval(timMouse, 0);
    else
        ++GraceCount;
}

void TfrmMain::FormClick()
{
    if (VerifySaverPassword(static_cast<WindowHandle>(winId())))
        close();
}

void TfrmMain::FormKeyDown()
{
    if (VerifySaverPassword(static_cast<WindowHandle>(winId())))
        close();
}

void TfrmMain::FormMouseMove(int x, int y)
{
    if (GraceCount != kGraceTicks)
        return;
    if (!VerifySaverPassword(static_cast<WindowHandle>(winId()))) {
        // Two more grace ticks before movement counts again.
        GraceCount = 3;
        SetTimerInterval(timMouse, kMouseInterval);
        return;
    }
    const Point here{x, y};
    if (FirstMouse == Point{-1, -1})
        FirstMouse = here;
    else if (here != FirstMouse)
        close();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    closing_ = true;
    event->accept();
    // Whatever ends the saver ends a wait for a plug-in too.
    CancelPluginSetUp();
    // The window is the program: when it closes, the message loop ends, even
    // for window kinds that the toolkit does not count as the last window.
    QCoreApplication::quit();
}

void TfrmMain::HostGone()
{
    // The host has taken our window with it; stop drawing into it and end.
    SetTimerInterval(timDraw, 0);
    SetTimerInterval(timMouse, 0);
    close();
    QCoreApplication::quit();
}

} // namespace prismara
