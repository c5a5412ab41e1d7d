#pragma once
// The one service object: built once at start-up, never changed, shared by
// the admin API and the publish loop without locks.

#include <string>

#include "config/settings.h"
#include "db/database.h"
#include "pds/publisher.h"
#include "store/store.h"

struct PublisherService {
  PublisherService(db::DB& database, config::Settings s)
      : db(database),
        settings(std::move(s)),
        store(database, settings.handle_domain),
        publisher(pds::NewPublisher(settings.pds_host)) {}

  db::DB& db;
  const config::Settings settings;  // pdsHost, feedPassword and the rest
  store::Store store;
  // The publish loop's PDS client; admin requests build their own.
  const pds::Publisher publisher;

  const std::string& pdsHost() const { return settings.pds_host; }
  const std::string& feedPassword() const { return settings.feed_password; }
};
