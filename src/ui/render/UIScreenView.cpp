#include "UIScreen.h"
#include "UIWindow.h"
#include "ZEQQueue.h"
#include "private/UIEventTranslation.h"
#include "private/UIInternal.h"
#include "private/UIRenderer.h"
#include "private/UIScreenHost.h"
#include "private/UIWindowRegistry.h"

#include <QAbstractNativeEventFilter>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#ifdef BROVIX_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace ui::detail {

void applicationVisibilityChanged(bool visible);

namespace {

// A native window's own background is black. A window system shows a window's new area in that
// background (with nothing set, in whatever lies behind it) from the moment the window is shown,
// grows or turns until the program first paints it. A window that keeps its picture while covered
// (where the window system can) shows it again at once when the cover goes, not the background
// until the program has repainted.
void blackenNativeBackground(QWidget& widget, bool keepPictureWhenCovered = false)
{
#ifdef BROVIX_HAVE_XCB
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    const uint32_t values[] = {screens.rem > 0 ? screens.data->black_pixel : 0, XCB_BACKING_STORE_WHEN_MAPPED};
    xcb_change_window_attributes(connection, static_cast<xcb_window_t>(widget.winId()),
                                 XCB_CW_BACK_PIXEL | (keepPictureWhenCovered ? XCB_CW_BACKING_STORE : 0), values);
    xcb_flush(connection);
#else
    (void)widget;
    (void)keepPictureWhenCovered;
#endif
}

// A plain black window, above every other and passing input through, that hides the screen's
// window while it turns. A window manager that turns a window on the program's request grows its
// frame before the window inside it (openbox paints the frame's inside white meanwhile) and
// takes its time to draw its decorations in between; the window itself shows its old picture in
// a corner until the program has painted the new one. The cover, shown before the turn is asked
// for and taken away once the new shape is painted, leaves black at most in its place.
//
// It has no parent widget: a native window of a widget's makes Qt give native windows to all its
// siblings, here the screen's viewport.
class TurnCover final : public QWidget {
public:
    TurnCover()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint
                               | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_QuitOnClose, false);
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
        setAutoFillBackground(true);
        // Black from the moment it is shown, before its first paint.
        blackenNativeBackground(*this);
    }
};

// Draws one window's tree; the scene is the screen in points.
class WindowItem final : public QGraphicsItem {
public:
    explicit WindowItem(Window* window)
        : m_window(window)
    {
    }
    QRectF boundingRect() const override
    {
        Rect b = Screen::main().bounds();
        return QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height);
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        // Only the screen is drawn: a view that reaches past its edges (a picture taller than a
        // turned screen, a screen being dragged away) never shows in the bands that a widget of
        // another shape leaves beside it.
        painter->setClipRect(boundingRect(), Qt::IntersectClip);
        painter->setRenderHint(QPainter::Antialiasing);
        paintWindowLayer(*painter, m_window->layer());
    }
    // The screen's bounds change when it turns; the scene must hear of it before it next asks.
    void screenDidTurn() { prepareGeometryChange(); }

private:
    Window* m_window;
};

class ScreenView final : public QGraphicsView, private QAbstractNativeEventFilter {
public:
    ScreenView()
    {
        setScene(&m_scene);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setBackgroundBrush(Qt::black);
        // Every pixel of the viewport is painted on each paint (the scene's black background
        // first): nothing Qt fills in for a widget (its light palette) ever shows, not even in
        // the area a resize adds before the first paint at the new size.
        QPalette black = palette();
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
            black.setColor(role, Qt::black);
        setPalette(black);
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        viewport()->setAttribute(Qt::WA_NoSystemBackground);
        setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
        setMouseTracking(false);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_InputMethodEnabled, true);
        setWindowTitle(QGuiApplication::applicationDisplayName());
        fitToScreen(true);
        m_turnWait.setSingleShot(true);
        connect(&m_turnWait, &QTimer::timeout, this, [this] { endTurnWait(); });
        qApp->installNativeEventFilter(this);
    }
    ~ScreenView() override
    {
        qApp->removeNativeEventFilter(this);
        // The items only point at windows; they go before the scene does.
        m_scene.clear();
    }

    void rebuild()
    {
        m_scene.clear();
        int z = 0;
        for (Window* window : visibleWindows()) {
            auto item = new WindowItem(window);
            item->setZValue(z++);
            m_scene.addItem(item);
        }
        // The view turns input methods off whenever its scene has no focus item (ours never
        // has one): the text fields and text views take the input methods' text themselves.
        setAttribute(Qt::WA_InputMethodEnabled, true);
        viewport()->update();
    }

    void fitToScreen(bool resizeWidget)
    {
        Rect b = Screen::main().bounds();
        for (QGraphicsItem* item : m_scene.items())
            static_cast<WindowItem*>(item)->screenDidTurn();
        m_scene.setSceneRect(b.origin.x, b.origin.y, b.size.width, b.size.height);
        if (resizeWidget) {
            // One zoom for both orientations, with which either fits the screen: a turn only
            // swaps the window's sides.
            double zoom = 1;
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect free = screen->availableGeometry();
                const double available = std::min(free.width(), free.height()) * 0.9;
                zoom = std::clamp(std::floor(available / std::max(b.size.width, b.size.height) * 4) / 4, 0.5, 2.0);
            }
            turnTo(QSize(static_cast<int>(b.size.width * zoom), static_cast<int>(b.size.height * zoom)));
        }
        fitScene();
    }

    void blackenNativeBackground() { ui::detail::blackenNativeBackground(*this, true); }
    QWidget* turnCover() const { return m_cover.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QGraphicsView::resizeEvent(event);
        fitScene();
    }
    void paintEvent(QPaintEvent* event) override
    {
        if (m_awaitingTurn)
            return;
        layoutWindows();
        QGraphicsView::paintEvent(event);
        // The picture reaches the window system once this paint is over, before the cover's
        // removal, which waits for the next turn of the event loop.
        if (m_cover && m_cover->isVisible() && !m_coverRemovalQueued) {
            m_coverRemovalQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_coverRemovalQueued = false;
                if (!m_awaitingTurn && m_cover)
                    m_cover->hide();
            });
        }
    }
    // The window system's word that the native window has taken a new size (the one asked for, or
    // one a window manager chose instead): only then does the screen paint at it (Qt takes a
    // requested size at once as the widget's own).
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
#ifdef BROVIX_HAVE_XCB
        if (!m_awaitingTurn || eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // A window manager's own notice (sent, not generated) may tell of a size not yet given.
        if (event->response_type != XCB_CONFIGURE_NOTIFY)
            return false;
        const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
        if (configure->window == static_cast<xcb_window_t>(internalWinId())
            && QSize(configure->width, configure->height) != m_nativeSizeBefore)
            QTimer::singleShot(0, this, [this] { endTurnWait(); });
#else
        (void)eventType;
        (void)message;
#endif
        return false;
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_input.mouse(TouchPhase::Began, *event, scenePoint(event->position()), 1);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        m_input.mouse(TouchPhase::Began, *event, scenePoint(event->position()), 2);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        m_input.mouse(TouchPhase::Moved, *event, scenePoint(event->position()), 0);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        m_input.mouse(TouchPhase::Ended, *event, scenePoint(event->position()), 0);
    }
    void wheelEvent(QWheelEvent* event) override
    {
        m_input.wheel(*event, scenePoint(event->position()));
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!m_input.key(*event))
            QGraphicsView::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QGraphicsView::focusInEvent(event);
        setAttribute(Qt::WA_InputMethodEnabled, true);
    }
    void inputMethodEvent(QInputMethodEvent* event) override
    {
        m_input.inputMethod(*event);
        event->accept();
    }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override
    {
        return m_input.inputMethodQuery(query, [this](Point point) {
            QPoint p = mapFromScene(QPointF(point.x, point.y));
            return Point{static_cast<double>(p.x()), static_cast<double>(p.y())};
        });
    }
    void changeEvent(QEvent* event) override
    {
        QGraphicsView::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange)
            applicationVisibilityChanged(!isMinimized());
    }
    void hideEvent(QHideEvent* event) override
    {
        QGraphicsView::hideEvent(event);
        if (event->spontaneous())
            applicationVisibilityChanged(false);
    }
    void showEvent(QShowEvent* event) override
    {
        QGraphicsView::showEvent(event);
        if (event->spontaneous())
            applicationVisibilityChanged(true);
    }

private:
    // The screen fills the widget edge to edge (Qt's fitInView keeps a margin of a few pixels, in
    // which the scene around the screen showed), centred where the widget's shape differs.
    void fitScene()
    {
        const QRectF scene = m_scene.sceneRect();
        const QSize area = viewport()->size();
        if (scene.isEmpty() || area.isEmpty())
            return;
        const double zoom = std::min(area.width() / scene.width(), area.height() / scene.height());
        setTransform(QTransform::fromScale(zoom, zoom));
        centerOn(scene.center());
    }

    // The window takes the screen's new shape turning about its centre (kept within the screen's
    // free area), and a window turned back stands where it stood before, unless it was moved in
    // between: the window manager's placement is kept, not left to chance.
    //
    // The window turns once the current turn of the main queue is over: a screen that turns the
    // window builds itself first (a game screen takes a few frames' time), and a window that
    // turned at once would show, until the first paint at its new shape, the old picture in one
    // corner and the window system's background in the rest. So the old picture stays whole
    // until the new one is ready to be painted.
    void turnTo(QSize size)
    {
        if (!isVisible()) {
            resize(size);
            return;
        }
        m_turnSize = size;
        if (m_turnQueued)
            return;
        m_turnQueued = true;
        ZEQQueue::main().async([view = QPointer<ScreenView>(this)] {
            if (!view)
                return;
            view->m_turnQueued = false;
            view->turnNow(view->m_turnSize);
        });
    }

    void turnNow(QSize size)
    {
        if (size == this->size())
            return;
        const QPoint before = pos();
        QPoint target = before + QPoint(width() / 2, height() / 2) - QPoint(size.width() / 2, size.height() / 2);
        if (m_turnedFrom && m_turnedFrom->placed == before && m_turnedFrom->size == size)
            target = m_turnedFrom->position;
        else if (QScreen* screen = this->screen()) {
            const QRect free = screen->availableGeometry();
            target.setX(std::clamp(target.x(), free.left(), std::max(free.left(), free.right() + 1 - size.width())));
            target.setY(std::clamp(target.y(), free.top(), std::max(free.top(), free.bottom() + 1 - size.height())));
        }
        const QSize sizeBefore = this->size();
        const QRect frameOffset(geometry().topLeft() - before, QSize());
        const QRect from = geometry();
        const QRect to(target + frameOffset.topLeft(), size);
        // The cover is on the screen before the request reaches a window manager: both go
        // through one connection to the window system, in order.
        if (!m_cover)
            m_cover = std::make_unique<TurnCover>();
        const QRect both = from.united(to);
        m_cover->setGeometry(both);
        m_cover->setMask(QRegion(from.translated(-both.topLeft())) + QRegion(to.translated(-both.topLeft())));
        m_cover->show();
        if (isNativeX11()) {
            m_cover->raise();
            const qreal ratio = devicePixelRatioF();
            m_nativeSizeBefore = QSize(qRound(sizeBefore.width() * ratio), qRound(sizeBefore.height() * ratio));
            m_awaitingTurn = true;
            m_turnWait.start(kTurnWaitMs);
        }
        setGeometry(to);
        m_turnedFrom = Turn{before, sizeBefore, pos()};
    }

    // The screen paints again, at the window's new shape or (should it never come) at the one it
    // has; the cover goes once that picture is on the screen.
    void endTurnWait()
    {
        if (!m_awaitingTurn)
            return;
        m_awaitingTurn = false;
        m_turnWait.stop();
        viewport()->update();
    }

    // Only a native X11 window is turned by a window system on its own time, with a window
    // manager's frame around it.
    static bool isNativeX11()
    {
        return QGuiApplication::platformName() == QLatin1String("xcb");
    }

    struct Turn {
        QPoint position; // where the window stood before it turned
        QSize size;      // and its size then
        QPoint placed;   // where the turn put it
    };
    std::optional<Turn> m_turnedFrom;
    // A window manager that draws its frame first may take a few frames' time on a busy machine.
    static constexpr int kTurnWaitMs = 1000;
    QSize m_turnSize;                  // the shape the window turns to
    bool m_turnQueued = false;         // at the end of the main queue's current turn
    bool m_awaitingTurn = false;       // asked for, not yet given
    QSize m_nativeSizeBefore;          // the shape turned from, in the window system's pixels
    QTimer m_turnWait;                 // for it, at most
    std::unique_ptr<QWidget> m_cover;  // over the window while it turns
    bool m_coverRemovalQueued = false; // after the paint at the new shape

    Point scenePoint(QPointF widgetPoint) const
    {
        QPointF p = mapToScene(widgetPoint.toPoint());
        return {p.x(), p.y()};
    }

    QGraphicsScene m_scene;
    ScreenInput m_input;
};

ScreenView* g_screenView = nullptr;

} // namespace

QWidget* screenTurnCover()
{
    return g_screenView ? g_screenView->turnCover() : nullptr;
}

QWidget* screenWidget(bool create)
{
    if (!g_screenView && create && QGuiApplication::instance() && ZEQQueue::isMainThread()) {
        g_screenView = new ScreenView();
        QObject::connect(g_screenView, &QObject::destroyed, [] { g_screenView = nullptr; });
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { delete g_screenView; });
        g_screenView->rebuild();
        g_screenView->blackenNativeBackground();
        g_screenView->show();
    }
    return g_screenView;
}

void screenWindowsChanged()
{
    if (!QCoreApplication::instance())
        return;
    if (visibleWindows().empty() && !g_screenView)
        return;
    if (auto view = static_cast<ScreenView*>(screenWidget()))
        view->rebuild();
}

void screenOrientationChanged()
{
    if (g_screenView)
        g_screenView->fitToScreen(true);
}

void layerNeedsRedraw(const Layer& layer)
{
    if (!g_screenView)
        return;
    // Only a change in a visible window repaints the screen: layers of hidden windows (such as
    // the recording's overlay, drawn off the screen) and of trees in no window are not shown.
    const Layer* root = &layer;
    while (root->superlayer())
        root = root->superlayer();
    for (Window* window : allWindows()) {
        if (&window->layer() == root) {
            if (window->isHidden())
                return;
            // Only the area of the change repaints, where it can be told cheaply.
            std::optional<Rect> area = screenAreaOfChange(layer);
            if (!area) {
                g_screenView->viewport()->update();
            } else if (!area->isEmpty()) {
                QRectF scene(area->origin.x, area->origin.y, area->size.width, area->size.height);
                g_screenView->viewport()->update(g_screenView->mapFromScene(scene).boundingRect().adjusted(-2, -2, 2, 2));
            }
            return;
        }
    }
}

} // namespace ui::detail
