#pragma once

// The process's resident memory as Linux reports it, for the peak-memory
// benchmarks that run in a process of their own.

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

}  // namespace orv::bench
