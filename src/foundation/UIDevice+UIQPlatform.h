#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the game asks of the device it runs on. The machine identifier and the system version come
// from the device profile of the application environment, because a desktop has no hardware model
// string of the kind the recording quality is chosen by.
namespace UIDevice {

// The machine identifier ("iPhone6,1"), read afresh at every call.
std::string platform();
// The machine identifier, read once and kept.
std::string ze_platform();
// The machine identifier up to its first decimal digit ("iPhone" for "iPhone2,1").
std::string modelName();
// The number between the model name and the first "," (2 for "iPhone2,1"); 0 when there is none.
int modelNumber();

// Whether the device is one of those too weak for the game's recording; computed once.
bool ze_nerfedDevice();
// Whether no camera can be used: no video device (/dev/video*) exists, or the override says so.
bool ze_cameraDisabled();
// Replaces the camera test with a fixed answer; none goes back to looking for video devices.
void ze_setCameraDisabledOverride(std::optional<bool> disabled);
bool ze_nerfedDeviceOrCameraDisabled();

// Whether the system version is at least 7.0, respectively 8.0; computed once.
bool ze_isOS7OrGreater();
bool ze_isOS8OrGreater();

// Screen-size tests on the main screen's bounds in points.
bool is4InchScreen();
bool isTablet();
bool isSimulator();

// Free bytes on the file system of the container's Documents folder; 0 (logged) when it cannot
// be asked.
std::uint64_t freeDiskSpace();
// Replaces the reading with a fixed figure (tests of a nearly full disk); none reads the file
// system again.
void setFreeDiskSpaceOverride(std::optional<std::uint64_t> freeBytes);

// Forgets the answers computed once (tests that change the device profile call it).
void resetCachedValues();

} // namespace UIDevice
