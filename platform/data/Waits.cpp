// Waits: the engine's thread, the windows' thread waiting on it, and the application's wait handler.
#include "Waits.h"

#include "DBErrors.h"

#include "common/EngineError.h"
#include "common/ResultStore.h"
#include "common/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace {

// After Escape: a step that has not reached a safe point this long after the stop is interrupted,
// and a call still running this long after it is given up, so that the windows are back within
// half a second of the key.
constexpr int InterruptAfterMs = 100;
constexpr int AbandonAfterMs = 380;
// A call whose change went to a server that has not answered it: given up later, since the engine
// gives the connection up on its own before this and then tells that the change may be done; a
// call given up meanwhile says the same.
constexpr int ChangeAbandonAfterMs = 470;
// The first moment of a call, in which the windows' handler is not called: it paints from then on.
constexpr int QuietMs = 50;

// One turn of a spin: the core is told that this thread waits for another.
inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

struct Calls
{
    TWaitHandler *handler = nullptr;
    bool waiting = false; // inside the handler, or a dialog of the call's own: other events run
    bool paused = false;
    QElapsedTimer clock;  // since the call was handed to the engine
    QElapsedTimer asked;  // since the handler was last called
    // Since the windows' thread last ran its events: calls that follow each other in one handler
    // of ours (a move, then its value made a text) hold the windows together, and their first
    // quiet moments must not add up. Told by a marker posted when a call ends, which runs once the
    // events run.
    QElapsedTimer held;
    bool markerPending = false;
    engine::WaitReason reason = engine::WaitReason::Unknown; // as last told to the handler
};

Calls &calls()
{
    static Calls state;
    return state;
}

class EngineThread
{
public:
    EngineThread() : m_thread([this] { loop(); }) {}

    ~EngineThread() { stop(); }

    // Ends the thread once its work is done; calls after it run where they are made. A call given
    // up still running ends at its next safe point.
    void stop()
    {
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_quit.store(true);
        }
        engine::stopWaiting();
        engine::interruptStep();
        m_wakeEngine.notify_all();
        m_thread.join();
    }
    bool stopped() const { return !m_thread.joinable(); }

    std::thread::id id() const { return m_thread.get_id(); }

    // Hands work over; returns its number, for finished(). Where nothing else is under way (nearly
    // always) the work goes through the slot, with no lock; the engine's thread is woken only
    // where it sleeps.
    std::uint64_t post(std::shared_ptr<EngineWork> work)
    {
        std::uint64_t number = 0;
        if (atRest() && m_queued.load() == 0) {
            m_slot = std::move(work);
            number = m_posted.load(std::memory_order_relaxed) + 1;
            m_posted.store(number);
        } else {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(work));
            m_queued.fetch_add(1);
            number = m_posted.load(std::memory_order_relaxed) + 1;
            m_posted.store(number);
        }
        if (m_engineSleeps.load()) {
            { const std::lock_guard<std::mutex> lock(m_mutex); }
            m_wakeEngine.notify_one();
        }
        return number;
    }

    bool finished(std::uint64_t number) const { return m_done.load() >= number; }

    // Whether the engine is busy with work that nobody waits for (a call given up, a batch read
    // on ahead), for the windows' thread outside a wait: what finds it busy shows what it has,
    // and is painted again once the work is over.
    bool busySeen()
    {
        if (atRest())
            return false;
        m_busySeen.store(true);
        // The work may have ended in between, before it looked whether anyone had found it busy.
        return !atRest();
    }
    bool atRest() const { return m_done.load() == m_posted.load(); }
    std::uint64_t lastPosted() const { return m_posted.load(); }

    // Waits up to timeout() for work number to finish or for a question; true where it finished.
    // A call that ends at once costs no reading of the clock.
    template <class Timeout>
    bool waitFor(std::uint64_t number, Timeout timeout, const std::function<bool()> **question)
    {
        for (int turn = 0; turn < 64; ++turn) {
            if (finished(number))
                return true;
            pause();
        }
        const std::chrono::microseconds wait = timeout();
        if (spinUntil([&] { return finished(number); }, std::min(wait, SpinFor)))
            return true;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_waiterSleeps.store(true);
        m_wakeWaiter.wait_for(lock, wait, [&] { return finished(number) || m_question; });
        m_waiterSleeps.store(false);
        *question = m_question;
        return finished(number);
    }

    // The call under way is given up: nobody waits for its questions any more.
    void abandon()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_abandoned.store(true);
        }
        m_wakeEngine.notify_all();
    }

    bool abandoned() const { return m_abandoned.load(std::memory_order_relaxed); }

    // From the engine's thread: asks the windows' thread, which waits for the call, and waits for
    // the answer.
    bool ask(const std::function<bool()> &question)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_abandoned.load())
            return false;
        m_question = &question;
        m_answered = false;
        m_wakeWaiter.notify_all();
        m_wakeEngine.wait(lock, [&] { return m_answered || m_abandoned.load(); });
        m_question = nullptr;
        return m_answered && m_answer;
    }

    // On the windows' thread: the answer to the question waitFor gave.
    void answer(bool answer)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_answer = answer;
            m_answered = true;
            m_question = nullptr; // answered once: the waiter does not see it again
        }
        m_wakeEngine.notify_all();
    }

private:
    // A call that ends within a millisecond or so is waited for without sleeping, and the engine's
    // thread looks as long for the next call before it sleeps: a walk of many short calls, or a
    // post that waits for the disk, costs no wake-up of a sleeping thread a call, which takes
    // longer on a virtual machine than most calls do.
    static constexpr std::chrono::microseconds SpinFor{1000};
    static constexpr std::chrono::milliseconds RestBeforeReleasing{1000};

    // Spins until done() or for at most a while; the clock is read every few hundred turns only.
    template <class Done>
    static bool spinUntil(Done done, std::chrono::microseconds atMost)
    {
        const auto until = std::chrono::steady_clock::now() + atMost;
        for (;;) {
            for (int turn = 0; turn < 256; ++turn) {
                if (done())
                    return true;
                pause();
            }
            if (std::chrono::steady_clock::now() >= until)
                return done();
        }
    }

    std::shared_ptr<EngineWork> take()
    {
        if (m_slot)
            return std::move(m_slot);
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::shared_ptr<EngineWork> work = std::move(m_queue.front());
        m_queue.pop_front();
        m_queued.fetch_sub(1);
        return work;
    }

    void loop()
    {
        std::uint64_t taken = 0;
        for (;;) {
            if (!spinUntil([&] { return m_posted.load() != taken || m_quit.load(); }, SpinFor)) {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_engineSleeps.store(true);
                const auto woken = [&] { return m_quit.load() || m_posted.load() != taken; };
                // Rested a while: the memory of the results closed goes back to the system.
                if (!m_wakeEngine.wait_for(lock, RestBeforeReleasing, woken)) {
                    lock.unlock();
                    engine::ResultStore::releaseSpareMemory();
                    lock.lock();
                    m_wakeEngine.wait(lock, woken);
                }
                m_engineSleeps.store(false);
            }
            if (m_posted.load() == taken)
                return;
            std::shared_ptr<EngineWork> work = take();
            ++taken;
            if (m_abandoned.load(std::memory_order_relaxed)) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_abandoned.store(false);
            }
            engine::clearWaitStop();
            work->run();
            // What the work waited for is over with it: a wait of the windows' own after it
            // (RunOffWindowsThread) must not say it.
            engine::setWaitReason(engine::WaitReason::Unknown);
            const bool givenUp = m_abandoned.load();
            // The engine lets go of the work first: a result nobody waits for any more is thrown
            // away here, one that is waited for goes with the waiter.
            work.reset();
            m_done.store(taken);
            if (m_waiterSleeps.load()) {
                { const std::lock_guard<std::mutex> lock(m_mutex); }
                m_wakeWaiter.notify_all();
            }
            // Read before it is written: the line is the windows' thread's too.
            const bool seen = m_busySeen.load(std::memory_order_relaxed) && m_busySeen.exchange(false);
            if ((givenUp || seen) && QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [] {
                        if (calls().handler && EngineAtRest())
                            calls().handler->Rested();
                    },
                    Qt::QueuedConnection);
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wakeEngine; // work, an answer, or the end
    std::condition_variable m_wakeWaiter; // work done, or a question
    std::deque<std::shared_ptr<EngineWork>> m_queue;
    const std::function<bool()> *m_question = nullptr;
    bool m_answered = false;
    bool m_answer = false;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_abandoned{false};
    std::atomic<bool> m_engineSleeps{false};
    std::atomic<bool> m_waiterSleeps{false};
    std::atomic<bool> m_busySeen{false};
    std::atomic<int> m_queued{0};
    // What the windows' thread writes for each call, and what the engine's thread writes, each on
    // a line of its own.
    alignas(64) std::shared_ptr<EngineWork> m_slot;
    std::atomic<std::uint64_t> m_posted{0};
    alignas(64) std::atomic<std::uint64_t> m_done{0};
    alignas(64) std::thread m_thread;
};

// Set in a process forked from this one. The fork has none of the parent's threads, so it starts an
// engine thread of its own at its first call, and leaves its copy of the parent's as it is: the
// benchmarks measure in forked children, which end with _exit.
bool g_forked = false;

EngineThread &engineThread()
{
    static EngineThread thread;
    static EngineThread *forkOwn = [] {
        pthread_atfork(nullptr, nullptr, [] { g_forked = true; });
        return nullptr;
    }();
    if (g_forked) {
        g_forked = false;
        forkOwn = new EngineThread;
    }
    // The thread ends with the application, before the process ends: libraries it used (libpq's
    // TLS) let go of each thread's state when the thread ends, and no longer can once the process
    // has cleaned them up.
    static const bool endsWithTheApplication = [] {
        if (QCoreApplication::instance())
            qAddPostRoutine([] { engineThread().stop(); });
        return true;
    }();
    static_cast<void>(endsWithTheApplication);
    return forkOwn ? *forkOwn : thread;
}

// How long the windows have stood still in this call and in those right before it.
qint64 heldMs(const Calls &state)
{
    return std::max(state.clock.elapsed(), state.held.elapsed());
}

// How long to wait before the handler is called: the rest of the first quiet moment, then a poll.
std::chrono::milliseconds slice(const Calls &state)
{
    const qint64 held = heldMs(state);
    return std::chrono::milliseconds(held < QuietMs ? QuietMs - held : engine::WaitPollMilliseconds);
}

// What the call waits for, as the person is told.
QString explained(engine::WaitReason reason)
{
    switch (reason) {
    case engine::WaitReason::StandbyConfirmation:
        return QStringLiteral("Die Änderung wartet auf die Bestätigung des Standby-Servers …");
    case engine::WaitReason::Unknown:
        break;
    }
    return {};
}

// Runs the handler once, with other events let in; true where the person asked to stop.
bool callHandler(Calls &state)
{
    state.asked.start();
    if (!state.handler || state.paused)
        return false;
    const engine::WaitReason reason = engine::waitReason();
    if (reason != state.reason) {
        state.reason = reason;
        state.handler->Explains(explained(reason));
    }
    state.waiting = true;
    struct Done
    {
        Calls &state;
        ~Done() { state.waiting = false; }
    } done{state};
    try {
        return state.handler->Waiting(heldMs(state));
    } catch (...) {
        return true;
    }
}

void answerQuestion(Calls &state, EngineThread &engine, const std::function<bool()> &question)
{
    if (state.handler)
        state.handler->Paused(true);
    state.paused = true;
    // Events run meanwhile, as in a wait: nothing of them may call the engine.
    state.waiting = true;
    bool answer = false;
    try {
        answer = question();
    } catch (...) {
    }
    state.waiting = false;
    state.paused = false;
    if (state.handler)
        state.handler->Paused(false);
    engine.answer(answer);
}

// Waits for work number under the discipline. Where stoppable and the person stops it, the
// engine is told; a call that goes on regardless is given up (EAbort). Returns whether the person
// asked to stop it.
bool await(Calls &state, EngineThread &engine, std::uint64_t number, bool stoppable)
{
    QElapsedTimer sinceStop;
    bool interrupted = false;
    for (;;) {
        // Nothing is painted in the first moment: a short call passes unseen.
        const std::function<bool()> *question = nullptr;
        if (engine.waitFor(number, [&state] { return slice(state); }, &question))
            return sinceStop.isValid();
        if (question) {
            answerQuestion(state, engine, *question);
            continue;
        }
        if (callHandler(state) && stoppable && !sinceStop.isValid()) {
            sinceStop.start();
            engine::stopWaiting();
        }
        if (!sinceStop.isValid())
            continue;
        if (!interrupted && sinceStop.elapsed() >= InterruptAfterMs) {
            interrupted = true;
            engine::interruptStep();
        }
        const bool unanswered = engine::changeUnanswered();
        if (sinceStop.elapsed() >= (unanswered ? ChangeAbandonAfterMs : AbandonAfterMs) && !engine::inUnstoppableWork()) {
            if (engine.finished(number))
                return true;
            engine.abandon();
            if (unanswered)
                throwEngineWarning(engine::EngineError(engine::ServerConnectionCode,
                                                       engine::problem::ChangeUnanswered{}));
            throw EAbort();
        }
    }
}

// Marks one call of the windows' thread for its whole length.
class CallScope
{
public:
    explicit CallScope(Calls &state) : m_state(state)
    {
        m_state.clock.start();
        m_state.asked = m_state.clock;
        if (!m_state.markerPending || !m_state.held.isValid())
            m_state.held = m_state.clock;
    }
    ~CallScope()
    {
        if (m_state.reason != engine::WaitReason::Unknown) {
            m_state.reason = engine::WaitReason::Unknown;
            if (m_state.handler)
                m_state.handler->Explains({});
        }
        if (m_state.handler)
            m_state.handler->Ended(m_state.asked.elapsed());
        if (!m_state.markerPending && QCoreApplication::instance()) {
            m_state.markerPending = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] {
                    calls().markerPending = false;
                    calls().held.start();
                },
                Qt::QueuedConnection);
        }
    }
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

private:
    Calls &m_state;
};

} // namespace

void SetWaitHandler(TWaitHandler *handler)
{
    calls().handler = handler;
}

bool KeepWaiting()
{
    if (!OnEngineThread())
        return true;
    return engine::keepWaiting() && !engineThread().abandoned();
}

bool EngineCallWaiting()
{
    return calls().waiting || engineThread().busySeen();
}

bool InsideEngineWait()
{
    return calls().waiting;
}

namespace {

// Calls run on the calling thread (RunEngineCallsHere), and whether this thread is inside one.
std::atomic<bool> callsHere{false};
thread_local bool runningHere = false;

} // namespace

bool EngineWorkEnds(int withinMs)
{
    EngineThread &engine = engineThread();
    QElapsedTimer clock;
    clock.start();
    while (!engine.atRest()) {
        if (clock.elapsed() >= withinMs && !engine::inUnstoppableWork())
            return false;
        engine::stopWaiting();
        engine::interruptStep();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void RunEngineCallsHere(bool here)
{
    AwaitEngineAtRest();
    callsHere.store(here);
}

bool OnEngineThread()
{
    return runningHere || std::this_thread::get_id() == engineThread().id();
}

bool EngineWorkAbandoned()
{
    return engineThread().abandoned();
}

bool EngineAtRest()
{
    return engineThread().atRest();
}

void RunOnEngine(const std::shared_ptr<EngineWork> &work)
{
    Calls &state = calls();
    if (state.waiting)
        throw EEngineBusy();
    EngineThread &engine = engineThread();
    const CallScope scope(state);
    if (callsHere.load() || engine.stopped()) {
        runningHere = true;
        work->run();
        runningHere = false;
        return;
    }
    // A call given up a moment ago still runs: this one waits for it, and Escape gives this one
    // up before it began.
    if (!engine.atRest())
        await(state, engine, engine.lastPosted(), true);
    await(state, engine, engine.post(work), true);
}

std::uint64_t BeginOnEngine(const std::shared_ptr<EngineWork> &work)
{
    Calls &state = calls();
    EngineThread &engine = engineThread();
    // Events have run since the last call where its marker is no longer pending: the person may
    // be looking, and a paint would find the engine busy. (With no application, no events run.)
    const bool eventsRan = QCoreApplication::instance() && !state.markerPending;
    if (callsHere.load() || engine.stopped() || state.waiting || eventsRan || !engine.atRest() || OnEngineThread())
        return 0;
    return engine.post(work);
}

bool AwaitOnEngine(std::uint64_t number)
{
    Calls &state = calls();
    EngineThread &engine = engineThread();
    if (engine.finished(number))
        return false;
    if (state.waiting)
        throw EEngineBusy();
    const CallScope scope(state);
    return await(state, engine, number, true);
}

void AwaitEngineAtRest()
{
    Calls &state = calls();
    EngineThread &engine = engineThread();
    if (state.waiting || engine.atRest() || OnEngineThread())
        return;
    const CallScope scope(state);
    await(state, engine, engine.lastPosted(), false);
}

void DisposeOnEngine(std::function<void()> dispose)
{
    // Letting go of an engine object is engine work too (finishing statements, detaching a file,
    // closing a server's cursor), and its memory is warm on the engine's thread: nobody waits
    // for it, and the next call waits for its end.
    if (OnEngineThread() || callsHere.load() || engineThread().stopped()) {
        dispose();
        return;
    }
    class Disposal : public EngineWork
    {
    public:
        explicit Disposal(std::function<void()> dispose) : m_dispose(std::move(dispose)) {}
        void run() noexcept override
        {
            try {
                m_dispose();
            } catch (...) {
            }
        }

    private:
        std::function<void()> m_dispose;
    };
    engineThread().post(std::make_shared<Disposal>(std::move(dispose)));
}

void RunOffWindowsThread(const std::function<void()> &work)
{
    Calls &state = calls();
    // Inside a wait the windows' thread is in the handler already: the work runs where it is.
    if (state.waiting || OnEngineThread() || !QCoreApplication::instance()) {
        work();
        return;
    }
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable wake;
        bool done = false;
        std::exception_ptr error;
    } shared;
    const CallScope scope(state);
    std::thread aside([&] {
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(shared.mutex);
        shared.error = error;
        shared.done = true;
        shared.wake.notify_all();
    });
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            if (shared.wake.wait_for(lock, slice(state), [&] { return shared.done; }))
                break;
        }
        callHandler(state);
    }
    aside.join();
    if (shared.error)
        std::rethrow_exception(shared.error);
}

bool AskWhileWaiting(const std::function<bool()> &ask)
{
    if (!OnEngineThread())
        return ask();
    return engineThread().ask(ask);
}
