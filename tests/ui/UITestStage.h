#pragma once

// The view layer's tests put their views on the testing library's stage: a window on screen with a
// plain root screen (`screen()`), where the mouse can reach them.

#include "UIStage.h"
#include "UIViewController.h"
#include "UIWindow.h"

using UITestStage = ui::Testing::Stage;
