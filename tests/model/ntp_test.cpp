#include <gtest/gtest.h>

#include "model/ntp.h"

namespace corvane {
namespace {

TEST(NTPModelJSON, EmptyResultHasNullServersAndNoError) {
  EXPECT_EQ(toJSON(NTPDriftResult{}, 0),
            R"J({"servers":null,"max_abs_offset_sec":0,"any_reachable":false,"duration_ms":0})J");
}

TEST(NTPModelJSON, ServerEntriesOmitZeroStratumAndEmptyError) {
  NTPServerProbe ok;
  ok.Server = "time.windows.com";
  ok.Reachable = true;
  ok.OffsetSec = -7.2;
  ok.RTTms = 31;
  ok.Stratum = 2;
  NTPServerProbe zeroTs;  // answered, but with no usable time and stratum 0
  zeroTs.Server = "time.nist.gov";
  zeroTs.Reachable = true;
  zeroTs.RTTms = 120;
  zeroTs.Error = "invalid NTP response (transmit ts zero)";
  NTPServerProbe silent;
  silent.Server = "pool.ntp.org";
  silent.Error = "udp read: i/o timeout";

  NTPDriftResult r;
  r.Servers = {ok, zeroTs, silent};
  r.MaxAbsOffsetSec = 7.2;
  r.AnyReachable = true;
  r.DurationMs = 3004;
  EXPECT_EQ(toJSON(r, 0),
            R"J({"servers":[)J"
            R"J({"server":"time.windows.com","reachable":true,"offset_sec":-7.2,"rtt_ms":31,"stratum":2},)J"
            R"J({"server":"time.nist.gov","reachable":true,"offset_sec":0,"rtt_ms":120,)J"
            R"J("error":"invalid NTP response (transmit ts zero)"},)J"
            R"J({"server":"pool.ntp.org","reachable":false,"offset_sec":0,"rtt_ms":0,"error":"udp read: i/o timeout"}],)J"
            R"J("max_abs_offset_sec":7.2,"any_reachable":true,"duration_ms":3004})J");
}

}  // namespace
}  // namespace corvane
