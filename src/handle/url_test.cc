#include "handle/url.h"

#include <gtest/gtest.h>

#include <string>

namespace handle {
namespace {

using namespace std::string_literals;

struct ParsedCase {
  std::string in;
  std::string scheme;
  std::string host_port;
  std::string host;
  std::string port;
  std::string path;
};

TEST(ParseURLTest, Parses) {
  const ParsedCase cases[] = {
      {"https://example.com/a/b", "https", "example.com", "example.com", "", "/a/b"},
      {"https://example.com", "https", "example.com", "example.com", "", ""},
      // Case is kept except in the scheme; the path is decoded.
      {"HTTPS://Example.COM:8080/x%20y%2Fz?q=1#f", "https", "Example.COM:8080", "Example.COM",
       "8080", "/x y/z"},
      {"https://example.com/a+b/%7e", "https", "example.com", "example.com", "", "/a+b/~"},
      // An empty port is a port.
      {"https://example.com:/", "https", "example.com:", "example.com", "", "/"},
      // Userinfo is checked and left out; its last "@" ends it.
      {"https://user:p%40ss@example.com/", "https", "example.com", "example.com", "", "/"},
      {"https://u@v@example.com/", "https", "example.com", "example.com", "", "/"},
      // IPv6 literals.
      {"http://[::1]:80/", "http", "[::1]:80", "::1", "80", "/"},
      {"http://[fe80::1%25en0]/", "http", "[fe80::1%en0]", "fe80::1%en0", "", "/"},
      {"http://[::ffff:1.2.3.4]/", "http", "[::ffff:1.2.3.4]", "::ffff:1.2.3.4", "", "/"},
      {"http://[1:2:3:4:5:6:7:8]/", "http", "[1:2:3:4:5:6:7:8]", "1:2:3:4:5:6:7:8", "", "/"},
      {"http://[0001::1]/", "http", "[0001::1]", "0001::1", "", "/"},
      // Non-ASCII hosts, raw or escaped, and an escaped "%".
      {"https://ex\xC3\xA9.com/", "https", "ex\xC3\xA9.com", "ex\xC3\xA9.com", "", "/"},
      {"https://ex%C3%A9.com/", "https", "ex\xC3\xA9.com", "ex\xC3\xA9.com", "", "/"},
      {"https://a%25b/", "https", "a%b", "a%b", "", "/"},
      {"https://a!$&'()*+,;=<>\"~_-.b/", "https", "a!$&'()*+,;=<>\"~_-.b",
       "a!$&'()*+,;=<>\"~_-.b", "", "/"},
      // Outside http and https the port follows the last colon.
      {"ftp://a:b:21/", "ftp", "a:b:21", "a:b", "21", "/"},
      // Query and fragment are not decoded; control bytes after "#" pass.
      {"https://example.com/?%zz", "https", "example.com", "example.com", "", "/"},
      {"https://example.com/p#%41\x01", "https", "example.com", "example.com", "", "/p"},
      {"https://example.com/a?b#c?d", "https", "example.com", "example.com", "", "/a"},
      // The path takes blanks, non-ASCII and decoded slashes as they are.
      {"https://example.com/a b/\xC3\xA9/%2F", "https", "example.com", "example.com", "",
       "/a b/\xC3\xA9//"},
      // Opaque: a scheme without "/" after it.
      {"mailto:x://y", "mailto", "", "", "", ""},
      {"example.com:8080/x?u=http://y", "example.com", "", "", "", ""},
      // Relative references: no scheme, so no host unless "//" opens them.
      {"example.com/feed?u=https://x", "", "", "", "", "example.com/feed"},
      {"//example.com/p://", "", "example.com", "example.com", "", "/p://"},
      {"///example.com/p://", "", "", "", "", "///example.com/p://"},
      // An empty authority.
      {"https:////example.com/feed", "https", "", "", "", "//example.com/feed"},
      {"https:///a", "https", "", "", "", "/a"},
  };
  for (const ParsedCase& c : cases) {
    Result<URL> url = ParseURL(c.in);
    ASSERT_TRUE(url.has_value()) << c.in << ": " << url.error().message;
    EXPECT_EQ(url->scheme, c.scheme) << c.in;
    EXPECT_EQ(url->host_port, c.host_port) << c.in;
    EXPECT_EQ(url->host, c.host) << c.in;
    EXPECT_EQ(url->port, c.port) << c.in;
    EXPECT_EQ(url->path, c.path) << c.in;
  }
}

TEST(ParseURLTest, Fails) {
  const std::string cases[] = {
      // Percent escapes in the path, userinfo and fragment.
      "https://example.com/%zz",
      "https://example.com/%",
      "https://example.com/a%4",
      "https://example.com/%4g",
      "https://user:%zz@example.com/",
      "https://%zz@example.com/",
      "https://example.com/#%zz",
      // Hosts: bad bytes, ASCII escapes, bad escapes.
      "https://exa mple.com/",
      "https://exa|mple.com/",
      "https://ex\\ample.com/",
      "https://ex{a}mple.com/",
      "https://ex^ample.com/",
      "https://ex`ample.com/",
      "https://ex%41mple.com/",
      "https://ex%2Emple.com/",
      "https://ex%zzmple.com/",
      "https://example.com%/",
      // Ports.
      "https://example.com:80a/",
      "https://example.com:-1/",
      "https://example.com: 80/",
      "https://a:b:80/",
      "http://a:80:80/",
      "ftp://a:b/",
      // IP literals.
      "https://[::1/",
      "https://x[::1]/",
      "https://[::1]x/",
      "https://[::1]:8a/",
      "https://[127.0.0.1]/",
      "https://[example.com]/",
      "https://[]/",
      "https://[12345::]/",
      "https://[00001::]/",
      "https://[1::2::3]/",
      "https://[1:2:3:4:5:6:7]/",
      "https://[1:2:3:4:5:6:7:8:9]/",
      "https://[1:2:3:4::5:6:7:8]/",
      "https://[::1%25]/",
      "https://[%25en0]/",
      "https://[::1%25%C3%A9]/",
      "https://[::1%25a%00]/",
      "https://[::ffff:1.2.3]/",
      "https://[::ffff:1.2.3.04]/",
      "https://[1:2:3:4:5:6:7:1.2.3.4]/",
      "https://[::1:]/",
      // Userinfo bytes.
      "https://us er@example.com/",
      "https://us\xC3\xA9r@example.com/",
      // Control bytes before the fragment.
      "https://example.com/\x01",
      "https://example.com/\x7f",
      "https://exa\tmple.com/",
      "https://example.com/a\nb#f",
      "https://example.com/?\r"s,
      "https://example.com/\0"s,
      // Scheme and relative references.
      "://example.com",
      "1a:b://c",
      "a b:c://d",
  };
  for (const std::string& c : cases) {
    EXPECT_FALSE(ParseURL(c).has_value()) << c;
  }
}

TEST(ParseURLTest, ErrorTexts) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"https://example.com/%zz", "parse \"https://example.com/%zz\": invalid URL escape \"%zz\""},
      {"https://exa mple.com/x",
       "parse \"https://exa mple.com/x\": invalid character \" \" in host name"},
      {"https://example.com:8x/", "parse \"https://example.com:8x/\": invalid port \":8x\" after host"},
      {"https://a/\x01#%zz", "parse \"https://a/\\x01\": invalid control character in URL"},
      {"https://a/#%z", "parse \"https://a/#%z\": invalid URL escape \"%z\""},
  };
  for (const Case& c : cases) {
    Result<URL> url = ParseURL(c.in);
    ASSERT_FALSE(url.has_value()) << c.in;
    EXPECT_EQ(url.error().message, c.want);
  }
}

}  // namespace
}  // namespace handle
