#pragma once

// Posted (object: none) when the system asks the application to give back memory it can rebuild,
// such as decoded images. Observers drop caches and keep what cannot be recomputed.
inline constexpr const char* ZEQApplicationDidReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";
