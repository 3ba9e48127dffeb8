// Where the records of a table (a table file's, or a server's) stand in its key order, without
// counting from its start each time: the key of every Spacing-th record, gathered by one walk over
// the keys that may go on in slices between events. A jump to record n starts at the sample at or
// before it and steps over fewer than Spacing records; a record's number is found by stepping back
// from it to a sample. The samples describe the table as it was when the walk began; the table
// checks that it still is before it trusts them.
#pragma once

#include "common/Value.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace engine {

class KeyPositions
{
public:
    static constexpr std::int64_t Spacing = 64;

    explicit KeyPositions(std::size_t keyWidth = 1) : m_keyWidth(keyWidth) {}

    // Forgets every sample: the next walk starts at the first record. Whoever wanted the walk to
    // go on between events still does.
    void clear();
    // The same, and a walk that the person stopped may go on again.
    void restart()
    {
        clear();
        m_stopped = false;
    }
    // Forgets the samples and every wish for the walk.
    void forget()
    {
        clear();
        m_wanted = m_stopped = false;
    }

    // The walk between events: a grid wants it once it first asks for the count (the first part
    // walked at once), and the person may stop it, after which it goes only as far as asked.
    // walk(until) walks on until counted() reaches until or the keys end.
    bool reading() const { return m_wanted && !m_complete; }
    template <typename Walk>
    std::int64_t firstLook(std::int64_t first, Walk walk)
    {
        if (!m_complete && !m_wanted && !m_stopped) {
            walk(m_counted + first);
            m_wanted = !m_complete;
        }
        return m_counted;
    }
    // One slice of at least rows records; true once nothing is left to walk between events.
    template <typename Walk>
    bool slice(std::int64_t rows, Walk walk)
    {
        if (reading())
            walk(m_counted + rows);
        return !reading();
    }
    void stop()
    {
        if (!reading())
            return;
        m_wanted = false;
        m_stopped = true;
    }
    void readOn()
    {
        m_stopped = false;
        m_wanted = !m_complete;
    }
    bool started() const { return m_counted > 0 || m_complete; }
    bool complete() const { return m_complete; }
    // Records walked so far; all of them once complete.
    std::int64_t counted() const { return m_counted; }
    // The key of the last record walked (empty before the walk began).
    const std::vector<Value> &lastWalked() const { return m_last; }

    // Walks on over keys, a statement over the key columns alone in key order that begins after
    // lastWalked(), until counted() reaches until (true) or the keys end (false; finish() then
    // completes the positions). Takes the first row from the statement as it stands where
    // stepped is true (the caller has stepped it once).
    // Keys is the database's statement: step() to the next row (false at the end) and
    // readColumn(i, value) to read its column i.
    template <typename Keys>
    bool walk(Keys &keys, std::int64_t until, bool stepped = false)
    {
        if (m_last.size() != m_keyWidth)
            m_last.resize(m_keyWidth);
        // Keys are read only where they are kept: at each sample and where the walk stops.
        while (m_counted < until) {
            if (!stepped && !keys.step())
                return false;
            stepped = false;
            const bool sample = m_counted % Spacing == 0;
            if (sample || m_counted + 1 == until) {
                for (std::size_t i = 0; i < m_keyWidth; ++i)
                    keys.readColumn(int(i), m_last[i]);
            }
            if (sample)
                addSample(m_last.data());
            ++m_counted;
        }
        return true;
    }
    // Walks on by a slice that a server walked: rows records after lastWalked(), the keys of the
    // samples among them (every Spacing-th record of the whole walk) one after another, and the
    // key of the slice's last record.
    void advance(std::int64_t rows, const std::vector<Value> &sampleKeys, const std::vector<Value> &last);
    // The walk found no further key; last is the last record's key (none for an empty table).
    void finish(const std::vector<Value> &last)
    {
        m_complete = true;
        m_last = last;
    }

    // The sample to start from for record recNo (from 1, at most counted()): its key and how
    // many records lie between it and recNo.
    std::pair<const Value *, std::int64_t> anchor(std::int64_t recNo) const;
    // The number of records before the sample whose key this is, where key is one.
    std::optional<std::int64_t> recordsBefore(const std::vector<Value> &key) const;

    // Where the key is the rowid and the rowids run without a gap from the first walked: the
    // rowid of record recNo is the first's plus recNo - 1.
    bool dense() const;
    std::int64_t firstRowid() const;

    // A record appended after the last one walked (its rowid above every other).
    void appended(const std::vector<Value> &key);

private:
    std::uint64_t hashOf(const Value *key) const;
    // Keeps the key (m_keyWidth values) as the next sample.
    void addSample(const Value *key);
    const Value *sampleKey(std::size_t index) const { return &m_keys[index * m_keyWidth]; }

    std::size_t m_keyWidth;
    std::vector<Value> m_keys;      // the samples' keys one after another, m_keyWidth values each
    std::int64_t m_counted = 0;
    bool m_complete = false;
    std::vector<Value> m_last;
    bool m_wanted = false;  // a grid wants the walk to go on between events
    bool m_stopped = false; // the person stopped it; it goes on only as far as asked
    // Each sample's key hash with its index, sorted when looked up.
    mutable std::vector<std::pair<std::uint64_t, std::uint32_t>> m_byHash;
    mutable bool m_byHashSorted = true;
};

} // namespace engine
