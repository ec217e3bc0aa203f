#pragma once

#include "UILabel.h"
#include "UIViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// A page of the web in a screen of its own. There is no web engine here: the view shows the
// address of the page it was asked to load.
class ZEQWebView : public ui::View {
public:
    explicit ZEQWebView(const ui::Rect& frame = {});
    void loadURL(const std::string& address);
    const std::string& loadedAddress() const { return m_address; }

private:
    std::string m_address;
    std::shared_ptr<ui::Label> m_label;
};

// The feedback page, meant to be presented; no screen of the application presents it.
class ZERatingFeedbackViewController : public ui::ViewController {
public:
    void loadView() override;
    // Before each appearance the web view loads the feedback page.
    void viewWillAppear(bool animated) override;

    ZEQWebView* webview() const { return m_webview.lock().get(); }
    void setDismissHandler(std::function<void()> handler) { m_dismissHandler = std::move(handler); }
    // Dismisses the screen, animated; once that has finished the dismiss handler runs once.
    void doneTap();

    // The page's address: the Info.plist value "ZEQFeedbackPageURL" unless set.
    std::string pageAddress() const;
    void setPageAddress(std::string address) { m_pageAddress = std::move(address); }

    bool prefersStatusBarHidden() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return ui::OrientationMaskPortrait; }

private:
    std::weak_ptr<ZEQWebView> m_webview;
    std::function<void()> m_dismissHandler;
    std::optional<std::string> m_pageAddress;
};
