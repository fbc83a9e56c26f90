/*
 * Collects benchmark results as Google Benchmark reports them, and afterwards prints a per-frame
 * table and the speed goals. describe and describeMissing run at registration and fix each row's
 * place and frame count. ReportRuns, called as runs finish, keeps each run name's fastest CPU time
 * per iteration across repetitions. print, called after all runs, turns those times into ns per
 * frame and ratios. Rows and goals whose benchmarks didn't run are left out.
 */
#include "bench/ratio_table.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vexobit::bench {

void RatioTable::describe(const std::string& name, RowInfo info) {
    order.push_back(name);
    // A name described twice appears twice in the order and keeps the later info.
    rows[name] = std::move(info);
}

void RatioTable::describeMissing(const std::string& name, const std::string& reason) {
    order.push_back(name);
    missing[name] = reason;
}

void RatioTable::setGoals(std::vector<Goal> list) { goals = std::move(list); }

void RatioTable::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Aggregate rows such as mean and median, failed runs and empty runs are skipped, so only
        // single repetitions count.
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
        const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        const std::string name = run.run_name.str();
        const auto found = fastestSeconds.find(name);
        // Repetitions share a run name, so this keeps the smallest per-iteration time among them.
        if (found == fastestSeconds.end()) fastestSeconds[name] = seconds;
        else found->second = std::min(found->second, seconds);
    }
}

double RatioTable::nsPerFrame(const std::string& name) const {
    const auto t = fastestSeconds.find(name);
    const auto info = rows.find(name);
    // -1 stands for not run or not described.
    if (t == fastestSeconds.end() || info == rows.end()) return -1.0;
    // For example, 5.12 µs for a 512-frame iteration gives 10 ns.
    return t->second * 1e9 / info->second.frames;
}

void RatioTable::print(std::ostream& out) const {
    char line[256];
    std::snprintf(line, sizeof line, "\n%-56s %10s %12s %12s %12s\n", "benchmark (fastest repetition, CPU time)",
                  "ns/frame", "Mframes/s", "x real time", "x baseline");
    out << line;
    for (const std::string& name : order) {
        // Missing rows are printed even when a filter left out everything else.
        if (const auto why = missing.find(name); why != missing.end()) {
            std::snprintf(line, sizeof line, "%-56s %s\n", name.c_str(), why->second.c_str());
            out << line;
            continue;
        }
        const RowInfo& info = rows.at(name);
        const double ns = nsPerFrame(name);
        // Rows that were described but not run are skipped.
        if (ns <= 0.0) continue;  // filtered out
        const double base = info.baseline.empty() ? -1.0 : nsPerFrame(info.baseline);
        char ratio[32] = "";
        if (base > 0.0) std::snprintf(ratio, sizeof ratio, "%.2f", ns / base);
        std::snprintf(line, sizeof line, "%-56s %10.3f %12.1f %12.0f %12s\n", name.c_str(), ns, 1e3 / ns,
                      1e9 / (ns * info.sampleRate), ratio);
        out << line;
    }
    printGoals(out);
}

void RatioTable::printGoals(std::ostream& out) const {
    char line[256];
    bool headed = false;
    for (const Goal& goal : goals) {
        const double ns = nsPerFrame(goal.row);
        if (ns <= 0.0) continue;
        // All the rows divided by must have run: the cheapest of only some
        // of them would make the goal easier than it is.
        double against = -1.0;
        for (const std::string& name : goal.against) {
            const double other = nsPerFrame(name);
            if (other <= 0.0) {
                against = -1.0;
                break;
            }
            // The cheapest row divides the goal's row. With a row at 12 ns and rows against it at
            // 10 and 15 ns, the ratio is 12 / 10 = 1.2, which fails a 1.10 limit.
            against = against < 0.0 ? other : std::min(against, other);
        }
        // Also skips a goal with an empty against list.
        if (against <= 0.0) continue;
        // The heading is printed once, and only if at least one goal can be judged.
        if (!headed) {
            std::snprintf(line, sizeof line, "\n%-56s %10s %12s\n", "goal (ratio of ns/frame, as above)", "ratio",
                          "limit");
            out << line;
            headed = true;
        }
        const double ratio = ns / against;
        std::snprintf(line, sizeof line, "%-56s %10.3f %12.2f  %s\n", goal.text.c_str(), ratio, goal.limit,
                      ratio <= goal.limit ? "met" : "NOT met");
        out << line;
    }
}

}  // namespace vexobit::bench
