/*
 * Drives the screen from a test: it steps time, takes and compares pictures, and sends input.
 * Input goes as Qt events straight to the screen's widget or its viewport with sendEvent, so the
 * handlers have run when the call returns; the main queue is then drained, so that the work they
 * queued there is done before the test looks at the result. Points are given in a view's or
 * window's coordinates and converted to screen points, which are the scene coordinates of the
 * graphics view. Pictures come either from painting the window layers into a canvas or from the
 * widget's own paint.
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
#include <QAbstractScrollArea>
#include <QGraphicsView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>
#include <QWheelEvent>

#include <cmath>
#include <stdexcept>

namespace ui::Testing {

// The first drain lets queued work change the views before the animations move; the second runs
// what the animations queued in turn, so that it does not wait for the next frame.
void tick()
{
    ZEQQueue::drainMain();
    AnimationDriver::shared().tick();
    ZEQQueue::drainMain();
}

// Ticks once before the clock moves, so work already waiting runs at the old time, and 0 seconds
// still gives one tick. The last frame is cut to fit: 0.04 seconds goes as two frames of a
// sixtieth and one of about 0.0067. frameSeconds must be above zero, or the remaining time never
// shrinks.
void advance(double seconds, double frameSeconds)
{
    auto clock = std::dynamic_pointer_cast<ZEQVirtualClock>(ZEQClock::sharedPointer());
    if (!clock)
        throw std::logic_error("ui::Testing::advance needs a virtual clock");
    tick();
    double left = seconds;
    // Repeated subtraction can leave a rounding remainder, which must not become a frame of its
    // own.
    while (left > 1e-9) {
        double step = std::min(frameSeconds, left);
        clock->advance(step);
        left -= step;
        tick();
    }
}

ZEQImage renderScreen(double scale)
{
    if (scale <= 0)
        scale = Screen::main().scale();
    Rect b = Screen::main().bounds();
    // Rounded up so that a partly covered pixel is kept: 100.5 points at scale 1 need 101 pixels.
    QImage canvas = detail::makeCanvas(static_cast<int>(std::ceil(b.width() * scale)), static_cast<int>(std::ceil(b.height() * scale)),
                                       true);
    {
        // The inner block ends the painter before the canvas is read below.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        // Layers are painted where the last layout put them, so pending layout has to be done
        // first.
        detail::layoutWindows();
        for (Window* window : detail::visibleWindows())
            detail::paintLayer(painter, window->layer(), QTransform::fromScale(scale, scale), 1.0);
    }
    return ZEQImageQt::fromQImage(canvas, scale);
}

bool writePNG(const ZEQImage& image, const std::string& path)
{
    return !image.isNull() && ZEQImageQt::toQImage(image).save(QString::fromStdString(path), "PNG");
}

// A file that cannot be loaded leaves the QImage null, and that null image is what gets converted.
ZEQImage readPNG(const std::string& path)
{
    QImage image(QString::fromStdString(path));
    return ZEQImageQt::fromQImage(image);
}

// Null images or differing sizes answer with the struct's defaults, the largest possible
// difference, so a caller that looks only at the numbers still sees a mismatch.
ImageDifference compare(const ZEQImage& a, const ZEQImage& b, int tolerance)
{
    ImageDifference result;
    if (a.isNull() || b.isNull() || a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return result;
    result.sameSize = true;
    // One format for both, with 32 bits a pixel and alpha not multiplied in, so that the scan
    // lines can be read as QRgb below.
    QImage qa = ZEQImageQt::toQImage(a).convertToFormat(QImage::Format_ARGB32);
    QImage qb = ZEQImageQt::toQImage(b).convertToFormat(QImage::Format_ARGB32);
    long differing = 0;
    int largest = 0;
    for (int y = 0; y < qa.height(); ++y) {
        auto ra = reinterpret_cast<const QRgb*>(qa.constScanLine(y));
        auto rb = reinterpret_cast<const QRgb*>(qb.constScanLine(y));
        for (int x = 0; x < qa.width(); ++x) {
            // A pixel differs by its worst channel, alpha included: green 10 against 14 with the
            // rest equal gives 4, which counts at a tolerance of 3 but not at 4.
            int d = std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                              std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
            largest = std::max(largest, d);
            if (d > tolerance)
                ++differing;
        }
    }
    result.largestChannelDifference = largest;
    result.differingFraction = static_cast<double>(differing) / (static_cast<double>(qa.width()) * qa.height());
    return result;
}

// The edges are cut to whole pixels and the far one is excluded: from 2.7 to 5.2 the pixels 2, 3
// and 4 are compared. Unlike compare, this accepts images of different sizes and leaves the top
// byte of each pixel out. With no pixel in both images the answer is 0.
double differingShare(const ZEQImage& a, const ZEQImage& b, Rect pixels, int tolerance)
{
    int differing = 0;
    int all = 0;
    for (int y = static_cast<int>(pixels.minY()); y < static_cast<int>(pixels.maxY()); ++y) {
        for (int x = static_cast<int>(pixels.minX()); x < static_cast<int>(pixels.maxX()); ++x) {
            if (x < 0 || y < 0 || x >= a.pixelWidth() || y >= a.pixelHeight() || x >= b.pixelWidth() || y >= b.pixelHeight())
                continue;
            ++all;
            const std::uint32_t p = a.pixel(x, y);
            const std::uint32_t q = b.pixel(x, y);
            for (int shift : {0, 8, 16}) {
                if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) > tolerance) {
                    ++differing;
                    // One channel is enough; going on would count the same pixel twice.
                    break;
                }
            }
        }
    }
    return all ? static_cast<double>(differing) / all : 0;
}

namespace {

Qt::KeyboardModifiers qtModifiers(unsigned modifiers)
{
    Qt::KeyboardModifiers result;
    if (modifiers & ModifierShift)
        result |= Qt::ShiftModifier;
    if (modifiers & ModifierControl)
        result |= Qt::ControlModifier;
    if (modifiers & ModifierAlt)
        result |= Qt::AltModifier;
    if (modifiers & ModifierMeta)
        result |= Qt::MetaModifier;
    return result;
}

// Sends one left-button event at a screen point, and does nothing without a widget. The widget
// must be a QGraphicsView, as the cast is unchecked.
void sendMouse(QEvent::Type type, Point screenPoint, unsigned modifiers)
{
    auto view = static_cast<QGraphicsView*>(detail::screenWidget());
    if (!view)
        return;
    // Layout first, so that the event meets the views where they now belong.
    detail::layoutWindows();
    QPointF local = view->mapFromScene(QPointF(screenPoint.x, screenPoint.y));
    QPointF global = view->viewport()->mapToGlobal(local);
    // Qt wants the buttons held after the event: none after a release, the left one otherwise. A
    // move therefore always counts as a drag, even with no press before it.
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, global, Qt::LeftButton, buttons, qtModifiers(modifiers));
    // A scroll area takes its mouse events through the viewport, whose coordinates local is in.
    QCoreApplication::sendEvent(view->viewport(), &event);
}

Point screenPointOf(const View& view, Point location)
{
    return view.convertPoint(location, nullptr);
}

} // namespace

void click(Window& window, Point location, unsigned modifiers)
{
    // Converted once, so the release lands on the same screen point even if the press moves the
    // window's content.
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

void doubleTap(View& view, Point location)
{
    Point screen = screenPointOf(view, location);
    sendMouse(QEvent::MouseButtonPress, screen, ModifierNone);
    sendMouse(QEvent::MouseButtonRelease, screen, ModifierNone);
    // Qt sends the second press of a double click as a double-click event in place of a press. The
    // main queue is not drained between the clicks, and the virtual clock does not move.
    sendMouse(QEvent::MouseButtonDblClick, screen, ModifierNone);
    sendMouse(QEvent::MouseButtonRelease, screen, ModifierNone);
    ZEQQueue::drainMain();
}

void tap(View& view)
{
    Rect b = view.bounds();
    tap(view, b.center());
}

// Each point is converted as its event is sent, so a view that moves during the drag takes the
// later points with it. From 0 to 80 in 8 steps the moves fall at 10, 20 and so on up to 80,
// followed by the release at 80. With no steps there is just a press and a release.
void drag(View& view, Point from, Point to, int steps)
{
    sendMouse(QEvent::MouseButtonPress, screenPointOf(view, from), ModifierNone);
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        sendMouse(QEvent::MouseMove, screenPointOf(view, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}), ModifierNone);
    }
    sendMouse(QEvent::MouseButtonRelease, screenPointOf(view, to), ModifierNone);
    ZEQQueue::drainMain();
}

namespace {

// The Qt key (and the modifiers it needs) of a key or command.
std::pair<int, Qt::KeyboardModifiers> qtKeyFor(Key key)
{
    // Takes the first key combination the platform binds to the command, split into key and
    // modifiers; for copying on Linux that is C with Control.
    auto shortcut = [](QKeySequence::StandardKey standard) {
        const QKeyCombination combination = QKeySequence(standard)[0];
        return std::make_pair(static_cast<int>(combination.key()), combination.keyboardModifiers());
    };
    switch (key) {
    case Key::Up:
        return {Qt::Key_Up, {}};
    case Key::Down:
        return {Qt::Key_Down, {}};
    case Key::Left:
        return {Qt::Key_Left, {}};
    case Key::Right:
        return {Qt::Key_Right, {}};
    case Key::Space:
        return {Qt::Key_Space, {}};
    case Key::Return:
        return {Qt::Key_Return, {}};
    case Key::Escape:
        return {Qt::Key_Escape, {}};
    case Key::Tab:
        return {Qt::Key_Tab, {}};
    case Key::Backspace:
        return {Qt::Key_Backspace, {}};
    case Key::Delete:
        return {Qt::Key_Delete, {}};
    case Key::Home:
        return {Qt::Key_Home, {}};
    case Key::End:
        return {Qt::Key_End, {}};
    case Key::Copy:
        return shortcut(QKeySequence::Copy);
    case Key::Cut:
        return shortcut(QKeySequence::Cut);
    case Key::Paste:
        return shortcut(QKeySequence::Paste);
    case Key::SelectAll:
        return shortcut(QKeySequence::SelectAll);
    // Has no Qt key of its own, so the event tells only its text and modifiers.
    case Key::Other:
        break;
    }
    return {Qt::Key_unknown, {}};
}

} // namespace

namespace {

// The screen's widget, at `zoom` device pixels a point when one is given.
QWidget* zoomedScreenWidget(double zoom)
{
    QWidget* view = detail::screenWidget(false);
    if (view && zoom > 0) {
        const Rect b = Screen::main().bounds();
        // 1001 points at a zoom of 1.5 make 1501.5, rounded to 1502 pixels.
        const QSize size(static_cast<int>(std::lround(b.width() * zoom)), static_cast<int>(std::lround(b.height() * zoom)));
        // A widget already at this size is left alone, so that repeated frames cause no resize
        // work.
        if (view->size() != size)
            view->resize(size);
    }
    return view;
}

} // namespace

ZEQImage paintScreenWidget(double zoom)
{
    QWidget* view = zoomedScreenWidget(zoom);
    // The picture gets scale 1, whatever the zoom, so its points are the widget's pixels.
    return view ? ZEQImageQt::fromQImage(view->grab().toImage(), 1) : ZEQImage();
}

// A scroll area shows its content in its viewport, so that is what gets repainted. repaint() has
// painted by the time it returns, whereas update() would only schedule it.
bool drawScreenWidget(double zoom)
{
    QWidget* view = zoomedScreenWidget(zoom);
    if (!view)
        return false;
    // Painted now into the window's own pixels, which a change asked to be painted anyway: the
    // paint asked for is the one done here.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(view))
        area->viewport()->repaint();
    else
        view->repaint();
    return true;
}

Rect screenWindowFrame()
{
    QWidget* view = detail::screenWidget(false);
    if (!view)
        return {};
    return {static_cast<double>(view->pos().x()), static_cast<double>(view->pos().y()), static_cast<double>(view->width()),
            static_cast<double>(view->height())};
}

void placeScreenWindow(Point topLeft)
{
    if (QWidget* view = detail::screenWidget(false))
        view->move(static_cast<int>(topLeft.x), static_cast<int>(topLeft.y));
}

void pressKey(Key key, const std::string& text, unsigned modifiers)
{
    auto view = detail::screenWidget();
    if (!view)
        return;
    auto [code, needed] = qtKeyFor(key);
    // The command's own modifiers join the caller's: a copy with ModifierShift, where copying is
    // Control and C, goes out as Control, Shift and C.
    const Qt::KeyboardModifiers held = needed | qtModifiers(modifiers);
    QKeyEvent press(QEvent::KeyPress, code, held, QString::fromStdString(text));
    QCoreApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, code, held, QString::fromStdString(text));
    QCoreApplication::sendEvent(view, &release);
    ZEQQueue::drainMain();
}

void inputMethod(const std::string& preedit, const std::string& commit, long replacementStart, std::size_t replacementLength)
{
    auto view = detail::screenWidget();
    if (!view)
        return;
    const QString preeditText = QString::fromStdString(preedit);
    // Puts a visible caret one character wide after the composition: for a preedit of three
    // characters it stands at 3.
    QList<QInputMethodEvent::Attribute> attributes{{QInputMethodEvent::Cursor, static_cast<int>(preeditText.size()), 1}};
    QInputMethodEvent event(preeditText, attributes);
    // The replaced stretch counts characters here and UTF-16 units in Qt: the tests keep to the
    // basic plane, where the two agree.
    event.setCommitString(QString::fromStdString(commit), static_cast<int>(replacementStart), static_cast<int>(replacementLength));
    QCoreApplication::sendEvent(view, &event);
    ZEQQueue::drainMain();
}

// Together with moveTo and release this makes up a drag whose main queue is drained after each
// part, where drag() drains it only at the end.
void press(View& view, Point location, unsigned modifiers)
{
    sendMouse(QEvent::MouseButtonPress, screenPointOf(view, location), modifiers);
    ZEQQueue::drainMain();
}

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
    // Qt counts a wheel notch as 120 units of angle, so two notches send 240. The pixel delta
    // stays empty, as with a plain mouse wheel.
    QWheelEvent event(local, global, QPoint(), QPoint(notchesX * 120, notchesY * 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(widget->viewport(), &event);
    ZEQQueue::drainMain();
}

} // namespace ui::Testing
