#pragma once

// The process's resident memory as Linux reports it, for the peak-memory
// benchmarks that run in a process of their own.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace orv::bench {

// Kilobytes of one "Vm..." line of /proc/self/status, or -1.
inline long statusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
      return std::strtol(line.c_str() + length + 1, nullptr, 10);
    }
  }
  return -1;
}

// Lowers the process's high-water mark to its present resident size (Linux
// 4.0 and later), so that the peak read afterwards belongs to what ran in
// between and not to an earlier benchmark. False when the kernel refuses.
inline bool resetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// Runs this program again as `<program> <childFlag> <state.range(0)>`, so
// that no earlier benchmark's memory counts, and reads the two figures the
// child prints, in megabytes: peak_MB, the high-water mark from the child's
// reset on, and resident_before_MB, what the child held at the reset; a
// third figure, when printed, is resident_after_MB; a fourth, when the
// child prints one and `earlierPeak` names it, the high-water mark of what
// the child did before the reset.
inline void measurePeakInChild(benchmark::State& state, const char* childFlag, const char* earlierPeak = nullptr) {
  // popen runs a shell, whose /proc/self/exe is the shell: name the program.
  char program[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) {
    state.SkipWithError("cannot find this program");
    return;
  }
  program[length] = '\0';
  const std::string command =
      "'" + std::string(program) + "' " + childFlag + " " + std::to_string(state.range(0));
  double peak = -1.0;
  double before = -1.0;
  double after = -1.0;
  double earlier = -1.0;
  for (auto _ : state) {
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr || std::fscanf(child, "%lf %lf %lf %lf", &peak, &before, &after, &earlier) < 2) peak = -1.0;
    if (child != nullptr && pclose(child) != 0) peak = -1.0;
  }
  if (peak < 0.0) {
    state.SkipWithError((std::string(childFlag) + ": the child process failed").c_str());
    return;
  }
  state.counters["peak_MB"] = peak;
  state.counters["resident_before_MB"] = before;
  if (after >= 0.0) state.counters["resident_after_MB"] = after;
  if (earlierPeak != nullptr && earlier >= 0.0) state.counters[earlierPeak] = earlier;
}

// The child's side: prints the peak since the reset and the resident size
// then, as measurePeakInChild reads them.
inline void printPeakSince(long residentKilobytes) {
  std::printf("%.1f %.1f\n", statusKilobytes("VmHWM") / 1024.0, residentKilobytes / 1024.0);
}

}  // namespace orv::bench
