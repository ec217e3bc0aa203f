/*
 * Gives the base writer a fresh, uniquely named path in the temporary folder, then declares the
 * audio track.
 */
#include "ZEQMovieWriter.h"

#include "ZEQAppEnvironment.h"
#include "ZEQUUID.h"

#include <filesystem>
#include <sys/stat.h>

ZEQMovieWriter::ZEQMovieWriter(ZEQPixelSize videoSize)
    : ZEQVideoMovieWriter(newMoviePath(), videoSize)
{
    setHasAudioTrack(true, audioSettings());
}

std::string ZEQMovieWriter::newMoviePath()
{
    std::string folder = ZEQAppEnvironment::shared().temporaryPath();
    std::error_code ignored;
    // True only when the folder was newly made, so an existing one keeps its permissions.
    if (std::filesystem::create_directories(folder, ignored))
        ::chmod(folder.c_str(), 0700);
    return folder + "/" + ZEQUUIDString() + "." + kMovieExtension;
}
