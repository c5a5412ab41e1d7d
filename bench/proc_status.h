#pragma once
// Memory figures of this process from /proc/self/status, in KiB.

#include <fstream>
#include <string>
#include <string_view>

namespace bench {

inline long StatusKb(std::string_view key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':') {
      return std::stol(line.substr(key.size() + 1));
    }
  }
  return 0;
}

// Peak private memory: the resident peak less the file-backed and shared
// pages present at the start (libraries, mostly), which work does not add
// to. Take Start() before the work, Report() after.
class PrivateMemory {
 public:
  void Start() {
    shared_kb_ = StatusKb("RssFile") + StatusKb("RssShmem");
    start_private_kb_ = StatusKb("RssAnon");
  }
  double PeakMb() const { return (StatusKb("VmHWM") - shared_kb_) / 1024.0; }
  double GrowthMb() const { return (StatusKb("VmHWM") - shared_kb_ - start_private_kb_) / 1024.0; }

 private:
  long shared_kb_ = 0;
  long start_private_kb_ = 0;
};

}  // namespace bench
