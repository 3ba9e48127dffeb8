// Wait: the stop of the call under way, and the step that may be interrupted from outside.
#include "common/Wait.h"

#include <atomic>
#include <thread>
#include <mutex>

namespace engine {

namespace {

// The parts that the engine's thread writes at every step of a statement sit on a cache line of
// their own: shared with anything another thread touches, each step would wait for the line.
struct WaitState
{
    alignas(64) std::atomic<bool> stopped{false};
    std::atomic<WaitReason> reason{WaitReason::Unknown};
    std::atomic<bool> changeUnanswered{false};
    // The interrupt and the unstoppable work under one lock: an interrupt never lands in work
    // that must be done.
    std::mutex mutex;
    int unstoppable = 0;
    std::atomic<bool> inUnstoppable{false};
    // The step that may be interrupted now, and whether an interrupt is running on it: the step
    // ends only after that.
    alignas(64) std::atomic<InterruptibleStep *> step{nullptr};
    std::atomic<bool> interrupting{false};
    char padding[64 - sizeof(std::atomic<InterruptibleStep *>) - sizeof(std::atomic<bool>)];
};

WaitState &state()
{
    static WaitState waits;
    return waits;
}

} // namespace

bool keepWaiting()
{
    WaitState &waits = state();
    return waits.inUnstoppable.load(std::memory_order_relaxed) || !waits.stopped.load(std::memory_order_relaxed);
}

bool waitStopped()
{
    return state().stopped.load();
}

void stopWaiting()
{
    state().stopped.store(true);
}

void clearWaitStop()
{
    state().stopped.store(false);
    state().reason.store(WaitReason::Unknown, std::memory_order_relaxed);
    state().changeUnanswered.store(false);
}

void setChangeUnanswered(bool unanswered)
{
    state().changeUnanswered.store(unanswered);
}

bool changeUnanswered()
{
    return state().changeUnanswered.load();
}

void setWaitReason(WaitReason reason)
{
    state().reason.store(reason, std::memory_order_relaxed);
}

WaitReason waitReason()
{
    return state().reason.load(std::memory_order_relaxed);
}

UnstoppableWork::UnstoppableWork()
{
    WaitState &waits = state();
    const std::lock_guard<std::mutex> lock(waits.mutex);
    ++waits.unstoppable;
    waits.inUnstoppable.store(true);
}

UnstoppableWork::~UnstoppableWork()
{
    WaitState &waits = state();
    const std::lock_guard<std::mutex> lock(waits.mutex);
    --waits.unstoppable;
    waits.inUnstoppable.store(waits.unstoppable > 0);
}

bool inUnstoppableWork()
{
    return state().inUnstoppable.load();
}

InterruptibleStep::InterruptibleStep(Interrupt interrupt, void *context)
    : m_interrupt(interrupt)
    , m_context(context)
{
    // Nothing is read after this store that another thread writes first: a release suffices
    // here, where the end of the step needs the full fence (against interruptStep).
    if (context)
        state().step.store(this, std::memory_order_release);
}

InterruptibleStep::~InterruptibleStep()
{
    if (!m_context)
        return;
    WaitState &waits = state();
    waits.step.store(nullptr);
    while (waits.interrupting.load())
        std::this_thread::yield();
}

void interruptStep()
{
    WaitState &waits = state();
    const std::lock_guard<std::mutex> lock(waits.mutex);
    if (waits.unstoppable > 0)
        return;
    waits.interrupting.store(true);
    if (InterruptibleStep *step = waits.step.load())
        step->m_interrupt(step->m_context);
    waits.interrupting.store(false);
}

} // namespace engine
