// How the data layer waits on the engine. Every engine call (engineCall, DBErrors.h) runs on the
// engine's own thread, one call at a time, while the windows' thread waits for it: the engine
// can take as long as one of its steps takes (one long function call, a commit of ten million
// rows, a server that stopped answering) and the windows never stand still for it. The wait
// handler that the windows' layer installs is called every few milliseconds during the wait;
// once the call has taken a moment it keeps the windows painting, shows the wait cursor and hears
// Escape.
//
// Escape stops the call at the engine's next safe point; a step that has none is interrupted
// where SQLite can be. A call that still runs a moment after the stop (a function that takes
// seconds, a server that does not answer) is given up: the caller gets EAbort and its data set is
// as before the action, the call's result is thrown away when it ends, and the next call waits
// for that end first, under the same discipline. Work that must be done (a commit, a rollback)
// is never given up: the wait goes on, with the wait cursor, until it is over.
//
// Nothing of ours may touch the engine while the windows wait: an engine call begun from there (a
// paint, a timer) is refused with EEngineBusy, a silent abort, and EngineCallWaiting() tells
// the paint to show what it has.
#pragma once

#include "Exceptions.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>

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
    // The call is over. heldMs: how long the windows' thread had gone without a call of Waiting
    // when it ended (the whole call where it never waited that long); the windows took no input
    // for that long.
    virtual void Ended(qint64 heldMs) = 0;
    // What the call waits for, where the engine knows (German, for the person), once it has
    // waited a while; empty where it does not.
    virtual void Explains(const QString &what) { static_cast<void>(what); }
    // Work that nobody waited for (a call that was given up, a batch read on ahead) has ended:
    // what could not be painted meanwhile is painted now.
    virtual void Rested() {}
};

// Installs the application's handler (null: none, the calls just wait).
void SetWaitHandler(TWaitHandler *handler);

// True while an engine call waits and the handler lets other events run, and while a call that
// was given up or a batch read on ahead still runs: whatever runs then must not touch the
// engine's objects (and finds its data as it was before the call). What finds it true outside a
// wait is told to paint again when the work is over (TWaitHandler::Rested).
bool EngineCallWaiting();
// True only while the windows' thread is inside a wait (the handler or a dialog of the call's own
// runs): a box asked for then would take no input until the call is over.
bool InsideEngineWait();

// For long work of the windows' own inside an engine call (copying many rows): false once the
// person asked to stop.
bool KeepWaiting();

// The engine call refused because another one is waiting.
class EEngineBusy : public EAbort
{
};

// One call on the engine's thread (see engineCall): run() must not throw.
class EngineWork
{
public:
    virtual ~EngineWork() = default;
    virtual void run() noexcept = 0;
};

// Runs work on the engine's thread and waits for it as said above. Throws EEngineBusy from inside
// a wait, EAbort where the person stopped the call and it was given up.
void RunOnEngine(const std::shared_ptr<EngineWork> &work);

// Reading on ahead of the windows' thread: begins work on the engine's thread and returns without
// waiting for it, where nothing else is under way and the windows' thread has run no events since
// its last call (a walk of the program's own through a result, which the person does not see
// between its steps). Returns the number to await the work by, or 0 where it was not begun (the
// caller then does the work as a call of its own). While the work runs, EngineCallWaiting() is
// true, as for a call that was given up.
std::uint64_t BeginOnEngine(const std::shared_ptr<EngineWork> &work);
// Waits for work that BeginOnEngine began, as RunOnEngine waits for its call: EAbort where the
// person stopped it and it was given up. Returns whether the person asked to stop it (the work
// ended all the same, perhaps cut short).
bool AwaitOnEngine(std::uint64_t number);

// For measuring what the engine's thread costs (bench_waits): true runs every engine call on the
// thread that makes it, with no wait and no Escape, as when there was no engine thread.
void RunEngineCallsHere(bool here);

// The program ends: work that was given up and still runs is stopped where it can be, and waited
// for at most withinMs where it goes on regardless (a function that takes minutes); false where
// it still runs then, and the program is to end without it. A commit or a rollback under way is
// waited for whole.
bool EngineWorkEnds(int withinMs);

// Whether this is the engine's thread (a call inside a call runs where it is).
bool OnEngineThread();
// On the engine's thread: whether the call under way was given up.
bool EngineWorkAbandoned();

// Whether the engine's thread has nothing to do: the windows' thread may then read the engine's
// objects directly (their state, not their files).
bool EngineAtRest();
// Waits, with the windows alive but no Escape, until a call that was given up has ended (a data
// set that goes away first lets go of what that call may still read).
void AwaitEngineAtRest();
// Destroys an engine object on the engine's thread, after the calls before it, without waiting
// for it: the next call waits for its end.
void DisposeOnEngine(std::function<void()> dispose);

// Long work of the windows' own that touches no engine object (building the text of a very large
// value for a control, letting go of one): runs on a thread of its own while the windows' thread
// waits for it as for an engine call, painting and under the wait cursor once it takes a moment.
// Escape does not stop it: it is short, and the control would otherwise show less than its field.
// What work throws is thrown here.
void RunOffWindowsThread(const std::function<void()> &work);

// For a call of the engine's that must ask the person (the password prompt): runs ask on the
// windows' thread that waits for the call, with the wait handler paused, and returns its answer;
// false where no one waits (the call was given up).
bool AskWhileWaiting(const std::function<bool()> &ask);
