// Times a subject and its baseline alternately, pass by pass, so both see the
// same machine load, and reports the median of each and their ratio
// (subject / baseline): below 1 the subject is faster.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace bench {

inline double Median(std::vector<double> v) {
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

template <typename Step>
double MicrosOf(Step&& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

// Runs subject and baseline once per iteration, in turn first, and sets the
// counters <name>_us, base_us and ratio.
template <typename Subject, typename Baseline>
void Paired(benchmark::State& state, const std::string& name, Subject&& subject,
            Baseline&& baseline) {
    std::vector<double> a, b;
    bool subjectFirst = true;
    for (auto _ : state) {
        if (subjectFirst) {
            a.push_back(MicrosOf(subject));
            b.push_back(MicrosOf(baseline));
        } else {
            b.push_back(MicrosOf(baseline));
            a.push_back(MicrosOf(subject));
        }
        subjectFirst = !subjectFirst;
    }
    const double ma = Median(a), mb = Median(b);
    state.counters[name + "_us"] = ma;
    state.counters["base_us"] = mb;
    state.counters["ratio"] = mb > 0.0 ? ma / mb : 0.0;
}

}  // namespace bench
