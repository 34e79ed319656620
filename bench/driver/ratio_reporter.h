#pragma once

// A console reporter that also remembers each benchmark's time per iteration
// and bytes per second, so that a program can print ratios against a
// reference measured in the same run.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quillet::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Figures {
        double nanosecondsPerIteration = 0;
        double bytesPerSecond = 0;
        double itemsPerSecond = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With --benchmark_repetitions the median stands for the benchmark.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            if (run.iterations == 0)
                continue;
            Figures& f = figures_[median ? run.run_name.str() : run.benchmark_name()];
            f.nanosecondsPerIteration =
                run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
            if (auto it = run.counters.find("bytes_per_second"); it != run.counters.end())
                f.bytesPerSecond = it->second;
            if (auto it = run.counters.find("items_per_second"); it != run.counters.end())
                f.itemsPerSecond = it->second;
        }
    }

    [[nodiscard]] const Figures* Find(const std::string& name) const {
        auto it = figures_.find(name);
        return it == figures_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Figures> figures_;
};

} // namespace quillet::bench
