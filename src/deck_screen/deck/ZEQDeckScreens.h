#pragma once

// Registers the deck screen library's screens with the screen factory under their storyboard
// identifiers: in the main storyboard the deck screen, its child screens (description, card grid,
// card paper, results, movie paper), the full-screen movie player and the Da Rud deck picker; and
// the camera's interface file. Safe to call more than once.
void ZEQRegisterDeckScreens();
