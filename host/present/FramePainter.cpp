/*
 * Draws frames with QPainter. ShowFrame has the whole picture completed, then repaints the window;
 * Paint draws that picture once the frame's flags say it is ready and whole, and fills what it
 * leaves uncovered with the button colour.
 */
#include "host/present/FramePainter.h"

#include "engine/UMakeImage.h"
#include "run/SaverRun.h"
#include "platform/Picture.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <QtMath>

namespace prismara {

void CompleteFrameImage(TScreenFrame& frame)
{
    if (frame.whole)
        return;
    TMakeImage& composer = frame.run->Composer();
    composer.PrepareFrameImage();
    Picture& picture = composer.FrameImage;
    composer.DrawFramePart(picture.bits(), picture.stride(), picture.width(), picture.height());
    frame.whole = true;
}

bool TFramePainter::ShowFrame(TScreenFrame& frame)
{
    CompleteFrameImage(frame);
    window_.repaint();
    return true;
}

void TFramePainter::Paint(const QRegion& area)
{
    QPainter painter(&window_);
    const QColor buttonFace = window_.palette().color(QPalette::Button);
    int frameWidth = 0;
    int frameHeight = 0;
    TMakeImage* composer = frame_.run && frame_.run->HasComposer() ? &frame_.run->Composer() : nullptr;
    if (frame_.ready && frame_.whole && composer && !composer->FrameImage.empty()) {
        // The frame picture's own pixels, shown where they are: 32-bit pictures
        // are already in the window's layout, 24-bit ones in Qt's BGR888. A
        // window over a smaller screen shows the frame's top-left part.
        Picture& picture = composer->FrameImage;
        const QImage::Format format =
            picture.pixelFormat() == PixelFormat::pf32bit ? QImage::Format_RGB32 : QImage::Format_BGR888;
        // The image wraps the picture's bytes without copying them, so the picture must stay put
        // until drawImage is done.
        QImage image(picture.bits(), picture.width(), picture.height(), static_cast<qsizetype>(picture.stride()),
                     format);
        const qreal ratio = window_.devicePixelRatioF();
        image.setDevicePixelRatio(ratio);
        painter.drawImage(0, 0, image);
        // Rounded up so that the fill starts after a partly covered pixel: 1921 device pixels at
        // ratio 2 give 961.
        frameWidth = qCeil(picture.width() / ratio);
        frameHeight = qCeil(picture.height() / ratio);
    }
    const QRect rect = area.boundingRect();
    // QRect's right edge is inclusive: a frame 800 wide covers columns 0 to 799, so a strip is due
    // from 800 on. Without a picture both sizes are 0 and the whole area is filled.
    if (rect.right() >= frameWidth)
        painter.fillRect(QRect(QPoint(frameWidth, rect.top()), rect.bottomRight()), buttonFace);
    if (rect.bottom() >= frameHeight)
        painter.fillRect(QRect(QPoint(rect.left(), frameHeight), rect.bottomRight()), buttonFace);
}

} // namespace prismara
