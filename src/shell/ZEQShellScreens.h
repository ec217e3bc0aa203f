#pragma once

inline constexpr const char* ZEQMainStoryboardName = "Main_iPhone";
// The shelf's key in the main storyboard: the navigation controller's first screen.
inline constexpr const char* ZEQShelfStoryboardIdentifier = "ZEQDeckCollectionViewController";

// The storyboard and interface files of the application shell, registered with the screen
// factory: "Main_iPhone" (the navigation controller over the shelf, and the movie screen) and
// "DeckCustomCoverTemplateView". A shelf screen registered under ZEQShelfStoryboardIdentifier
// before this call is kept; otherwise a placeholder stands in.
void ZEQRegisterShellScreens();
