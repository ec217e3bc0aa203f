/*
 * Drives the user interface from test code and looks at the result. Time moves by stepping a
 * virtual clock and running the main queue and the animations after each step. Input is made as Qt
 * events and sent to the screen's view, so it passes through the same handlers as that of a real
 * user, and the main queue is then drained so that the work it caused is done on return. The
 * screen can also be drawn into an image without the view, and two images compared pixel by pixel.
 */
#include "UITesting.h"

#include "UIDisplayLink.h"
#include "UIScreen.h"
#include "UIWindow.h"
#include "ZEQClock.h"
#include "ZEQImageQt.h"
#include "ZEQQueue.h"
#include "private/UIQt.h"
#include "private/UIRenderer.h"
#include "private/UIScreenHost.h"

#include <QCoreApplication>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <stdexcept>

namespace ui::Testing {

// The first drain runs work that may start or change animations before they are stepped; the
// second runs what the animation step itself queued.
void tick()
{
    ZEQQueue::drainMain();
    AnimationDriver::shared().tick();
    ZEQQueue::drainMain();
}

void advance(double seconds, double frameSeconds)
{
    auto clock = std::dynamic_pointer_cast<ZEQVirtualClock>(ZEQClock::sharedPointer());
    if (!clock)
        throw std::logic_error("ui::Testing::advance needs a virtual clock");
    // Work already waiting runs at the old time, before the clock moves.
    tick();
    double left = seconds;
    // Repeated subtraction can leave a tiny rest from rounding, which must not count as one more
    // frame.
    while (left > 1e-9) {
        double step = std::min(frameSeconds, left);
        clock->advance(step);
        left -= step;
        tick();
    }
}

ZEQImage renderScreen(double scale)
{
    // Zero or less stands for the scale of the device.
    if (scale <= 0)
        scale = Screen::main().scale();
    Rect b = Screen::main().bounds();
    // Rounded up so that a partial pixel at the edge still has room: 375 points at scale 1.5 are
    // 562.5 and make 563 pixels.
    QImage canvas = detail::makeCanvas(static_cast<int>(std::ceil(b.width() * scale)), static_cast<int>(std::ceil(b.height() * scale)), true);
    {
        // The painter lives in a block of its own, so it has finished with the canvas before the
        // image is handed on.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        detail::layoutWindows();
        // Back to front, so the windows in front cover those behind.
        for (Window* window : detail::visibleWindows())
            detail::paintLayer(painter, window->layer(), QTransform::fromScale(scale, scale), 1.0);
    }
    return ZEQImageQt::fromQImage(canvas, scale);
}

bool writePNG(const ZEQImage& image, const std::string& path)
{
    // A null image gives false and writes no file.
    return !image.isNull() && ZEQImageQt::toQImage(image).save(QString::fromStdString(path), "PNG");
}

ZEQImage readPNG(const std::string& path)
{
    QImage image(QString::fromStdString(path));
    return ZEQImageQt::fromQImage(image);
}

ImageDifference compare(const ZEQImage& a, const ZEQImage& b, int tolerance)
{
    ImageDifference result;
    // Images that are null or differ in size are not compared; the result keeps its initial
    // values.
    if (a.isNull() || b.isNull() || a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return result;
    result.sameSize = true;
    // Both go to the same format of 32 bits a pixel without premultiplied alpha, which is what
    // lets the rows be read as QRgb and the channels be compared directly.
    QImage qa = ZEQImageQt::toQImage(a).convertToFormat(QImage::Format_ARGB32);
    QImage qb = ZEQImageQt::toQImage(b).convertToFormat(QImage::Format_ARGB32);
    long differing = 0;
    int largest = 0;
    for (int y = 0; y < qa.height(); ++y) {
        auto ra = reinterpret_cast<const QRgb*>(qa.constScanLine(y));
        auto rb = reinterpret_cast<const QRgb*>(qb.constScanLine(y));
        for (int x = 0; x < qa.width(); ++x) {
            // A pixel differs by its worst channel. Changes of 2, 0, 5 and 0 give 5, which counts
            // at tolerance 4 but not at tolerance 5.
            int d = std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                              std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
            // Taken over all pixels, also those within the tolerance.
            largest = std::max(largest, d);
            if (d > tolerance)
                ++differing;
        }
    }
    result.largestChannelDifference = largest;
    // 50 differing pixels in an image of 100 by 200 give 0.0025. The width is made a double first,
    // so the product cannot overflow an int.
    result.differingFraction = static_cast<double>(differing) / (static_cast<double>(qa.width()) * qa.height());
    return result;
}

namespace {

// Sends one event of the left button at a point of the screen, and does nothing if there is no
// view. The handlers have run when it returns, since sendEvent() delivers at once.
void sendMouse(QEvent::Type type, Point screenPoint, unsigned modifiers)
{
    auto view = static_cast<QGraphicsView*>(detail::screenWidget());
    if (!view)
        return;
    // The window and view under the point are found by their frames, so pending layout is done
    // first.
    detail::layoutWindows();
    // Undoes the view's zoom and rounds to whole pixels, so the point that arrives can be a
    // fraction of a point off.
    QPointF local = view->mapFromScene(QPointF(screenPoint.x, screenPoint.y));
    QPointF global = view->viewport()->mapToGlobal(local);
    Qt::KeyboardModifiers qtModifiers;
    if (modifiers & ModifierShift)
        qtModifiers |= Qt::ShiftModifier;
    if (modifiers & ModifierControl)
        qtModifiers |= Qt::ControlModifier;
    if (modifiers & ModifierAlt)
        qtModifiers |= Qt::AltModifier;
    if (modifiers & ModifierMeta)
        qtModifiers |= Qt::MetaModifier;
    // These are the buttons held after the event, so a release has none.
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, global, Qt::LeftButton, buttons, qtModifiers);
    QCoreApplication::sendEvent(view->viewport(), &event);
}

Point screenPointOf(const View& view, Point location)
{
    return view.convertPoint(location, nullptr);
}

} // namespace

void click(Window& window, Point location, unsigned modifiers)
{
    // Worked out once, so the release lands at the same place on the screen even if the press
    // moved the window.
    Point screen = window.convertPoint(location, nullptr);
    sendMouse(QEvent::MouseButtonPress, screen, modifiers);
    sendMouse(QEvent::MouseButtonRelease, screen, modifiers);
    ZEQQueue::drainMain();
}

void tap(View& view, Point location)
{
    Point screen = screenPointOf(view, location);
    sendMouse(QEvent::MouseButtonPress, screen, ModifierNone);
    sendMouse(QEvent::MouseButtonRelease, screen, ModifierNone);
    ZEQQueue::drainMain();
}

void tap(View& view)
{
    Rect b = view.bounds();
    tap(view, b.center());
}

// Sends the press, then evenly spaced moves, the last of them at the end point, then the release.
// From x 0 to 100 in 4 steps the moves are at 25, 50, 75 and 100; with 0 steps there is only the
// press and the release.
void drag(View& view, Point from, Point to, int steps)
{
    sendMouse(QEvent::MouseButtonPress, screenPointOf(view, from), ModifierNone);
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        // Converted anew for each step, so if the view itself moves with the drag, the later
        // points move along with it.
        sendMouse(QEvent::MouseMove, screenPointOf(view, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}), ModifierNone);
    }
    sendMouse(QEvent::MouseButtonRelease, screenPointOf(view, to), ModifierNone);
    ZEQQueue::drainMain();
}

void pressKey(Key key, const std::string& text)
{
    auto view = detail::screenWidget();
    if (!view)
        return;
    // Key::Other keeps this code, which keyFor() maps back to Other; the characters travel in the
    // text.
    int code = Qt::Key_unknown;
    switch (key) {
    case Key::Up:
        code = Qt::Key_Up;
        break;
    case Key::Down:
        code = Qt::Key_Down;
        break;
    case Key::Left:
        code = Qt::Key_Left;
        break;
    case Key::Right:
        code = Qt::Key_Right;
        break;
    case Key::Space:
        code = Qt::Key_Space;
        break;
    case Key::Return:
        code = Qt::Key_Return;
        break;
    case Key::Escape:
        code = Qt::Key_Escape;
        break;
    case Key::Tab:
        code = Qt::Key_Tab;
        break;
    case Key::Backspace:
        code = Qt::Key_Backspace;
        break;
    case Key::Other:
        break;
    }
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString::fromStdString(text));
    // Keys go to the view itself, while mouse and wheel events go to its viewport.
    QCoreApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString::fromStdString(text));
    QCoreApplication::sendEvent(view, &release);
    ZEQQueue::drainMain();
}

// Leaves the touch open, so a test can look at the state in between; moveTo() and release() carry
// it on.
void press(View& view, Point location, unsigned modifiers)
{
    sendMouse(QEvent::MouseButtonPress, screenPointOf(view, location), modifiers);
    ZEQQueue::drainMain();
}

// Reaches a window only after a press that hit one, as the view drops moves that belong to no
// touch.
void moveTo(View& view, Point location, unsigned modifiers)
{
    sendMouse(QEvent::MouseMove, screenPointOf(view, location), modifiers);
    ZEQQueue::drainMain();
}

void release(View& view, Point location, unsigned modifiers)
{
    sendMouse(QEvent::MouseButtonRelease, screenPointOf(view, location), modifiers);
    ZEQQueue::drainMain();
}

void scrollWheel(View& view, Point location, int notchesX, int notchesY)
{
    auto widget = static_cast<QGraphicsView*>(detail::screenWidget());
    if (!widget)
        return;
    detail::layoutWindows();
    Point screen = screenPointOf(view, location);
    QPointF local = widget->mapFromScene(QPointF(screen.x, screen.y));
    QPointF global = widget->viewport()->mapToGlobal(local);
    // The pixel delta stays null, which makes the view use the angle: 2 notches are 240 and scroll
    // by 80 points.
    QWheelEvent event(local, global, QPoint(), QPoint(notchesX * 120, notchesY * 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget->viewport(), &event);
    ZEQQueue::drainMain();
}

} // namespace ui::Testing
