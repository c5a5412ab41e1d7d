/*
 * Runs one blocking HTTP request per call over a fresh libcurl easy handle. Do first validates the
 * request, then sets the handle up and performs the transfer, during which libcurl feeds header
 * lines to OnHeader and body chunks to OnBody. Both callbacks write into one Transfer on the stack
 * of Do, and its flags tell Do afterwards whether a failed transfer was a deliberate stop, a
 * usable partial answer or a real error. CheckRequest must come before any other libcurl use,
 * because it also triggers the global initialisation.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace net {
namespace {

// curl_global_init must run before other libcurl calls, and not every libcurl build lets threads
// run it at once, so call_once makes concurrent first requests wait for a single call.
void EnsureGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Folds ASCII letters only and ignores the locale, which suits header names; other bytes must
// match exactly.
bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The result is a view into the caller's buffer, so it must be copied before that buffer goes
// away. CR and LF are stripped only at the end, where a header line carries its terminator.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' ||
                        s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// "POST" -> "Post", as error texts name the method.
std::string MethodWord(std::string_view method) {
  std::string word(method);
  for (size_t i = 1; i < word.size(); ++i) {
    if (word[i] >= 'A' && word[i] <= 'Z') word[i] = static_cast<char>(word[i] - 'A' + 'a');
  }
  return word;
}

std::string ErrorPrefix(const Request& request) {
  return MethodWord(request.method) + " \"" + request.url + "\": ";
}

// A colon would end the name early, and BuildHeaderList uses a trailing semicolon as libcurl's
// mark for an empty value, so neither may occur in a name. The unsigned loop variable makes bytes
// from 0x80 up fail the 0x7F test instead of turning negative.
bool ValidHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= ' ' || c >= 0x7F || c == ':' || c == ';') return false;
  }
  return true;
}

// CR or LF would start a new header line, and NUL would cut the value short once it is passed on
// as a C string. An empty value is valid.
bool ValidHeaderValue(std::string_view value) {
  for (unsigned char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

// The URL must parse and name its scheme; libcurl would otherwise guess one.
Status CheckUrl(const std::string& url) {
  CURLU* u = curl_url();
  if (u == nullptr) return Fail("out of memory");
  // With flags 0 the parser neither adds a default scheme nor guesses one from the host name, so a
  // URL without a scheme is an error.
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0);
  curl_url_cleanup(u);
  if (rc != CURLUE_OK) return Fail(curl_url_strerror(rc));
  return Ok();
}

// State of one transfer, filled by libcurl's callbacks.
struct Transfer {
  Response response;
  size_t max_body = 0;
  // Set by OnBody when it refuses a chunk outright; Do then fails the request whatever else is
  // known about the answer.
  bool body_too_large = false;
  bool cut_long_body = false;
  // Set when the body was filled exactly to max_body and the rest dropped; Do then treats the
  // write error that follows as success.
  bool body_cut = false;
  bool head_complete = false;  // the blank line after the latest head arrived
  std::string reason;          // phrase of the latest status line
};

// Called once per header line, status lines of every answer included
// (interim 1xx answers and followed redirects): each status line starts a
// new head, so the last one wins.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // Whatever an earlier head left behind goes, its body included, so a redirect's headers and
    // text never mix with those of the answer that follows it.
    t->response.headers.clear();
    t->response.body.clear();
    t->head_complete = false;
    t->reason.clear();
    // HTTP/1.1 200 OK  |  HTTP/2 200
    size_t sp = line.find(' ');
    if (sp != std::string_view::npos) {
      std::string_view rest = line.substr(sp + 1);
      size_t sp2 = rest.find(' ');
      if (sp2 != std::string_view::npos) t->reason = std::string(TrimBlanks(rest.substr(sp2 + 1)));
    }
    return n;
  }
  // The blank-line test has to come before the folding test, since trimming is what tells the end
  // of the head from a continuation line.
  std::string_view trimmed = TrimBlanks(line);
  if (trimmed.empty()) {
    t->head_complete = true;
    return n;
  }
  // A line that begins with a blank continues the previous header: "X: a" followed by "  b" gives
  // the value "a b".
  if ((line.front() == ' ' || line.front() == '\t') && !t->response.headers.empty()) {
    std::string& value = t->response.headers.back().value;  // obsolete line folding
    value += ' ';
    value += trimmed;
    return n;
  }
  size_t colon = line.find(':');
  // A line without a colon is skipped rather than failing the transfer; returning n tells libcurl
  // it was consumed.
  if (colon == std::string_view::npos) return n;
  t->response.headers.push_back(
      Header{std::string(TrimBlanks(line.substr(0, colon))),
             std::string(TrimBlanks(line.substr(colon + 1)))});
  return n;
}

// Returning fewer bytes than were offered makes libcurl stop with CURLE_WRITE_ERROR. A body of
// exactly max_body bytes still passes: with a limit of 10 and 8 bytes held, a chunk of 2 is
// appended whole, while a chunk of 5 is either refused or cut to its first 2 bytes.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->max_body > 0 && t->response.body.size() + n > t->max_body) {
    if (t->cut_long_body) {
      t->response.body.append(data, t->max_body - t->response.body.size());
      t->body_cut = true;
    } else {
      t->body_too_large = true;
    }
    return 0;  // stops the transfer
  }
  t->response.body.append(data, n);
  return n;
}

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct EasyFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

bool HasHeader(const Request& request, std::string_view name) {
  for (const Header& h : request.headers) {
    if (EqualFold(h.name, name)) return true;
  }
  return false;
}

// The header list handed to libcurl. "Name:" removes one of libcurl's own
// headers; "Name;" sends a header with an empty value.
std::unique_ptr<curl_slist, SlistFree> BuildHeaderList(const Request& request, bool has_body) {
  curl_slist* list = nullptr;
  // curl_slist_append copies the string, so temporaries are fine here, and it returns the list
  // head, which has to be stored again each time.
  auto add = [&list](const std::string& line) { list = curl_slist_append(list, line.c_str()); };
  for (const Header& h : request.headers) {
    add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
  }
  // Each of libcurl's own headers is removed only when the request does not name it, so a caller's
  // value wins. Content-Type matters only with a body, where libcurl would otherwise declare form
  // data.
  if (!HasHeader(request, "Accept")) add("Accept:");
  if (!HasHeader(request, "Expect")) add("Expect:");
  if (has_body && !HasHeader(request, "Content-Type")) add("Content-Type:");
  return std::unique_ptr<curl_slist, SlistFree>(list);
}

// libcurl does not copy the body given through CURLOPT_POSTFIELDS, so the request must outlive the
// transfer. The explicit size lets the body contain NUL bytes. HEAD goes through CURLOPT_NOBODY,
// because replacing just the verb would leave libcurl waiting for a body.
void SetMethod(CURL* curl, const Request& request) {
  if (request.method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    return;
  }
  if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    return;
  }
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  // Methods such as PUT reuse the POST machinery, and only the verb on the request line changes.
  if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
}

// Whether an answer whose body failed to arrive is the final one, rather
// than a redirect that was about to be followed.
bool IsFinalAnswer(const Transfer& t, bool follow_redirects) {
  // Needs response.status to be filled in already. A status below 200 is an interim answer or none
  // at all.
  if (!t.head_complete || t.response.status < 200) return false;
  // A 3xx without a Location cannot be followed and so counts as final. With following on, a 302
  // that has one does not, even when the redirect limit is what stopped the transfer.
  bool redirect = t.response.status >= 300 && t.response.status < 400 &&
                  !t.response.HeaderValue("Location").empty();
  return !(follow_redirects && redirect);
}

// The server's own phrase wins over the standard one: 404 with no reason gives "404 Not Found",
// and 599 with none gives just "599".
std::string StatusText(int code, const std::string& reason) {
  std::string text = std::to_string(code);
  std::string_view phrase = reason.empty() ? StandardReasonPhrase(code) : std::string_view(reason);
  if (!phrase.empty()) {
    text += ' ';
    text += phrase;
  }
  return text;
}

}  // namespace

// A missing header and one with an empty value look the same to the caller.
std::string Response::HeaderValue(std::string_view name) const {
  for (const Header& h : headers) {
    if (EqualFold(h.name, name)) return h.value;
  }
  return "";
}

Status CheckRequest(const Request& request) {
  EnsureGlobalInit();
  if (Status ok = CheckUrl(request.url); !ok) return Fail(ErrorPrefix(request) + ok.error().message);
  for (const Header& h : request.headers) {
    if (!ValidHeaderName(h.name)) {
      return Fail(ErrorPrefix(request) + "invalid header field name \"" + h.name + "\"");
    }
    if (!ValidHeaderValue(h.value)) {
      // The message names the header but leaves its value out, since that may be a token.
      return Fail(ErrorPrefix(request) + "invalid header field value for \"" + h.name + "\"");
    }
  }
  return Ok();
}

HttpClient::HttpClient(ClientOptions options) : options_(std::move(options)) {}

Result<Response> HttpClient::Do(const Request& request) const {
  if (Status ok = CheckRequest(request); !ok) return std::unexpected(ok.error());
  const std::string prefix = ErrorPrefix(request);
  std::unique_ptr<CURL, EasyFree> handle(curl_easy_init());
  if (!handle) return Fail(prefix + "cannot start a transfer");
  CURL* curl = handle.get();

  Transfer t;
  t.max_body = options_.max_body_bytes;
  t.cut_long_body = options_.cut_long_body;
  const bool has_body = request.method != "GET" && request.method != "HEAD";
  auto header_list = BuildHeaderList(request, has_body);

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // Keeps libcurl from using signals for its time-outs, as these would act on the whole process
  // while other threads run.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options_.follow_redirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout.count()));
  // Keeps a proxy's reply to CONNECT away from OnHeader, which would take it for an answer head.
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!options_.user_agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, options_.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());
  if (request.basic_auth) {
    // With Basic as the only scheme allowed, libcurl sends the credentials at once instead of
    // waiting for a 401 challenge.
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERNAME, request.basic_auth->user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, request.basic_auth->password.c_str());
  }
  SetMethod(curl, request);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);

  const CURLcode rc = curl_easy_perform(curl);
  // Checked before rc, because the refused chunk shows up there only as a general write error.
  if (t.body_too_large) {
    return Fail(prefix + "answer body exceeds " + std::to_string(t.max_body) + " bytes");
  }
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  // Has to precede IsFinalAnswer, which reads the status. No code was received when it is 0.
  if (code != 0) t.response.status = static_cast<int>(code);
  if (rc != CURLE_OK && !(t.body_cut && rc == CURLE_WRITE_ERROR)) {
    if (!options_.keep_partial_body || !IsFinalAnswer(t, options_.follow_redirects)) {
      return Fail(prefix + curl_easy_strerror(rc));
    }
    t.response.body_error = prefix + curl_easy_strerror(rc);
  }
  t.response.status_text = StatusText(t.response.status, t.reason);
  char* final_url = nullptr;
  // The handle owns the string behind final_url, so it is copied into the response before the
  // handle is cleaned up on return.
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &final_url);
  t.response.final_url = final_url != nullptr ? final_url : request.url;
  // A member of a local object is not moved implicitly, so without std::move the body would be
  // copied.
  return std::move(t.response);
}

// The views point at string literals and stay valid for the life of the program.
std::string_view StandardReasonPhrase(int code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

}  // namespace net
