// A console reporter that also gathers each benchmark's fastest repetition
// and, after the run, prints every benchmark per frame, as a multiple of
// real time, and against the tick-phase baseline of the same setting (or,
// for plug-ins of other formats, against the VST 2.4 module's row). Rows
// for more than one channel count frames per channel. Then, if given, the
// speed goals: each as the ratio of two rows' time per frame, against its
// limit; a goal whose rows did not run is left out.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/goals.h"

namespace vexobit::bench {

struct RowInfo {
    int frames = 0;          // frames per iteration
    double sampleRate = 0;   // Hz, for the real-time multiple
    std::string baseline;    // name of the baseline to divide by; empty for a baseline
};

class RatioTable : public benchmark::ConsoleReporter {
public:
    // Called at registration, in the order rows are to be printed.
    void describe(const std::string& name, RowInfo info);
    // A row that cannot be measured here (a plug-in not installed), printed
    // in its place with the reason.
    void describeMissing(const std::string& name, const std::string& reason);
    void setGoals(std::vector<Goal> list);

    void ReportRuns(const std::vector<Run>& runs) override;

    void print(std::ostream& out) const;

private:
    // Of the fastest repetition; negative if the row did not run.
    double nsPerFrame(const std::string& name) const;
    void printGoals(std::ostream& out) const;

    std::vector<std::string> order;
    std::map<std::string, RowInfo> rows;
    std::map<std::string, std::string> missing;
    std::map<std::string, double> fastestSeconds;  // CPU seconds per iteration
    std::vector<Goal> goals;
};

}  // namespace vexobit::bench
