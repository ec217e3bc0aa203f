#pragma once

// The storyboard and interface files of the application shell, registered with the screen
// factory: "Main_iPhone" (the navigation controller over the shelf) and
// "DeckCustomCoverTemplateView". A shelf screen registered under "ZEQDeckCollectionViewController"
// before this call is kept; otherwise a placeholder stands in.
void ZEQRegisterShellScreens();

inline constexpr const char* ZEQMainStoryboardName = "Main_iPhone";
