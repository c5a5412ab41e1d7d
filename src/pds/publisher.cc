/*
 * Builds XRPC calls, sends them to a PDS and turns the answers into results. PostJson and
 * GetRecord fill an XrpcRequest, Publisher::Build makes a checked HTTP request of it, Send sends
 * that, and Call also turns any status but 200 into an error. CreateSession logs in along the same
 * path and returns the session whose AccessJwt GetRecord sends as bearer.
 */
#include "pds/publisher.h"

#include "pds/answer.h"
#include "text/json_write.h"
#include "text/percent.h"

namespace pds {

// Leaves bearer unset: a call made for a logged-in account must set it on the result, while
// CreateSession sends the request as it is.
XrpcRequest PostJson(std::string nsid, std::string body) {
  XrpcRequest call;
  call.nsid = std::move(nsid);
  call.content_type = "application/json";
  call.body = std::move(body);
  return call;
}

XrpcRequest GetRecord(const PDSSession& session, std::string_view collection,
                      std::string_view rkey) {
  XrpcRequest call;
  call.http_method = "GET";
  call.nsid = "com.atproto.repo.getRecord";
  // The values are encoded one by one, so an & inside a DID cannot start another parameter;
  // did:plc:abc becomes did%3Aplc%3Aabc.
  call.query = "repo=" + text::PercentEncode(session.DID) +
               "&collection=" + text::PercentEncode(collection) + "&rkey=" + text::PercentEncode(rkey);
  call.bearer = session.AccessJwt;
  return call;
}

net::ClientOptions XrpcClientOptions(std::chrono::milliseconds timeout) {
  net::ClientOptions options;
  options.timeout = timeout;
  // A failure answer is reported with whatever part of its body arrived.
  options.keep_partial_body = true;
  return options;
}

Publisher::Publisher(std::string pds_host, net::HttpClient http_client)
    : pds_host_(std::move(pds_host)), http_client_(std::move(http_client)) {}

// Puts nsid and query into the URL as they are, so the query must already be escaped. An unset
// content_type or bearer adds no header, but an empty content_type still does. The check comes
// last because it needs the finished request.
Result<net::Request> Publisher::Build(const XrpcRequest& call) const {
  net::Request req;
  req.method = call.http_method;
  req.url = pds_host_ + "/xrpc/" + call.nsid;
  if (!call.query.empty()) req.url += "?" + call.query;
  if (call.content_type) req.headers.push_back({"Content-Type", *call.content_type});
  if (call.bearer) req.headers.push_back({"Authorization", "Bearer " + *call.bearer});
  req.body = call.body;
  req.basic_auth = call.basic_auth;
  if (Status ok = net::CheckRequest(req); !ok) return std::unexpected(ok.error());
  return req;
}

// Does not look at the status; Call does that on top.
Result<net::Response> Publisher::Send(const XrpcRequest& call) const {
  Result<net::Request> req = Build(call);
  if (!req) return std::unexpected(req.error());
  return http_client_.Do(*req);
}

Result<net::Response> Publisher::Call(const XrpcRequest& call, std::string_view what) const {
  Result<net::Response> answer = Send(call);
  if (!answer) return answer;
  if (answer->status != 200) return Fail(FailureText(what, *answer));
  return answer;
}

Publisher NewPublisher(std::string pds_host) {
  return Publisher(std::move(pds_host), net::HttpClient(XrpcClientOptions()));
}

std::string FailureText(std::string_view what, const net::Response& answer) {
  std::string text(what);
  text += " failed: ";
  text += answer.status_text;
  text += " - ";
  text += answer.body;
  return text;
}

Result<PDSSession> ParseSession(std::string_view body) {
  Result<nlohmann::json> object = ParseAnswer(body);
  if (!object) return std::unexpected(object.error());
  PDSSession session;
  struct Field {
    const char* key;
    std::string* out;
  };
  // Pairs each key with the field it fills. A missing or null member leaves its field empty, while
  // one that is not text fails the whole session.
  for (const Field& f : {Field{"did", &session.DID}, Field{"handle", &session.Handle},
                         Field{"accessJwt", &session.AccessJwt},
                         Field{"refreshJwt", &session.RefreshJwt}}) {
    Result<std::string> value = TextMember(*object, f.key);
    if (!value) return std::unexpected(value.error());
    *f.out = std::move(*value);
  }
  return session;
}

Result<PDSSession> CreateSession(const Publisher& publisher, std::string_view handle,
                                 std::string_view password) {
  nlohmann::json body = {{"identifier", handle}, {"password", password}};
  Result<net::Response> answer =
      publisher.Call(PostJson("com.atproto.server.createSession", text::WriteJson(body)), "auth");
  if (!answer) return std::unexpected(answer.error());
  return ParseSession(answer->body);
}

}  // namespace pds
