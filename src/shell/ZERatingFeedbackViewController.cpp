/*
 * Shows a feedback address under a Done button and reports once when the screen has been
 * dismissed. The view is built in loadView, the address is worked out anew before each appearance,
 * and Done leads through the dismissal to the handler.
 */
#include "ZERatingFeedbackViewController.h"

#include "UIButton.h"
#include "UIScreen.h"
#include "UIWeakCall.h"
#include "ZEQAppEnvironment.h"

ZEQWebView::ZEQWebView(const ui::Rect& frame)
    : ui::View(frame)
    , m_label(std::make_shared<ui::Label>(bounds().insetBy(16, 16)))
{
    setBackgroundColor(ZEQColor::white());
    m_label->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // Zero means no limit on lines, so a long address wraps instead of being cut off.
    m_label->setNumberOfLines(0);
    m_label->setTextAlignment(ui::TextAlignment::Center);
    m_label->setTextColor(ZEQColor::fromWhite(0.3));
    addSubview(m_label);
}

void ZEQWebView::loadURL(const std::string& address)
{
    m_address = address;
    m_label->setText(address);
}

void ZERatingFeedbackViewController::loadView()
{
    auto root = std::make_shared<ui::View>(ui::Screen::main().canvasBounds());
    root->setBackgroundColor(ZEQColor::white());
    ui::Rect bounds = root->bounds();
    // The top 44 points are left to the Done button: in a root 568 points high the web view starts
    // at 44 and is 524 high.
    auto web = std::make_shared<ZEQWebView>(ui::Rect{0, 44, bounds.width(), bounds.height() - 44});
    web->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(web);
    auto done = std::make_shared<ui::Button>(ui::Rect{bounds.width() - 80, 0, 80, 44});
    done->setAutoresizingMask(ui::FlexibleLeftMargin);
    done->setTitle("Done");
    done->setTitleColor(ZEQColor::fromRGBA255(0, 122, 255));
    // The button belongs to this screen's view, so a strong reference back to the screen would
    // form a cycle.
    done->addTarget(ui::weakCall(this, [](ZERatingFeedbackViewController& self, ui::Control&) { self.doneTap(); }),
                    ui::ControlEventTouchUpInside);
    root->addSubview(done);
    // Only a weak reference; the root view owns the web view as its subview.
    m_webview = web;
    setView(root);
}

void ZERatingFeedbackViewController::viewWillAppear(bool)
{
    if (ZEQWebView* web = webview())
        web->loadURL(pageAddress());
}

std::string ZERatingFeedbackViewController::pageAddress() const
{
    // An address set to the empty string still counts as set and hides the Info.plist value.
    if (m_pageAddress)
        return *m_pageAddress;
    ZEQValue value = ZEQAppEnvironment::shared().objectForInfoDictionaryKey("ZEQFeedbackPageURL");
    // A missing value or one of another type gives an empty address.
    return value.isString() ? value.asString() : std::string();
}

void ZERatingFeedbackViewController::doneTap()
{
    dismissViewControllerAnimated(true, ui::weakCall(this, [](ZERatingFeedbackViewController& self) {
                                      if (!self.m_dismissHandler)
                                          return;
                                      // The handler is taken out of the member before it runs, so
                                      // a second dismissal finds none and the handler may set a
                                      // new one.
                                      auto handler = std::move(self.m_dismissHandler);
                                      self.m_dismissHandler = nullptr;
                                      handler();
                                  }));
}
