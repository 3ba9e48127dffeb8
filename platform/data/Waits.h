// How the data layer waits on the engine. Every engine call goes through engineCall, which marks
// the call and when it began; while the call works or waits (a slow statement, another program's
// lock, a server that answers slowly), the engine calls back, and the wait handler that the
// windows' layer installs keeps the windows painting once the call has taken a moment and hears
// Escape. Nothing of ours may run inside such a wait: an engine call begun from there (a paint, a
// timer) is refused with EEngineBusy, a silent abort, and the call that a person stopped ends
// with EAbort, leaving its data set as it was before the action.
#pragma once

#include "Exceptions.h"

#include <QtGlobal>

class TWaitHandler
{
public:
    virtual ~TWaitHandler() = default;
    // Called every few milliseconds while an engine call runs, with the time since it began;
    // returns true where the person asked to stop it.
    virtual bool Waiting(qint64 elapsedMs) = 0;
    // A dialog of the call's own (the password prompt) takes the person's input from now on
    // (true), or is done (false).
    virtual void Paused(bool paused) = 0;
    // The call is over. heldMs: how long the engine had gone without asking (Waiting) when it
    // ended, the whole call where it never asked; the windows took no input for that long.
    virtual void Ended(qint64 heldMs) = 0;
};

// Installs the application's handler (null: none, the calls just wait).
void SetWaitHandler(TWaitHandler *handler);

// True while an engine call waits and the handler lets other events run: whatever runs then
// must not call the engine (and finds its data as it was before the call).
bool EngineCallWaiting();

// For long work of the windows' own inside an engine call (copying many rows): runs the wait
// handler at most every few milliseconds, so that the windows paint and hear Escape; false once
// the person asked to stop.
bool KeepWaiting();

// The engine call refused because another one is waiting.
class EEngineBusy : public EAbort
{
};

// Marks an engine call for its whole length (see engineCall).
class EngineCallScope
{
public:
    EngineCallScope();
    ~EngineCallScope();
    EngineCallScope(const EngineCallScope &) = delete;
    EngineCallScope &operator=(const EngineCallScope &) = delete;
};

// The wait handler's pause while a dialog of the call's own takes input.
class EngineWaitPause
{
public:
    EngineWaitPause();
    ~EngineWaitPause();
    EngineWaitPause(const EngineWaitPause &) = delete;
    EngineWaitPause &operator=(const EngineWaitPause &) = delete;
};
