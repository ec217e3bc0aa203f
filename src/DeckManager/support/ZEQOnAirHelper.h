#pragma once

// The device's Da Rud mode, kept in the user defaults. Every reader asks anew; nothing caches it.
class ZEQOnAirHelper {
public:
    ZEQOnAirHelper() = delete;

    static constexpr const char* kIsOnAirDeviceKey = "IsOnAirDevice";
    static constexpr const char* kOnAirGameLengthKey = "OnAirGameLength";
    static constexpr double kDefaultGameLengthSeconds = 60;

    // "IsOnAirDevice"; NO when it was never set.
    static bool isOnAirVersion();
    // Stores the flag and writes the user defaults through at once.
    static void setIsOnAirVersion(bool flag);

    // "OnAirGameLength" in seconds; 60 when it was never set.
    static double gameLength();
    static void setGameLength(double seconds);
};
