#pragma once

// The names under which the game keeps its settings in the user defaults, spelled once. Several screens
// read the same setting (the options decoration writes "ZEQShouldDisplayTermsInGamePlay", the game screen
// reads it), so a key lives here and the classes that own a setting name it through these constants.
namespace ZEQUserDefaultsKey {

// Options the player turns on and off.
inline constexpr const char* ShouldDisplayTermsInGamePlay = "ZEQShouldDisplayTermsInGamePlay";
inline constexpr const char* OnAirBuildYourOwnFullscreen = "OnAirBuildYourOwnFullscreen";
inline constexpr const char* AutoSaveToPhotoRoll = "AutoSaveToPhotoRoll";
inline constexpr const char* AppStagingModeEnabled = "ZEQAppStagingModeEnabled";

// What the game remembers it has done.
inline constexpr const char* NumberOfShares = "ZEQNumberOfShares";
inline constexpr const char* DidAutoShowIntroView = "ZEQDidAutoShowIntroView";
inline constexpr const char* DidShowVideoRecordingPermissionsAlertAfterDenial = "didShowVideoRecordingPermissionsAlertAfterDenial";
inline constexpr const char* HasPromptedForAppRating = "HasPromptedForAppRating";
inline constexpr const char* OpenedObtainableDeckIdentifiers = "ZEQOpenedObtainableDeckIdentifiers";

// Addresses a tester may point elsewhere.
inline constexpr const char* VirurovuzSiteURL = "ZEQVirurovuzSiteURL";

} // namespace ZEQUserDefaultsKey
