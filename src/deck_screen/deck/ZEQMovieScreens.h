#pragma once

// Registers the deck screen, the movie screens, the movie paper and the results screen with the main storyboard's
// screen factory under their class names. Safe to call more than once.
void ZEQRegisterMovieScreens();
