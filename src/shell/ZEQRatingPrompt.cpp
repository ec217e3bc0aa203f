#include "ZEQRatingPrompt.h"

#include "NSString+ZEQAdditions.h"
#include "UIDevice+UIQPlatform.h"
#include "ZEQAppEnvironment.h"
#include "ZEQClock.h"
#include "ZEQLog.h"
#include "ZEQUserDefaults.h"
#include "ZEQUserDefaultsKeys.h"

namespace {
constexpr const char* kHasPromptedKey = ZEQUserDefaultsKey::HasPromptedForAppRating;
}

bool ZEQDidPromptForAppRating()
{
    return !ZEQUserDefaults::standardUserDefaults().objectForKey(kHasPromptedKey).isNull();
}

void ZEQPromptForAppRating()
{
    const std::string& systemVersion = ZEQAppEnvironment::shared().deviceProfile().systemVersion;
    if (NSString::compareDeckVersion(systemVersion, "10.3") < 0)
        return;
    ZEQUserDefaults::standardUserDefaults().setObject(ZEQValue(ZEQClock::shared().currentDate()), kHasPromptedKey);
    // There is no store here: the prompt the system would decide to show is a line in the log.
    ZEQLog("Asking the store for its review prompt.");
}
