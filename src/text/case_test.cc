/*
 * Checks case mapping on ASCII, on two-byte letters, and around a stray 0xFF byte, whose
 * neighbours must still be mapped.
 */
#include "text/case.h"

#include <gtest/gtest.h>

TEST(CaseTest, MapsUnicodeAndKeepsInvalidBytes) {
  EXPECT_EQ(text::ToLower("HTTPS://WWW.EXAMPLE.COM/RSS"), "https://www.example.com/rss");
  EXPECT_EQ(text::ToLower("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");  // ÉTÉ
  EXPECT_EQ(text::ToLower("\xCE\xA3"), "\xCF\x83");                    // Σ -> σ
  EXPECT_EQ(text::ToLower("A\xFF" "B"), "a\xFF" "b");
  EXPECT_EQ(text::ToUpper("stra\xC3\x9F" "e"), "STRA\xC3\x9F" "E");   // simple mapping keeps ß
}
