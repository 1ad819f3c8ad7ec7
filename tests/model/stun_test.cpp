#include <gtest/gtest.h>

#include "model/stun.h"

namespace corvane {
namespace {

TEST(STUNModelJSON, NATTypeResult) {
  struct Case {
    const char* name;
    NATTypeResult rec;
    const char* want;
  };
  NATTypeResult behind;
  behind.NATType = "behind-nat";
  behind.MappedAddress = "203.0.113.7:61000";
  behind.LocalAddress = "10.0.0.5:40000";
  behind.Server = "stun.l.google.com:19302";
  behind.RTTms = 18;
  behind.Reachable = true;
  NATTypeResult shortReply;  // reachable, NAT type left empty, error kept
  shortReply.Server = "stun.l.google.com:19302";
  shortReply.Reachable = true;
  shortReply.RTTms = 9;
  shortReply.Error = "short STUN response";
  const Case cases[] = {
      {"empty", NATTypeResult{},
       R"({"nat_type":"","mapped_address":"","local_address":"","server":"","rtt_ms":0,"reachable":false})"},
      {"behind-nat", behind,
       R"({"nat_type":"behind-nat","mapped_address":"203.0.113.7:61000","local_address":"10.0.0.5:40000",)"
       R"("server":"stun.l.google.com:19302","rtt_ms":18,"reachable":true})"},
      {"short reply", shortReply,
       R"({"nat_type":"","mapped_address":"","local_address":"","server":"stun.l.google.com:19302",)"
       R"("rtt_ms":9,"reachable":true,"error":"short STUN response"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(toJSON(c.rec, 0), c.want) << c.name;
}

TEST(STUNModelJSON, TeamsVoIPResultUsesFieldNamesAndOmitsNothing) {
  EXPECT_EQ(toJSON(TeamsVoIPResult{}, 0),
            R"({"STUNReachable":false,"RTTMs":0,"STUNServer":"","PublicIP":"","PublicPort":0,"Note":""})");

  TeamsVoIPResult r;
  r.STUNReachable = true;
  r.RTTMs = 42;
  r.STUNServer = "stun.l.google.com:19302";
  r.PublicIP = "203.0.113.7";
  r.PublicPort = 61000;
  r.Note = "Sem resposta STUN — UDP 3478 possivelmente bloqueado: i/o timeout";
  EXPECT_EQ(toJSON(r, 0),
            R"({"STUNReachable":true,"RTTMs":42,"STUNServer":"stun.l.google.com:19302",)"
            R"("PublicIP":"203.0.113.7","PublicPort":61000,)"
            R"("Note":"Sem resposta STUN — UDP 3478 possivelmente bloqueado: i/o timeout"})");
}

}  // namespace
}  // namespace corvane
