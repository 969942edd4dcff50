#pragma once
// The console table of a benchmark run, followed by ratios of two benchmarks' times
// measured in that same run: each benchmark of the run against the baseline with the
// same arguments, or a chosen list of pairs with their goals. A run of repetitions is
// represented by its fastest repetition ("min" aggregate), since on a shared machine the
// other programs only ever add time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Cpu, Real };
    // Benchmarks are named "BM_Function/args", for example "BM_Memcpy/640/480".
    struct Pair {
        std::string label;
        std::string measured;
        std::string baseline;
        double goal = 0; // 0: none stated
    };

    // Every benchmark against baselineFunction with the same arguments.
    RatioReporter(Clock clock, std::string baselineFunction, std::string heading)
        : ConsoleReporter(OO_Tabular), clock_(clock), baselineFunction_(std::move(baselineFunction)),
          heading_(std::move(heading))
    {
    }

    // The listed pairs only.
    RatioReporter(Clock clock, std::vector<Pair> pairs) : ConsoleReporter(OO_Tabular), clock_(clock), pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && !fastest))
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            if (fastest || !times_.count(name))
                times_[name] = clock_ == Clock::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::vector<Pair> pairs = pairs_;
        if (!baselineFunction_.empty()) {
            std::printf("\n%s\n", heading_.c_str());
            for (const auto& [name, time] : times_) {
                const size_t slash = name.find('/');
                const std::string function = name.substr(0, slash);
                if (function != baselineFunction_)
                    pairs.push_back({name, name, baselineFunction_ + (slash == std::string::npos ? "" : name.substr(slash)), 0});
            }
        }
        for (const Pair& pair : pairs) {
            const auto measured = times_.find(pair.measured);
            const auto baseline = times_.find(pair.baseline);
            if (measured == times_.end() || baseline == times_.end() || baseline->second <= 0)
                continue;
            std::printf("  %-44s %7.2f x", pair.label.c_str(), measured->second / baseline->second);
            if (pair.goal > 0)
                std::printf("   (goal <= %.2f x)", pair.goal);
            std::printf("\n");
        }
    }

private:
    Clock clock_;
    std::string baselineFunction_;
    std::string heading_;
    std::vector<Pair> pairs_;
    std::map<std::string, double> times_;
};
