#include <gtest/gtest.h>

#include <string>

#include "model/reach.h"

namespace corvane {
namespace {

struct Case {
  const char* name;
  std::string got;
  const char* want;
};

PingResult samplePing() {
  PingResult p;
  p.Target = "8.8.8.8";
  p.Label = "Google DNS";
  p.Sent = 20;
  p.Recv = 17;
  p.LossPct = 15;
  p.AvgMs = 20;
  p.MinMs = 10;
  p.MaxMs = 30.5;
  p.JitterMs = 6.25;
  return p;
}

DnsResult sampleDns() {
  DnsResult d;
  d.Domain = "microsoft.com";
  d.AvgMs = 12.7;
  d.MinMs = 12;
  d.MaxMs = 13;
  d.Fails = 2;
  d.LastIP = "20.70.246.20";
  d.Attempts = 5;
  return d;
}

TcpResult sampleTcp() {
  TcpResult t;
  t.Host = "smtp.office365.com";
  t.Port = 587;
  t.Label = "SMTP TLS (587)";
  t.Error = "dial tcp: i/o timeout";
  return t;
}

TracerouteResult sampleTrace() {
  TracerouteResult r;
  r.Target = "8.8.8.8";
  TraceHop h1;
  h1.Hop = 1;
  h1.IPs = {"10.10.10.1", "10.10.10.2"};
  h1.RTTs = {10, -1, 16};
  h1.AvgMs = 13;
  h1.MinMs = 10;
  h1.MaxMs = 16;
  h1.JitterMs = 6;
  h1.LossPct = 25;
  TraceHop h2;  // a line of stars: no address, never-filled IP list
  h2.Hop = 2;
  h2.RTTs = {-1};
  h2.LossPct = 100;
  r.Hops = {h1, h2};
  return r;
}

TEST(ReachJSON, PopulatedAndEmptyRecords) {
  const Case cases[] = {
      {"ping", toJSON(samplePing(), 0),
       "{\"Target\":\"8.8.8.8\",\"Label\":\"Google DNS\",\"Sent\":20,"
       "\"Recv\":17,\"LossPct\":15,\"AvgMs\":20,\"MinMs\":10,"
       "\"MaxMs\":30.5,\"JitterMs\":6.25,\"Error\":\"\"}"},
      {"ping empty", toJSON(PingResult{}, 0),
       "{\"Target\":\"\",\"Label\":\"\",\"Sent\":0,\"Recv\":0,"
       "\"LossPct\":0,\"AvgMs\":0,\"MinMs\":0,\"MaxMs\":0,\"JitterMs\":0,"
       "\"Error\":\"\"}"},
      {"dns", toJSON(sampleDns(), 0),
       "{\"Domain\":\"microsoft.com\",\"AvgMs\":12.7,\"MinMs\":12,"
       "\"MaxMs\":13,\"Fails\":2,\"LastIP\":\"20.70.246.20\","
       "\"Attempts\":5}"},
      {"dns empty", toJSON(DnsResult{}, 0),
       "{\"Domain\":\"\",\"AvgMs\":0,\"MinMs\":0,\"MaxMs\":0,\"Fails\":0,"
       "\"LastIP\":\"\",\"Attempts\":0}"},
      {"tcp", toJSON(sampleTcp(), 0),
       "{\"Host\":\"smtp.office365.com\",\"Port\":587,"
       "\"Label\":\"SMTP TLS (587)\",\"Success\":false,\"LatencyMs\":0,"
       "\"Error\":\"dial tcp: i/o timeout\"}"},
      {"tcp empty", toJSON(TcpResult{}, 0),
       "{\"Host\":\"\",\"Port\":0,\"Label\":\"\",\"Success\":false,"
       "\"LatencyMs\":0,\"Error\":\"\"}"},
      {"trace", toJSON(sampleTrace(), 0),
       "{\"Target\":\"8.8.8.8\",\"Hops\":["
       "{\"Hop\":1,\"IPs\":[\"10.10.10.1\",\"10.10.10.2\"],"
       "\"RTTs\":[10,-1,16],\"AvgMs\":13,\"MinMs\":10,\"MaxMs\":16,"
       "\"JitterMs\":6,\"LossPct\":25},"
       "{\"Hop\":2,\"IPs\":null,\"RTTs\":[-1],\"AvgMs\":0,\"MinMs\":0,"
       "\"MaxMs\":0,\"JitterMs\":0,\"LossPct\":100}],\"Error\":\"\"}"},
      {"trace empty", toJSON(TracerouteResult{}, 0),
       "{\"Target\":\"\",\"Hops\":null,\"Error\":\"\"}"},
      {"hop empty", toJSON(TraceHop{}, 0),
       "{\"Hop\":0,\"IPs\":null,\"RTTs\":null,\"AvgMs\":0,\"MinMs\":0,"
       "\"MaxMs\":0,\"JitterMs\":0,\"LossPct\":0}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// Results are collected into lists; a list of records nests each record.
TEST(ReachJSON, ListOfResults) {
  TcpResult ok;
  ok.Host = "outlook.office365.com";
  ok.Port = 443;
  ok.Label = "Outlook HTTPS";
  ok.Success = true;
  ok.LatencyMs = 23;
  std::vector<TcpResult> list{ok, sampleTcp()};
  EXPECT_EQ(toJSON(list, 0),
            "[{\"Host\":\"outlook.office365.com\",\"Port\":443,"
            "\"Label\":\"Outlook HTTPS\",\"Success\":true,\"LatencyMs\":23,"
            "\"Error\":\"\"},"
            "{\"Host\":\"smtp.office365.com\",\"Port\":587,"
            "\"Label\":\"SMTP TLS (587)\",\"Success\":false,\"LatencyMs\":0,"
            "\"Error\":\"dial tcp: i/o timeout\"}]");
}

}  // namespace
}  // namespace corvane
