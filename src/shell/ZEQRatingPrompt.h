#pragma once

// The store-review prompt, asked for at most once per installation.

// Whether the prompt was asked for (the user default "HasPromptedForAppRating" holds a value).
bool ZEQDidPromptForAppRating();
// On system 10.3 or later: stores the current date under "HasPromptedForAppRating" and asks for
// the store's review prompt. On earlier systems: nothing, so the question stays open.
void ZEQPromptForAppRating();
