#pragma once

#include "UIView.h"

#include <memory>

namespace ui {

class ViewController;

// A window: the root of a view tree on the screen. Windows are drawn in the order of their levels
// (then of their showing), hidden ones not at all. A new window is hidden.
//
// A window always covers its frame on the screen, and its transform scales its canvas instead of
// growing it: with a scale s its bounds are its frame divided by s. So the interface can be laid
// out on a canvas 320 points wide and shown across the whole width of any screen.
class Window : public View {
public:
    static constexpr double LevelNormal = 0;
    static constexpr double LevelStatusBar = 1000;
    static constexpr double LevelAlert = 2000;

    explicit Window(const Rect& frame);
    Window(); // the main screen's bounds
    ~Window() override;

    double windowLevel() const { return m_level; }
    void setWindowLevel(double level);
    void setHidden(bool hidden) override;
    void setTransform(const AffineTransform& transform) override;
    void setFrame(const Rect& frame) override;
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;

    const std::shared_ptr<ViewController>& rootViewController() const { return m_rootViewController; }
    // The root screen's view is loaded and put into the window when the window is first shown
    // (at once when it is visible already).
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // Follows a turn of the screen: the frame becomes the screen's new bounds, the canvas keeps
    // its scale.
    void screenDidChangeOrientation();

    // Events from the screen, in the window's coordinates.
    void sendTouch(TouchPhase phase, Point location, unsigned modifiers, int tapCount, double timestamp);
    bool sendKey(const KeyEvent& event);

    // A number that grows each time a window is shown: it orders windows of one level.
    std::uint64_t showOrder() const { return m_showOrder; }

private:
    double canvasScale() const;
    void updateRootAppearance(bool appearing);
    void installRootView();

    double m_level = LevelNormal;
    std::shared_ptr<ViewController> m_rootViewController;
    bool m_rootViewInstalled = false;
    std::shared_ptr<View> m_touchView;
    Point m_lastTouchLocation;
    std::uint64_t m_showOrder = 0;
};

} // namespace ui
