// TDataSet: states, navigation by key, editing and the notifications of its record sources.
#include "TDataSet.h"

#include "common/Cursor.h"
#include "common/PackedRecord.h"
#include "DBErrors.h"
#include "Exceptions.h"
#include "ProblemText.h"
#include "TDataSource.h"
#include "Values.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

// A slice of reading is short enough that the window answers input between two of them.
constexpr int SliceMilliseconds = 20;
constexpr std::size_t RowsBetweenClockReads = 256;

const engine::Value &nullValue()
{
    static const engine::Value value;
    return value;
}

// How often a shown data set looks for changes made elsewhere: a table file's look costs a few
// microseconds, so another program's change shows within a second.
constexpr int FollowMilliseconds = 500;
// A look that only reading tells (a server's table) reads the current record at most this often.
constexpr int KeyedLookMilliseconds = 2000;

// The open data sets that follow changes, for a write of this program to reach at once.
std::vector<TDataSet *> &followers()
{
    static std::vector<TDataSet *> all;
    return all;
}

void forget(TDataSet *dataSet)
{
    std::vector<TDataSet *> &all = followers();
    all.erase(std::remove(all.begin(), all.end(), dataSet), all.end());
}

// Records a batch holds at most, and about how many bytes of values. A batch that the walk waits
// for (its first, or the first after a move elsewhere) is short, so that the record shows at once;
// one read on ahead while the walk takes those before is long, as each hand-over between the
// threads costs about as much as a record's copy.
constexpr std::size_t WaitedForRecords = 64;
constexpr std::size_t ReadAheadRecords = 256;
constexpr std::size_t ReadAheadBytes = 64 * 1024;

} // namespace

struct TDataSet::Current
{
    std::optional<engine::Record> record;
    std::vector<engine::Value> buffer;
    // Where a step reads the next record, on the engine's thread, while the windows paint the
    // current one; kept from step to step, so that a walk reuses its storage.
    engine::Record stepped;
    // A result's records never change: a walk forward through one takes the records after the
    // current one a batch at a time, in one call, instead of one call a record. Valid while the
    // current record is the one the batch follows (aheadAfter, its key). A batch is either records
    // (ahead, read by a call of the walk's own; their storage is kept from batch to batch) or the
    // same packed into bytes (packed, read on ahead on the engine's thread; see BatchAhead).
    std::vector<engine::Record> ahead;
    std::size_t aheadNext = 0;
    std::size_t aheadCount = 0;
    std::string packed;
    std::size_t packedAt = 0;
    std::size_t packedLeft = 0;
    bool aheadEnds = false; // nothing follows the batch's last record
    bool aheadValid = false;
    std::vector<engine::Value> aheadAfter;
    // The batch after that one, read on the engine's thread while the walk takes the records of
    // this one (where the walk is the program's own, with no events between its steps), and the
    // number to await it by; 0 where none is under way.
    std::shared_ptr<BatchAhead> next;
    std::uint64_t nextNumber = 0;
    // How many records the next batch read on ahead holds: a walk begun anew waits for its second
    // batch as for its first, so batches grow as the walk goes on.
    std::size_t nextRecords = WaitedForRecords;
    // A record found on the engine's thread (onEngine, which only that thread touches), packed on
    // its way to the windows' (see findRecord).
    engine::Record onEngine;
    std::string found;

    std::size_t aheadLeft() const { return packedLeft + (aheadCount - aheadNext); }
};

namespace {

// And how long a batch reads on past its first record: where each record takes a moment (a slow
// function in the select), a Next waits for its own record, not for those after it.
constexpr std::int64_t ReadAheadMs = 20;

// A clock as coarse as a batch's bound needs, cheap enough to read at every record.
std::int64_t coarseMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether a batch begun at its own moment reads another record, after count records of bytes.
class BatchBound
{
public:
    explicit BatchBound(std::size_t records) : m_records(records) {}

    bool readsOn(std::size_t count, std::size_t bytes)
    {
        if (count >= m_records || bytes >= ReadAheadBytes)
            return false;
        if (count == 0)
            return true;
        const std::int64_t now = coarseMs();
        m_ticked = now != m_seen;
        m_seen = now;
        return now < m_until;
    }
    // Whether the clock moved on since the record before (or this is the first): a stop is looked
    // for only then, as looking costs as much as a record's copy, and the clock moves at least
    // every few milliseconds, and between any two records that take longer.
    bool ticked() const { return m_ticked; }

private:
    std::size_t m_records;
    std::int64_t m_seen = coarseMs();
    std::int64_t m_until = m_seen + ReadAheadMs;
    bool m_ticked = true;
};

std::size_t bytesOf(const engine::Record &record)
{
    std::size_t bytes = 0;
    for (const engine::Value &value : record.values)
        bytes += sizeof value + value.bytes.size();
    return bytes;
}

} // namespace

// A batch of a result's records, read in one call on the engine's thread.
// On cache lines of its own: the engine's thread writes it at every record, and the windows' thread
// works meanwhile on whatever the heap put beside it.
struct alignas(64) TDataSet::BatchAhead : EngineWork
{
    struct Read
    {
        std::size_t count = 0;
        bool ends = false; // nothing follows the batch's last record
    };

    // The records after the one with key after, into records.
    static Read read(engine::Cursor &cursor, const std::vector<engine::Value> &after, std::vector<engine::Record> &records)
    {
        Read read;
        if (records.size() < WaitedForRecords)
            records.resize(WaitedForRecords);
        std::size_t bytes = 0;
        const std::vector<engine::Value> *key = &after;
        BatchBound bound(WaitedForRecords);
        while (bound.readsOn(read.count, bytes)) {
            // Escape stops a batch between two records, whatever its steps take: a step too
            // short to be stopped is not a reason to read on.
            if (bound.ticked() && !KeepWaiting())
                throw EAbort();
            // A result's step takes the key alone and writes every value anew: nothing else of
            // the record before is copied.
            engine::Record &next = records[read.count];
            if (&next.key != key)
                next.key = *key;
            next.tooLarge.clear();
            if (!cursor.step(next, 1)) {
                read.ends = true;
                break;
            }
            bytes += bytesOf(next);
            key = &next.key;
            ++read.count;
        }
        return read;
    }

    // The batch read on ahead of a walk: its records packed (see packRecord), read through a record
    // of the engine's thread's own (the windows' thread reads its key, that of the batch's last
    // record, once the batch is taken). It owns what it reads into, so that the data set may close
    // while it runs; the cursor is let go of on the engine's thread, after it.
    engine::Cursor *cursor = nullptr;
    std::vector<engine::Value> after; // the key of the record the batch follows
    std::string packed;
    engine::Record stepped;
    std::size_t records = ReadAheadRecords; // at most
    Read result;
    bool failed = false; // the walk reads this batch again as a call of its own, and sees why
    // The walk went elsewhere or its data set closes: the batch ends at its next record.
    std::atomic<bool> unwanted{false};

    void run() noexcept override
    {
        try {
            packed.clear();
            stepped.key = after;
            BatchBound bound(records);
            while (bound.readsOn(result.count, packed.size())) {
                if (unwanted.load(std::memory_order_relaxed) || (bound.ticked() && !KeepWaiting())) {
                    failed = true;
                    return;
                }
                stepped.tooLarge.clear();
                if (!cursor->stepPacked(stepped, packed)) {
                    result.ends = true;
                    break;
                }
                ++result.count;
            }
            failed = EngineWorkAbandoned();
        } catch (...) {
            failed = true;
        }
    }
};

std::optional<engine::Record> &TDataSet::record() const
{
    return m_current->record;
}

std::vector<engine::Value> &TDataSet::buffer() const
{
    return m_current->buffer;
}

TDataSet::TDataSet(QObject *parent)
    : QObject(parent)
    , m_current(std::make_unique<Current>())
{
    m_reader.setInterval(0);
    connect(&m_reader, &QTimer::timeout, this, [this] { readSlice(); });
    m_follower.setInterval(FollowMilliseconds);
    connect(&m_follower, &QTimer::timeout, this, [this] { followChanges(Writer::Elsewhere); });
    m_lookSoon.setSingleShot(true);
    m_lookSoon.setInterval(0);
    connect(&m_lookSoon, &QTimer::timeout, this, [this] { followChanges(Writer::Elsewhere); });
}

TDataSet::~TDataSet()
{
    forget(this);
    // Quietly: the bound controls may be gone already when a window is torn down.
    for (const QPointer<TDataSource> &source : m_sources) {
        if (source)
            source->m_dataSet = nullptr;
    }
    m_fields.clear();
    // A call given up may still read this data set's record: it ends first (a batch read on
    // ahead, at its next record).
    dropBatchAhead();
    AwaitEngineAtRest();
    m_cursor.reset();
}

void TDataSet::CursorDisposer::operator()(engine::Cursor *cursor) const
{
    DisposeOnEngine([cursor] { delete cursor; });
}

void TDataSet::SetActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

void TDataSet::Open()
{
    if (Active())
        return;
    EngineCursor cursor(OpenCursor().release());
    std::optional<engine::Record> first = engineCall([&] { return cursor->first(); });
    openWith(std::move(cursor), std::move(first));
}

void TDataSet::openWith(EngineCursor cursor, std::optional<engine::Record> first)
{
    m_cursor = std::move(cursor);
    m_result = dynamic_cast<const engine::QueryCursor *>(m_cursor.get()) != nullptr;
    m_current->aheadValid = false;
    dropBatchAhead();
    m_current->next.reset();
    const std::vector<engine::FieldDef> &definitions = m_cursor->fields();
    for (std::size_t i = 0; i < definitions.size(); ++i)
        m_fields.push_back(std::make_unique<TField>(this, int(i), definitions[i]));
    record() = std::move(first);
    m_recNo = record() ? 1 : -1;
    m_recordCount = -1;
    m_bof = true;
    m_eof = !record();
    m_modified = false;
    m_state = dsBrowse;
    startReading();
    if (FollowsChanges()) {
        // The first look marks the table as it is now.
        lookedAfterOwnWrite();
        m_followFailed = false;
        followers().push_back(this);
        if (QCoreApplication *application = QCoreApplication::instance()) {
            application->installEventFilter(this);
            m_follower.start();
        }
    }
    DataEvent(TDataEvent::ActiveChanged);
    DataEvent(TDataEvent::DataSetChanged);
}

void TDataSet::Close()
{
    if (!Active())
        return;
    m_reader.stop();
    m_follower.stop();
    m_lookSoon.stop();
    forget(this);
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
    m_state = dsInactive;
    record().reset();
    buffer().clear();
    m_modified = false;
    m_bof = m_eof = true;
    m_recNo = m_recordCount = -1;
    DataEvent(TDataEvent::ActiveChanged);
    DataEvent(TDataEvent::DataSetChanged);
    m_fields.clear();
    dropBatchAhead();
    m_cursor.reset();
}

bool TDataSet::IsEmpty() const
{
    return !record() && m_state != dsInsert;
}

bool TDataSet::CanModify() const
{
    return Active() && !ReadOnlyByProperty() && m_cursor->canModify();
}

TField *TDataSet::Fields(int index) const
{
    return m_fields.at(std::size_t(index)).get();
}

TField *TDataSet::FindField(const QString &name) const
{
    for (const auto &field : m_fields) {
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    }
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    TField *field = FindField(name);
    if (!field)
        throw EDatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
    return field;
}

void TDataSet::checkActive() const
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("Operation bei geschlossener Datenmenge nicht möglich"));
}

void TDataSet::CheckInactive(const char *what) const
{
    if (Active())
        throw EDatabaseError(QStringLiteral("%1 kann bei geöffneter Datenmenge nicht geändert werden")
                                 .arg(QLatin1String(what)));
}

void TDataSet::checkCanModify() const
{
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Eine schreibgeschützte Datenmenge kann nicht geändert werden"));
}

void TDataSet::setState(TDataSetState state)
{
    if (m_state == state)
        return;
    const bool editing = m_state == dsEdit || m_state == dsInsert;
    m_state = state;
    m_modified = false;
    if (!editing && (state == dsEdit || state == dsInsert)) {
        m_changedWhileEditing = false;
        m_changedBy = Writer::Elsewhere;
    }
    DataEvent(TDataEvent::StateChanged);
    // What changed elsewhere while the record was edited shows once the edit is over.
    if (editing && state == dsBrowse && m_changedWhileEditing) {
        m_changedWhileEditing = false;
        QPointer<TDataSet> self(this);
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->followQuietly(); }, Qt::QueuedConnection);
    }
}

void TDataSet::DataEvent(TDataEvent event, TField *field)
{
    const QList<QPointer<TDataSource>> sources = m_sources;
    for (const QPointer<TDataSource> &source : sources) {
        if (source)
            source->notify(event, field);
    }
}

void TDataSet::UpdateRecord()
{
    if (m_state == dsEdit || m_state == dsInsert)
        DataEvent(TDataEvent::UpdateRecord);
}

void TDataSet::CheckBrowseMode()
{
    checkActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    UpdateRecord();
    if (m_modified)
        Post();
    else
        Cancel();
}

// Arriving on a record with a value over the size limit says so once (after a delete, a pick in
// a grid, a refresh that finds the value grown too), not again while it stays the record shown.
void TDataSet::moveTo(std::optional<engine::Record> moved)
{
    const bool known = moved && record() && record()->key == moved->key && !record()->tooLarge.empty();
    record() = std::move(moved);
    DataEvent(TDataEvent::DataSetChanged);
    if (!known)
        reportTooLarge();
}

void TDataSet::First()
{
    CheckBrowseMode();
    std::optional<engine::Record> first = findRecord([&] { return cursor().first(); });
    m_bof = true;
    m_eof = !first;
    m_recNo = first ? 1 : -1;
    moveTo(std::move(first));
}

void TDataSet::Last()
{
    CheckBrowseMode();
    std::optional<engine::Record> last = findRecord([&] { return cursor().last(); });
    m_eof = true;
    m_bof = !last;
    m_recNo = last && m_recordCount >= 0 ? m_recordCount : -1;
    moveTo(std::move(last));
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    int moved = 0;
    const int direction = distance > 0 ? 1 : -1;
    bool ended = distance != 0;
    // The current record moves one step at a time, through a record kept for the steps, so that
    // walking a result allocates nothing a record; where a step fails, what was reached is still
    // shown. A step given up after Escape leaves the current record as it was.
    auto settle = [&] {
        if (ended) {
            if (distance > 0)
                m_eof = true;
            else
                m_bof = true;
        }
        if (moved != 0) {
            if (distance > 0)
                m_bof = false;
            else
                m_eof = false;
            if (m_recNo > 0)
                m_recNo += moved;
        }
        if (distance != 0)
            DataEvent(TDataEvent::DataSetChanged);
    };
    try {
        while (record() && moved != distance) {
            if (direction > 0 && m_result) {
                if (!stepAhead())
                    break;
                moved += direction;
                continue;
            }
            if (!findRecord([&](engine::Record &stepped) {
                    stepped = *record();
                    return cursor().step(stepped, direction);
                }, m_current->stepped))
                break;
            std::swap(*record(), m_current->stepped);
            moved += direction;
        }
        ended = moved != distance;
    } catch (...) {
        ended = false;
        settle();
        throw;
    }
    settle();
    if (moved != 0)
        reportTooLarge();
    return moved;
}

template <class Find>
bool TDataSet::findRecord(Find find, engine::Record &into) const
{
    // The record crosses from the engine's thread packed: its storage is made and let go of on the
    // thread that uses it. A call run where it is made finds into into at once.
    Current &current = *m_current;
    const std::thread::id caller = std::this_thread::get_id();
    bool packed = false;
    const bool found = engineCall([&] {
        if (std::this_thread::get_id() == caller)
            return find(into);
        packed = true;
        if (!find(current.onEngine))
            return false;
        current.found.clear();
        engine::packRecord(current.found, current.onEngine);
        return true;
    });
    if (found && packed)
        engine::unpackRecord(current.found.data(), into);
    return found;
}

template <class Find>
std::optional<engine::Record> TDataSet::findRecord(Find find) const
{
    std::optional<engine::Record> record(std::in_place);
    const bool found = findRecord([&find](engine::Record &found) {
        std::optional<engine::Record> record = find();
        if (record)
            found = std::move(*record);
        return record.has_value();
    }, *record);
    if (!found)
        record.reset();
    return record;
}

bool TDataSet::stepAhead()
{
    Current &current = *m_current;
    const bool follows = current.aheadValid && current.aheadAfter == record()->key;
    if (!follows || current.aheadLeft() == 0) {
        if (follows && current.aheadEnds)
            return false;
        // Whatever happens to the call, no batch is valid until it has come back.
        current.aheadValid = false;
        current.packedLeft = 0;
        current.aheadNext = current.aheadCount = 0;
        if (!follows) {
            dropBatchAhead(); // read on from elsewhere: it is not this walk's
            current.nextRecords = WaitedForRecords;
        }
        if (!takeBatchAhead()) {
            const BatchAhead::Read batch = engineCall([&current, cursor = m_cursor.get(), from = &record()->key] {
                return BatchAhead::read(*cursor, *from, current.ahead);
            });
            current.aheadCount = batch.count;
            current.aheadEnds = batch.ends;
        }
        if (current.aheadLeft() == 0)
            return false;
        beginBatchAhead();
    }
    if (current.packedLeft > 0) {
        current.packedAt = std::size_t(engine::unpackRecord(current.packed.data() + current.packedAt, *record()) - current.packed.data());
        --current.packedLeft;
    } else {
        std::swap(*record(), current.ahead[current.aheadNext++]);
    }
    current.aheadAfter = record()->key;
    current.aheadValid = true;
    return true;
}

bool TDataSet::takeBatchAhead()
{
    Current &current = *m_current;
    if (current.nextNumber == 0)
        return false;
    // Escape during the wait for the batch ends the step, even where the batch was done first.
    if (AwaitOnEngine(std::exchange(current.nextNumber, 0)))
        throw EAbort();
    BatchAhead &next = *current.next;
    // One that failed by itself is read again by a call of the walk's own, which says why.
    if (next.failed || next.after != record()->key)
        return false;
    // The bytes of the batch just taken go back to be written again.
    std::swap(current.packed, next.packed);
    current.packedAt = 0;
    current.packedLeft = next.result.count;
    current.aheadEnds = next.result.ends;
    return true;
}

void TDataSet::dropBatchAhead()
{
    Current &current = *m_current;
    if (current.nextNumber != 0 && current.next)
        current.next->unwanted.store(true, std::memory_order_relaxed);
    current.nextNumber = 0;
}

void TDataSet::beginBatchAhead()
{
    Current &current = *m_current;
    if (current.aheadEnds || current.nextNumber != 0)
        return;
    // The storage of a batch that a walk gone elsewhere left still under way is left to it.
    if (!current.next || current.next.use_count() > 1)
        current.next = std::make_shared<BatchAhead>();
    BatchAhead &next = *current.next;
    next.cursor = m_cursor.get();
    // The key the batch follows: the last record's of the one just taken.
    if (current.packedLeft > 0)
        next.after = next.stepped.key;
    else
        next.after = current.ahead[current.aheadCount - 1].key;
    next.records = current.nextRecords;
    current.nextRecords = std::min(2 * current.nextRecords, ReadAheadRecords);
    next.failed = false;
    next.unwanted.store(false, std::memory_order_relaxed);
    next.result = {};
    current.nextNumber = BeginOnEngine(current.next);
}

void TDataSet::Insert()
{
    CheckBrowseMode();
    checkCanModify();
    buffer().assign(m_fields.size(), engine::Value::null());
    m_assigned.assign(m_fields.size(), false);
    setState(dsInsert);
    DataEvent(TDataEvent::DataSetChanged);
}

void TDataSet::Edit()
{
    checkActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    if (!record()) {
        Insert();
        return;
    }
    checkCanModify();
    checkNotTooLarge();
    buffer() = record()->values;
    setState(dsEdit);
}

void TDataSet::Post()
{
    checkActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    UpdateRecord();
    for (const auto &field : m_fields) {
        const bool given = m_state == dsEdit || m_assigned[std::size_t(field->Index())];
        if (field->Required() && given && buffer()[std::size_t(field->Index())].isNull())
            throw EDatabaseError(QStringLiteral("Feld '%1' muss einen Wert haben").arg(field->FieldName()));
    }
    // A record that comes anew, or moves in the key's order, has new neighbours; one that stays
    // where it was keeps them as far as this write goes.
    bool moved = true;
    // The record as the server holds it, and what the person must hear of the write all the same.
    struct Written
    {
        engine::Record record;
        std::optional<engine::EngineError> warning;
    };
    auto heard = [this](auto write) {
        return [this, write = std::move(write)] { return Written{write(), cursor().takeWarning()}; };
    };
    Written written;
    try {
        if (m_state == dsEdit) {
            std::vector<engine::Value> key = record()->key;
            // The call works on copies: one given up may still run while the person edits on.
            written = engineCall(heard([this, was = *record(), values = buffer()] { return cursor().update(was, values); }));
            moved = written.record.key != key;
        } else {
            written = engineCall(heard([this, values = buffer(), assigned = m_assigned] { return cursor().insert(values, assigned); }));
            m_recNo = -1;
        }
        record() = std::move(written.record);
    } catch (const EDBEngineError &error) {
        // Where this program's query window changed the record meanwhile, the box says so.
        const bool changed = error.ErrorCode() == engine::RecordChangedCode;
        if (m_changedBy == Writer::Query && (changed || error.ErrorCode() == engine::RecordDeletedCode))
            throw EDBEngineError(error.ErrorCode(), changedInQueryText(!changed), error.Statement());
        throw;
    }
    lookedAfterOwnWrite();
    AnnounceWrite(Writer::Table);
    m_recordCount = -1;
    if (moved)
        findEndsAfterWrite(record());
    buffer().clear();
    setState(dsBrowse);
    DataEvent(TDataEvent::DataSetChanged);
    // Saved, the record shown as the server holds it: the box says what is not certain.
    if (written.warning)
        throwEngineWarning(*written.warning);
}

void TDataSet::Cancel()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    buffer().clear();
    setState(dsBrowse);
    DataEvent(TDataEvent::DataSetChanged);
}

void TDataSet::Delete()
{
    checkActive();
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (!record())
        throw EDatabaseError(QStringLiteral("Diese Operation ist bei einer leeren Datenmenge nicht möglich"));
    checkCanModify();
    if (m_state == dsEdit)
        Cancel();
    const engine::Record deleted = *record();
    const std::optional<engine::EngineError> warning = engineCall([&] {
        cursor().remove(deleted);
        return cursor().takeWarning();
    });
    lookedAfterOwnWrite();
    AnnounceWrite(Writer::Table);
    m_recordCount = -1;
    std::optional<engine::Record> shown = engineCall([&] { return cursor().next(deleted); });
    if (!shown) {
        shown = engineCall([&] { return cursor().prior(deleted); });
        m_recNo = -1;
    }
    findEndsAfterWrite(shown);
    moveTo(std::move(shown));
    if (warning)
        throwEngineWarning(*warning);
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    m_recordCount = -1;
    if (engineCall([&] { return cursor().stale(); })) {
        // The file was replaced on disk: the data set opens it anew and finds its record there.
        // Where it cannot (the file is gone), it stays as it was, and the error says why.
        EngineCursor fresh(OpenCursor().release());
        std::optional<engine::Record> first = engineCall([&] { return fresh->first(); });
        const std::optional<engine::Record> current = record();
        Close();
        openWith(std::move(fresh), std::move(first));
        std::optional<engine::Record> again =
            current ? engineCall([&] { return cursor().reread(*current); }) : std::nullopt;
        if (again) {
            m_recNo = -1;
            findEnds(*again);
            moveTo(std::move(again));
        }
        return;
    }
    engineCall([&] { cursor().refresh(); });
    if (!record()) {
        First();
        return;
    }
    const engine::Record current = *record();
    std::optional<engine::Record> found = engineCall([&] { return cursor().reread(current); });
    if (!found) {
        m_recNo = -1;
        found = engineCall([&] { return cursor().next(current); });
        if (!found)
            found = engineCall([&] { return cursor().prior(current); });
    }
    if (found)
        findEnds(*found);
    else
        m_bof = m_eof = true;
    moveTo(std::move(found));
}

// Records may have come or gone around this one: whether it is the first and the last is read
// from its neighbours by key, so that the navigator offers exactly the moves that lead somewhere.
void TDataSet::findEnds(const engine::Record &at)
{
    const engine::Cursor::Neighbours around = engineCall([&] { return cursor().neighbours(at); });
    m_bof = !around.before;
    m_eof = !around.after;
}

// The same after this data set's own write, which has succeeded whatever the look finds: where the
// neighbours cannot be read (the server gone meanwhile), both ways stay open, and the next move
// tells.
void TDataSet::findEndsAfterWrite(const std::optional<engine::Record> &at)
{
    if (!at) {
        m_bof = m_eof = true;
        return;
    }
    try {
        findEnds(*at);
    } catch (...) {
        m_bof = m_eof = false;
    }
}

bool TDataSet::seen(bool active) const
{
    for (const QPointer<TDataSource> &source : m_sources) {
        if (!source)
            continue;
        for (const TDataLink *link : source->m_links) {
            if (link->Shown(active))
                return true;
        }
    }
    return false;
}

void TDataSet::followChanges(Writer writer)
{
    // Within another call's wait the look waits too: the timer comes again after it. Nobody
    // sees a hidden data set: the look that tells waits until someone does.
    if (!Active() || !FollowsChanges() || EngineCallWaiting() || !seen(false))
        return;
    const bool editing = m_state == dsEdit || m_state == dsInsert;
    // While a record is edited, only a write of this program is looked at, for the box that
    // may refuse the post to say who changed the record.
    if (editing && writer == Writer::Elsewhere)
        return;
    if (!editing && m_cursor->stale()) {
        followQuietly();
        return;
    }
    // Where a look must read (a server's table), it reads while the window is active, and
    // seldom.
    const bool mayRead = !editing && !m_followFailed && seen(true)
                         && (!m_lastKeyedLook.isValid() || m_lastKeyedLook.elapsed() >= KeyedLookMilliseconds);
    engine::Cursor::Change change = engine::Cursor::Change::None;
    try {
        change = engineCall([&] { return cursor().lookForChanges(record() ? &*record() : nullptr, mayRead); });
    } catch (...) {
        // A server gone away: the looks rest until the window is activated again, rather than
        // trying to reach it every two seconds.
        m_followFailed = true;
        return;
    }
    if (mayRead && change != engine::Cursor::Change::Unknown)
        m_lastKeyedLook.start();
    if (change != engine::Cursor::Change::Some)
        return;
    if (editing) {
        m_changedWhileEditing = true;
        m_changedBy = writer;
        return;
    }
    followQuietly();
}

void TDataSet::followQuietly()
{
    if (!Active() || m_state != dsBrowse || !EngineAtRest())
        return;
    // A file replaced on disk is opened anew. Where that fails (the file is gone or half written
    // at that moment, as when another program replaces it again and again), the next look tries
    // again: the data set is never left for good on a file that is no longer there.
    const bool replaced = m_cursor->stale();
    // Records may have come or gone before this one: its number is counted again when asked.
    m_recNo = -1;
    try {
        Refresh();
    } catch (...) {
        // Nobody asked: the next move or Refresh says what is wrong. A server gone away is not
        // asked again every look, only once the window is activated again.
        if (!replaced)
            m_followFailed = true;
    }
}

void TDataSet::lookedAfterOwnWrite()
{
    if (!FollowsChanges())
        return;
    try {
        engineCall([&] { return cursor().lookForChanges(nullptr, false); });
    } catch (...) {
    }
}

void TDataSet::AnnounceWrite(Writer writer)
{
    for (TDataSet *dataSet : followers()) {
        if (dataSet == this)
            continue;
        QPointer<TDataSet> other(dataSet);
        QMetaObject::invokeMethod(
            dataSet, [other, writer] { if (other) other->followChanges(writer); }, Qt::QueuedConnection);
    }
}

bool TDataSet::eventFilter(QObject *watched, QEvent *event)
{
    // A window became active: one look soon, and a server that failed is tried again.
    if (event->type() == QEvent::WindowActivate && !m_lookSoon.isActive()) {
        m_followFailed = false;
        m_lookSoon.start();
    }
    return QObject::eventFilter(watched, event);
}

qint64 TDataSet::RecNo() const
{
    if (!Active() || !record() || m_state == dsInsert)
        return -1;
    if (m_recNo < 0)
        m_recNo = engineCall([&] { return cursor().countBefore(*record()); }) + 1;
    return m_recNo;
}

void TDataSet::SetRecNo(qint64 recNo)
{
    CheckBrowseMode();
    std::optional<engine::Record> found = findRecord([&] { return cursor().seek(recNo); });
    if (!found)
        return;
    m_bof = m_eof = false;
    m_recNo = recNo;
    moveTo(std::move(found));
}

qint64 TDataSet::RecordCount() const
{
    if (!Active())
        return 0;
    if (m_recordCount < 0)
        m_recordCount = engineCall([&] { return cursor().count(); });
    return m_recordCount;
}

std::optional<QVariantList> TDataSet::PeekRecord(qint64 recNo) const
{
    if (!Active())
        return std::nullopt;
    auto variants = [](const std::vector<engine::Value> &values) {
        QVariantList list;
        list.reserve(qsizetype(values.size()));
        for (const engine::Value &value : values)
            list << toVariant(value);
        return list;
    };
    if (m_state == dsEdit && recNo == RecNo())
        return variants(buffer());
    const std::optional<engine::Record> found = engineCall([&] { return m_cursor->seek(recNo); });
    if (!found)
        return std::nullopt;
    return variants(found->values);
}

qint64 TDataSet::FetchedRecordCount() const
{
    if (!Active())
        return 0;
    const qint64 fetched = engineCall([&] { return m_cursor->fetchedAll() ? -1 : m_cursor->fetchedCount(); });
    if (fetched < 0)
        return RecordCount();
    startReading();
    return fetched;
}

bool TDataSet::Reading() const
{
    // While a call given up still runs, nothing is read between events.
    return Active() && EngineAtRest() && m_cursor->reading();
}

void TDataSet::StopReading()
{
    if (!Active())
        return;
    m_reader.stop();
    if (!engineCall([&] {
            if (!m_cursor->reading())
                return false;
            m_cursor->stopReading();
            return true;
        }))
        return;
    DataEvent(TDataEvent::RecordsRead);
}

bool TDataSet::RecNoAtHand() const
{
    return !Active() || !record() || m_state == dsInsert || m_recNo >= 0
           || engineCall([&] { return m_cursor->countsBeforeAtOnce(); });
}

void TDataSet::ReadOn()
{
    if (!Active())
        return;
    engineCall([&] {
        if (!m_cursor->fetchedAll())
            m_cursor->readOn();
    });
    startReading();
}

void TDataSet::startReading() const
{
    if (ReadsBetweenEvents() && !m_reader.isActive() && Reading() && QCoreApplication::instance())
        m_reader.start();
}

void TDataSet::readSlice()
{
    // Within another call's wait the reading waits too: the timer comes again after it.
    if (EngineCallWaiting())
        return;
    if (!Reading()) {
        m_reader.stop();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    try {
        while (!engineCall([&] { return m_cursor->readSlice(RowsBetweenClockReads); })
               && clock.elapsed() < SliceMilliseconds) {
        }
    } catch (...) {
        // The reading ends, and lets go of its files, before anyone hears of the failure; the
        // box comes once, after this slice, and no slice of this reading runs again.
        const std::exception_ptr error = std::current_exception();
        m_reader.stop();
        try {
            if (Reading())
                engineCall([&] { m_cursor->stopReading(); });
        } catch (...) {
        }
        DataEvent(TDataEvent::RecordsRead);
        QMetaObject::invokeMethod(
            this, [error] { HandleBackgroundError(error); }, Qt::QueuedConnection);
        return;
    }
    if (!Reading())
        m_reader.stop();
    DataEvent(TDataEvent::RecordsRead);
}

bool TDataSet::CanReachLast() const
{
    return !Active() || engineCall([&] { return m_cursor->canReachLast(); });
}

bool TDataSet::AllRecordsFetched() const
{
    return !Active() || (EngineAtRest() && m_cursor->fetchedAll());
}

void TDataSet::FetchRecords(qint64 upTo)
{
    if (Active())
        engineCall([&] {
            if (!m_cursor->fetchedAll())
                m_cursor->seek(upTo);
        });
}

const engine::Value &TDataSet::fieldValue(int index) const
{
    if (m_state == dsEdit || m_state == dsInsert)
        return buffer()[std::size_t(index)];
    if (!record())
        return nullValue();
    return record()->values[std::size_t(index)];
}

bool TDataSet::RecordTooLarge() const
{
    return m_state != dsInsert && record() && !record()->tooLarge.empty();
}

QString TDataSet::tooLargeField() const
{
    return m_fields[std::size_t(record()->tooLarge.front())]->FieldName();
}

void TDataSet::checkNotTooLarge() const
{
    if (RecordTooLarge())
        throw EDatabaseError(problemText(engine::problem::RecordTooLarge{tooLargeField().toStdString()}));
}

void TDataSet::reportTooLarge() const
{
    if (m_state == dsBrowse && RecordTooLarge())
        throw EDatabaseError(problemText(engine::problem::ValueTooLarge{tooLargeField().toStdString()}));
}

void TDataSet::CheckFieldAssignment(const TField *field) const
{
    if (m_state != dsEdit && m_state != dsInsert)
        throw EDatabaseError(QStringLiteral("Die Datenmenge ist nicht im Bearbeitungs- oder Einfügemodus"));
    if (field->ReadOnly())
        throw EDatabaseError(problemText(engine::problem::FieldReadOnly{field->FieldName().toStdString()}));
    checkNotTooLarge();
}

void TDataSet::setFieldValue(int index, const engine::Value &value)
{
    TField *field = Fields(index);
    CheckFieldAssignment(field);
    buffer()[std::size_t(index)] = value;
    if (m_state == dsInsert)
        m_assigned[std::size_t(index)] = true;
    const bool wasModified = m_modified;
    m_modified = true;
    DataEvent(TDataEvent::RecordChanged, field);
    if (!wasModified)
        DataEvent(TDataEvent::StateChanged);
}
