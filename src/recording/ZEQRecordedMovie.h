#pragma once

#include "ZEQError.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A round's finished movie: its file in the container's "tmp" folder, from the end of the
// recording until it is removed. It is made when the writer has finished the file and travels
// with the round's results; the movie paper and the automatic save both put it into the album
// through it, and the deck screen removes it after the next round starts or when it closes.
//
// Its rules: one copy into the album at a time, and none again once the album has it; the file
// is removed once, and only after a copy in progress has finished. Main thread only; the copy
// itself runs on the photo library's thread.
class ZEQRecordedMovie : public std::enable_shared_from_this<ZEQRecordedMovie> {
    // Only `make` constructs, so that a copy in progress can keep the movie alive.
    struct Key {};

public:
    static std::shared_ptr<ZEQRecordedMovie> make(std::string path);
    ZEQRecordedMovie(Key, std::string path);
    ZEQRecordedMovie(const ZEQRecordedMovie&) = delete;
    ZEQRecordedMovie& operator=(const ZEQRecordedMovie&) = delete;

    // The movie's file.
    const std::string& path() const { return m_path; }

    // Copies the movie into the photo album. `verdict`, when given, first decides whether the file
    // may be copied at all: it is handed the answer to call once, on the main queue, with a
    // refusal or none. From the moment of asking the movie counts as being saved, so a removal
    // waits for it. A save asked for while another is under way gets that one's answer; a movie
    // the album already has is not copied again and the save succeeds. A failure is logged
    // ("Error saving movie : ...") and the save may be asked for again. The completion runs on
    // the main queue, once.
    using SaveCompletion = std::function<void(std::optional<ZEQError> error)>;
    using SaveAnswer = std::function<void(std::optional<ZEQError> refusal)>;
    using SaveVerdict = std::function<void(SaveAnswer answer)>;
    void saveToAlbum(SaveCompletion completion = {}, SaveVerdict verdict = {});
    bool isSaving() const { return m_saving; }
    // The album has a copy of the movie.
    bool isSaved() const { return m_saved; }

    // Deletes the file, once a copy under way has finished; later calls do nothing. The removal
    // is logged ("Removing video file: ...").
    void remove();
    bool isRemovalAsked() const { return m_removalAsked; }

private:
    void copyIntoAlbum();
    void saveFinished(std::optional<ZEQError> error);
    void removeFile();

    const std::string m_path;
    bool m_saving = false;
    bool m_saved = false;
    bool m_removalAsked = false;
    bool m_removed = false;
    std::vector<SaveCompletion> m_waitingForSave;
};
