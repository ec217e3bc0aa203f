#pragma once

#include "UIDisplayLink.h"
#include "ZEQValue.h"

// A dictionary kept with a display link for as long as the link exists (the automatic scrolling
// of the reorderable layouts keeps its direction there). Main thread only.
ZEQDictionary ZEQ_userInfo(const ui::DisplayLink& link);
void ZEQ_setUserInfo(ui::DisplayLink& link, ZEQDictionary userInfo);
