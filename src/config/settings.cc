#include "config/settings.h"

#include <cstdlib>

namespace config {

std::string GetEnvOrDefault(const std::string& key, const std::string& default_value) {
  const char* value = std::getenv(key.c_str());
  if (value == nullptr || *value == '\0') return default_value;
  return value;
}

Settings ReadSettings() {
  Settings s;
  s.pds_host = GetEnvOrDefault("PDS_HOST", kDefaultPdsHost);
  s.feed_password = GetEnvOrDefault("FEED_PASSWORD", "");
  s.handle_domain = GetEnvOrDefault("HANDLE_DOMAIN", kDefaultHandleDomain);
  s.admin_token = GetEnvOrDefault("ADMIN_TOKEN", "");
  return s;
}

}  // namespace config
