/*
 * Answers questions about the device: its model, system version, camera, screen and free disk
 * space. Most answers come from the shared environment's device profile, while camera and disk
 * space ask the system unless an override is set. Some answers are computed once and kept in a
 * cache that one mutex guards, and they stay as they are until resetCachedValues is called.
 */
#include "UIDevice+UIQPlatform.h"

#include "NSString+ZEQAdditions.h"
#include "ZEQAppEnvironment.h"
#include "ZEQError.h"
#include "ZEQLog.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <glob.h>
#include <mutex>
#include <sys/statvfs.h>

namespace UIDevice {

namespace {

// The answers computed once, each under the one mutex so that every thread sees one value.
struct Cache {
    std::mutex mutex;
    std::optional<std::string> platform;
    std::optional<bool> nerfedDevice;
    std::optional<bool> os7OrGreater;
    std::optional<bool> os8OrGreater;
    std::optional<bool> cameraDisabledOverride;
    std::optional<std::uint64_t> freeDiskSpaceOverride;
};

// Allocated once and never destroyed, so threads still running during exit can use the mutex.
Cache& cache()
{
    static auto* c = new Cache();
    return *c;
}

// The computation runs while the mutex is held, and a std::mutex cannot be locked twice by one
// thread. A computation must therefore not call anything that uses the cache.
template <class T, class Compute>
T cached(std::optional<T>& slot, Compute&& compute)
{
    std::lock_guard lock(cache().mutex);
    if (!slot)
        slot = compute();
    return *slot;
}

bool videoDeviceExists()
{
    // Zeroed first so that globfree is valid even when nothing matched.
    glob_t found{};
    bool exists = ::glob("/dev/video*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    ::globfree(&found);
    return exists;
}

// Runs of digits compare as numbers, so "10.2" counts as at least "7.0".
bool systemVersionAtLeast(const char* version)
{
    return NSString::compareDeckVersion(ZEQAppEnvironment::shared().deviceProfile().systemVersion, version) >= 0;
}

} // namespace

std::string platform()
{
    return ZEQAppEnvironment::shared().deviceProfile().machineIdentifier;
}

std::string ze_platform()
{
    return cached(cache().platform, [] { return platform(); });
}

std::string modelName()
{
    std::string identifier = platform();
    std::size_t digit = 0;
    while (digit < identifier.size() && !std::isdigit(static_cast<unsigned char>(identifier[digit])))
        ++digit;
    return identifier.substr(0, digit);
}

// "iPhone2,1" is cut to "iPhone2", the six letters of the model name are dropped, and "2" is read.
int modelNumber()
{
    std::string identifier = platform();
    std::string beforeComma = identifier.substr(0, identifier.find(','));
    // With "abc,1" the model name is "abc,", longer than the text before the comma; without the
    // limit substr would throw.
    std::string number = beforeComma.substr(std::min(modelName().size(), beforeComma.size()));
    // Read like a string's integer value: leading digits, 0 when there are none.
    return static_cast<int>(std::strtol(number.c_str(), nullptr, 10));
}

bool ze_nerfedDevice()
{
    // Fetched before the cached call because ze_platform takes the same mutex.
    std::string identifier = ze_platform();
    return cached(cache().nerfedDevice,
                  [&identifier] { return identifier == "iPhone2,1" || identifier == "iPod3,1" || identifier == "iPad1,1"; });
}

bool ze_cameraDisabled()
{
    {
        // The inner block releases the mutex before the device search. The search result is not
        // cached, so a camera that appears later is noticed.
        std::lock_guard lock(cache().mutex);
        if (cache().cameraDisabledOverride)
            return *cache().cameraDisabledOverride;
    }
    return !videoDeviceExists();
}

void ze_setCameraDisabledOverride(std::optional<bool> disabled)
{
    std::lock_guard lock(cache().mutex);
    cache().cameraDisabledOverride = disabled;
}

bool ze_nerfedDeviceOrCameraDisabled()
{
    return ze_nerfedDevice() || ze_cameraDisabled();
}

bool ze_isOS7OrGreater()
{
    return cached(cache().os7OrGreater, [] { return systemVersionAtLeast("7.0"); });
}

bool ze_isOS8OrGreater()
{
    return cached(cache().os8OrGreater, [] { return systemVersionAtLeast("8.0"); });
}

// Holds for heights from 568 to 1023 points; from 1024 on the device counts as a tablet.
bool is4InchScreen()
{
    return ZEQAppEnvironment::shared().deviceProfile().screenHeightPoints >= 568 && !isTablet();
}

bool isTablet()
{
    return ZEQAppEnvironment::shared().deviceProfile().screenHeightPoints >= 1024;
}

bool isSimulator()
{
    return false;
}

std::uint64_t freeDiskSpace()
{
    {
        std::lock_guard lock(cache().mutex);
        if (cache().freeDiskSpaceOverride)
            return *cache().freeDiskSpaceOverride;
    }
    std::string documents = ZEQAppEnvironment::shared().documentsPath();
    struct statvfs status {};
    // On failure the answer is 0, which callers cannot tell from a full disk.
    if (::statvfs(documents.c_str(), &status) != 0) {
        ZEQError error = ZEQPOSIXError(errno, documents);
        ZEQLogf("Error Obtaining System Memory Info: Domain = %s, Code = %ld", error.domain.c_str(), static_cast<long>(error.code));
        return 0;
    }
    // Blocks available to unprivileged users times the block size, widened to 64 bits before
    // multiplying.
    return static_cast<std::uint64_t>(status.f_bavail) * static_cast<std::uint64_t>(status.f_frsize);
}

void setFreeDiskSpaceOverride(std::optional<std::uint64_t> freeBytes)
{
    std::lock_guard lock(cache().mutex);
    cache().freeDiskSpaceOverride = freeBytes;
}

// Clears only the computed answers; the camera and disk space overrides stay until they are set to
// none.
void resetCachedValues()
{
    std::lock_guard lock(cache().mutex);
    cache().platform.reset();
    cache().nerfedDevice.reset();
    cache().os7OrGreater.reset();
    cache().os8OrGreater.reset();
}

} // namespace UIDevice
