#pragma once

#include "ZEQValue.h"

#include <memory>
#include <optional>
#include <string>

enum class ZEQEdition { Word, Tamlo };

// The device the game pretends to run on: what the layouts and the recording quality ask of it.
struct ZEQDeviceProfile {
    std::string idiom = "phone"; // "phone" or "tablet"
    double screenWidthPoints = 320;
    double screenHeightPoints = 568;
    double scale = 2;
    std::string machineIdentifier = "iPhone6,1";
    std::string systemVersion = "10.3";

    bool isTablet() const { return idiom == "tablet"; }
    static ZEQDeviceProfile phone();
    static ZEQDeviceProfile tablet();
    // "phone" or "tablet"; anything else gives the phone.
    static ZEQDeviceProfile named(const std::string& name);
};

// Where the game's data and resources live, and what the main bundle says about itself.
//
// All data stays in a private container: $BROVIX_HOME when set, else
// $XDG_DATA_HOME/<bundle identifier> (~/.local/share when XDG_DATA_HOME is unset).
class ZEQAppEnvironment {
public:
    struct Options {
        ZEQEdition edition = ZEQEdition::Word;
        std::string containerPath; // empty: from the process environment
        std::string resourcesPath; // empty: "resources" beside the executable, or $BROVIX_RESOURCES
        std::string albumPath;     // empty: $BROVIX_ALBUM, else the user's Pictures folder + "/Brovix"
        ZEQDeviceProfile deviceProfile;
    };

    explicit ZEQAppEnvironment(Options options);

    static ZEQAppEnvironment& shared();
    static std::shared_ptr<ZEQAppEnvironment> sharedPointer();
    static void setShared(std::shared_ptr<ZEQAppEnvironment> environment);
    // Options from the command line (--edition tamlo, --device tablet) and the environment
    // (BROVIX_EDITION, BROVIX_DEVICE, BROVIX_HOME, BROVIX_RESOURCES, BROVIX_ALBUM).
    static Options optionsFromProcess(int argc, const char* const* argv);

    static constexpr const char* kWordBundleIdentifier = "net.brovix.Brovix";
    static constexpr const char* kTamloBundleIdentifier = "net.brovix.BrovixTamlo";

    ZEQEdition edition() const { return m_options.edition; }
    bool isTamloEdition() const;
    const std::string& bundleIdentifier() const { return m_bundleIdentifier; }

    // The resources' Info.plist; a missing or unreadable one gives an empty dictionary (logged).
    const ZEQValue& infoDictionary() const { return m_infoDictionary; }
    ZEQValue objectForInfoDictionaryKey(const std::string& key) const;
    std::string shortVersionString() const; // "CFBundleShortVersionString", "1.0" when missing
    std::string bundleVersion() const;      // "CFBundleVersion", "1" when missing

    const std::string& containerPath() const { return m_containerPath; }
    std::string applicationSupportPath() const; // Library/Application Support
    std::string documentsPath() const;          // Documents
    std::string cachesPath() const;             // Library/Caches
    std::string preferencesPath() const;        // Library/Preferences
    std::string userDefaultsPath() const;       // Library/Preferences/<bundle identifier>.plist
    std::string temporaryPath() const;          // tmp
    const std::string& resourcesPath() const { return m_options.resourcesPath; }
    const std::string& albumPath() const { return m_options.albumPath; }
    // The resource's path when it exists: name and extension inside the resources, optionally in a subfolder.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& extension,
                                               const std::string& subfolder = {}) const;

    const ZEQDeviceProfile& deviceProfile() const { return m_options.deviceProfile; }
    void setDeviceProfile(ZEQDeviceProfile profile) { m_options.deviceProfile = std::move(profile); }

    // Creates the container's folders ("tmp" with mode 0700). Answers false after logging when
    // one cannot be made.
    bool ensureContainerFolders() const;

private:
    Options m_options;
    std::string m_bundleIdentifier;
    std::string m_containerPath;
    ZEQValue m_infoDictionary;
};
