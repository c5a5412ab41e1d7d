/*
 * Turns query rows into feed and item records by reading columns strictly by position. A fresh
 * RowReader per row steps through the columns while the scan functions name the fields, so their
 * order of calls must match the column order of the query. A value that cannot be read does not
 * stop the scan: the row is finished, then left out of the result.
 */
#include "store/scan.h"

#include <nlohmann/json.hpp>

namespace store {
namespace {

// Reads columns in order; the first value that cannot be converted marks
// the row as unreadable.
class RowReader {
 public:
  explicit RowReader(const db::Rows& rows) : rows_(rows) {}
  bool ok() const { return ok_; }

  // The outer result says whether the column could be read, the inner one whether it was NULL;
  // here either failure spoils the row. The column counter moves on regardless, so later reads
  // stay aligned.
  std::string Required() {
    auto v = rows_.Text(col_++);
    if (!v || !v->has_value()) ok_ = false;
    return (v && v->has_value()) ? **v : std::string();
  }
  // NULL is a valid answer here; just a failed read spoils the row.
  std::optional<std::string> Nullable() {
    auto v = rows_.Text(col_++);
    if (!v) ok_ = false;
    return v ? *v : std::nullopt;
  }
  std::string Optional() { return StringValue(Nullable()); }
  Time RequiredTime() {
    auto v = rows_.Timestamp(col_++);
    if (!v || !v->has_value()) ok_ = false;
    return (v && v->has_value()) ? **v : Time{};
  }
  // A nullable timestamp that is read and dropped.
  void SkipTime() {
    if (!rows_.Timestamp(col_++)) ok_ = false;
  }
  int64_t RequiredInt() {
    auto v = rows_.Int(col_++);
    if (!v || !v->has_value()) ok_ = false;
    return (v && v->has_value()) ? **v : 0;
  }
  std::optional<int64_t> NullableInt() {
    auto v = rows_.Int(col_++);
    if (!v) ok_ = false;
    return v ? *v : std::nullopt;
  }

 private:
  const db::Rows& rows_;
  int col_ = 0;
  bool ok_ = true;
};

// A JSON array of strings; anything else leaves the list empty.
std::vector<std::string> ParseStringList(const std::optional<std::string>& text) {
  std::vector<std::string> out;
  if (!text || text->empty()) return out;
  nlohmann::json j = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_array()) return out;
  for (const auto& e : j) {
    // One element that is not a string discards the whole list: ["a", 1] gives an empty list, not
    // ["a"].
    if (!e.is_string()) return {};
    out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace

std::vector<Feed> scanFeeds(db::Rows& rows) {
  std::vector<Feed> feeds;
  while (rows.Next()) {
    RowReader r(rows);
    Feed f;
    f.URL = r.Required();
    f.Type = r.Optional();
    f.Category = r.Optional();
    f.Title = r.Optional();
    f.Description = r.Optional();
    f.Language = r.Optional();
    f.SiteURL = r.Optional();
    f.DiscoveredAt = r.RequiredTime();
    // Skipped times leave their fields at the zero time, whatever the table holds.
    r.SkipTime();  // last_checked_at
    r.SkipTime();  // next_check_at
    r.SkipTime();  // last_build_date
    f.ETag = r.Optional();
    f.LastModified = r.Optional();
    f.Status = r.Required();
    f.LastError = r.Optional();
    r.SkipTime();  // last_error_at
    f.SourceURL = r.Optional();
    f.DomainHost = r.Required();
    f.DomainTLD = r.Optional();
    f.ItemCount = r.RequiredInt();
    r.SkipTime();  // oldest_item_date
    r.SkipTime();  // newest_item_date
    f.NoUpdate = r.RequiredInt();
    f.PublishStatus = r.Optional();
    f.PublishAccount = r.Optional();
    // Checked after the last column, since a failure in any of them counts.
    if (r.ok()) feeds.push_back(std::move(f));
  }
  return feeds;
}

std::vector<Item> scanItems(db::Rows& rows) {
  std::vector<Item> items;
  while (rows.Next()) {
    RowReader r(rows);
    Item it;
    it.FeedURL = r.Required();
    it.GUID = r.Optional();
    it.Title = r.Optional();
    it.Link = r.Optional();
    it.Description = r.Optional();
    it.Content = r.Optional();
    it.Author = r.Optional();
    r.SkipTime();  // pub_date
    it.DiscoveredAt = r.RequiredTime();
    r.SkipTime();  // updated_at
    std::string enclosure_url = r.Optional();
    std::string enclosure_type = r.Optional();
    std::optional<int64_t> enclosure_length = r.NullableInt();
    // The URL alone decides whether there is an enclosure: a type or length without one is
    // dropped, and a NULL length becomes 0.
    if (!enclosure_url.empty()) {
      it.Enclosure = Enclosure{enclosure_url, enclosure_type, enclosure_length.value_or(0)};
    }
    // Text that is not a JSON list of strings gives an empty list and keeps the row, unlike a
    // column that cannot be read.
    it.ImageURLs = ParseStringList(r.Nullable());
    it.Tags = ParseStringList(r.Nullable());
    r.SkipTime();  // published_at
    it.PublishedUri = r.Optional();
    if (r.ok()) items.push_back(std::move(it));
  }
  return items;
}

}  // namespace store
