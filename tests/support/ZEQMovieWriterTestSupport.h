#pragma once

#include "ZEQQueue.h"
#include "ZEQVideoMovieWriter.h"

#include <gtest/gtest.h>

#include <optional>

namespace ZEQTest {

// Finishes the recording and waits for its completion, which runs on a queue of the writer and is
// looked at here on the main queue (as the game does). Answers the error it reported.
inline std::optional<ZEQError> finishRecordingAndWait(ZEQVideoMovieWriter& writer)
{
    std::optional<ZEQError> reported;
    bool finished = false;
    writer.finishRecordingWithCompletionHandler([&](std::optional<ZEQError> error) {
        ZEQQueue::main().async([&, error] {
            reported = error;
            finished = true;
        });
    });
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return finished; }, 30.0));
    return reported;
}

} // namespace ZEQTest
