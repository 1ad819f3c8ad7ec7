// Each stream's count from its connection's kernel counters, fed readings
// made up here: losses and their repair, short segments, a replaced
// connection, an upload.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "collect/web/speed_transfer.h"
#include "net/http.h"

namespace corvane {

using namespace std::chrono_literals;
namespace {

TEST(SpeedKernelCount, ADownloadCountsWhatArrivedWhenItArrived) {
  // Each row is what a connection's kernel said at one sample (segments
  // received, in order or not, and bytes received in order, both since the
  // phase began) and what the stream's count must be then: what crossed the
  // line. While a loss is repaired the in-order count stands still and the
  // bytes behind the gap arrive all the same.
  struct Row {
    long long segments, inOrder, want;
  };
  struct Case {
    const char* name;
    long long mss;
    std::vector<Row> rows;
    bool segmentsKnown = true;
  };
  const long long m = 1448;
  std::vector<Case> cases = {
      {"a loss, repaired a round trip later",
       m,
       {{10, 10 * m, 10 * m},
        {20, 20 * m, 20 * m},
        {30, 20 * m, 30 * m},  // segment 21 lost: the rest wait behind it
        {40, 20 * m, 40 * m},
        {50, 50 * m, 50 * m},  // repaired: all of it in order at once
        {60, 60 * m, 60 * m}}},
      {"the response's header in a short segment of its own",
       m,
       {{10, 9 * m + 159, 9 * m + 159}, {20, 9 * m + 159, 19 * m + 159}, {30, 29 * m + 159, 29 * m + 159}}},
      {"a server that sends short segments",
       m,
       {{100, 100000, 100000}, {120, 100000, 120000}, {140, 140000, 140000}}},
      {"counters read a moment apart run ahead of the segments",
       m,
       // Never more than a full segment each: the hold from 200 segments
       // on counts 1448 bytes a segment, above the moment's lead.
       {{100, 100 * m + 4 * m, 104 * m}, {200, 200 * m, 204 * m}, {300, 200 * m, 304 * m}}},
      {"no segment counter (an old kernel): bytes in order",
       m,
       {{-1, 10 * m, 10 * m}, {-1, 10 * m, 10 * m}, {-1, 30 * m, 30 * m}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelStreamCount count(false);
    http::TcpCounters t;
    t.ok = true;
    t.bytesReceived = 5000;  // the warm-up's
    t.dataSegmentsIn = c.segmentsKnown ? 4 : -1;
    t.receiveMss = c.mss;
    ASSERT_TRUE(count.start(t));
    auto at = 0ms;
    for (const auto& r : c.rows) {
      t.bytesReceived = 5000 + r.inOrder;
      t.dataSegmentsIn = c.segmentsKnown ? 4 + r.segments : -1;
      auto got = count.sample(at += 50ms, t);
      EXPECT_EQ(got.bytes, r.want) << at.count() << " ms";
      EXPECT_EQ(got.held, c.segmentsKnown ? ThroughputSample::Held::none : ThroughputSample::Held::unknown);
    }
  }
}

TEST(SpeedKernelCount, NewConnectionsAndUploads) {
  // A connection replaced mid-phase: its counters start again from zero,
  // and what the old one carried stays counted.
  KernelStreamCount c(false);
  http::TcpCounters t;
  t.ok = true;
  t.dataSegmentsIn = 0;
  t.receiveMss = 1448;
  ASSERT_TRUE(c.start(t));
  t.bytesReceived = 100 * 1448;
  t.dataSegmentsIn = 100;
  EXPECT_EQ(c.sample(50ms, t).bytes, 100 * 1448);
  t.bytesReceived = 10 * 1448;
  t.dataSegmentsIn = 10;
  EXPECT_EQ(c.sample(100ms, t).bytes, 110 * 1448);
  // Gone: the count stays where it was.
  EXPECT_EQ(c.sample(150ms, http::TcpCounters{}).bytes, 110 * 1448);
  // Uploads count what the peer acknowledged and what it holds beyond a
  // gap.
  KernelStreamCount up(true);
  http::TcpCounters u;
  u.ok = true;
  u.bytesAcked = 700;
  ASSERT_TRUE(up.start(u));
  u.bytesAcked = 700 + 50000;
  u.bytesSacked = 2896;
  auto s = up.sample(50ms, u);
  EXPECT_EQ(s.bytes, 52896);
  EXPECT_EQ(s.held, ThroughputSample::Held::none);
  EXPECT_FALSE(KernelStreamCount(false).start(http::TcpCounters{}));
}

}  // namespace
}  // namespace corvane
