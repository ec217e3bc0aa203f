#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One alert that the deck manager put up.
class ZEQOnAirAlert {
public:
    virtual ~ZEQOnAirAlert() = default;
    // Takes the alert down without a tap; its callback is not called.
    virtual void dismissAnimated(bool animated) = 0;
};

// How the deck manager's Da Rud word-list update asks and informs the user: the one place where
// the catalogue shows something itself. The screens implement it with their alerts; the manager
// calls it on the main thread only.
class ZEQOnAirAlertPresenter {
public:
    virtual ~ZEQOnAirAlertPresenter() = default;

    // Shows an alert at once with its texts as they stand. The cancel button, when given, has
    // index 0 and the other buttons follow in order; a tap reports its index to the callback,
    // once. An alert without buttons stays up until it is dismissed.
    virtual std::shared_ptr<ZEQOnAirAlert> showAlertWithTitle(const std::string& title, const std::optional<std::string>& message,
                                                              const std::optional<std::string>& cancelButtonTitle,
                                                              const std::vector<std::string>& otherButtonTitles,
                                                              std::function<void(long buttonIndex)> callback) = 0;
};
