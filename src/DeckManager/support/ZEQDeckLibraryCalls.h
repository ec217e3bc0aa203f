#pragma once

#include "ZEQQueue.h"

#include <string>
#include <utility>

// Two small helpers that the deck library's sources share; they are not part of its interface.

// "function:line", the place that a log line names.
inline std::string lineTag(const std::string& function, int line)
{
    return function + ":" + std::to_string(line);
}

// Calls a completion with the given results on the main queue, later; an empty completion is not
// called. The job runs once, so the results are handed over, not copied.
template <class Completion, class... Results>
void answerOnMainQueue(Completion completion, Results... results)
{
    if (!completion)
        return;
    ZEQQueue::main().async(
        [completion = std::move(completion), ... results = std::move(results)]() mutable { completion(std::move(results)...); });
}
