#pragma once

#include "UIViewController.h"
#include "UIWindow.h"

#include <memory>

// A window on screen with a plain root screen, for tests that put views where the mouse can reach
// them. Pointer positions given in `screen()` coordinates do not move when content scrolls.
struct UITestStage {
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    UITestStage()
    {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    ~UITestStage() { window->setHidden(true); }
    UITestStage(const UITestStage&) = delete;
    UITestStage& operator=(const UITestStage&) = delete;
    ui::View& screen() { return root->view(); }
};
