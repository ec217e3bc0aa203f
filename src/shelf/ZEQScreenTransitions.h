#pragma once

// Installs the custom transitions between the shelf and the screens it opens (a deck, the intro
// movie, the credits and legal screens) and the parental gate's, in the navigation's table of
// animators, and tells the deck transitions how to read the deck screen. The pair between the
// deck screen and the game screen is not installed: the game screen comes and goes without
// animation.
namespace ZEQScreenTransitions {

void registerAnimators();

} // namespace ZEQScreenTransitions
