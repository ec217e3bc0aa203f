#pragma once

// What the tests of the card screens and of the parental gate do alike: hold two fingers (Control
// and the mouse button) on a view, find an alert by its title, and catch the web pages the
// application opens instead of the browser.

#include "UIAlertView.h"
#include "UIApplication.h"
#include "UITesting.h"
#include "UIView.h"
#include "ZEQShelfStepping.h"

#include <memory>
#include <string>
#include <vector>

namespace ZEQCardScreenTest {

inline void holdTwoFingers(ui::View& view, double seconds)
{
    const ui::Point middle{view.bounds().midX(), view.bounds().midY()};
    ui::Testing::press(view, middle, ui::ModifierControl);
    ZEQShelfStepping::step(seconds);
    ui::Testing::release(view, middle, ui::ModifierControl);
    ZEQShelfStepping::step(0.1);
}

inline std::shared_ptr<ui::AlertView> alertTitled(const std::string& title)
{
    for (const auto& alert : ui::AlertView::visibleAlerts())
        if (alert->title() == title)
            return alert;
    return nullptr;
}

// Receives the addresses the application opens while it exists.
class OpenedPages {
public:
    OpenedPages()
    {
        ui::Application::shared().setURLOpener([this](const std::string& url) {
            addresses.push_back(url);
            return true;
        });
    }
    ~OpenedPages() { ui::Application::shared().setURLOpener(nullptr); }
    OpenedPages(const OpenedPages&) = delete;
    OpenedPages& operator=(const OpenedPages&) = delete;

    std::vector<std::string> addresses;
};

} // namespace ZEQCardScreenTest
