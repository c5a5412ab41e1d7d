#pragma once
// The one service object: built once at start-up, never changed, shared by
// the admin API and the publish loop without locks.

#include <string>

#include "config/settings.h"
#include "db/database.h"
#include "favicon/favicon_fetch.h"
#include "pds/publisher.h"
#include "publish/publish_item.h"
#include "store/store.h"

struct PublisherService {
  // Tests point the favicon service at a local server; the service uses the
  // real one.
  PublisherService(db::DB& database, config::Settings s, publish::ThumbnailUploader thumbs = {},
                   favicon::FaviconOptions icon_options = {})
      : db(database),
        settings(std::move(s)),
        store(database, settings.handle_domain),
        publisher(pds::NewPublisher(settings.pds_host)),
        thumbnails(std::move(thumbs)),
        icons(std::move(icon_options)) {}

  db::DB& db;
  const config::Settings settings;  // pdsHost, feedPassword and the rest
  store::Store store;
  // The publish loop's PDS client; admin requests build their own.
  const pds::Publisher publisher;
  // Fetches and uploads a link card's thumbnail; empty: cards go without.
  const publish::ThumbnailUploader thumbnails;
  // Finds and fetches a site's icon for an avatar.
  const favicon::FaviconFetcher icons;

  const std::string& pdsHost() const { return settings.pds_host; }
  const std::string& feedPassword() const { return settings.feed_password; }
};
