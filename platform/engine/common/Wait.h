// Waiting on the engine. A call may work or wait for a long time (a statement that takes seconds
// before its first row, another program's lock, a server that answers slowly); meanwhile the
// engine calls the hook that the application installs, every few milliseconds, so that the
// application can keep its windows alive and hear the person ask to stop. The engine itself knows
// nothing of windows. Where the hook asks to stop, the call ends at its next safe point (SQLite's
// interrupt, a server's cancel) and the stop is remembered, so that the caller can tell a stop
// from a failure.
#pragma once

#include <functional>

namespace engine {

// How long a statement waits for a lock that another program or session holds before it fails,
// on a table file as on a server: a wait for someone else is bounded.
constexpr int LockWaitMilliseconds = 2000;

// Returns true where the call is to stop.
using WaitHook = std::function<bool()>;
void setWaitHook(WaitHook hook);

// For the engine's own waits: false once the call is to stop. Cheap enough to call between any
// two steps of work: the hook runs at most every PollMilliseconds.
bool keepWaiting();

// For the engine's waits that are stopping already or cannot be stopped (a cancel on its way to
// the server): runs the hook as keepWaiting does, so that the windows go on painting, and takes
// no notice of what it says.
void keepAlive();

// Whether a call was stopped since the last clearWaitStop(); the caller of a call clears it first.
bool waitStopped();
// Stops the call under way at once, as the person asked for a moment ago (a connection they gave
// up on is not tried again right away).
void stopWaiting();
void clearWaitStop();

// Work that must be done even after a stop (rolling back, letting go of files, resetting a
// server connection): while one is alive, nothing is stopped.
class UnstoppableWork
{
public:
    UnstoppableWork();
    ~UnstoppableWork();
    UnstoppableWork(const UnstoppableWork &) = delete;
    UnstoppableWork &operator=(const UnstoppableWork &) = delete;
};

// How often the hook runs while a call works or waits.
constexpr int WaitPollMilliseconds = 10;

} // namespace engine
