#pragma once
// Errors of the preview inside a screen-saver daemon's window. A daemon
// (xscreensaver, xsecurelock, mate-screensaver) keeps its own windows above
// the one it lends its hack, so a modal box would open out of sight and the
// pattern would freeze behind it. There the error is drawn inside the
// daemon's window instead, and written to standard error once, as the
// daemons' own hacks do; some daemons show that in their window too.
//
// The daemon's window is known by XSCREENSAVER_WINDOW, which the daemons set
// for their hacks, or by PRISMARA_DAEMON_WINDOW=1, which prismara-saver sets
// for a window it was given with -window-id.

#include <QRect>

#include <functional>
#include <string>
#include <vector>

class QPainter;

namespace prismara {

class TWindowErrorText {
public:
    // Whether this run is a preview in a daemon's window.
    static bool Wanted();

    // Takes over both error displays until it goes; changed runs when a text
    // has come and the window has to be painted again.
    explicit TWindowErrorText(std::function<void()> changed);
    ~TWindowErrorText();
    TWindowErrorText(const TWindowErrorText&) = delete;
    TWindowErrorText& operator=(const TWindowErrorText&) = delete;

    bool Empty() const { return texts_.empty(); }
    // Covers the area with the texts on black, wrapped, as large as they fit.
    void Paint(QPainter& painter, const QRect& area) const;

private:
    void Add(const std::string& text);

    std::function<void()> changed_;
    std::vector<std::string> texts_;
};

} // namespace prismara
