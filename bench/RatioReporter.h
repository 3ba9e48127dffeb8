// Prints Google Benchmark's usual table, then each measured figure as a ratio against its
// baseline from the same run, so that the figure holds on a noisy machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Ratio
    {
        std::string measured;
        std::string baseline;
        double goal; // the ratio that must not be exceeded; 0 where the ratio is only reported
    };

    explicit RatioReporter(std::vector<Ratio> ratios) : m_ratios(std::move(ratios)) {}

    // The best time of a benchmark in nanoseconds, or a negative number where it did not run.
    double best(const std::string &name) const
    {
        const auto found = m_best.find(name);
        return found == m_best.end() ? -1 : found->second;
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // Single runs, or the median where only aggregates are reported.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            const double time = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            const auto seen = m_best.find(name);
            m_best[name] = seen == m_best.end() ? time : std::min(seen->second, time);
        }
    }

    // Returns false when a ratio misses its goal.
    bool PrintRatios() const
    {
        bool allMet = true;
        std::printf("\n%-40s %-40s %8s %6s\n", "measured", "against", "ratio", "goal");
        for (const Ratio &ratio : m_ratios) {
            const auto measured = m_best.find(ratio.measured);
            const auto baseline = m_best.find(ratio.baseline);
            if (measured == m_best.end() || baseline == m_best.end())
                continue;
            const double value = measured->second / baseline->second;
            const bool met = ratio.goal <= 0 || value <= ratio.goal;
            allMet = allMet && met;
            std::printf("%-40s %-40s %8.2f %6.2f %s\n", ratio.measured.c_str(), ratio.baseline.c_str(), value,
                        ratio.goal, ratio.goal <= 0 ? "" : met ? "met" : "MISSED");
        }
        return allMet;
    }

private:
    std::vector<Ratio> m_ratios;
    std::map<std::string, double> m_best;
};
