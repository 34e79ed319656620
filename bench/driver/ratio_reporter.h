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
        // Set when the run stopped with an error: its figures mean nothing.
        std::string error;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With --benchmark_repetitions the median stands for the benchmark.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            const std::string name = median ? run.run_name.str() : run.benchmark_name();
            if (run.error_occurred) {
                figures_[name] =
                    Figures{0, 0, 0, run.error_message.empty() ? "failed" : run.error_message};
                continue;
            }
            if (run.iterations == 0)
                continue;
            Figures& f = figures_[name];
            f.nanosecondsPerIteration =
                run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
            if (auto it = run.counters.find("bytes_per_second"); it != run.counters.end())
                f.bytesPerSecond = it->second;
            if (auto it = run.counters.find("items_per_second"); it != run.counters.end())
                f.itemsPerSecond = it->second;
        }
    }

    // The figures of a run that completed; nullptr for a run that is missing
    // (filtered out) or failed, the failure said on standard error, so that a
    // summary never prints a failed run's zeros as a measurement.
    [[nodiscard]] const Figures* Find(const std::string& name) const {
        auto it = figures_.find(name);
        if (it == figures_.end())
            return nullptr;
        if (!it->second.error.empty()) {
            std::fprintf(stderr, "%s failed: %s\n", name.c_str(), it->second.error.c_str());
            return nullptr;
        }
        return &it->second;
    }

private:
    std::map<std::string, Figures> figures_;
};

} // namespace quillet::bench
