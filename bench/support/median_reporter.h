#pragma once
// The console report as usual, plus the median CPU time per iteration of each benchmark over its
// repetitions, for the summary tables some programs print at the end. A single run on a shared
// machine can be far off; the median of several is the figure to quote.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace bench_support {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.iterations <= 0) continue;
      double seconds = r.cpu_accumulated_time / static_cast<double>(r.iterations);
      if (r.run_type == Run::RT_Iteration) {
        samples_[r.run_name.str()].push_back(seconds);
      } else if (r.aggregate_name == "median") {
        // Only the aggregates reach a reporter when the individual runs are hidden.
        aggregateMedians_[r.run_name.str()] = seconds;
      }
    }
  }

  // Median CPU seconds per iteration of the benchmark of that name; 0 when it did not run.
  double MedianSeconds(const std::string& name) const {
    if (auto it = aggregateMedians_.find(name); it != aggregateMedians_.end()) return it->second;
    auto it = samples_.find(name);
    if (it == samples_.end() || it->second.empty()) return 0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }

  // Repetitions that went into the median of that benchmark.
  size_t Repetitions(const std::string& name) const {
    auto it = samples_.find(name);
    return it == samples_.end() ? 0 : it->second.size();
  }

 private:
  std::map<std::string, std::vector<double>> samples_;
  std::map<std::string, double> aggregateMedians_;
};

// argv with the default repetitions flag added, unless the command line gives its own count.
inline std::vector<char*> WithDefaultRepetitions(int argc, char** argv, const char* flag) {
  std::vector<char*> args(argv, argv + argc);
  bool given = false;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0) given = true;
  if (!given && argc > 0) args.insert(args.begin() + 1, const_cast<char*>(flag));
  return args;
}

}  // namespace bench_support
