#include <gtest/gtest.h>

#include "net/http.h"
#include "support/http_server.h"

namespace corvane {
namespace {

using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;

TEST(HttpSink, BodyGoesToTheSinkAndARefusalAborts) {
  const std::string body(300000, 'z');
  HttpServer srv([&](const HttpRequest&) { return HttpReply{200, "", {}, body}; });
  http::Request r;
  r.url = srv.url("/big");
  std::string got;
  r.sink = [&](std::string_view d) {
    got.append(d);
    return true;
  };
  auto resp = http::perform(r);
  ASSERT_TRUE(resp.ok()) << resp.error;
  EXPECT_EQ(got, body);
  EXPECT_TRUE(resp.body.empty());  // nothing kept in memory
  EXPECT_EQ(resp.bodyBytes, static_cast<long long>(body.size()));

  size_t seen = 0;
  r.sink = [&](std::string_view d) {
    seen += d.size();
    return false;  // e.g. the disk is full
  };
  resp = http::perform(r);
  EXPECT_FALSE(resp.ok());
  EXPECT_EQ(resp.status, 200);
  EXPECT_LT(seen, body.size());
}

}  // namespace
}  // namespace corvane
