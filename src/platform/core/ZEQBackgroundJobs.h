#pragma once

#include <string>
#include <utility>
#include <vector>

// What the queues know about the work still to do, for the orderly quit (ZEQShutdown). Kept out of
// ZEQQueue.h, which nearly every file includes.
namespace ZEQBackgroundJobs {

// The labels of the background queues (the global queue, strands, queues with a thread of their
// own) that have jobs queued or running, with the number of those jobs.
std::vector<std::pair<std::string, int>> busyQueues();
// Whether main-queue jobs are waiting to run.
bool hasPendingMainJobs();

} // namespace ZEQBackgroundJobs
