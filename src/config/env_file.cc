#include "config/env_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "text/space.h"

namespace config {

void LoadEnvFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return;
  const std::string content = buffer.str();

  std::string_view rest = content;
  while (true) {
    size_t end = rest.find('\n');
    std::string_view line = text::TrimSpace(rest.substr(0, end));
    if (!line.empty() && line.front() != '#') {
      size_t eq = line.find('=');
      if (eq != std::string_view::npos) {
        std::string key(text::TrimSpace(line.substr(0, eq)));
        std::string value(text::TrimSpace(line.substr(eq + 1)));
        const char* current = std::getenv(key.c_str());
        // setenv refuses an empty key or one holding "=": skipped as the file says.
        if ((current == nullptr || *current == '\0') && key.find('\0') == std::string::npos) {
          ::setenv(key.c_str(), value.c_str(), 1);
        }
      }
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace config
