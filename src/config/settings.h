#pragma once
// Settings come from the process environment only. An empty value counts
// as unset.

#include <string>

namespace config {

// Value of the variable key, or default_value when it is empty or unset.
std::string GetEnvOrDefault(const std::string& key, const std::string& default_value);

// Built-in defaults of the deployment.
inline constexpr const char* kDefaultPdsHost = "https://pds.velmora.net";
inline constexpr const char* kDefaultHandleDomain = "feeds.velmora.net";
inline constexpr const char* kDefaultDbHost = "localhost";

// The settings read once at start-up (the database ones are read by the
// database layer itself).
struct Settings {
  std::string pds_host;       // PDS_HOST
  std::string feed_password;  // FEED_PASSWORD
  std::string handle_domain;  // HANDLE_DOMAIN
  std::string admin_token;    // ADMIN_TOKEN; empty: loopback callers only
};

Settings ReadSettings();

}  // namespace config
