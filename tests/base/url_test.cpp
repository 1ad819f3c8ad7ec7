#include "base/url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

TEST(URLTarget, HostAndPortAsTheSiteNamesThem) {
  struct {
    const char* text;
    const char* scheme;
    const char* host;
    int port;
  } cases[] = {
      {"https://www.exemplo.com.br/", "https", "www.exemplo.com.br", 0},
      {"https://host:8443/x?y=1", "https", "host", 8443},
      {"HTTP://Host.com.br:8080", "http", "Host.com.br", 8080},
      {"  exemplo.com.br:9443/path  ", "https", "exemplo.com.br", 9443},
      {"exemplo.com.br", "https", "exemplo.com.br", 0},
      {"https://user:senha@h.com:444/", "https", "h.com", 444},
      {"https://[2001:db8::1]:8443/x", "https", "2001:db8::1", 8443},
      {"https://[2001:db8::1]/", "https", "2001:db8::1", 0},
      {"https://[fe80::1%25eth0]:8443/", "https", "fe80::1%eth0", 8443},
      {"https://h.com#frag", "https", "h.com", 0},
      {"https://h.com:/", "https", "h.com", 0},
      {"https://192.0.2.7:8080/", "https", "192.0.2.7", 8080},
      {"https://ação.com.br/", "https", "ação.com.br", 0},
      // An escape that decodes to a name character is that character,
      // for the request and for every other probe alike.
      {"https://exa%6dple.com/", "https", "example.com", 0},
  };
  for (const auto& c : cases) {
    URLTarget t;
    EXPECT_EQ(parseURLTarget(c.text, t), "") << c.text;
    EXPECT_EQ(t.scheme, c.scheme) << c.text;
    EXPECT_EQ(t.host, c.host) << c.text;
    EXPECT_EQ(t.port, c.port) << c.text;
    URLTarget same = splitURLTarget(c.text);
    EXPECT_EQ(same.host, t.host) << c.text;
  }
}

TEST(URLTarget, TextThatNamesNoHostIsRefused) {
  struct {
    const char* text;
    const char* error;
  } cases[] = {
      // An escaped bracket used to give host "1" to the request and
      // "%5b1" to the TLS audit.
      {"https://%5b1", "parse \"https://%5b1\": invalid host \"[1\""},
      {"https://%5bexample.com%5d/", "parse \"https://%5bexample.com%5d/\": invalid host \"[example.com]\""},
      {"https://[1", "parse \"https://[1\": missing ']' in host"},
      {"https://exa%5bmple.com/", "parse \"https://exa%5bmple.com/\": invalid host \"exa[mple.com\""},
      {"https://exa%20mple.com/", "parse \"https://exa%20mple.com/\": invalid URL escape \"%20\""},
      {"https://h.com:70000/", "parse \"https://h.com:70000/\": invalid port \"70000\""},
      {"https://h.com:0/", "parse \"https://h.com:0/\": invalid port \"0\""},
      {"https://h.com:abc/", "parse \"https://h.com:abc/\": invalid port \":abc\" after host"},
      {"https:///path", "parse \"https:///path\": invalid host \"\""},
      {"https://a..b/", "parse \"https://a..b/\": invalid host \"a..b\""},
      // Escaped delimiters decode into the host; they must not be read as
      // the end of an address or the start of a port (these used to throw
      // out of the parser and end the program).
      {"https://a%3Ab/", "parse \"https://a%3Ab/\": invalid host \"a:b\""},
      {"https://[::1%5D:abc]/", "parse \"https://[::1%5D:abc]/\": invalid host \"[::1]:abc]\""},
      {"[20b8::1]:A84\3071:db8]#f", "parse \"https://[20b8::1]:A84\3071:db8]#f\": invalid host \"[20b8::1]:A84\3071:db8]\""},
      {"https://[::1]]:80/", "parse \"https://[::1]]:80/\": invalid host \"[::1]]:80\""},
      // A bare IPv6 address reads as host and port, like any URL; it needs
      // its brackets.
      {"2001:db8::1", "parse \"https://2001:db8::1\": invalid host \"2001:db8:\""},
  };
  for (const auto& c : cases) {
    URLTarget t;
    EXPECT_EQ(parseURLTarget(c.text, t), c.error) << c.text;
    EXPECT_EQ(splitURLTarget(c.text).host, "") << c.text;
  }
}

TEST(URLTarget, HostValidity) {
  for (const std::string& ok : std::vector<std::string>{"a", "example.com.", "x_y.local", "192.0.2.1", "::1", "fe80::1%eth0",
                         std::string(63, 'a') + ".com"})
    EXPECT_TRUE(isValidHost(ok)) << ok;
  for (const std::string& bad : std::vector<std::string>{"", ".", "a..b", ".a", "exa[mple.com", "a b", "a/b", "[::1]", "::zz",
                          std::string(64, 'a') + ".com"})
    EXPECT_FALSE(isValidHost(bad)) << bad;
  EXPECT_FALSE(isValidHost(std::string(254, 'a')));
}

TEST(URLTarget, SchemeTestIgnoresLetterCase) {
  EXPECT_TRUE(hasURLScheme("HTTP://x", "http"));
  EXPECT_TRUE(hasURLScheme("Https://x", "https"));
  EXPECT_FALSE(hasURLScheme("https://x", "http"));
  EXPECT_FALSE(hasURLScheme("http:/x", "http"));
  EXPECT_FALSE(hasURLScheme("ht", "http"));
}

}  // namespace
}  // namespace corvane
