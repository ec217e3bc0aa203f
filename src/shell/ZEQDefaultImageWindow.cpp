/*
 * Covers the screen with a lid image at launch and later slides it off upwards. One shared pointer
 * holds the current lid: showing fills it and the end of the slide empties it. A separate flag
 * marks the slide, so the lid counts as hidden from the moment the hide is asked for, although its
 * window still exists.
 */
#include "ZEQDefaultImageWindow.h"

#include "UIScreen.h"
#include "ZEQImageNamed.h"
#include "ZEQQueue.h"
#include "ZEQInterfaceSounds.h"

namespace {

// The sound and the slide both wait this long, so they start together; an animated lid is gone
// about 0.8 seconds after the call.
constexpr double kSlideDelaySeconds = 0.4;
constexpr double kSlideSeconds = 0.4;

// The lid of the process and whether it is on its way out.
// Never destroyed: the lid may outlive the ordinary statics at the exit of the process.
std::shared_ptr<ZEQDefaultImageWindow>& g_currentWindow = *new std::shared_ptr<ZEQDefaultImageWindow>();
bool g_hiding = false;

} // namespace

ZEQDefaultImageWindow::ZEQDefaultImageWindow(const ui::Rect& frame)
    : ui::Window(frame)
    , m_imageView(std::make_shared<ui::ImageView>(bounds()))
{
    setOpaque(false);
    setAutoresizingMask(ui::FlexibleRightMargin | ui::FlexibleBottomMargin);
    m_imageView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    addSubview(m_imageView);
}

const char* ZEQDefaultImageWindow::imageNameForScreenHeight(double height)
{
    // Tested from tall to short, so the first match wins: 812 gives the X image, 667 the 1136 one
    // and 480 the 960 one.
    if (height >= 800)
        return "LaunchImageLidX";
    if (height >= 568)
        return "LaunchImageLid1136";
    return "LaunchImageLid960";
}

void ZEQDefaultImageWindow::showDefaultImageWindowAnimated(bool)
{
    // A lid that is still sliding away counts too, since the pointer is cleared only when the
    // slide ends.
    if (g_currentWindow)
        return;
    ui::Rect screen = ui::Screen::main().bounds();
    auto window = std::make_shared<ZEQDefaultImageWindow>(screen);
    window->m_imageView->setImage(ZEQImageNamed(imageNameForScreenHeight(screen.height())));
    g_currentWindow = window;
    window->setRootViewController(std::make_shared<ZEQDefaultImageViewController>());
    window->setHidden(false);
    window->setWindowLevel(ui::Window::LevelStatusBar + 1);
}

void ZEQDefaultImageWindow::hideDefaultImageWindowAnimated(bool animated, std::function<void()> completion)
{
    auto window = g_currentWindow;
    if (!window) {
        // Queued rather than called, so that the completion runs after this function has returned,
        // as it does when there is a lid.
        if (completion)
            ZEQQueue::main().async(std::move(completion));
        return;
    }
    ZEQQueue::main().after(kSlideDelaySeconds, [] { ZEQInterfaceSounds::playSoundForKey("SoundBoxCoverSlideOff"); });
    g_hiding = true;
    ui::Rect frame = window->frame();
    ui::View::animate(
        animated ? kSlideSeconds : 0, kSlideDelaySeconds, ui::CurveEaseIn,
        [&] {
            // A lid 568 points high ends at y = -568, wholly above the screen.
            window->setFrame({frame.origin.x, -frame.height(), frame.width(), frame.height()});
        },
        [window, completion = std::move(completion)](bool) mutable {
            window->setHidden(true);
            if (g_currentWindow == window)
                g_currentWindow = nullptr;
            g_hiding = false;
            // The first deck opening should not wait for its sounds.
            ZEQInterfaceSounds::initSoundForKey("DeckZoom");
            ZEQInterfaceSounds::initSoundForKey("DeckFlip");
            if (completion)
                ZEQQueue::main().async(std::move(completion));
        });
}

bool ZEQDefaultImageWindow::isDefaultImageWindowHidden()
{
    return !g_currentWindow || g_hiding;
}

std::shared_ptr<ZEQDefaultImageWindow> ZEQDefaultImageWindow::currentWindow()
{
    return g_currentWindow;
}
