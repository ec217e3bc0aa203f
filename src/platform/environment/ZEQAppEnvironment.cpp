/*
 * Settles the bundle identifier, the container, resources and album folders and the Info.plist
 * contents once, in the constructor, and answers path and version questions from those stored
 * values. A path given in the options wins over its BROVIX_ variable, which wins over a default
 * built from XDG variables, HOME or the executable's folder. Constructing an environment makes no
 * folders; ensureContainerFolders does that. The shared instance sits in a slot behind a mutex and
 * is built from the process environment on first use, unless setShared has filled the slot before.
 */
#include "ZEQAppEnvironment.h"

#include "ZEQLog.h"
#include "ZEQPropertyList.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A variable that is unset and one set to nothing both come back empty, so callers fall through to
// their next default in either case.
std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string executableFolder()
{
    std::error_code error;
    // The link leads to the running binary, so the resources are found whatever folder the game
    // was started from. The working directory stands in when the link cannot be read.
    auto path = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path().string() : path.parent_path().string();
}

// Never destroyed: its folders are asked for by work that may end after the static objects.
std::mutex& sharedMutex()
{
    static auto* mutex = new std::mutex();
    return *mutex;
}

// Callers hold sharedMutex() while they read or replace the slot.
std::shared_ptr<ZEQAppEnvironment>& sharedSlot()
{
    static auto* slot = new std::shared_ptr<ZEQAppEnvironment>();
    return *slot;
}

} // namespace

ZEQDeviceProfile ZEQDeviceProfile::phone()
{
    return {};
}

ZEQDeviceProfile ZEQDeviceProfile::tablet()
{
    ZEQDeviceProfile profile;
    profile.idiom = "tablet";
    profile.screenWidthPoints = 768;
    profile.screenHeightPoints = 1024;
    profile.scale = 2;
    profile.machineIdentifier = "iPad4,1";
    return profile;
}

ZEQDeviceProfile ZEQDeviceProfile::named(const std::string& name)
{
    // The match is exact: "Tablet" gives the phone.
    return name == "tablet" ? tablet() : phone();
}

ZEQAppEnvironment::ZEQAppEnvironment(Options options)
    : m_options(std::move(options))
{
    m_bundleIdentifier = m_options.edition == ZEQEdition::Tamlo ? kTamloBundleIdentifier : kWordBundleIdentifier;

    if (m_options.containerPath.empty()) {
        // BROVIX_HOME is taken as it stands, without the bundle identifier, so two editions
        // started with the same value share one container.
        std::string home = environmentValue("BROVIX_HOME");
        if (home.empty()) {
            std::string dataHome = environmentValue("XDG_DATA_HOME");
            if (dataHome.empty())
                dataHome = environmentValue("HOME") + "/.local/share";
            // With only HOME=/home/u set, the word edition gets
            // /home/u/.local/share/net.brovix.Brovix. The identifier must be known by now; it
            // keeps the editions' data apart.
            home = dataHome + "/" + m_bundleIdentifier;
        }
        m_options.containerPath = home;
    }
    m_containerPath = m_options.containerPath;

    if (m_options.resourcesPath.empty()) {
        std::string resources = environmentValue("BROVIX_RESOURCES");
        m_options.resourcesPath = resources.empty() ? executableFolder() + "/resources" : resources;
    }
    if (m_options.albumPath.empty()) {
        std::string album = environmentValue("BROVIX_ALBUM");
        if (album.empty()) {
            std::string pictures = environmentValue("XDG_PICTURES_DIR");
            if (pictures.empty())
                pictures = environmentValue("HOME") + "/Pictures";
            // XDG_PICTURES_DIR names the parent folder and gets "/Brovix" added, while
            // BROVIX_ALBUM names the album itself.
            album = pictures + "/Brovix";
        }
        m_options.albumPath = album;
    }

    std::string infoPath = m_options.resourcesPath + "/Info.plist";
    auto info = ZEQPropertyList::readFile(infoPath);
    if (info && info.value().isDictionary()) {
        m_infoDictionary = std::move(info).value();
    } else {
        // Two failures end here: a file that was read but holds another kind of value, and one
        // that could not be read. An error exists to describe only in the second case.
        ZEQ_LOG_ERROR(info ? "Info.plist at " + infoPath + " holds no dictionary" : info.error().description());
        m_infoDictionary = ZEQValue(ZEQDictionary{});
    }
}

ZEQAppEnvironment& ZEQAppEnvironment::shared()
{
    // The slot, not the caller, keeps the object behind this reference alive. Code that may run
    // while setShared replaces the environment should hold sharedPointer() instead.
    return *sharedPointer();
}

std::shared_ptr<ZEQAppEnvironment> ZEQAppEnvironment::sharedPointer()
{
    std::lock_guard lock(sharedMutex());
    auto& slot = sharedSlot();
    // With an argument count of 0 the command line is not seen here, so an environment that
    // follows --edition or --device has to be put in with setShared before the first use.
    if (!slot)
        slot = std::make_shared<ZEQAppEnvironment>(optionsFromProcess(0, nullptr));
    return slot;
}

// A null pointer empties the slot, and the next sharedPointer() builds a new environment.
void ZEQAppEnvironment::setShared(std::shared_ptr<ZEQAppEnvironment> environment)
{
    std::lock_guard lock(sharedMutex());
    sharedSlot() = std::move(environment);
}

ZEQAppEnvironment::Options ZEQAppEnvironment::optionsFromProcess(int argc, const char* const* argv)
{
    Options options;
    std::string edition = environmentValue("BROVIX_EDITION");
    std::string device = environmentValue("BROVIX_DEVICE");
    // The bound i + 1 < argc guarantees that a value follows, so a trailing "--edition" is
    // ignored. Arguments overwrite what the environment variables gave, and the last of several
    // wins.
    for (int i = 1; i + 1 < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--edition")
            edition = argv[++i];
        else if (argument == "--device")
            device = argv[++i];
    }
    options.edition = edition == "tamlo" ? ZEQEdition::Tamlo : ZEQEdition::Word;
    options.deviceProfile = ZEQDeviceProfile::named(device);
    return options;
}

bool ZEQAppEnvironment::isTamloEdition() const
{
    // Relies on "Tamlo" being part of kTamloBundleIdentifier and not of kWordBundleIdentifier;
    // renaming either constant must keep that so.
    return m_bundleIdentifier.find("Tamlo") != std::string::npos;
}

ZEQValue ZEQAppEnvironment::objectForInfoDictionaryKey(const std::string& key) const
{
    // The edition decides the identifier, so an entry for this key in Info.plist has no effect.
    if (key == "CFBundleIdentifier")
        return m_bundleIdentifier;
    return m_infoDictionary[key];
}

std::string ZEQAppEnvironment::shortVersionString() const
{
    const auto& value = m_infoDictionary["CFBundleShortVersionString"];
    // A value of another type, such as a number, counts as missing, and so does an empty string.
    return value.isString() && !value.asString().empty() ? value.asString() : "1.0";
}

std::string ZEQAppEnvironment::bundleVersion() const
{
    const auto& value = m_infoDictionary["CFBundleVersion"];
    return value.isString() && !value.asString().empty() ? value.asString() : "1";
}

std::string ZEQAppEnvironment::applicationSupportPath() const
{
    return m_containerPath + "/Library/Application Support";
}

std::string ZEQAppEnvironment::documentsPath() const
{
    return m_containerPath + "/Documents";
}

std::string ZEQAppEnvironment::cachesPath() const
{
    return m_containerPath + "/Library/Caches";
}

std::string ZEQAppEnvironment::preferencesPath() const
{
    return m_containerPath + "/Library/Preferences";
}

std::string ZEQAppEnvironment::userDefaultsPath() const
{
    return preferencesPath() + "/" + m_bundleIdentifier + ".plist";
}

std::string ZEQAppEnvironment::temporaryPath() const
{
    return m_containerPath + "/tmp";
}

std::optional<std::string> ZEQAppEnvironment::pathForResource(const std::string& name, const std::string& extension,
                                                              const std::string& subfolder) const
{
    // Resource names are plain names; anything that could leave the resources folder is refused.
    auto plain = [](const std::string& part) { return part.find('/') == std::string::npos && part != "." && part != ".."; };
    if (name.empty() || !plain(name) || !plain(extension))
        return std::nullopt;
    std::string path = m_options.resourcesPath;
    if (!subfolder.empty()) {
        // Slashes inside are allowed, since a subfolder may have several levels; ".." is refused
        // anywhere, even within a name such as "a..b".
        if (subfolder.find("..") != std::string::npos || subfolder.front() == '/')
            return std::nullopt;
        path += "/" + subfolder;
    }
    // "Localizable", "strings" and "en.lproj" give <resources>/en.lproj/Localizable.strings. An
    // empty extension adds no dot.
    path += "/" + name + (extension.empty() ? "" : "." + extension);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return path;
}

bool ZEQAppEnvironment::ensureContainerFolders() const
{
    bool ok = true;
    // A failure does not end the loop: the remaining folders are still tried, and each one that
    // fails is logged.
    for (const auto& folder : {applicationSupportPath(), documentsPath(), cachesPath(), preferencesPath(), temporaryPath()}) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            ZEQ_LOG_ERROR("Could not create " + folder + ": " + error.message());
            ok = false;
        }
    }
    ::chmod(temporaryPath().c_str(), 0700);
    return ok;
}
