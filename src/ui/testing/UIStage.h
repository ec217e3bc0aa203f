#pragma once

// The stage of a screen test: a window on screen that shows the screen under test, and the stepped
// time to move it on (see UIStepping.h). Made, used and dropped on the main thread, under the
// test's virtual clock when it steps.

#include "UIStepping.h"

#include <functional>
#include <memory>

namespace ui {
class NavigationController;
class View;
class ViewController;
class Window;
}

namespace ui::Testing {

class Stage {
public:
    enum class Presentation {
        AsRoot,       // the screen is the window's root view controller
        InNavigation, // the screen is the root of a navigation controller, which is the window's root
    };

    // A plain root screen, for tests that put views where the mouse can reach them.
    Stage();
    // Shows the window with the screen (which loads its view and makes it appear).
    explicit Stage(std::shared_ptr<ViewController> screen, Presentation presentation = Presentation::AsRoot);
    // As above, on a window that scales a canvas this many points wide across the screen's width, as
    // the game's window does (set before the window shows, so the screen appears at the canvas size).
    Stage(std::shared_ptr<ViewController> screen, Presentation presentation, double canvasWidth);
    // Takes the window off the screen, so that the screen disappears before the test's other
    // objects go.
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // The root view controller's view. Pointer positions given in its coordinates do not move when
    // content scrolls.
    View& screen();
    // Takes the window off the screen before the stage goes (the screen disappears).
    void hide();

    // The stepped time of UIStepping.h, at hand on the stage.
    void step(double steppedSeconds) { ui::Testing::step(steppedSeconds); }
    bool stepUntil(const std::function<bool()>& condition, double steppedSeconds = 600)
    {
        return ui::Testing::stepUntil(condition, steppedSeconds);
    }
    bool stepSettledUntil(const std::function<bool()>& condition, double steppedSeconds = 600, double settleLimitSeconds = 30)
    {
        return ui::Testing::stepSettledUntil(condition, steppedSeconds, settleLimitSeconds);
    }
    bool settle(double realSeconds = 30) { return ui::Testing::settle(realSeconds); }

    const std::shared_ptr<Window> window;
    // The navigation controller over the screen when it is shown in one, otherwise null (made
    // before the root, which it may be).
    const std::shared_ptr<NavigationController> navigation;
    // The window's root: the screen, or the navigation controller over it.
    const std::shared_ptr<ViewController> root;
};

} // namespace ui::Testing
