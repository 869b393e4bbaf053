#include "host/window/SaverBoxStage.h"

#include "host/present/RunsOnWayland.h"
#include "host/window/ErrorBox.h"
#include "host/window/ScreenWindow.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>

namespace prismara {

namespace {

constexpr int kKeyboardInterval = 20; // ms between two tries for the keyboard
constexpr int kKeyboardTries = 100;

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

TSaverBoxStage::TSaverBoxStage(std::function<std::vector<QWidget*>()> windows) : windows_(std::move(windows))
{
    // With the saver's windows gone, the box would be the last window, and its
    // end the program's; the saver ends when its main window closes.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    keyboard_.setInterval(kKeyboardInterval);
    connect(&keyboard_, &QTimer::timeout, this, [this] { TakeKeyboard(); });
    SetBoxStage([this](bool boxOpen) {
        if (boxOpen)
            MakeWay();
        else
            ComeBack();
    });
}

TSaverBoxStage::~TSaverBoxStage()
{
    SetBoxStage({});
    QGuiApplication::setQuitOnLastWindowClosed(true);
}

void TSaverBoxStage::MakeWay()
{
    // A box while another is open (a second error) finds the way clear.
    if (depth_++ > 0)
        return;
    keyboard_.stop();
    if (!RunsOnWayland()) {
        if (xcb_connection_t* connection = x11Connection()) {
            xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
            xcb_flush(connection);
        }
    }
    hidden_.clear();
    for (QWidget* window : windows_()) {
        auto* screen = dynamic_cast<TScreenWindow*>(window);
        if (window && (screen ? screen->OnScreen() : window->isVisible())) {
            // A compositor's surface goes with the hidden window, and a
            // presenter of its own would draw into the one that is gone (or
            // show its own window over the box): the painter, which needs
            // nothing of the display, shows what is left.
            if (screen)
                screen->EndPresenting();
            hidden_.emplace_back(window);
            window->hide();
        }
    }
}

void TSaverBoxStage::ComeBack()
{
    if (depth_ == 0 || --depth_ > 0)
        return;
    for (const QPointer<QWidget>& window : hidden_) {
        if (!window)
            continue;
        // A compositor sizes a window only on a full-screen request, and
        // forgets it with the window's surface.
        if (RunsOnWayland())
            window->showFullScreen();
        else
            window->show();
    }
    hidden_.clear();
    const std::vector<QWidget*> windows = windows_();
    if (windows.empty() || !windows.front() || !windows.front()->isVisible())
        return;
    QWidget* main = windows.front();
    main->setFocus();
    if (RunsOnWayland())
        return; // a new full-screen window gets the keyboard from the compositor
    main->raise();
    main->activateWindow();
    keyboardTries_ = 0;
    keyboard_.start();
}

void TSaverBoxStage::TakeKeyboard()
{
    const std::vector<QWidget*> windows = windows_();
    xcb_connection_t* connection = x11Connection();
    if (windows.empty() || !windows.front() || !windows.front()->isVisible() || !connection ||
        ++keyboardTries_ > kKeyboardTries) {
        keyboard_.stop();
        return;
    }
    QWidget* main = windows.front();
    // Focus and grab need the window on the screen, which the server says
    // with its first exposure.
    if (!main->windowHandle() || !main->windowHandle()->isExposed())
        return;
    const auto window = static_cast<xcb_window_t>(main->winId());
    // Now, not at the time of the last event we saw: the window manager moved
    // the focus later than that when the box went.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
        connection,
        xcb_grab_keyboard(connection, 1, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    // Someone else holds the keyboard for a moment (the window manager in a
    // key binding): the next tick tries again.
    if (grabbed)
        keyboard_.stop();
}

} // namespace prismara
