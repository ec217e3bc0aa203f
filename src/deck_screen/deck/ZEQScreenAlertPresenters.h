#pragma once

#include "ZEQOnAirAlertPresenter.h"

// The deck manager's Da Rud alerts and the recording's alerts (the photo-library questions) put on
// screen as the application's own alerts, with their texts as they stand.
class ZEQAlertViewOnAirAlertPresenter : public ZEQOnAirAlertPresenter {
public:
    std::shared_ptr<ZEQOnAirAlert> showAlertWithTitle(const std::string& title, const std::optional<std::string>& message,
                                                      const std::optional<std::string>& cancelButtonTitle,
                                                      const std::vector<std::string>& otherButtonTitles,
                                                      std::function<void(long buttonIndex)> callback) override;
};

// Installs both presenters; called once at start-up.
void ZEQInstallScreenAlertPresenters();
