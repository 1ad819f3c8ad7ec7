#include "base/url.h"

#include <gtest/gtest.h>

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
      {"  exemplo.com.br:9443/path  ", "", "exemplo.com.br", 9443},
      {"exemplo.com.br", "", "exemplo.com.br", 0},
      {"https://user:senha@h.com:444/", "https", "h.com", 444},
      {"https://[2001:db8::1]:8443/x", "https", "2001:db8::1", 8443},
      {"https://[2001:db8::1]/", "https", "2001:db8::1", 0},
      {"2001:db8::1", "", "2001:db8::1", 0},
      {"https://h.com:abc/", "https", "h.com", 0},
      {"https://h.com:70000/", "https", "h.com", 0},
      {"https://h.com#frag", "https", "h.com", 0},
  };
  for (const auto& c : cases) {
    URLTarget t = splitURLTarget(c.text);
    EXPECT_EQ(t.scheme, c.scheme) << c.text;
    EXPECT_EQ(t.host, c.host) << c.text;
    EXPECT_EQ(t.port, c.port) << c.text;
  }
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
