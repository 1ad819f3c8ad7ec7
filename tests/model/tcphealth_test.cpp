#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "model/tcphealth.h"

namespace corvane {
namespace {

TEST(TCPHealthModelJSON, CountersAndEmptyRecord) {
  TCPHealth t{1000, 30, 3, 7, 250, ""};
  EXPECT_EQ(toJSON(t, 0),
            R"({"SegmentsSent":1000,"SegmentsRetrans":30,"RetransRatePct":3,"ResetsReceived":7,)"
            R"("ConnectionsActive":250,"Note":"")"
            R"(,"WindowSec":0,"SynRetrans":0,"DataRetransRatePct":0,"SegmentsReceived":0,"OutOfOrderReceived":0,"OutOfOrderPct":0})");
  // 64-bit counters must not wrap at 2^31.
  TCPHealth big;
  big.SegmentsSent = 5000000000LL;
  big.RetransRatePct = 0.5;
  big.Note = "/proc/net/snmp indisponível: no such file";
  EXPECT_EQ(toJSON(big, 0),
            R"({"SegmentsSent":5000000000,"SegmentsRetrans":0,"RetransRatePct":0.5,"ResetsReceived":0,)"
            R"("ConnectionsActive":0,"Note":"/proc/net/snmp indisponível: no such file")"
            R"(,"WindowSec":0,"SynRetrans":0,"DataRetransRatePct":0,"SegmentsReceived":0,"OutOfOrderReceived":0,"OutOfOrderPct":0})");
}

TEST(ReplayModelJSON, SamplesWithTimestampsAndNestedRecords) {
  // A fixed zone without DST so the RFC 3339 offset is predictable.
  setenv("TZ", "<-03>3", 1);
  tzset();
  using namespace std::chrono;
  const Time t0 = Time{} + seconds(1709634030) + milliseconds(500);  // 2024-03-05T10:20:30.5Z

  ReplayInfo r;
  r.Iterations = 2;
  r.IntervalSec = 30;
  ReplaySample s1;
  s1.Index = 1;
  s1.Timestamp = t0;
  PingResult p;
  p.Target = "8.8.8.8";
  p.Label = "Google DNS";
  p.Sent = 20;
  p.Recv = 20;
  p.AvgMs = 12.5;
  s1.PingResults = {p};
  URLTestResult u;
  u.URL = "https://www.exemplo.com.br";
  u.PageSpeedScore = -1;
  u.PageSpeedSource = "skipped";
  s1.URLTest = u;
  ReplaySample s2;  // pings never filled, no URL set
  s2.Index = 2;
  s2.Timestamp = t0 + seconds(50);
  r.Samples = {s1, s2};

  const std::string json = toJSON(r, 0);
  const std::string prefix =
      R"({"Iterations":2,"IntervalSec":30,"Samples":[{"Index":1,"Timestamp":"2024-03-05T07:20:30.5-03:00",)"
      R"("PingResults":[{"Target":"8.8.8.8","Label":"Google DNS","Sent":20,"Recv":20,"LossPct":0,)"
      R"("AvgMs":12.5,"MinMs":0,"MaxMs":0,"JitterMs":0,"Error":""}],"URLTest":{"url":"https://www.exemplo.com.br",)";
  ASSERT_GE(json.size(), prefix.size());
  EXPECT_EQ(json.substr(0, prefix.size()), prefix);
  const std::string suffix =
      R"("ocsp_status":""}},{"Index":2,"Timestamp":"2024-03-05T07:21:20.5-03:00","PingResults":null,)"
      R"("URLTest":null}],"Note":""})";
  ASSERT_GE(json.size(), suffix.size());
  EXPECT_EQ(json.substr(json.size() - suffix.size()), suffix);

  EXPECT_EQ(toJSON(ReplayInfo{}, 0), R"({"Iterations":0,"IntervalSec":0,"Samples":null,"Note":""})");
}

}  // namespace
}  // namespace corvane
