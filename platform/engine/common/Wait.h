// Waiting on the engine. A call may work or wait for a long time (a statement that takes seconds
// before its first row, another program's lock, a server that answers slowly). The application
// runs its calls on a thread of their own and may ask, from any thread, that the call under way
// stop; the engine hears that at its next safe point (between SQLite's instructions, between two
// polls of a server's socket) and ends the call, and the stop is remembered, so that the caller
// can tell a stop from a failure. One long step that has no safe point (a statement stuck in one
// function call, or counting a table in one instruction) can be interrupted from outside, where
// that harms nothing else. The engine itself knows nothing of threads or windows beyond this.
#pragma once

namespace engine {

// How long a statement waits for a lock that another program or session holds before it fails,
// on a table file as on a server: a wait for someone else is bounded.
constexpr int LockWaitMilliseconds = 2000;

// For the engine's own waits: false once the call is to stop. Cheap enough to call between any
// two steps of work.
bool keepWaiting();

// Whether a call was stopped since the last clearWaitStop(); the caller of a call clears it first.
bool waitStopped();
// The call under way is to stop: at its next safe point, and at once where it waits. Safe from
// any thread; it holds until clearWaitStop(), so that a call that ends a long step after the stop
// ends at the next safe point too.
void stopWaiting();
// Before each call, on the thread that runs it.
void clearWaitStop();

// Work that must be done even after a stop (rolling back, committing, letting go of files,
// resetting a server connection): while one is alive, nothing is stopped or interrupted.
class UnstoppableWork
{
public:
    UnstoppableWork();
    ~UnstoppableWork();
    UnstoppableWork(const UnstoppableWork &) = delete;
    UnstoppableWork &operator=(const UnstoppableWork &) = delete;
};
// Whether the call under way is inside such work now (asked from another thread).
bool inUnstoppableWork();

// A change was sent to a server and its answer has not come (true), or it came (false): a call
// given up meanwhile may have changed the data or not, and the person is told so. Asked from
// another thread; each call begins with none.
void setChangeUnanswered(bool unanswered);
bool changeUnanswered();

// One step of the engine that may be interrupted from outside while it runs (a statement of a
// table file that is the only one of its session under way: interrupting it stops nothing else).
// Costs two atomic stores a step where nothing interrupts it.
class InterruptibleStep
{
public:
    using Interrupt = void (*)(void *context);
    // A null context: the step may not be interrupted.
    InterruptibleStep(Interrupt interrupt, void *context);
    ~InterruptibleStep();
    InterruptibleStep(const InterruptibleStep &) = delete;
    InterruptibleStep &operator=(const InterruptibleStep &) = delete;

private:
    friend void interruptStep();
    Interrupt m_interrupt;
    void *m_context;
};
// Interrupts the step under way, if there is one that may be interrupted and no unstoppable work
// is; safe from any thread. The step ends as a stopped call.
void interruptStep();

// What a call that has waited a while waits for, where the engine knows more than that it waits:
// for the caller to say while it waits. Set on the engine's thread, read from any; back to
// Unknown at clearWaitStop().
enum class WaitReason { Unknown, StandbyConfirmation };
void setWaitReason(WaitReason reason);
WaitReason waitReason();

// How often the engine's own waits look whether to stop (a server's socket is polled this long).
constexpr int WaitPollMilliseconds = 10;

} // namespace engine
