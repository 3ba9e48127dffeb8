// The rows a grid has selected, as ranges of row numbers: a selection of ten million rows (Ctrl+A)
// is one range, and nothing about it costs per row.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

class RowSelection
{
public:
    using Range = std::pair<int, int>; // first and last row, both selected

    bool empty() const { return m_ranges.empty(); }
    // In order, apart, none touching another.
    const std::vector<Range> &ranges() const { return m_ranges; }

    void clear() { m_ranges.clear(); }

    bool contains(int row) const
    {
        const auto after = std::upper_bound(m_ranges.begin(), m_ranges.end(), Range{row, row},
                                             [](const Range &a, const Range &b) { return a.first < b.first; });
        return after != m_ranges.begin() && std::prev(after)->second >= row;
    }

    // Adds the rows from one to the other, in either order.
    void add(int from, int to)
    {
        Range added{std::min(from, to), std::max(from, to)};
        std::vector<Range> merged;
        merged.reserve(m_ranges.size() + 1);
        for (const Range &range : m_ranges) {
            if (range.second + 1 < added.first || added.second + 1 < range.first) {
                merged.push_back(range);
                continue;
            }
            added = {std::min(added.first, range.first), std::max(added.second, range.second)};
        }
        merged.insert(std::upper_bound(merged.begin(), merged.end(), added), added);
        m_ranges = std::move(merged);
    }

    void remove(int row)
    {
        std::vector<Range> kept;
        kept.reserve(m_ranges.size() + 1);
        for (const Range &range : m_ranges) {
            if (row < range.first || row > range.second) {
                kept.push_back(range);
                continue;
            }
            if (range.first < row)
                kept.push_back({range.first, row - 1});
            if (row < range.second)
                kept.push_back({row + 1, range.second});
        }
        m_ranges = std::move(kept);
    }

    void toggle(int row)
    {
        if (contains(row))
            remove(row);
        else
            add(row, row);
    }

    // Only rows below count stay.
    void clip(int count)
    {
        while (!m_ranges.empty() && m_ranges.back().first >= count)
            m_ranges.pop_back();
        if (!m_ranges.empty())
            m_ranges.back().second = std::min(m_ranges.back().second, count - 1);
    }

private:
    std::vector<Range> m_ranges;
};
