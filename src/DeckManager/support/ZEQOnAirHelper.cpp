/*
 * Keeps two settings in the standard user defaults, a flag and a game length; both setters call
 * synchronize straight after storing.
 */
#include "ZEQOnAirHelper.h"

#include "ZEQUserDefaults.h"

bool ZEQOnAirHelper::isOnAirVersion()
{
    return ZEQUserDefaults::standardUserDefaults().boolForKey(kIsOnAirDeviceKey);
}

void ZEQOnAirHelper::setIsOnAirVersion(bool flag)
{
    auto& defaults = ZEQUserDefaults::standardUserDefaults();
    defaults.setBool(flag, kIsOnAirDeviceKey);
    defaults.synchronize();
}

double ZEQOnAirHelper::gameLength()
{
    ZEQValue value = ZEQUserDefaults::standardUserDefaults().objectForKey(kOnAirGameLengthKey);
    // Null is the answer for a length that was never stored, so absence is told apart from a
    // stored number such as 0.
    if (value.isNull())
        return kDefaultGameLengthSeconds;
    return value.toDouble(kDefaultGameLengthSeconds);
}

void ZEQOnAirHelper::setGameLength(double seconds)
{
    auto& defaults = ZEQUserDefaults::standardUserDefaults();
    defaults.setDouble(seconds, kOnAirGameLengthKey);
    defaults.synchronize();
}
