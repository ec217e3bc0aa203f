#include "ZEQThreadPriority.h"

#include <pthread.h>
#include <sched.h>

namespace {

void setPolicy(int policy)
{
    // Both policies are open to every user at the thread's own nice value; should the system
    // refuse anyway, the thread simply goes on as it was.
    sched_param parameters{};
    parameters.sched_priority = 0;
    ::pthread_setschedparam(::pthread_self(), policy, &parameters);
}

} // namespace

namespace ZEQThreadPriority {

void runAsBackgroundWork()
{
    setPolicy(SCHED_BATCH);
}

void runAsTimedWork()
{
    setPolicy(SCHED_OTHER);
}

} // namespace ZEQThreadPriority
