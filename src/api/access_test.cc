#include "api/access.h"

#include <gtest/gtest.h>

namespace {

TEST(AccessPolicyTest, WithoutTokenOnlyLoopback) {
  api::AccessPolicy open("");
  for (const char* addr : {"127.0.0.1", "127.8.9.10", "::1", "::ffff:127.0.0.1"}) {
    EXPECT_FALSE(open.Check(addr, "")) << addr;
  }
  for (const char* addr : {"10.0.0.1", "192.168.1.2", "::ffff:10.0.0.1", "128.0.0.1", ""}) {
    auto r = open.Check(addr, "Bearer anything");
    ASSERT_TRUE(r) << addr;
    EXPECT_EQ(r->status, 403);
    EXPECT_NE(r->message.find("ADMIN_TOKEN"), std::string::npos);
  }
}

TEST(AccessPolicyTest, WithTokenEveryCallerNeedsIt) {
  api::AccessPolicy guarded("s3cret");
  EXPECT_FALSE(guarded.Check("10.0.0.1", "Bearer s3cret"));
  EXPECT_FALSE(guarded.Check("127.0.0.1", "Bearer s3cret"));
  for (const char* header : {"", "Bearer ", "Bearer s3cre", "Bearer s3cret ", "bearer s3cret",
                             "Basic s3cret", "s3cret"}) {
    auto r = guarded.Check("127.0.0.1", header);
    ASSERT_TRUE(r) << header;
    EXPECT_EQ(r->status, 401);
    EXPECT_EQ(r->message, "unauthorized");
  }
}

}  // namespace
