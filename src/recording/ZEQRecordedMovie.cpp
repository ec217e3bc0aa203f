#include "ZEQRecordedMovie.h"

#include "ZEQLog.h"
#include "ZEQPhotoLibrary.h"
#include "ZEQQueue.h"

#include <filesystem>

std::shared_ptr<ZEQRecordedMovie> ZEQRecordedMovie::make(std::string path)
{
    return std::make_shared<ZEQRecordedMovie>(Key{}, std::move(path));
}

ZEQRecordedMovie::ZEQRecordedMovie(Key, std::string path)
    : m_path(std::move(path))
{
}

void ZEQRecordedMovie::saveToAlbum(SaveCompletion completion, SaveVerdict verdict)
{
    if (m_saved) {
        // The album has it: the answer comes as the album's would, after the caller has gone on.
        if (completion)
            ZEQQueue::main().async([completion] { completion(std::nullopt); });
        return;
    }
    m_waitingForSave.push_back(std::move(completion));
    if (m_saving)
        return;
    m_saving = true;
    if (!verdict) {
        copyIntoAlbum();
        return;
    }
    // The save holds the movie, so that a removal asked for meanwhile still happens afterwards.
    verdict([self = shared_from_this()](std::optional<ZEQError> refusal) {
        if (refusal)
            self->saveFinished(std::move(refusal));
        else
            self->copyIntoAlbum();
    });
}

void ZEQRecordedMovie::copyIntoAlbum()
{
    ZEQPhotoLibrary::saveVideoAtPathToSavedPhotosAlbum(
        m_path,
        [self = shared_from_this()](std::optional<std::string>, std::optional<ZEQError> error) { self->saveFinished(std::move(error)); });
}

void ZEQRecordedMovie::saveFinished(std::optional<ZEQError> error)
{
    m_saving = false;
    if (error)
        ZEQLogf("Error saving movie : %s", error->description().c_str());
    else
        m_saved = true;
    auto waiting = std::move(m_waitingForSave);
    m_waitingForSave.clear();
    for (const auto& completion : waiting)
        if (completion)
            completion(error);
    // A completion may have asked for another copy: the file stays until that one is done too.
    if (m_removalAsked && !m_saving)
        removeFile();
}

void ZEQRecordedMovie::remove()
{
    if (m_removalAsked)
        return;
    m_removalAsked = true;
    if (!m_saving)
        removeFile();
}

void ZEQRecordedMovie::removeFile()
{
    if (m_removed)
        return;
    m_removed = true;
    std::error_code error;
    if (!std::filesystem::exists(m_path, error))
        return;
    std::filesystem::remove(m_path, error);
    ZEQLog("Removing video file: " + m_path + " - error: " + (error ? error.message() : std::string("(null)")));
}
