#include "model/diagdata.h"

namespace corvane {

void writeValue(json::Writer& w, const BrowserExtension& v) {
  w.beginObject();
  w.field("Name", v.Name);
  w.endObject();
}

void writeValue(json::Writer& w, const ASNInfo& v) {
  w.beginObject();
  w.field("ASN", v.ASN);
  w.endObject();
}

void writeValue(json::Writer& w, const DiagData& d) {
  w.beginObject();
  w.field("Nome", d.Nome);
  w.field("Email", d.Email);
  w.field("Descricao", d.Descricao);
  w.field("Version", d.Version);
  w.field("Sys", d.Sys);
  w.field("Net", d.Net);
  w.field("Pings", d.Pings);
  w.field("DNS", d.DNS);
  w.field("Speed", d.Speed);
  w.field("TCP", d.TCP);
  w.field("Traces", d.Traces);
  w.field("Perf", d.Perf);
  w.field("Sec", d.Sec);
  w.field("Agents", d.Agents);
  w.field("WAN", d.WAN);
  w.field("URLTest", d.URLTest);
  w.field("Connectivity", d.Connectivity);
  w.field("HW", d.HW);
  w.field("BrowserExt", d.BrowserExt);
  w.field("MTU", d.MTU);
  w.field("M365Health", d.M365Health);
  w.field("TCPHealth", d.TCPHealth);
  w.field("Replay", d.Replay);
  w.field("TeamsVoIP", d.TeamsVoIP);
  w.field("WANExposure", d.WANExposure);
  w.field("AD", d.AD);
  w.field("WiFiScan", d.WiFiScan);
  w.field("TLSAudit", d.TLSAudit);
  w.field("PortCheck", d.PortCheck);
  w.field("MailProbe", d.MailProbe);
  w.field("IPv6", d.IPv6);
  w.field("NTPDrift", d.NTPDrift);
  w.field("NATSTUN", d.NATSTUN);
  w.field("ASNHopMap", d.ASNHopMap);
  w.field("HostReach", d.HostReach);
  w.field("MSPHealth", d.MSPHealth);
  w.field("SeverityScore", d.SeverityScore);
  w.field("GeneratedAt", d.GeneratedAt);
  w.field("Skipped", d.Skipped);
  w.endObject();
}

}  // namespace corvane
