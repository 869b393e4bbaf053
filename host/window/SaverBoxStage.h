#pragma once
// The run mode's answer to a modal box: window managers stack a new dialog
// under a full-screen window that bypasses them, and a Wayland compositor lets
// no toplevel rise over a full-screen one or take the keyboard from it. So
// while a box is open the saver's windows leave the screen, and the box is the
// only window there, with the keyboard and a visible pointer wherever it runs.
// After it they come back, and the keyboard is taken back too: the window
// manager gave it to the box and hands it on to one of its own windows when
// the box goes, never to a window it does not manage.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace prismara {

class TSaverBoxStage : public QObject {
public:
    // windows: the saver's windows as they are at the moment, the main one
    // first. Installs itself as the stage of every box until it goes.
    explicit TSaverBoxStage(std::function<std::vector<QWidget*>()> windows);
    ~TSaverBoxStage() override;
    TSaverBoxStage(const TSaverBoxStage&) = delete;
    TSaverBoxStage& operator=(const TSaverBoxStage&) = delete;

private:
    void MakeWay();
    void ComeBack();
    // On X11, once the main window is on the screen again: the input focus
    // and a grab of the keyboard, tried again while the server refuses them.
    void TakeKeyboard();

    std::function<std::vector<QWidget*>()> windows_;
    std::vector<QPointer<QWidget>> hidden_;
    int depth_ = 0;
    QTimer keyboard_;
    int keyboardTries_ = 0;
};

} // namespace prismara
