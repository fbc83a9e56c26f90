// Speed goals the benchmark checks after its table, taken from the
// project's speed targets: each divides one row's fastest CPU time per frame
// by another's (the cheapest of several, where more are named), so one run
// on one machine decides it, whatever the machine's speed.
#pragma once

#include <string>
#include <vector>

namespace vexobit::bench {

struct Goal {
    std::string text;
    std::string row;                   // the row measured
    std::vector<std::string> against;  // divided by the cheapest of these
    double limit;                      // met when the ratio is at most this
};

std::vector<Goal> speedGoals();

}  // namespace vexobit::bench
