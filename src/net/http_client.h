#pragma once
// The one HTTP client of the service, over libcurl. Every outgoing request
// (PDS calls, images, icons) goes through it.
//
// Contract:
// - only http and https, for the request and for every redirect;
// - one overall time-out covers connecting, sending, waiting and reading the
//   whole answer;
// - the request carries only the headers it names, plus Host,
//   Content-Length (for a body) and User-Agent (when set): libcurl's own
//   defaults (Accept, Expect, a form Content-Type) are not sent;
// - a body is sent whole, with its length given in advance;
// - safe for concurrent use: each request gets its own transfer handle.
// Nothing is logged, so tokens and passwords never leave the request.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace net {

struct ClientOptions {
  // Whole-request bound; zero means none.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // Longest answer body accepted; a longer one fails the request. 0: no limit.
  size_t max_body_bytes = 0;
  // With max_body_bytes set: a longer body is cut at the limit and the
  // answer returned as if it had ended there, instead of failing.
  bool cut_long_body = false;
  // Follow up to 10 redirects; when off, a 3xx answer is returned as it is.
  bool follow_redirects = true;
  // Sent as User-Agent when not empty.
  std::string user_agent;
  // When the transport fails after the final answer's head has arrived, return
  // the answer with what was read of its body and the failure in
  // Response::body_error, instead of failing the request.
  bool keep_partial_body = false;
};

struct Header {
  std::string name;
  std::string value;  // an empty value is sent as "Name:" with nothing after it
};

struct BasicAuth {
  std::string user;
  std::string password;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::string body;  // sent for every method but GET and HEAD
  std::optional<BasicAuth> basic_auth;
};

struct Response {
  int status = 0;
  // "<code> <reason phrase>", e.g. "401 Unauthorized". The phrase is the one
  // the server sent in its last status line, or the standard one for the code
  // when it sent none (HTTP/2 never does).
  std::string status_text;
  std::vector<Header> headers;  // of the final answer, in arrival order
  std::string body;
  std::string final_url;  // after redirects
  // Empty unless keep_partial_body let a truncated body through.
  std::string body_error;

  // Value of the first header called name (any case), or "".
  std::string HeaderValue(std::string_view name) const;
};

class HttpClient {
 public:
  explicit HttpClient(ClientOptions options = {});

  // Performs one request. An error means no usable answer exists: a bad URL
  // or header, resolving, connecting, TLS, the time-out, a refused redirect
  // or an oversized body. Its message names method, URL and cause, e.g.
  //   Post "http://127.0.0.1:1/xrpc/x": Couldn't connect to server
  // Any HTTP status, 4xx and 5xx included, is an answer, not an error.
  Result<Response> Do(const Request& request) const;

  const ClientOptions& options() const { return options_; }

 private:
  ClientOptions options_;
};

// The checks Do makes before any traffic: the URL parses and names its
// scheme, header names are tokens and no value holds CR, LF or NUL. The
// error reads as Do's would.
Status CheckRequest(const Request& request);

// Standard reason phrase of an HTTP status code, or "" for an unknown one.
std::string_view StandardReasonPhrase(int code);

}  // namespace net
