/*
 * Compares the exact JSON text of posts, so member order and left-out members are checked together
 * with the values. Each test starts from BarePost and sets just the parts it is about.
 */
#include "compose/post.h"

#include <gtest/gtest.h>

#include "text/json_write.h"

namespace compose {
namespace {

BskyPost BarePost() {
  BskyPost post;
  post.created_at = "2024-05-06T07:08:09Z";
  return post;
}

TEST(CreateRecordBodyTest, BarePostHasOnlyTypeTextAndTime) {
  EXPECT_EQ(CreateRecordBody("did:plc:x", BarePost(), "3krsixpamo2z5"),
            R"({"collection":"app.bsky.feed.post",)"
            R"("record":{"$type":"app.bsky.feed.post","text":"","createdAt":"2024-05-06T07:08:09Z"},)"
            R"("repo":"did:plc:x","rkey":"3krsixpamo2z5"})");
}

TEST(PostToJsonTest, FeatureWithoutTagOmitsIt) {
  BskyPost post = BarePost();
  post.text = "#";
  // A default BskyFeature has its type but an empty tag, the case that drops the tag member.
  post.facets.push_back(BskyFacet{.index = {0, 1}, .features = {BskyFeature{}}});
  EXPECT_EQ(text::WriteJson(PostToJson(post)),
            R"({"$type":"app.bsky.feed.post","text":"#","createdAt":"2024-05-06T07:08:09Z",)"
            R"("facets":[{"index":{"byteStart":0,"byteEnd":1},)"
            R"("features":[{"$type":"app.bsky.richtext.facet#tag"}]}]})");
}

TEST(PostToJsonTest, CardWithoutThumbAndEmptyTexts) {
  BskyPost post = BarePost();
  // The embed must exist before its members are set through the arrow; its thumb stays absent.
  post.embed = BskyEmbed{};
  post.embed->external.uri = "https://e.com/";
  EXPECT_EQ(text::WriteJson(PostToJson(post)),
            R"({"$type":"app.bsky.feed.post","text":"","createdAt":"2024-05-06T07:08:09Z",)"
            R"("embed":{"$type":"app.bsky.embed.external",)"
            R"("external":{"uri":"https://e.com/","title":"","description":""}}})");
}

TEST(PostToJsonTest, EmptyBlobRefKeepsAllFourMembers) {
  BskyPost post = BarePost();
  post.embed = BskyEmbed{};
  post.embed->external.thumb = pds::BlobRef{};
  EXPECT_EQ(text::WriteJson(PostToJson(post)["embed"]["external"]["thumb"]),
            R"({"$type":"","ref":{"$link":""},"mimeType":"","size":0})");
}

TEST(PostToJsonTest, InvalidUtf8IsWrittenPerByte) {
  BskyPost post = BarePost();
  post.embed = BskyEmbed{};
  // C3 opens a two-byte sequence that the dot breaks, so one byte is bad; E2 82 lacks its third
  // byte and gives two replacements, not one.
  post.embed->external.description = "caf\xC3...";        // a cut inside é
  post.embed->external.title = "\xE2\x82...";             // two bytes of a three-byte sequence
  // auto copies the object; a reference would dangle once the temporary from PostToJson is gone.
  auto card = PostToJson(post)["embed"]["external"];
  EXPECT_EQ(text::WriteJson(card["description"]), R"("caf\ufffd...")");
  EXPECT_EQ(text::WriteJson(card["title"]), R"("\ufffd\ufffd...")");
}

}  // namespace
}  // namespace compose
