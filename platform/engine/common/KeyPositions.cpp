// KeyPositions: the walk over the keys, and the lookups that start from its samples.
#include "common/KeyPositions.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace engine {

// Keeps the key of every Spacing-th record and answers two questions from these samples: where to
// start for a record number, and how many records precede a sampled key. Samples arrive through
// addSample, from a walk or from advance, and through appended; m_keys holds their values in key
// order, while m_byHash holds their hashes with sample indexes. Additions only mark m_byHash
// unsorted, and the next recordsBefore sorts it.
void KeyPositions::clear()
{
    m_keys.clear();
    m_keys.shrink_to_fit();
    m_byHash.clear();
    m_byHash.shrink_to_fit();
    m_byHashSorted = true;
    m_counted = 0;
    m_complete = false;
    m_last.clear();
}

void KeyPositions::addSample(const Value *key)
{
    // The index is taken from the size of m_keys, so this must run before the key is inserted:
    // with two columns and six values stored, the new sample is number 3.
    m_byHash.emplace_back(hashOf(key), std::uint32_t(m_keys.size() / m_keyWidth));
    m_byHashSorted = false;
    m_keys.insert(m_keys.end(), key, key + m_keyWidth);
}

void KeyPositions::advance(std::int64_t rows, const std::vector<Value> &sampleKeys, const std::vector<Value> &last)
{
    for (std::size_t at = 0; at + m_keyWidth <= sampleKeys.size(); at += m_keyWidth)
        addSample(&sampleKeys[at]);
    m_counted += rows;
    // An empty slice has no last record, so the previous one stays.
    if (rows > 0)
        m_last = last;
}

std::pair<const Value *, std::int64_t> KeyPositions::anchor(std::int64_t recNo) const
{
    // Record 130 gives index 129 / 64 = 2 and a remainder of 1: sample 2 is record 129, one step
    // before it.
    const std::int64_t index = (recNo - 1) / Spacing;
    return {sampleKey(std::size_t(index)), (recNo - 1) - index * Spacing};
}

std::optional<std::int64_t> KeyPositions::recordsBefore(const std::vector<Value> &key) const
{
    if (key.size() != m_keyWidth || m_byHash.empty())
        return std::nullopt;
    if (!m_byHashSorted) {
        std::sort(m_byHash.begin(), m_byHash.end());
        m_byHashSorted = true;
    }
    const std::uint64_t hash = hashOf(key.data());
    // Pairs sort by hash and then index, so index 0 finds the first entry with this hash.
    // Different keys can share a hash, hence the comparison of the values.
    for (auto it = std::lower_bound(m_byHash.begin(), m_byHash.end(), std::make_pair(hash, std::uint32_t(0)));
         it != m_byHash.end() && it->first == hash; ++it) {
        const Value *sample = sampleKey(it->second);
        if (std::equal(key.begin(), key.end(), sample))
            return std::int64_t(it->second) * Spacing;
    }
    return std::nullopt;
}

bool KeyPositions::dense() const
{
    // Rowids are distinct and ascending, so the span equals the count only without gaps: 5 to 104
    // with 100 records is dense.
    return m_complete && m_keyWidth == 1 && m_counted > 0 && m_last.size() == 1 && m_keys[0].type == Value::Type::Integer
           && m_last[0].type == Value::Type::Integer && m_last[0].integer - m_keys[0].integer + 1 == m_counted;
}

std::int64_t KeyPositions::firstRowid() const
{
    return m_keys.empty() ? 0 : m_keys[0].integer;
}

void KeyPositions::appended(const std::vector<Value> &key)
{
    // With 128 records counted, the new one is record 129 and becomes sample 2.
    if (m_counted % Spacing == 0) {
        m_byHash.emplace_back(hashOf(key.data()), std::uint32_t(m_counted / Spacing));
        m_byHashSorted = false;
        m_keys.insert(m_keys.end(), key.begin(), key.end());
    }
    m_last = key;
    ++m_counted;
}

std::uint64_t KeyPositions::hashOf(const Value *key) const
{
    std::uint64_t hash = 1469598103934665603ULL;
    auto mix = [&hash](std::uint64_t part) { hash = (hash ^ part) * 1099511628211ULL; };
    for (std::size_t i = 0; i < m_keyWidth; ++i) {
        const Value &value = key[i];
        // The type is mixed in so that an Integer and a Float with the same bits, or a Null and an
        // empty text, feed the hash differently.
        mix(std::uint64_t(value.type));
        switch (value.type) {
        case Value::Type::Null:
            break;
        case Value::Type::Integer:
            mix(std::uint64_t(value.integer));
            break;
        case Value::Type::Float: {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &value.real, sizeof bits);
            mix(bits);
            break;
        }
        case Value::Type::Text:
        case Value::Type::Blob:
            mix(std::hash<std::string>()(value.bytes));
            break;
        }
    }
    return hash;
}

} // namespace engine
