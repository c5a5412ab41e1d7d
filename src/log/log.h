#pragma once
// Log lines go to standard output whole and unbuffered: each line is one
// write, so a supervisor reading a pipe sees it at once and lines from
// concurrent tasks never interleave.

#include <string_view>

namespace logging {

// Writes text and a line feed to standard output.
void Line(std::string_view text);

// Writes "YYYY/MM/DD hh:mm:ss <text>" (local time) to standard error and
// ends the process with status 1 at once, without any shut-down steps.
[[noreturn]] void Fatal(std::string_view text);

}  // namespace logging
