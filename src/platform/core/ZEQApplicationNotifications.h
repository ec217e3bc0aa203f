#pragma once

// The application's state notices, posted through the default notification centre with no
// sender. The view layer posts them when the game's window is minimised or hidden (going to the
// background) and shown again (becoming active); a change of keyboard focus between windows is no
// change of state. The layers below the view layer observe them by these names.
inline constexpr const char* ZEQApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* ZEQApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* ZEQApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* ZEQApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* ZEQApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
