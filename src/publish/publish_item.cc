/*
 * Composes a post from a stored item, creates it on the PDS and returns the record's URI.
 * Composing comes first, so an item that cannot be posted causes no createRecord call. A refused
 * create leads to a lookup of the same key, which decides between success and the create's own
 * error.
 */
#include "publish/publish_item.h"

#include "compose/post.h"
#include "pds/answer.h"

namespace publish {
namespace {

// Reads the URI for both the create and the lookup. A missing member gives "", one that is not a
// string an error.
Result<std::string> recordURI(std::string_view body) {
  Result<nlohmann::json> object = pds::ParseAnswer(body);
  if (!object) return std::unexpected(object.error());
  return pds::TextMember(*object, "uri");
}

// The URI of the post already stored under rkey, or nullopt when the lookup
// finds none or fails in any way.
std::optional<std::string> findExistingPost(const pds::Publisher& publisher,
                                            const pds::PDSSession& session,
                                            const std::string& rkey) {
  Result<net::Response> answer =
      publisher.Send(pds::GetRecord(session, compose::kPostCollection, rkey));
  if (!answer || answer->status != 200) return std::nullopt;
  Result<std::string> uri = recordURI(answer->body);
  // An empty URI counts as not found; otherwise a refused create would be returned as a success
  // without a URI.
  if (!uri || uri->empty()) return std::nullopt;
  return *uri;
}

}  // namespace

// Carries over just the enclosure's URL and type; the item's feed address, content and author are
// left out.
compose::ItemFields ToItemFields(const store::Item& item) {
  compose::ItemFields fields;
  fields.guid = item.GUID;
  fields.link = item.Link;
  fields.title = item.Title;
  fields.description = item.Description;
  fields.pub_date = item.PubDate;
  fields.discovered_at = item.DiscoveredAt;
  if (item.Enclosure) {
    fields.enclosure = compose::EnclosureFields{item.Enclosure->URL, item.Enclosure->Type};
  }
  fields.image_urls = item.ImageURLs;
  fields.tags = item.Tags;
  return fields;
}

Result<std::string> PublishItem(const pds::Publisher& publisher, const pds::PDSSession& session,
                                const store::Item& item, const ThumbnailUploader& thumbnail) {
  compose::ThumbnailFetcher fetch;
  // An empty uploader must leave fetch empty too: a wrapper around it would throw
  // std::bad_function_call when called.
  if (thumbnail) {
    fetch = [&](const std::string& image_url) { return thumbnail(publisher, session, image_url); };
  }
  Result<compose::ComposedPost> post = compose::ComposePost(ToItemFields(item), Time::Now(), fetch);
  if (!post) return std::unexpected(post.error());

  pds::XrpcRequest create = pds::PostJson(
      "com.atproto.repo.createRecord", compose::CreateRecordBody(session.DID, post->record, post->rkey));
  create.bearer = session.AccessJwt;
  Result<net::Response> answer = publisher.Send(create);
  // Without a status there is no lookup.
  if (!answer) return std::unexpected(answer.error());
  if (answer->status != 200) {
    // The PDS refuses a key that is taken; that post is this item's.
    if (std::optional<std::string> uri = findExistingPost(publisher, session, post->rkey)) return *uri;
    // Reports the create's answer, not the lookup's.
    return Fail(pds::FailureText("create record", *answer));
  }
  return recordURI(answer->body);
}

}  // namespace publish
