-- A few feeds and items for a local run. Loaded once, into empty tables.
INSERT INTO feeds (url, type, category, title, description, language, site_url, discovered_at,
                   status, domain_host, domain_tld, item_count, no_update, publish_status)
VALUES
  ('example.com/technology/rss.xml', 'rss', 'technology', 'Example Technology', 'Gadgets and code',
   'en', 'https://example.com/technology', now(), 'pass', 'example.com', 'com', 3, 0, 'hold'),
  ('examplenews.org/world/feed', 'rss', 'news', 'Example World News', 'Around the world', 'en',
   'https://examplenews.org/world', now(), 'pass', 'examplenews.org', 'org', 2, 0, 'hold'),
  ('blog.example.net/atom.xml', 'atom', 'blog', 'An Example Blog', NULL, 'en',
   'https://blog.example.net', now(), 'pass', 'blog.example.net', 'net', 1, 0, 'skip');

INSERT INTO items (feed_url, guid, title, link, description, pub_date, discovered_at, image_urls, tags)
VALUES
  ('example.com/technology/rss.xml', 'tech-1', 'A new chip ships',
   'https://example.com/technology/new-chip', '<p>The <b>new chip</b> is out.</p>',
   now() - interval '3 hours', now() - interval '3 hours', '[]', '["hardware", "chips"]'),
  ('example.com/technology/rss.xml', 'tech-2', 'Compilers, explained',
   'https://example.com/technology/compilers', 'How a compiler turns text into programs.',
   now() - interval '2 hours', now() - interval '2 hours', '[]', '["programming languages"]'),
  ('example.com/technology/rss.xml', 'tech-3', 'Open source at scale',
   'https://example.com/technology/open-source', 'Notes from a maintainers'' meeting.',
   now() - interval '1 hour', now() - interval '1 hour', '[]', '["open source", "community"]'),
  ('examplenews.org/world/feed', 'world-1', 'Summit ends with agreement',
   'https://examplenews.org/world/summit', 'Leaders agreed on a plan.',
   now() - interval '5 hours', now() - interval '5 hours', '[]', '["politics"]'),
  ('examplenews.org/world/feed', 'world-2', 'Rivers rise after rain',
   'https://examplenews.org/world/rivers', 'Heavy rain raised rivers across the region.',
   now() - interval '4 hours', now() - interval '4 hours', '[]', '["weather", "climate"]'),
  ('blog.example.net/atom.xml', 'blog-1', 'Hello, world',
   'https://blog.example.net/hello', 'The first post.', now(), now(), '[]', '[]');
