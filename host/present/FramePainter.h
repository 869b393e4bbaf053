#pragma once
// The presenter that works wherever Qt draws: the frame's tile is completed
// into the whole frame (CompleteFrameImage), and the window paints
// FrameImage's own bytes through QPainter into Qt's backing store.

#include "host/present/FramePresenter.h"

#include <string>
#include <utility>

class QWidget;

namespace prismara {

class TFramePainter : public TFramePresenter {
public:
    // The window and the frame must outlive the painter; why is what kept
    // the window from a better presenter.
    TFramePainter(QWidget& window, const TScreenFrame& frame, std::string why)
        : window_(window), frame_(frame), why_(std::move(why))
    {
    }

    bool ShowFrame(TScreenFrame& frame) override;
    void Paint(const QRegion& area) override;
    bool PaintsOnScreen() const override { return false; }
    const char* Name() const override { return "painter"; }
    const char* PathName() const override { return "qpainter"; }
    std::string Shortfall() const override { return why_; }

private:
    QWidget& window_;
    const TScreenFrame& frame_;
    std::string why_;
};

} // namespace prismara
