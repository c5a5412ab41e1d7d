#pragma once
// Publisher, the PDS client, and the conventions every XRPC call shares:
// - target: pds_host + "/xrpc/" + method id (+ "?" + query), the host used
//   exactly as configured;
// - a JSON body is one compact object written by text::WriteJson;
// - success is status 200 and nothing else; any other status fails with
//   "<what> failed: <status code and reason phrase> - <answer body>", the
//   body read whole, a read error ignored;
// - an error raised before a status exists (malformed host, resolving,
//   connecting, TLS, the time-out) is returned unchanged;
// - nothing is retried, nothing is logged.
// A Publisher never changes after it is built and keeps no state between
// calls; every call makes its own request.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "net/http_client.h"

namespace pds {

// A login's result (createSession or createAccount answer).
struct PDSSession {
  std::string DID;          // "did": the repo of every record read or written
  std::string Handle;       // "handle"
  std::string AccessJwt;    // "accessJwt": bearer token of authenticated calls
  std::string RefreshJwt;   // "refreshJwt": kept, never used
};

// One XRPC call, before it is sent.
struct XrpcRequest {
  std::string http_method = "POST";
  std::string nsid;                         // e.g. "com.atproto.server.createSession"
  std::string query;                        // appended after "?" as given, when not empty
  std::optional<std::string> content_type;  // sent as given, even when empty
  std::string body;                         // sent whole, with its length
  std::optional<std::string> bearer;        // sends "Authorization: Bearer <bearer>"
  std::optional<net::BasicAuth> basic_auth;
};

// A POST of a JSON body, without authentication.
XrpcRequest PostJson(std::string nsid, std::string body);

// A GET of the record under collection and rkey in session's repository
// (getRecord), each query value percent-encoded.
XrpcRequest GetRecord(const PDSSession& session, std::string_view collection,
                      std::string_view rkey);

// Every call's overall bound: connecting, sending, waiting, reading.
inline constexpr std::chrono::seconds kXrpcTimeout{30};

// The HTTP client settings of a Publisher; tests pass a shorter timeout.
net::ClientOptions XrpcClientOptions(std::chrono::milliseconds timeout = kXrpcTimeout);

class Publisher {
 public:
  Publisher(std::string pds_host, net::HttpClient http_client);

  const std::string& pds_host() const { return pds_host_; }
  const net::HttpClient& http_client() const { return http_client_; }

  // The HTTP request for call; fails only when it cannot be built (a
  // malformed pds_host, a token that cannot go into a header).
  Result<net::Request> Build(const XrpcRequest& call) const;

  // Sends call. Any status is an answer; an error is one raised before a
  // status exists, unchanged.
  Result<net::Response> Send(const XrpcRequest& call) const;

  // Send, then the status rule: anything but 200 fails with
  // FailureText(what, answer).
  Result<net::Response> Call(const XrpcRequest& call, std::string_view what) const;

 private:
  std::string pds_host_;
  net::HttpClient http_client_;
};

// A Publisher on pds_host with the 30-second client.
Publisher NewPublisher(std::string pds_host);

// "<what> failed: <status text> - <body>".
std::string FailureText(std::string_view what, const net::Response& answer);

// A PDSSession from a createSession or createAccount answer body.
Result<PDSSession> ParseSession(std::string_view body);

// Logs in with com.atproto.server.createSession. Fails with
// "auth failed: <status text> - <body>" on any status but 200.
Result<PDSSession> CreateSession(const Publisher& publisher, std::string_view handle,
                                 std::string_view password);

}  // namespace pds
