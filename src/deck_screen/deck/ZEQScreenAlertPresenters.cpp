/*
 * Shows alerts through ui::AlertView for two askers, the deck manager and the recording, and
 * carries the tapped button's index back to them. Each alert has a shared flag that lets one
 * answer through at most. For the deck manager's alerts, taking the alert down from code sets the
 * same flag.
 */
#include "ZEQScreenAlertPresenters.h"

#include "UIAlertView.h"
#include "ZEQDeckManager.h"
#include "ZEQRecordingAlert.h"

namespace {

// One shown alert; taken down without a tap, it reports nothing.
class ZEQShownOnAirAlert : public ZEQOnAirAlert {
public:
    // The flag is set first, because a dismissal may itself run the alert's callback with the
    // cancel index and would then pass for a tap.
    void dismissAnimated(bool animated) override
    {
        *m_silenced = true;
        if (auto alert = m_alert.lock(); alert && alert->isVisible())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), animated);
    }

    std::weak_ptr<ui::AlertView> m_alert;
    // Shared with the alert's callback, which can outlive this handle.
    std::shared_ptr<bool> m_silenced = std::make_shared<bool>(false);
};

} // namespace

std::shared_ptr<ZEQOnAirAlert> ZEQAlertViewOnAirAlertPresenter::showAlertWithTitle(const std::string& title,
                                                                                   const std::optional<std::string>& message,
                                                                                   const std::optional<std::string>& cancelButtonTitle,
                                                                                   const std::vector<std::string>& otherButtonTitles,
                                                                                   std::function<void(long buttonIndex)> callback)
{
    auto shown = std::make_shared<ZEQShownOnAirAlert>();
    auto silenced = shown->m_silenced;
    shown->m_alert = ui::AlertView::showWithTitle(title, message.value_or(std::string()), cancelButtonTitle, otherButtonTitles,
                                                  [silenced, callback = std::move(callback)](ui::AlertView&, long index) {
                                                      if (*silenced || !callback)
                                                          return;
                                                      *silenced = true;
                                                      // The flag is already set here, so a callback that
                                                      // dismisses the alert again is not called a second
                                                      // time.
                                                      callback(index);
                                                  });
    return shown;
}

void ZEQInstallScreenAlertPresenters()
{
    ZEQDeckManager::sharedManager()->setOnAirAlertPresenter(std::make_shared<ZEQAlertViewOnAirAlertPresenter>());
    ZEQRecordingAlerts::setPresenter([](const ZEQAlertRequest& request, ZEQAlertAnswer answer) {
        std::optional<std::string> cancel;
        // An empty title means no cancel button, and the index is then shifted: a tap on index 0
        // is answered as 1. With a cancel button the index passes unchanged.
        if (!request.cancelButtonTitle.empty())
            cancel = request.cancelButtonTitle;
        auto answered = std::make_shared<bool>(false);
        ui::AlertView::showWithTitle(request.title, request.message, cancel, request.otherButtonTitles,
                                     [answer = std::move(answer), answered, hasCancel = cancel.has_value()](ui::AlertView&, long index) {
                                         if (*answered || !answer)
                                             return;
                                         *answered = true;
                                         // The recording counts its buttons with the cancel button as 0.
                                         answer(static_cast<int>(hasCancel ? index : index + 1));
                                     });
    });
}
