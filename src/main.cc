// The publisher service: loads pds.env, opens the database, serves the admin
// API and runs the publish loop until SIGINT or SIGTERM.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "api/server.h"
#include "config/env_file.h"
#include "config/settings.h"
#include "db/database.h"
#include "images/fetch_upload.h"
#include "images/vips_init.h"
#include "log/log.h"
#include "publish/publish_loop.h"
#include "publish/service.h"

namespace {

int g_signal_pipe[2] = {-1, -1};

void OnSignal(int) {
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(g_signal_pipe[1], &c, 1);
}

// Until this runs, SIGINT and SIGTERM keep their default action.
void WaitForStopSignal() {
  if (::pipe(g_signal_pipe) != 0) logging::Fatal("cannot create signal pipe");
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  char c;
  while (::read(g_signal_pipe[0], &c, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

int main() {
  config::LoadEnvFile("pds.env");
  logging::Line("Starting publisher service...");

  auto database = db::OpenDatabase("");
  if (!database) logging::Fatal("Failed to connect to database: " + database.error().message);

  config::Settings settings = config::ReadSettings();
  if (settings.feed_password.empty()) {
    logging::Line("Warning: FEED_PASSWORD is not set; feed account logins will fail");
  }
  // Cards get thumbnails only when the image library starts (with its
  // untrusted loaders blocked).
  publish::ThumbnailUploader thumbnails;
  if (auto vips = images::StartVips(); vips) {
    thumbnails = images::fetchAndUploadImage;
  } else {
    logging::Line("Warning: image library unavailable, posts go without thumbnails: " + vips.error().message);
  }
  PublisherService service(**database, settings, thumbnails);

  std::thread([&service] {
    Error err = api::StartServer("0.0.0.0:4322", service);
    logging::Fatal("Server error: " + err.message);
  }).detach();

  std::thread([&service] { publish::StartPublishLoop(service); }).detach();

  logging::Line("Publisher service running (PDS: " + service.pdsHost() + ")");
  WaitForStopSignal();

  logging::Line("Shutting down publisher service...");
  (*database)->Close();
  // Tasks in flight are cut off where they stand.
  ::_exit(0);
}
