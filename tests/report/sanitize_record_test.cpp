// Texts from hostile peers, wherever they sit in the record, reach neither
// the report, the JSON, nor (through them) the terminal.
#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"
#include "report/build.h"

namespace corvane {
namespace {

using namespace std::string_literals;

struct Hostile {
  const char* name;
  std::string in;
  std::string clean;  // what sanitizeStr leaves
};

const Hostile kHostile[] = {
    {"CSI colour and clear screen", "a\x1b[31mb\x1b[2Jc", "abc"},
    {"OSC title with BEL", "x\x1b]0;pwned\x07y", "x]0;pwnedy"},
    {"bare ESC", "p\x1bq", "pq"},
    {"NUL and BEL", "n\0u\x07l"s, "nul"},
    {"C1 CSI (U+009B) and NEL", "c\xc2\x9b" "31m\xc2\x85" "d", "c31md"},
    {"invalid UTF-8", "v\xff\xfe", "v\xef\xbf\xbd\xef\xbf\xbd"},
};

// Raw bytes that would act on a terminal: C0 controls but TAB/LF/CR, ESC,
// DEL, C1 controls (as UTF-8) and invalid UTF-8.
bool terminalSafe(const std::string& s, std::string* why) {
  std::string_view v = s;
  for (size_t i = 0; i < v.size();) {
    auto [cp, len] = utf8::decode(v.substr(i));
    if (cp == utf8::kInvalid) return *why = "invalid UTF-8 at " + std::to_string(i), false;
    if ((cp < 32 && cp != 9 && cp != 10 && cp != 13) || cp == 127 || (cp >= 128 && cp <= 159))
      return *why = "control U+" + std::to_string(cp) + " at " + std::to_string(i), false;
    i += len;
  }
  return true;
}

// Every record present, every list with an element, so each text field of
// every peer's record exists.
DiagData fullRecord() {
  DiagData d;
  d.Sys.emplace();
  d.Net.emplace();
  d.Net->Adapters.resize(1);
  d.Net->Adapters[0].WiFi.emplace();
  d.Net->VPNs.resize(1);
  d.WAN.emplace();
  d.WANExposure.emplace();
  d.WANExposure->Vulns = {""};
  d.WANExposure->Tags = {""};
  d.WANExposure->Hostnames = {""};
  d.MailProbe.emplace();
  d.MailProbe->Probes.resize(1);
  d.MailProbe->Probes[0].Capabilities = {""};
  d.M365Health.emplace();
  d.M365Health->Issues.resize(1);
  d.M365Health->Services = {""};
  d.TLSAudit.emplace();
  d.PortCheck.emplace();
  d.PortCheck->Results.resize(1);
  d.HostReach.emplace();
  d.URLTest.emplace();
  d.NATSTUN.emplace();
  d.TeamsVoIP.emplace();
  d.Agents.emplace();
  d.Agents->Agents.resize(1);
  d.WiFiScan.emplace();
  d.WiFiScan->APs.resize(1);
  d.Traces.resize(1);
  d.Traces[0].Hops.resize(1);
  d.Traces[0].Hops[0].IPs = {""};
  return d;
}

TEST(SanitizeRecord, PeerFieldsAreCleanedWhateverTheField) {
  for (const auto& h : kHostile) {
    SCOPED_TRACE(h.name);
    DiagData d = fullRecord();
    // The fields that reached the terminal raw before, one per peer.
    std::string* peerFields[] = {
        &d.WAN->PublicIP, &d.WAN->Country, &d.WAN->Region, &d.WAN->City, &d.WAN->ISP, &d.WAN->ASN,
        &d.MailProbe->Probes[0].Banner, &d.MailProbe->Probes[0].CertSubject, &d.WANExposure->Vulns[0],
        &d.WANExposure->Tags[0], &d.WANExposure->Hostnames[0], &d.M365Health->Issues[0].Service,
        &d.M365Health->Issues[0].Status, &d.M365Health->Issues[0].Title, &d.TLSAudit->Host,
        &d.PortCheck->Host, &d.HostReach->Target, &d.NATSTUN->MappedAddress, &d.TeamsVoIP->PublicIP,
        &d.Version,
    };
    for (std::string* f : peerFields) *f = h.in;
    Sanitize(d);
    for (std::string* f : peerFields) EXPECT_EQ(*f, h.clean);
  }
}

TEST(SanitizeRecord, NoTextOfAnyFieldReachesReportOrJSONRaw) {
  for (const auto& h : kHostile) {
    SCOPED_TRACE(h.name);
    DiagData d = fullRecord();
    size_t filled = 0;
    forEachString(d, [&](std::string& s) {
      s = h.in;
      ++filled;
    });
    ASSERT_GT(filled, 100u);  // every text of every record above
    std::string report = Build(d, nullptr);
    std::string why;
    EXPECT_TRUE(terminalSafe(report, &why)) << why;
    std::string json = toJSON(d, 2);
    EXPECT_TRUE(terminalSafe(json, &why)) << why;
    // Nor escaped: a consumer decoding the JSON would get the raw byte back.
    for (const char* esc : {"\\u001b", "\\u0007", "\\u0000", "\\u009b", "\\ufffd\\ufffd\\u001b"})
      EXPECT_EQ(json.find(esc), std::string::npos) << esc;
    d.SeverityScore.reset();  // our own texts, computed by Build
    d.Findings.reset();
    forEachString(d, [&](std::string& s) {
      if (!s.empty() && s != h.clean) ADD_FAILURE() << "left as " << s;
    });
  }
}

TEST(SanitizeRecord, ForEachStringReachesNestedListsAndOptionals) {
  DiagData d = fullRecord();
  d.Traces[0].Hops[0].IPs = {"a", "b"};
  d.Net->Adapters[0].WiFi->SSID = "s";
  std::vector<std::string> seen;
  forEachString(d, [&](std::string& s) {
    if (!s.empty()) seen.push_back(s);
    s += "!";
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"s", "a", "b"}));
  EXPECT_EQ(d.Traces[0].Hops[0].IPs[1], "b!");
  EXPECT_EQ(d.Net->Adapters[0].WiFi->SSID, "s!");
}

}  // namespace
}  // namespace corvane
