#pragma once
// Takes what is written to file descriptor 1 (where log lines go) while it
// lives, so tests can check the exact lines.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

class StdoutCapture {
 public:
  StdoutCapture() {
    std::fflush(stdout);
    file_ = std::tmpfile();
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(file_), STDOUT_FILENO);
  }
  ~StdoutCapture() {
    Restore();
    std::fclose(file_);
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // The lines written so far, without their line feeds; ends the capture.
  std::vector<std::string> Lines() {
    Restore();
    std::string all;
    char buf[4096];
    ::lseek(::fileno(file_), 0, SEEK_SET);
    for (ssize_t n; (n = ::read(::fileno(file_), buf, sizeof buf)) > 0;) all.append(buf, n);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(all.substr(start, end - start));
    }
    if (start != all.size()) lines.push_back(all.substr(start) + "<no line feed>");
    return lines;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

}  // namespace testsupport
