// Waits: marking engine calls, the engine's wait hook, and the application's wait handler.
#include "Waits.h"

#include "common/Wait.h"

#include <QElapsedTimer>

namespace {

struct Calls
{
    TWaitHandler *handler = nullptr;
    int depth = 0;         // engine calls under way, the outermost first
    bool waiting = false;  // inside the handler: other events run
    // Since the outermost call's first wait: the engine asks at once where it waits (a lock, the
    // server) and after a few microseconds of work otherwise, so the clock starts there.
    QElapsedTimer clock;
    // Since the outermost call began, and since the engine last asked: one step of the engine may
    // hold the thread without asking (one long function call), and what the person did
    // meanwhile waits in the queue.
    QElapsedTimer begun;
    QElapsedTimer asked;
};

Calls &calls()
{
    static Calls state;
    return state;
}

bool waitHook()
{
    Calls &state = calls();
    if (!state.handler || state.depth == 0 || state.waiting)
        return false;
    if (!state.clock.isValid())
        state.clock.start();
    state.asked.start();
    state.waiting = true;
    struct Done
    {
        Calls &state;
        ~Done() { state.waiting = false; }
    } done{state};
    // The engine calls this from inside SQLite and libpq: nothing may be thrown through them.
    try {
        return state.handler->Waiting(state.clock.elapsed());
    } catch (...) {
        return true;
    }
}

} // namespace

void SetWaitHandler(TWaitHandler *handler)
{
    calls().handler = handler;
    engine::setWaitHook(handler ? engine::WaitHook(&waitHook) : engine::WaitHook());
}

bool KeepWaiting()
{
    return engine::keepWaiting();
}

bool EngineCallWaiting()
{
    return calls().waiting;
}

EngineCallScope::EngineCallScope()
{
    Calls &state = calls();
    if (state.waiting)
        throw EEngineBusy();
    if (state.depth++ == 0) {
        state.clock.invalidate();
        state.asked.invalidate();
        state.begun.start();
        engine::clearWaitStop();
    }
}

EngineCallScope::~EngineCallScope()
{
    Calls &state = calls();
    if (--state.depth == 0 && state.handler)
        state.handler->Ended(state.asked.isValid() ? state.asked.elapsed() : state.begun.elapsed());
}

EngineWaitPause::EngineWaitPause()
{
    if (calls().handler)
        calls().handler->Paused(true);
    // Events run meanwhile, as in a wait: nothing of them may call the engine.
    calls().waiting = true;
}

EngineWaitPause::~EngineWaitPause()
{
    calls().waiting = false;
    if (calls().handler)
        calls().handler->Paused(false);
}
