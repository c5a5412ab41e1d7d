/*
 * Turns a feed URL into an account handle by reducing its host to one site label and its path to
 * one section word. DeriveHandleFromFeed parses the URL, sends the lower-cased host to MainDomain
 * and the lower-cased path to PathParts, then joins the two within kLabelLimit. Path segments go
 * through cleanHandleSegment, while host labels get only the final hyphen clean-up. The word
 * tables and the order of the steps shape the result, so changing either can change a handle
 * already in use.
 */
#include "handle/derive.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "handle/url.h"
#include "text/case.h"
#include "text/utf8.h"

namespace handle {
namespace {

constexpr size_t kLabelLimit = 18;

constexpr std::array<std::string_view, 8> kSuffixesToRemove = {
    ".xml", ".rss", ".atom", ".json", "/rss", "/feed", "/atom", "/index"};

constexpr std::array<std::string_view, 9> kSkipPathWords = {
    "rss", "feed", "feeds", "atom", "xml", "default", "index", "services", "nyt"};

constexpr std::array<std::string_view, 4> kFeedAffixes = {"rss", "feed", "atom", "xml"};

constexpr std::array<std::string_view, 8> kTwoPartTLDs = {
    "co.uk", "com.au", "co.nz", "co.jp", "com.br", "co.in", "org.uk", "ac.uk"};

constexpr std::array<std::string_view, 9> kSingleTLDs = {
    "com", "org", "net", "io", "edu", "gov", "uk", "de", "fr"};

constexpr std::array<std::string_view, 8> kSkipHostParts = {
    "www", "feeds", "rss", "feed", "api", "cdn", "static", "news"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kCategoryAbbrevs = {{
    {"science-and-environment", "sci-env"},
    {"entertainment-and-arts", "ent-arts"},
    {"science-environment", "sci-env"},
    {"entertainment-arts", "ent-arts"},
    {"technology", "tech"},
    {"business", "biz"},
    {"international", "intl"},
    {"environment", "env"},
    {"entertainment", "ent"},
    {"politics", "pol"},
}};

template <size_t N>
bool Contains(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Invalid bytes become U+FFFD first, so a handle is always valid text.
std::string Lower(std::string_view s) { return text::ToLower(text::SanitizeUtf8(s)); }

std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    const size_t at = s.find(sep);
    // The text after the last separator is a part too, so empty input yields one empty part.
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

std::string_view Trim(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

// Repeated replacement of "--" by "-" ends with every run of "-" as one.
std::string CollapseHyphens(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '-' && !out.empty() && out.back() == '-') continue;
    out += c;
  }
  return out;
}

std::string_view StripFeedAffix(std::string_view s) {
  for (std::string_view affix : kFeedAffixes) {
    // The strict length test keeps a word that is itself an affix whole: "rss" stays "rss", while
    // "rssnews" becomes "news".
    if (s.size() <= affix.size()) continue;
    if (s.ends_with(affix)) return s.substr(0, s.size() - affix.size());
    if (s.starts_with(affix)) return s.substr(affix.size());
  }
  return s;
}

std::vector<std::string> PathParts(std::string_view path) {
  // One pass in list order, so a suffix uncovered later is not tried again: "/sport/rss/feed"
  // loses "/feed" but keeps "/rss", which kSkipPathWords then drops.
  for (std::string_view suffix : kSuffixesToRemove) {
    if (path.ends_with(suffix)) path.remove_suffix(suffix.size());
  }
  std::vector<std::string> parts;
  for (std::string_view segment : Split(Trim(path, '/'), '/')) {
    std::string cleaned = cleanHandleSegment(segment);
    if (!cleaned.empty() && !Contains(kSkipPathWords, cleaned)) parts.push_back(std::move(cleaned));
  }
  return parts;
}

std::string MainDomain(std::string_view host) {
  std::vector<std::string_view> labels = Split(host, '.');
  if (labels.size() >= 2) {
    const size_t n = labels.size();
    const std::string last_two = std::string(labels[n - 2]) + "." + std::string(labels[n - 1]);
    // The pair is tested first: "bbci.co.uk" loses both "co" and "uk", where the single-label
    // table would leave "co" as the last label.
    if (Contains(kTwoPartTLDs, last_two)) {
      labels.resize(n - 2);
    } else if (Contains(kSingleTLDs, labels[n - 1])) {
      labels.resize(n - 1);
    }
  }
  std::string_view main;  // the last label worth keeping
  for (std::string_view label : labels) {
    if (!label.empty() && !Contains(kSkipHostParts, label)) main = label;
  }
  if (main.empty() && !labels.empty()) main = labels.back();
  if (main == "bbci") return "bbc";
  return std::string(main);
}

std::string_view Abbreviate(std::string_view category) {
  for (const auto& [section, short_form] : kCategoryAbbrevs) {
    if (section == category) return short_form;
  }
  return category;
}

}  // namespace

std::string cleanHandleSegment(std::string_view segment) {
  const size_t dot = segment.rfind('.');
  if (dot != std::string_view::npos && dot > 0) segment = segment.substr(0, dot);
  const std::string lowered = Lower(segment);
  std::string kept;
  for (char c : StripFeedAffix(lowered)) {
    if (c == '_' || c == ' ') c = '-';
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') kept += c;
  }
  // Collapsing waits until characters have been dropped, since that can bring hyphens together:
  // "a-!-b" is kept as "a--b" and ends as "a-b".
  return std::string(Trim(CollapseHyphens(kept), '-'));
}

std::string DeriveHandleFromFeed(std::string_view feed_url, std::string_view handle_domain) {
  std::string raw(feed_url);
  if (raw.find("://") == std::string::npos) raw = "https://" + raw;
  Result<URL> url = ParseURL(raw);
  if (!url) return "";

  const std::string main = MainDomain(Lower(url->host));
  const std::vector<std::string> parts = PathParts(Lower(url->path));

  std::string subdomain = main;
  if (!parts.empty()) {
    std::string_view category = parts.back();
    if (!(category == "news" && parts.size() == 1)) {
      // The length counts the hyphen: "example-technology" is 7 + 1 + 10 = 18 and fits, while
      // "examples" makes it 19 and takes "tech".
      if (main.size() + 1 + category.size() > kLabelLimit) category = Abbreviate(category);
      subdomain = main + "-" + std::string(category);
    }
  }
  if (subdomain.size() > kLabelLimit) subdomain = main;
  // By now only the site label is left, and the cut can end on a hyphen, as with
  // "abcdefghijklmnopq-rest"; the trim below removes it.
  if (subdomain.size() > kLabelLimit) subdomain.resize(kLabelLimit);

  std::string label = CollapseHyphens(Trim(subdomain, '-'));
  return label + "." + std::string(handle_domain);
}

}  // namespace handle
