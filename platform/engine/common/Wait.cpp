// Wait: the hook of the application and the stop of the call under way.
#include "common/Wait.h"

#include <chrono>

namespace engine {

namespace {

struct WaitState
{
    WaitHook hook;
    bool stopped = false;
    int unstoppable = 0;
    std::chrono::steady_clock::time_point nextPoll;
};

WaitState &state()
{
    static WaitState waits;
    return waits;
}

} // namespace

void setWaitHook(WaitHook hook)
{
    state().hook = std::move(hook);
}

bool keepWaiting()
{
    WaitState &waits = state();
    if (waits.unstoppable > 0)
        return true;
    if (waits.stopped)
        return false;
    if (!waits.hook)
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (now < waits.nextPoll)
        return true;
    if (waits.hook())
        waits.stopped = true;
    // From the hook's end: painting a window may take longer than the poll itself.
    waits.nextPoll = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitPollMilliseconds);
    return !waits.stopped;
}

void keepAlive()
{
    WaitState &waits = state();
    const auto now = std::chrono::steady_clock::now();
    if (!waits.hook || now < waits.nextPoll)
        return;
    waits.hook();
    waits.nextPoll = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitPollMilliseconds);
}

bool waitStopped()
{
    return state().stopped;
}

UnstoppableWork::UnstoppableWork()
{
    ++state().unstoppable;
}

UnstoppableWork::~UnstoppableWork()
{
    --state().unstoppable;
}

void stopWaiting()
{
    state().stopped = true;
}

void clearWaitStop()
{
    state().stopped = false;
    state().nextPoll = {};
}

} // namespace engine
