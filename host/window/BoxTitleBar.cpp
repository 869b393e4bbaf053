#include "host/window/BoxTitleBar.h"

#include "host/present/PresenterChoice.h"
#include "host/start/UScreenSaverInit.h"

#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cstring>

namespace prismara {

namespace {

// Qt 6.4 decorates a Wayland window only when told nothing else and its GL
// buffer integration loads; the saver says shm, so either switch is enough.
bool qtDecorationsOff()
{
    return qEnvironmentVariableIntValue("QT_WAYLAND_DISABLE_WINDOWDECORATION") != 0 ||
           qgetenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION") == "shm";
}

// The compositor offers server-side decorations when it announces the
// xdg-decoration manager (KWin, sway); mutter does not. The globals are read
// on a queue of our own, so that Qt's events are not dispatched here.
bool compositorDecorates()
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display = native ? static_cast<wl_display*>(native->nativeResourceForIntegration("display")) : nullptr;
    if (!display)
        return true; // nothing known: leave the box as the toolkit makes it
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    bool found = false;
    static const wl_registry_listener listener = {
        [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
            if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
                *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, std::uint32_t) {},
    };
    wl_registry_add_listener(registry, &listener, &found);
    const bool answered = wl_display_roundtrip_queue(display, queue) >= 0;
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapper);
    wl_event_queue_destroy(queue);
    return !answered || found;
}

class TitleRow : public QWidget {
public:
    explicit TitleRow(QDialog& box) : QWidget(&box), box_(box)
    {
        setObjectName(QStringLiteral("boxTitleBar"));
        QFont bold = font();
        bold.setBold(true);
        setFont(bold);
        box.installEventFilter(this);
    }

    int RowHeight() const { return fontMetrics().height() + 10; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &box_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            setGeometry(0, 0, box_.width(), RowHeight());
        if (watched == &box_ && event->type() == QEvent::WindowTitleChange)
            update();
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QPalette& colours = palette();
        painter.fillRect(rect(), colours.color(QPalette::Window).darker(115));
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawLine(0, height() - 1, width(), height() - 1);
        painter.setPen(colours.color(QPalette::WindowText));
        painter.drawText(rect().adjusted(8, 0, -8, -1), Qt::AlignCenter, box_.windowTitle());
    }

    // Dragged, the row moves the window, as a title bar does.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && box_.windowHandle())
            box_.windowHandle()->startSystemMove();
    }

private:
    QDialog& box_;
};

} // namespace

bool BoxNeedsOwnTitleBar()
{
    return RunsOnWayland() && qtDecorationsOff() && !compositorDecorates();
}

void AddBoxTitleBar(QDialog& box)
{
    auto* row = new TitleRow(box);
    // The box's own layout keeps to the contents rectangle, below the row.
    QMargins margins = box.contentsMargins();
    margins.setTop(margins.top() + row->RowHeight());
    box.setContentsMargins(margins);
    row->setGeometry(0, 0, box.width(), row->RowHeight());
    TraceStartup("box-title-bar");
}

} // namespace prismara
