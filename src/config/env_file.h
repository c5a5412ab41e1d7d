#pragma once
// The optional key=value environment file. Variables already set to a
// non-empty value win over the file; within the file the first non-empty
// value of a key wins. Quotes, escapes and expansions are not interpreted.

#include <string>

namespace config {

// Loads the file at path into the process environment. A missing or
// unreadable file is ignored silently.
void LoadEnvFile(const std::string& path);

}  // namespace config
