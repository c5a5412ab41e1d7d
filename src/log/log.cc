/*
 * Writes whole lines straight to the standard streams; one mutex covers both, so lines from
 * different threads cannot mix.
 */
#include "log/log.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <string>

namespace logging {
namespace {

std::mutex& OutputMutex() {
  static std::mutex mu;
  return mu;
}

// write may accept only part of the data, so done marks where the next call resumes; EINTR retries
// the same range.
void WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a broken standard stream
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void Line(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  // The line is complete before the lock is taken, so the mutex is held only for the write.
  std::lock_guard lock(OutputMutex());
  WriteAll(STDOUT_FILENO, line);
}

void Fatal(std::string_view text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line = std::string(stamp) + std::string(text) + "\n";
  {
    std::lock_guard lock(OutputMutex());
    WriteAll(STDERR_FILENO, line);
  }
  ::_exit(1);
}

}  // namespace logging
