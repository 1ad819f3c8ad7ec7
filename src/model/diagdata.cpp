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
  w.describe("Version of this document's contract. Keys are only ever appended; the number changes when a key changes meaning or type.");
  w.field("SchemaVersion", kSchemaVersion);
  w.describe("The run's findings, ranked as the report ranks them: the first three are its Top 3. [] when nothing was found; null in a record that was not finished.");
  // A finished record that found nothing has [], not the null of a record
  // that was never assessed.
  if (d.Findings && !w.describing()) w.fieldList("Findings", *d.Findings);
  else w.field("Findings", d.Findings);
  w.describe("The quick look at the start of the run: which ways out answered (link, gateway, resolvers, TCP by address and by name, the web check, the proxy), and the root cause they point to.");
  w.field("QuickLook", d.QuickLook);
  w.endObject();
}

namespace {
// The schema of one record type, indented to sit at `depth` levels.
template <class T>
std::string describedAt(const char* title, int depth) {
  json::Writer w = json::Writer::describer(2);
  writeValue(w, T{});
  std::string body = w.take();
  std::string pad(static_cast<size_t>(depth) * 2, ' ');
  std::string out = "{\n" + pad + "  \"title\": " + json::quote(title) + ",";
  for (size_t i = 1; i < body.size(); ++i) {
    out += body[i];
    if (body[i] == '\n') out += pad;
  }
  return out;
}
}  // namespace

std::string jsonSchema() {
  // -json writes a whole run; -tls -json writes the audit record alone.
  return "{\n"
         "  \"$schema\": \"https://json-schema.org/draft/2020-12/schema\",\n"
         "  \"$id\": \"urn:corvane-cli:json:" + std::to_string(kSchemaVersion) + "\",\n"
         "  \"title\": \"corvane-cli -json documents\",\n"
         "  \"description\": \"What corvane-cli -json writes: a diagnostic run, or with -tls the audit record "
         "alone. Lists and records that were not collected are null; keys written only when set are not "
         "required; later versions may add keys.\",\n"
         "  \"anyOf\": [\n"
         "    " + describedAt<DiagData>("Diagnostic run (-json)", 2) + ",\n"
         "    " + describedAt<TLSAuditResult>("TLS audit (-tls HOST -json)", 2) + "\n"
         "  ]\n"
         "}\n";
}

}  // namespace corvane
