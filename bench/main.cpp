// Runs the benchmarks and then sets the times against the speed goals of the
// keyers, as ratios that can be read from one run on one machine.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "imaging/core/thread.h"

namespace {

// Console output as usual, and each run's real time kept for the goals.
class GoalReporter : public benchmark::ConsoleReporter {
public:
  using ConsoleReporter::ConsoleReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool minimum = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
      if (run.error_occurred || (run.run_type != Run::RT_Iteration && !minimum)) {
        continue;
      }
      const double ms = run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const std::string key = run.run_name.function_name + "/" + run.run_name.args;
      // With repetitions the fastest one counts (it may come only as the
      // "min" aggregate): noise only ever adds time.
      auto [entry, inserted] = milliseconds.emplace(key, ms);
      if (!inserted) {
        entry->second = std::min(entry->second, ms);
      }
    }
  }

  bool empty() const { return milliseconds.empty(); }

  // Milliseconds per run by "function/args"; a filtered-out benchmark is absent.
  const double* find(const std::string& key) const {
    const auto entry = milliseconds.find(key);
    return entry == milliseconds.end() ? nullptr : &entry->second;
  }

private:
  std::map<std::string, double> milliseconds;
};

struct Measured {
  const char* label;
  const char* function;
  const char* suffix;  // arguments after width and height
};

// Every library operation measured at both photo sizes.
const std::vector<Measured>& libraryOperations() {
  static const std::vector<Measured> operations{
      {"auto chroma keyer", "BM_AutoChromaKeyer", ""},
      {"auto chroma keyer, adaptive", "BM_AutoChromaKeyerAdaptive", ""},
      {"colour difference keyer", "BM_ColorDifferenceKeyer", ""},
      {"spill suppressor (in place)", "BM_SpillSuppressor", ""},
      {"white erode, distance 5", "BM_WhiteErode", "/5"},
      {"white erode, distance 50", "BM_WhiteErode", "/50"},
      {"backdrop detection", "BM_DetectBackdrop", ""},
      {"key-colour selection", "BM_SelectKeyColor", ""},
  };
  return operations;
}

std::string key(const char* function, int width, int height, const char* suffix = "") {
  return std::string(function) + "/" + std::to_string(width) + "/" + std::to_string(height) + suffix;
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

// A group of goal lines whose heading appears only above its first line, so
// that a filtered run shows no empty groups.
class Section {
public:
  explicit Section(std::string heading) : heading(std::move(heading)) {}

  void ratio(const GoalReporter& times, const std::string& label, const std::string& numerator,
             const std::string& denominator, double goal) {
    const double* a = times.find(numerator);
    const double* b = times.find(denominator);
    if (a == nullptr || b == nullptr) {
      return;
    }
    const double value = *a / *b;
    line(label, value, "", goal > 0.0 ? verdict(value <= goal) : "");
  }

  void milliseconds(const GoalReporter& times, const std::string& label, const std::string& name, double goal) {
    if (const double* ms = times.find(name)) {
      line(label, *ms, " ms", verdict(*ms <= goal));
    }
  }

private:
  void line(const std::string& label, double value, const char* unit, const char* outcome) {
    if (!heading.empty()) {
      std::printf("%s\n", heading.c_str());
      heading.clear();
    }
    std::printf("  %-44s %9.2f%-3s  %s\n", label.c_str(), value, unit, outcome);
  }

  std::string heading;
};

void printGoals(const GoalReporter& times) {
  if (times.empty()) {
    return;
  }
  constexpr int kFullWidth = 6000, kFullHeight = 4000;
  constexpr int kPreviewWidth = 1500, kPreviewHeight = 1000;
  // "Time independent of distance" allows for the longer border handling of a
  // wider window, but not for a cost that grows with the window.
  constexpr double kDistanceIndependence = 1.5;
  std::printf("\nGoals (real time per run)\n");

  Section naiveKey("Auto chroma keyer / OpenCV naive key (cvtColor YCrCb + inRange), 24 MP, goal <= 2");
  const std::string naive = key("BM_OpenCvNaiveKey", kFullWidth, kFullHeight);
  naiveKey.ratio(times, "auto chroma keyer", key("BM_AutoChromaKeyer", kFullWidth, kFullHeight), naive, 2.0);
  naiveKey.ratio(times, "auto chroma keyer, adaptive", key("BM_AutoChromaKeyerAdaptive", kFullWidth, kFullHeight),
                 naive, 2.0);

  Section preview("Preview 1500 x 1000, goal <= 5 ms each");
  for (const Measured& m : libraryOperations()) {
    preview.milliseconds(times, m.label, key(m.function, kPreviewWidth, kPreviewHeight, m.suffix), 5.0);
  }

  char heading[128];
  std::snprintf(heading, sizeof heading,
                "White erode distance 50 / distance 5, goal about 1 (<= %.1f); against cv::erode, no goal",
                kDistanceIndependence);
  Section erode(heading);
  for (const auto& [width, height, name] : {std::make_tuple(kFullWidth, kFullHeight, "24 MP"),
                                            std::make_tuple(kPreviewWidth, kPreviewHeight, "preview")}) {
    const std::string size = std::string(", ") + name;
    erode.ratio(times, "distance 50 / distance 5" + size, key("BM_WhiteErode", width, height, "/50"),
                key("BM_WhiteErode", width, height, "/5"), kDistanceIndependence);
    erode.ratio(times, "distance 5 / cv::erode 11 x 11" + size, key("BM_WhiteErode", width, height, "/5"),
                key("BM_OpenCvErode", width, height, "/5"), 0.0);
    erode.ratio(times, "distance 50 / cv::erode 101 x 101" + size, key("BM_WhiteErode", width, height, "/50"),
                key("BM_OpenCvErode", width, height, "/50"), 0.0);
  }

  Section chain("8-step keyer chain, 960 x 640, goal <= 10 ms");
  chain.milliseconds(times, "chain", key("BM_KeyerChain8", 960, 640), 10.0);

  Section bandwidth("24 MP operation / memcpy of the same buffer, no goal");
  const std::string copy = key("BM_Memcpy", kFullWidth, kFullHeight);
  for (const Measured& m : libraryOperations()) {
    bandwidth.ratio(times, m.label, key(m.function, kFullWidth, kFullHeight, m.suffix), copy, 0.0);
  }
  bandwidth.ratio(times, "OpenCV naive key", naive, copy, 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::AddCustomContext("mattora workers", std::to_string(orv::image::workerCount()));
  benchmark::AddCustomContext("OpenCV threads", std::to_string(cv::getNumThreads()));
  GoalReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                              : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fflush(stdout);
  printGoals(reporter);
  return 0;
}
