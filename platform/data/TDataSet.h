// The data set: a cursor over a table file or a query result, its state (inactive, browse,
// edit, insert), the current record and its fields, begin and end of data, and the notifications
// that its record sources pass on to data-bound controls. It holds one record at a time; where
// it moves to is found by key from where it is.
#pragma once

#include "TField.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class TDataSource;

namespace engine {
class Cursor;
struct Record;
struct Value;
} // namespace engine

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// What a data set tells its record sources.
enum class TDataEvent {
    ActiveChanged,  // opened or closed
    DataSetChanged, // another record, or the records themselves, changed
    RecordChanged,  // a field of the record being edited got a new value
    StateChanged,   // edit, insert or browse began
    UpdateRecord,   // controls: put what was typed into the fields now (before a post)
    RecordsRead,    // more of a query's result was read, or its reading ended
};

class TDataSet : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)

public:
    explicit TDataSet(QObject *parent = nullptr);
    ~TDataSet() override;

    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool active);
    void Open();
    // Drops a record still being edited or inserted.
    void Close();

    TDataSetState State() const { return m_state; }
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty() const;
    bool CanModify() const;
    bool Modified() const { return m_modified; }

    int FieldCount() const { return int(m_fields.size()); }
    TField *Fields(int index) const;
    // Without regard to case; throws EDatabaseError where there is none.
    TField *FieldByName(const QString &name) const;
    TField *FindField(const QString &name) const;

    void First();
    void Prior();
    void Next();
    void Last();
    // Moves by distance records as far as there are; returns how far it moved.
    int MoveBy(int distance);

    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Re-reads the data and stays on the current record where it still exists.
    void Refresh();
    // Posts a record being edited or inserted where it was changed, else drops it.
    void CheckBrowseMode();

    // The current record's number from 1, or -1 where there is none.
    qint64 RecNo() const;
    // Moves to the record with this number (from 1), as a grid's scroll bar does.
    void SetRecNo(qint64 recNo);
    qint64 RecordCount() const;
    // The records at hand without reading further, and whether that is all of them: a query's
    // result is read only as far as it is looked at. FetchRecords reads up to upTo records.
    qint64 FetchedRecordCount() const;
    bool AllRecordsFetched() const;
    void FetchRecords(qint64 upTo);
    // True while a query's result is still being read, or a large table counted, between events.
    bool Reading() const;
    // Stops that reading: the records read so far are the result (a table counts on only as
    // far as it is scrolled).
    void StopReading();
    // True where RecNo() answers without counting: a table finds the number of the current
    // record at once only once it has been counted whole.
    bool RecNoAtHand() const;
    // Has the reading go on between events where it was stopped or not begun (a table's count).
    void ReadOn();
    // True where Last() answers at once; false where it would read on first (a result that
    // cannot be counted in a moment while it is read).
    bool CanReachLast() const;

    // The values of record recNo (from 1) without moving to it, as a grid shows them (as
    // TField::Value gives them); the record being edited shows its edits.
    std::optional<QVariantList> PeekRecord(qint64 recNo) const;

    // For fields and data-bound controls.
    void CheckFieldAssignment(const TField *field) const;
    // Whether the current record holds a value over the engine's size limit: it is shown, that
    // value as empty, and cannot be changed here (deleted, it can).
    bool RecordTooLarge() const;
    // Asks every bound control to put pending input into its field (may throw).
    void UpdateRecord();

    // Who in this program wrote data through a data set: a query (the query window), a table.
    enum class Writer { Elsewhere, Query, Table };

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    // The cursor the data set reads from; throws the data layer's errors.
    virtual std::unique_ptr<engine::Cursor> OpenCursor() = 0;
    virtual bool ReadOnlyByProperty() const { return false; }
    // Whether the cursor's reading goes on between events once begun.
    virtual bool ReadsBetweenEvents() const { return true; }
    // Whether what the data set shows follows changes made elsewhere while it is browsed (a
    // table's does; a query's result is the answer to its statement at one time).
    virtual bool FollowsChanges() const { return false; }
    // This data set wrote data: every other one that follows changes looks at once.
    void AnnounceWrite(Writer writer);
    void DataEvent(TDataEvent event, TField *field = nullptr);
    void CheckInactive(const char *what) const;

private:
    friend class TDataSource;
    friend class TField;
    const engine::Value &fieldValue(int index) const;
    // The name of the current record's first field whose value is over the size limit.
    QString tooLargeField() const;
    void checkNotTooLarge() const;
    // Arrived on a record with such a value: says so, once for the move.
    void reportTooLarge() const;
    void setFieldValue(int index, const engine::Value &value);
    void checkActive() const;
    void checkCanModify() const;
    void setState(TDataSetState state);
    // Opens the data set on cursor, whose first record is first.
    // An engine cursor that a call given up may still use goes on the engine's thread after it.
    struct CursorDisposer
    {
        void operator()(engine::Cursor *cursor) const;
    };
    using EngineCursor = std::unique_ptr<engine::Cursor, CursorDisposer>;
    void openWith(EngineCursor cursor, std::optional<engine::Record> first);
    void moveTo(std::optional<engine::Record> record);
    // Runs find on the engine's thread: find(record) finds a record into record, or returns false;
    // the record found is written into into. The second form's find returns the record found.
    template <class Find>
    bool findRecord(Find find, engine::Record &into) const;
    template <class Find>
    std::optional<engine::Record> findRecord(Find find) const;
    // One step forward through a result, from the batch read ahead; false at its end.
    bool stepAhead();
    // The batch read on ahead of a walk (where one was begun), and the beginning of the next.
    struct BatchAhead;
    bool takeBatchAhead();
    void beginBatchAhead();
    void dropBatchAhead();
    // Whether at is the first and the last record, read from its neighbours.
    void findEnds(const engine::Record &at);
    void findEndsAfterWrite(const std::optional<engine::Record> &at);
    engine::Cursor &cursor() const { return *m_cursor; }
    void startReading() const;
    void readSlice();
    // Whether a control bound to the data set is on a window the person sees (and that is active).
    bool seen(bool active) const;
    // Looks whether the table changed since the last look and, where it did, shows it as
    // Refresh would, quietly; writer: who in this program wrote, where one did.
    void followChanges(Writer writer);
    void followQuietly();
    // Makes the next look start from the table as it is now (after this data set's own write).
    void lookedAfterOwnWrite();

    // The current record as read, and its values while edited or inserted.
    struct Current;
    std::optional<engine::Record> &record() const;
    std::vector<engine::Value> &buffer() const;

    EngineCursor m_cursor;
    bool m_result = false; // the cursor is a statement's result, whose records never change
    std::vector<std::unique_ptr<TField>> m_fields;
    QList<QPointer<TDataSource>> m_sources;
    TDataSetState m_state = dsInactive;
    std::unique_ptr<Current> m_current;
    std::vector<bool> m_assigned; // which fields an insert was given
    bool m_modified = false;
    bool m_bof = true;
    bool m_eof = true;
    mutable qint64 m_recNo = -1;
    mutable qint64 m_recordCount = -1;
    mutable QTimer m_reader;
    QTimer m_follower;  // looks for changes made elsewhere
    QTimer m_lookSoon;  // one look, soon: a window was activated
    QElapsedTimer m_lastKeyedLook;
    bool m_changedWhileEditing = false;
    Writer m_changedBy = Writer::Elsewhere; // who changed the table while the record was edited
    bool m_followFailed = false;            // looks rest until the next activation
};
