/*
 * Collects the error texts of a preview that runs inside a daemon's window and draws them there.
 * While a TWindowErrorText exists, both error presenters lead to Add, which logs the text, writes
 * it to standard error, stores it and then calls the owner's callback. Paint is the other half: it
 * redraws every stored text from scratch, so it can run at any time and as often as needed. Texts
 * are never removed, so later errors join the earlier ones.
 */
#include "host/window/WindowErrorText.h"

#include "engine/UCommon.h"
#include "host/window/ErrorBox.h"
#include "host/start/UScreenSaverInit.h"
#include "settings/UDialogCommon.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTextOption>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace prismara {

namespace {

constexpr int kLargestPixels = 40; // a line's height on a large window
constexpr int kSmallestPixels = 9; // still legible; below it the text is cut

bool set(const char* name)
{
    // A variable that is set but empty counts as not set.
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

bool TWindowErrorText::Wanted()
{
    if (SaverMode() != smPreview)
        return false;
    const char* marker = std::getenv("PRISMARA_DAEMON_WINDOW");
    return set("XSCREENSAVER_WINDOW") || (marker && std::string(marker) == "1");
}

TWindowErrorText::TWindowErrorText(std::function<void()> changed) : changed_(std::move(changed))
{
    // Both lambdas hold a bare pointer to this object, so neither may stay installed after it is
    // gone; the destructor replaces them.
    SetErrorPresenter([this](const std::string& text) { Add(text); });
    SetDefaultErrorPresenter([this](const std::string& text) { Add(text); });
}

TWindowErrorText::~TWindowErrorText()
{
    InstallErrorBox();
}

void TWindowErrorText::Add(const std::string& text)
{
    LogError("window", text);
    const QString shown = ScreenText(QString::fromStdString(text));
    std::fprintf(stderr, "prismara: %s\n", shown.toLocal8Bit().constData());
    std::fflush(stderr);
    // Stored before the callback runs, so that a repaint it triggers already finds the new text.
    texts_.push_back(text);
    if (changed_)
        changed_();
}

void TWindowErrorText::Paint(QPainter& painter, const QRect& area) const
{
    painter.fillRect(area, Qt::black);
    QString text;
    for (const std::string& one : texts_) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += ScreenText(QString::fromStdString(one));
    }
    // A twentieth of the shorter side, at least 4: an area of 640 by 480 gets 24, leaving 592 by
    // 432. One of 8 by 8 has nothing left inside and stays black.
    const int margin = std::max(4, std::min(area.width(), area.height()) / 20);
    const QRect inside = area.adjusted(margin, margin, -margin, -margin);
    if (inside.isEmpty())
        return;
    // Japanese has no spaces to break at, and a path none either: lines break
    // between words where there are any, else anywhere.
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QFont font = QApplication::font();
    // An inside height of 432 gives 54, held to 40; a height of 200 starts at 25.
    int pixels = std::clamp(inside.height() / 8, kSmallestPixels, kLargestPixels);
    // Shrinks a pixel at a time until the wrapped text fits. The clamp never starts below the
    // smallest size, so the loop always ends there at the latest.
    for (;; --pixels) {
        font.setPixelSize(pixels);
        painter.setFont(font);
        const QRectF needed = painter.boundingRect(QRectF(inside), text, option);
        if (pixels == kSmallestPixels || (needed.width() <= inside.width() && needed.height() <= inside.height()))
            break;
    }
    painter.setPen(Qt::white);
    painter.drawText(QRectF(inside), text, option);
}

} // namespace prismara
