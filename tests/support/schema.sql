-- The two tables as the crawler creates them. The column types vary between
-- the crawler's versions, so they are placeholders here:
--   {{TS}}   timestamp or timestamptz
--   {{LIST}} text or jsonb
--   {{INT}}  integer or bigint
-- Columns the service treats as never NULL carry no NOT NULL constraint, so
-- tests can store the NULLs that an older crawler wrote.
CREATE TABLE IF NOT EXISTS feeds (
  url              text PRIMARY KEY,
  type             text,
  category         text,
  title            text,
  description      text,
  language         text,
  site_url         text,
  discovered_at    {{TS}} DEFAULT now(),
  last_checked_at  {{TS}},
  next_check_at    {{TS}},
  last_build_date  {{TS}},
  etag             text,
  last_modified    text,
  status           text DEFAULT 'pass',
  last_error       text,
  last_error_at    {{TS}},
  source_url       text,
  domain_host      text DEFAULT '',
  domain_tld       text,
  item_count       {{INT}} DEFAULT 0,
  oldest_item_date {{TS}},
  newest_item_date {{TS}},
  no_update        {{INT}} DEFAULT 0,
  publish_status   text DEFAULT 'hold',
  publish_account  text
);

CREATE TABLE IF NOT EXISTS items (
  id               bigserial PRIMARY KEY,
  feed_url         text,
  guid             text,
  title            text,
  link             text,
  description      text,
  content          text,
  author           text,
  pub_date         {{TS}},
  discovered_at    {{TS}} DEFAULT now(),
  updated_at       {{TS}},
  enclosure_url    text,
  enclosure_type   text,
  enclosure_length bigint,
  image_urls       {{LIST}},
  tags             {{LIST}},
  published_at     {{TS}},
  published_uri    text,
  UNIQUE (feed_url, guid)
);

CREATE INDEX IF NOT EXISTS items_unpublished ON items (feed_url, pub_date) WHERE published_at IS NULL;
