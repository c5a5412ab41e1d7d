/*
 * Serialises nlohmann JSON values to compact text with its own string escaping. WriteJson hands
 * the value to AppendValue, which recurses through objects and arrays and appends to one shared
 * output string. Keys and string values both go through AppendJsonString, so the escaping rules
 * hold for either.
 */
#include "text/json_write.h"

#include <charconv>

#include "text/utf8.h"

namespace text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  out += kHex[(code >> 12) & 0xF];
  out += kHex[(code >> 8) & 0xF];
  out += kHex[(code >> 4) & 0xF];
  out += kHex[code & 0xF];
}

template <class Int>
void AppendInteger(std::string& out, Int n) {
  // The longest 64-bit integers take 20 characters, sign included, so to_chars cannot run out of
  // room and ec needs no check.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, end);
}

// Bytes that go out as they are: printable ASCII other than " \\ < > &.
bool IsPlain(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

// A template because json and ordered_json are separate types; each brings its own key order
// through its iterators.
template <class Json>
void AppendValue(std::string& out, const Json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        AppendJsonString(out, it.key());
        out += ':';
        AppendValue(out, it.value());
      }
      out += '}';
      break;
    }
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : v) {
        if (!first) out += ',';
        first = false;
        AppendValue(out, element);
      }
      out += ']';
      break;
    }
    case nlohmann::json::value_t::string:
      AppendJsonString(out, v.template get_ref<const std::string&>());
      break;
    case nlohmann::json::value_t::discarded:
      out += "null";
      break;
    case nlohmann::json::value_t::number_integer:
      AppendInteger(out, v.template get<int64_t>());
      break;
    case nlohmann::json::value_t::number_unsigned:
      AppendInteger(out, v.template get<uint64_t>());
      break;
    case nlohmann::json::value_t::boolean:
      out += v.template get<bool>() ? "true" : "false";
      break;
    default:
      out += v.dump();  // floats and null hold no text to escape
      break;
  }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    size_t run = i;
    while (run < s.size() && IsPlain(static_cast<unsigned char>(s[run]))) ++run;
    // Plain bytes are copied as one run; only the byte that ends it goes through the checks below.
    if (run > i) {
      out.append(s, i, run - i);
      i = run;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = ValidSequenceLength(s, i);
    // Advancing by a single byte gives each bad byte its own replacement, and reading resumes at
    // the very next one.
    if (n == 0) {
      out += "\\ufffd";
      i += 1;
      continue;
    }
    if (n == 1) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': case '>': case '&': AppendUnicodeEscape(out, c); break;
        default:
          if (c < 0x20) {
            AppendUnicodeEscape(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
    } else if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      // The two separators are E2 80 A8 and E2 80 A9 in UTF-8. The low six bits of the last byte
      // complete the code point: 0xA8 - 0x80 = 0x28, giving 0x2028.
      AppendUnicodeEscape(out, 0x2000 | (static_cast<unsigned char>(s[i + 2]) - 0x80));
    } else {
      out.append(s, i, n);
    }
    i += n;
  }
  out += '"';
}

std::string WriteJson(const nlohmann::json& value) {
  std::string out;
  AppendValue(out, value);
  return out;
}

std::string WriteJson(const nlohmann::ordered_json& value) {
  std::string out;
  AppendValue(out, value);
  return out;
}

}  // namespace text
