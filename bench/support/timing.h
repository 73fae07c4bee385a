#pragma once

// Medians and percentiles of timed runs for the benchmarks. Toolkit-free.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace tov::bench {

using Clock = std::chrono::steady_clock;

// The value at `percent` of the sorted samples (50: the median); -1 without samples.
inline double percentile(std::vector<double> samples, std::size_t percent) {
  if (samples.empty()) return -1;
  std::sort(samples.begin(), samples.end());
  return samples[std::min(samples.size() - 1, samples.size() * percent / 100)];
}

inline double median(std::vector<double> samples) {
  return percentile(std::move(samples), 50);
}

// The median over `rounds` of the mean time of one call, in microseconds, with `per_round`
// calls per round so that short calls outlast the clock's resolution.
inline double median_us(int rounds, int per_round, const std::function<void()>& work) {
  std::vector<double> samples;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    for (int i = 0; i < per_round; ++i) work();
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                      per_round);
  }
  return median(std::move(samples));
}

// The median time of one call over `runs` calls, in milliseconds.
inline double median_ms(int runs, const std::function<void()>& work) {
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    work();
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return median(std::move(samples));
}

}  // namespace tov::bench
