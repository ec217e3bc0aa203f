/*
 * Shows the windows of the ui library in one Qt graphics view and turns Qt's mouse, wheel and key
 * events back into input for them. Windows register in a shared list, and visibleWindows() sorts
 * that list back to front for drawing; the input code walks the same order backwards to find the
 * frontmost window under a point. Layout requests gather behind one pending flag and are served by
 * a queued block or by the next paint, whichever comes first. Layer changes end up as updates of
 * the view's viewport. The view itself is made on demand and goes away when the application quits.
 */
#include "UIScreen.h"

#include "UIWindow.h"
#include "ZEQAppEnvironment.h"
#include "ZEQQueue.h"
#include "private/UIEventRouting.h"
#include "private/UIInternal.h"
#include "private/UIRenderer.h"
#include "private/UIScreenHost.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace ui {

Screen& Screen::main()
{
    static Screen screen;
    return screen;
}

Rect Screen::bounds() const
{
    const auto& profile = ZEQAppEnvironment::shared().deviceProfile();
    // The profile gives the sizes for portrait, so landscape swaps them: 320 by 480 points become
    // 480 by 320.
    if (isLandscape())
        return {0, 0, profile.screenHeightPoints, profile.screenWidthPoints};
    return {0, 0, profile.screenWidthPoints, profile.screenHeightPoints};
}

double Screen::scale() const
{
    return ZEQAppEnvironment::shared().deviceProfile().scale;
}

void Screen::setOrientation(InterfaceOrientation orientation)
{
    if (orientation == m_orientation)
        return;
    // Stored before anyone is told, so that code run by the calls below already finds the new
    // orientation.
    m_orientation = orientation;
    // Hidden windows are told too. The loop runs over a copy of the list, so a window created
    // during a callback cannot invalidate the iteration.
    for (Window* window : detail::allWindows())
        window->screenDidChangeOrientation();
    detail::screenOrientationChanged();
}

namespace detail {

void applicationVisibilityChanged(bool visible);

namespace {

// Made once and never destroyed: windows held by other process-wide objects go away during the
// exit of the process, after ordinary statics are gone.
std::vector<Window*>& g_windows = *new std::vector<Window*>();
// Not owned; unregisterWindow() clears it when the key window goes away.
Window* g_keyWindow = nullptr;
// True from a layout request until the next layoutWindows(), whoever calls that.
bool g_layoutPending = false;

// Draws one window's tree; the scene is the screen in points.
class WindowItem final : public QGraphicsItem {
public:
    explicit WindowItem(Window* window)
        : m_window(window)
    {
    }
    // Each item spans the whole screen whatever the frame of its window, in points like the scene.
    QRectF boundingRect() const override
    {
        Rect b = Screen::main().bounds();
        return QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height);
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->setRenderHint(QPainter::Antialiasing);
        paintWindowLayer(*painter, m_window->layer());
    }

private:
    Window* m_window;
};

// Return and the keypad's Enter become one key. Letters and digits give Other and are told apart
// by the text of the KeyEvent.
Key keyFor(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Up:
        return Key::Up;
    case Qt::Key_Down:
        return Key::Down;
    case Qt::Key_Left:
        return Key::Left;
    case Qt::Key_Right:
        return Key::Right;
    case Qt::Key_Space:
        return Key::Space;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Key::Return;
    case Qt::Key_Escape:
        return Key::Escape;
    case Qt::Key_Tab:
        return Key::Tab;
    case Qt::Key_Backspace:
        return Key::Backspace;
    default:
        return Key::Other;
    }
}

unsigned modifiersFor(Qt::KeyboardModifiers m)
{
    unsigned result = ModifierNone;
    if (m & Qt::ShiftModifier)
        result |= ModifierShift;
    if (m & Qt::ControlModifier)
        result |= ModifierControl;
    if (m & Qt::AltModifier)
        result |= ModifierAlt;
    if (m & Qt::MetaModifier)
        result |= ModifierMeta;
    return result;
}

// The one widget of the screen. It keeps the scene in points and leaves the zoom to the view's
// transform, so mapToScene() turns a mouse position straight into screen points.
class ScreenView final : public QGraphicsView {
public:
    ScreenView()
    {
        setScene(&m_scene);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setBackgroundBrush(Qt::black);
        setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // This covers changes the scene reports itself; layerNeedsRedraw() asks the viewport
        // directly for smaller areas.
        setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
        setMouseTracking(false);
        setFocusPolicy(Qt::StrongFocus);
        setWindowTitle(QGuiApplication::applicationDisplayName());
        fitToScreen(true);
    }
    ~ScreenView() override
    {
        // The items only point at windows; they go before the scene does.
        m_scene.clear();
    }

    void rebuild()
    {
        m_scene.clear();
        int z = 0;
        for (Window* window : visibleWindows()) {
            // The scene owns the item once it is added, and the clear() above deletes it at the
            // next rebuild. The rising z value keeps the back to front order of visibleWindows().
            auto item = new WindowItem(window);
            item->setZValue(z++);
            m_scene.addItem(item);
        }
        viewport()->update();
    }

    void fitToScreen(bool resizeWidget)
    {
        Rect b = Screen::main().bounds();
        m_scene.setSceneRect(b.origin.x, b.origin.y, b.size.width, b.size.height);
        if (resizeWidget) {
            double zoom = 1;
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                double available = screen->availableGeometry().height() * 0.9;
                // The zoom goes down to a quarter step and stays between 0.5 and 2. With 1000
                // pixels available and a screen of 480 points, 900 / 480 is 1.875, which gives
                // 1.75 and a widget 840 pixels high.
                zoom = std::clamp(std::floor(available / b.size.height * 4) / 4, 0.5, 2.0);
            }
            resize(static_cast<int>(b.size.width * zoom), static_cast<int>(b.size.height * zoom));
        }
        // Needed even after resize(): a view not yet shown, or one that already has this size,
        // gets no resize event at this point.
        fitInView(m_scene.sceneRect(), Qt::KeepAspectRatio);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QGraphicsView::resizeEvent(event);
        fitInView(m_scene.sceneRect(), Qt::KeepAspectRatio);
    }
    void paintEvent(QPaintEvent* event) override
    {
        // Frames must be current before the items draw. This also clears the pending flag, so a
        // layout block still in the queue finds nothing to do.
        layoutWindows();
        QGraphicsView::paintEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override { touch(TouchPhase::Began, event, 1); }
    // Qt sends this in place of the second press of a double click, so it has to begin a touch of
    // its own.
    void mouseDoubleClickEvent(QMouseEvent* event) override { touch(TouchPhase::Began, event, 2); }
    void mouseMoveEvent(QMouseEvent* event) override { touch(TouchPhase::Moved, event, m_tapCount); }
    void mouseReleaseEvent(QMouseEvent* event) override { touch(TouchPhase::Ended, event, m_tapCount); }
    void wheelEvent(QWheelEvent* event) override
    {
        // One notch of the wheel (120 eighths of a degree) scrolls 40 points; touchpads report
        // pixels, taken here as points.
        QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) * (40.0 / 120.0) : QPointF(event->pixelDelta());
        QPointF scenePoint = mapToScene(event->position().toPoint());
        Point point{scenePoint.x(), scenePoint.y()};
        auto windows = visibleWindows();
        // From the front backwards; the first window that takes input and contains the point gets
        // the scroll, and those behind it get nothing.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            Window* window = *it;
            if (window->isUserInteractionEnabled() && window->frame().contains(point)) {
                // Both signs are turned: one notch with an angle delta of 120 makes 40 points and
                // is routed as -40.
                routeScrollWheel(*window, window->convertPointFrom(point, nullptr), -delta.x(), -delta.y());
                break;
            }
        }
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        KeyEvent key{keyFor(event->key()), event->text().toStdString(), modifiersFor(event->modifiers())};
        // Keys go to the window of the first responder (an alert, a text field), else to the key
        // window.
        Window* window = keyWindow();
        // The first responder counts only if it is a view in a window that is not hidden;
        // otherwise the key window keeps the key.
        if (auto first = dynamic_cast<View*>(firstResponder()); first && first->window() && !first->window()->isHidden())
            window = first->window();
        if (!window || !window->sendKey(key))
            QGraphicsView::keyPressEvent(event);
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
        // Spontaneous events come from the window system. Hiding or showing the widget from within
        // the program does not count as a change of the application's visibility.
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
    void touch(TouchPhase phase, QMouseEvent* event, int tapCount)
    {
        // A move has no button of its own, so the held buttons are looked at as well. Releases
        // pass in any case, so that a touch can end.
        if (event->button() != Qt::LeftButton && !(event->buttons() & Qt::LeftButton) && phase != TouchPhase::Ended)
            return;
        QPointF scenePoint = mapToScene(event->position().toPoint());
        Point point{scenePoint.x(), scenePoint.y()};
        if (phase == TouchPhase::Began) {
            // A press chooses the window, and the later moves and the release go to that same
            // window even when the pointer has left its frame. A press outside every window leaves
            // null, which drops the rest of the touch.
            m_touchWindow = nullptr;
            auto windows = visibleWindows();
            for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
                Window* window = *it;
                if (window->isUserInteractionEnabled() && window->frame().contains(point)) {
                    m_touchWindow = window;
                    break;
                }
            }
            m_tapCount = tapCount;
        }
        if (!m_touchWindow)
            return;
        // The window may have been destroyed since the press. The pointer is only compared with
        // the registered ones before it is used.
        auto windows = allWindows();
        if (std::find(windows.begin(), windows.end(), m_touchWindow) == windows.end()) {
            m_touchWindow = nullptr;
            return;
        }
        Window* window = m_touchWindow;
        // Cleared before the delivery, so handlers that run inside sendTouch() find no touch in
        // progress here.
        if (phase == TouchPhase::Ended)
            m_touchWindow = nullptr;
        // Qt counts the time stamp in milliseconds and the window gets seconds: 2500 becomes 2.5.
        window->sendTouch(phase, window->convertPointFrom(point, nullptr), modifiersFor(event->modifiers()), tapCount,
                          static_cast<double>(event->timestamp()) / 1000.0);
    }

    QGraphicsScene m_scene;
    // Not owned, and it can outlast its window; touch() checks it against allWindows() before use.
    Window* m_touchWindow = nullptr;
    int m_tapCount = 1;
};

ScreenView* g_screenView = nullptr;

} // namespace

void registerWindow(Window* window)
{
    g_windows.push_back(window);
}

// The window leaves the list before the screen is rebuilt, so no new item points at it.
void unregisterWindow(Window* window)
{
    g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), window), g_windows.end());
    if (g_keyWindow == window)
        g_keyWindow = nullptr;
    screenWindowsChanged();
}

// Returns a copy, which callers can walk while windows come and go.
std::vector<Window*> allWindows()
{
    return g_windows;
}

// Sorted back to front by level, then by the order of showing. Windows with level and show order
// (0, 5), (1, 1) and (0, 3) come out as (0, 3), (0, 5), (1, 1).
std::vector<Window*> visibleWindows()
{
    std::vector<Window*> visible;
    for (Window* window : g_windows)
        if (!window->isHidden())
            visible.push_back(window);
    std::stable_sort(visible.begin(), visible.end(), [](const Window* a, const Window* b) {
        return a->windowLevel() != b->windowLevel() ? a->windowLevel() < b->windowLevel() : a->showOrder() < b->showOrder();
    });
    return visible;
}

Window* keyWindow()
{
    return g_keyWindow;
}

void setKeyWindow(Window* window)
{
    g_keyWindow = window;
}

// Gives null as long as there is no view and it may not be made: creation needs the caller's
// consent, an application object and the main thread, as Qt widgets do.
QWidget* screenWidget(bool create)
{
    if (!g_screenView && create && QGuiApplication::instance() && ZEQQueue::isMainThread()) {
        g_screenView = new ScreenView();
        // Whoever deletes the view, the pointer returns to null and the functions here stop using
        // it.
        QObject::connect(g_screenView, &QObject::destroyed, [] { g_screenView = nullptr; });
        // Widgets have to go before the application object does. If the view is already gone, this
        // deletes null, which does nothing.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { delete g_screenView; });
        g_screenView->rebuild();
        g_screenView->show();
    }
    return g_screenView;
}

void screenWindowsChanged()
{
    if (!QCoreApplication::instance())
        return;
    // Without visible windows no view is made just to stay empty, but an existing one is rebuilt
    // so that the last window disappears from it.
    if (visibleWindows().empty() && !g_screenView)
        return;
    if (auto view = static_cast<ScreenView*>(screenWidget()))
        view->rebuild();
}

void screenOrientationChanged()
{
    // A view made later reads the bounds in its constructor, so nothing is lost when there is none
    // yet.
    if (g_screenView)
        g_screenView->fitToScreen(true);
}

void layoutWindows()
{
    // Cleared before the work, so a request made during the layout queues another pass instead of
    // being swallowed.
    g_layoutPending = false;
    for (Window* window : visibleWindows())
        window->layoutIfNeeded();
}

void scheduleLayout()
{
    if (g_layoutPending)
        return;
    g_layoutPending = true;
    ZEQQueue::main().async([] {
        // A paint may have done the layout since this block was queued. If a new request followed
        // that paint, two blocks are waiting: the first does the work and the second finds the
        // flag cleared.
        if (g_layoutPending)
            layoutWindows();
    });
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
    for (Window* window : g_windows) {
        if (&window->layer() == root) {
            if (window->isHidden())
                return;
            // Only the area of the change repaints, where it can be told cheaply.
            std::optional<Rect> area = screenAreaOfChange(layer);
            // No value means that the area is not known, so everything repaints; an empty area
            // means that nothing visible changed.
            if (!area) {
                g_screenView->viewport()->update();
            } else if (!area->isEmpty()) {
                QRectF scene(area->origin.x, area->origin.y, area->size.width, area->size.height);
                // The mapped corners are whole pixels, so two pixels are added on each side to
                // cover rounding and smoothed edges.
                g_screenView->viewport()->update(g_screenView->mapFromScene(scene).boundingRect().adjusted(-2, -2, 2, 2));
            }
            return;
        }
    }
}

} // namespace detail
} // namespace ui
