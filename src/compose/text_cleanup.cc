#include "compose/text_cleanup.h"

#include "text/space.h"

namespace compose {
namespace {

std::string RemoveTags(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t open = s.find('<', i);
    if (open == std::string_view::npos) break;
    size_t close = s.find('>', open + 1);
    if (close == std::string_view::npos) break;  // no tag can close from here on
    out.append(s, i, open - i);
    i = close + 1;
  }
  out.append(s, i);
  return out;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  size_t hit = s.find(from);
  if (hit == std::string::npos) return;
  std::string out;
  size_t i = 0;
  for (; hit != std::string::npos; hit = s.find(from, i)) {
    out.append(s, i, hit - i);
    out += to;
    i = hit + from.size();
  }
  out.append(s, i);
  s = std::move(out);
}

bool IsAsciiBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string CollapseBlanks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (!IsAsciiBlank(s[i])) {
      out += s[i];
      continue;
    }
    out += ' ';
    while (i + 1 < s.size() && IsAsciiBlank(s[i + 1])) ++i;
  }
  return out;
}

}  // namespace

std::string stripHTML(std::string_view s) {
  std::string out = RemoveTags(s);
  ReplaceAll(out, "&amp;", "&");
  ReplaceAll(out, "&lt;", "<");
  ReplaceAll(out, "&gt;", ">");
  ReplaceAll(out, "&quot;", "\"");
  ReplaceAll(out, "&#39;", "'");
  ReplaceAll(out, "&nbsp;", " ");
  return std::string(text::TrimSpace(CollapseBlanks(out)));
}

std::string truncate(std::string_view s, size_t max_len) {
  if (s.size() <= max_len) return std::string(s);
  if (max_len < 3) return std::string(s.substr(0, max_len));
  std::string out(s.substr(0, max_len - 3));
  out += "...";
  return out;
}

}  // namespace compose
