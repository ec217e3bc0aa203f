/*
 * Tries out the container's folders before the game relies on them, and words the message for when
 * they fail. problemWith stops at the first obstacle and returns its reason, or nothing when all
 * is well. The caller passes that reason to report, which logs it and may hand the title and text
 * to a presenter; quitting is left to the caller.
 */
#include "ZEQContainerCheck.h"

#include "ZEQLog.h"

#include <QGuiApplication>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Whether a file can be made in the folder: write permission alone says nothing about a
// read-only mount or a full quota of files.
std::optional<std::string> probeWriting(const std::string& folder)
{
    std::string probe = folder + "/.write-check-XXXXXX";
    // mkstemp replaces the six X's in place and creates a new file under that name, so no existing
    // file is touched and probe then holds the name to unlink.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return folder + " cannot be written to: " + std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}

} // namespace

std::optional<std::string> ZEQContainerCheck::problemWith(const ZEQAppEnvironment& environment)
{
    const std::string& container = environment.containerPath();
    std::error_code error;
    // symlink_status does not follow a link but is_directory does, so a link that leads nowhere is
    // reported here. A container that does not exist yet passes, as the loop below makes it.
    if (fs::exists(fs::symlink_status(container, error)) && !fs::is_directory(container, error))
        return container + " is not a folder";
    for (const auto& folder : {environment.applicationSupportPath(), environment.documentsPath(), environment.cachesPath(),
                               environment.preferencesPath(), environment.temporaryPath()}) {
        std::error_code status;
        // A folder that already exists is no error, so later starts pass through here too.
        fs::create_directories(folder, status);
        if (status)
            return folder + " cannot be made: " + status.message();
        if (!fs::is_directory(folder, status))
            return folder + " is not a folder";
        if (auto problem = probeWriting(folder))
            return problem;
    }
    // Every folder exists now; this sets the temporary folder's mode.
    return environment.ensureContainerFolders() ? std::nullopt : std::optional<std::string>(container + " cannot be prepared");
}

std::string ZEQContainerCheck::alertTitle()
{
    return "Brovix cannot start";
}

std::string ZEQContainerCheck::alertText(const std::string& containerPath, const std::string& reason)
{
    return "The game keeps its decks and settings in " + containerPath + ", which cannot be used: " + reason
           + ".\n\nMake sure that folder can be written to, or start the game with BROVIX_HOME set to another folder.";
}

void ZEQContainerCheck::report(const std::string& containerPath, const std::string& reason, bool displayExists, const Presenter& presenter)
{
    ZEQLog("The private container at " + containerPath + " cannot be used (" + reason + "); quitting.");
    // An empty presenter is allowed and leaves just the log entry.
    if (displayExists && presenter)
        presenter(alertTitle(), alertText(containerPath, reason));
}

bool ZEQContainerCheck::displayExists()
{
    const QString platform = QGuiApplication::platformName();
    // The name is empty until the Qt application object exists, so asking before then answers
    // false.
    return !platform.isEmpty() && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}
