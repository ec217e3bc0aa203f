#pragma once

#include "UIImageView.h"
#include "UIViewController.h"
#include "UIWindow.h"

#include <functional>
#include <memory>

// The launch lid: a window above everything else that shows the box's lid until the shelf has
// owned decks to show, and then slides up and away. There is at most one lid per process.
class ZEQDefaultImageWindow : public ui::Window {
public:
    explicit ZEQDefaultImageWindow(const ui::Rect& frame);

    const std::shared_ptr<ui::ImageView>& imageView() const { return m_imageView; }

    // Puts the lid up at once when none is up (the argument has no effect).
    static void showDefaultImageWindowAnimated(bool animated);
    // Slides the lid up by its height, 0.4 seconds from now (over 0.4 seconds when animated, at
    // once when not), with the sound of the lid coming off; then takes it down and calls the
    // completion on the next turn of the main queue. Without a lid only the completion runs, on
    // the next turn.
    static void hideDefaultImageWindowAnimated(bool animated, std::function<void()> completion = {});
    // True when no lid is up or while it slides away.
    static bool isDefaultImageWindowHidden();

    // The current lid, if any (tests).
    static std::shared_ptr<ZEQDefaultImageWindow> currentWindow();
    // The lid image's name for a screen of that height.
    static const char* imageNameForScreenHeight(double height);

private:
    std::shared_ptr<ui::ImageView> m_imageView;
};

// The lid window's root screen: portrait only, without a status bar.
class ZEQDefaultImageViewController : public ui::ViewController {
public:
    bool prefersStatusBarHidden() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskPortrait; }
    ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override { return ui::InterfaceOrientation::Portrait; }
};
