#pragma once

#include "ZEQQueue.h"
#include "ZEQVideoMovieWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace ZEQTest {

// Finishes the recording and waits for its completion, which runs on a queue of the writer and is
// looked at here on the main queue (as the game does); `whileFinishing` runs once the finish has
// begun (a camera that goes on delivering). Answers the error it reported.
inline std::optional<ZEQError> finishRecordingAndWait(ZEQVideoMovieWriter& writer, const std::function<void()>& whileFinishing = {})
{
    std::optional<ZEQError> reported;
    bool finished = false;
    writer.finishRecordingWithCompletionHandler([&](std::optional<ZEQError> error) {
        ZEQQueue::main().async([&, error] {
            reported = error;
            finished = true;
        });
    });
    if (whileFinishing)
        whileFinishing();
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return finished; }, 30.0));
    return reported;
}

} // namespace ZEQTest
