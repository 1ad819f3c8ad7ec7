#include "model/reach.h"

#include "base/text.h"

namespace corvane {

void writeValue(json::Writer& w, const PingResult& v) {
  w.beginObject();
  w.field("Target", v.Target);
  w.field("Label", v.Label);
  w.field("Sent", v.Sent);
  w.field("Recv", v.Recv);
  w.field("LossPct", v.LossPct);
  w.field("AvgMs", v.AvgMs);
  w.field("MinMs", v.MinMs);
  w.field("MaxMs", v.MaxMs);
  w.field("JitterMs", v.JitterMs);
  w.field("Error", v.Error);
  w.fieldOmitEmpty("Method", v.Method);
  w.fieldOmitEmpty("PingError", v.PingError);
  w.endObject();
}

bool pingCouldNotRun(std::string_view reason) {
  if (reason.starts_with("exec: ") || reason.starts_with("fork/exec ")) return true;
  // ping opens its socket before sending anything; a refusal there is the
  // machine's rule (no capability, a closed ping_group_range).
  auto socketLine = reason.find("socket: ");
  if (socketLine == std::string_view::npos) return false;
  std::string rest = toLower(reason.substr(socketLine));
  return rest.find("operation not permitted") != std::string::npos ||
         rest.find("permission denied") != std::string::npos;
}

void writeValue(json::Writer& w, const DnsResult& v) {
  w.beginObject();
  w.field("Domain", v.Domain);
  w.field("AvgMs", v.AvgMs);
  w.field("MinMs", v.MinMs);
  w.field("MaxMs", v.MaxMs);
  w.field("Fails", v.Fails);
  w.field("LastIP", v.LastIP);
  w.field("Attempts", v.Attempts);
  w.fieldOmitEmpty("FailureClass", v.FailureClass);
  w.endObject();
}

void writeValue(json::Writer& w, const TcpResult& v) {
  w.beginObject();
  w.field("Host", v.Host);
  w.field("Port", v.Port);
  w.field("Label", v.Label);
  w.field("Success", v.Success);
  w.field("LatencyMs", v.LatencyMs);
  w.field("Error", v.Error);
  w.fieldOmitEmpty("FailureClass", v.FailureClass);
  w.fieldOmitEmpty("LookupMs", v.LookupMs);
  w.endObject();
}

bool dnsNameMissing(const DnsResult& r) {
  return r.Attempts > 0 && r.Fails >= r.Attempts && r.FailureClass == "name_not_found";
}

std::string dnsFailureText(const DnsResult& r) {
  if (r.Attempts <= 0 || r.Fails < r.Attempts) return "";
  const std::string& c = r.FailureClass;
  if (c == "name_not_found") return "nome inexistente (NXDOMAIN)";
  if (c == "dns_timeout") return "resolver não respondeu";
  if (c == "dns_server_failure") return "resolver recusou ou falhou";
  if (c == "no_route") return "sem rota até o resolver";
  return "";
}

std::string tcpStatusText(const TcpResult& t) {
  if (t.Success) return "ABERTA";
  const std::string& c = t.FailureClass;
  if (c == "name_not_found") return "NOME INEXISTENTE";
  if (c == "dns_timeout" || c == "dns_server_failure") return "DNS FALHOU";
  if (c == "no_route") return "SEM ROTA";
  if (c == "tcp_refused") return "RECUSADA";
  return "BLOQUEADA";
}

bool tcpPortFailed(const TcpResult& t) {
  if (t.Success) return false;
  const std::string& c = t.FailureClass;
  return c != "name_not_found" && c != "dns_timeout" && c != "dns_server_failure" && c != "no_route";
}

void writeValue(json::Writer& w, const TraceHop& v) {
  w.beginObject();
  w.field("Hop", v.Hop);
  w.field("IPs", v.IPs);
  w.field("RTTs", v.RTTs);
  w.field("AvgMs", v.AvgMs);
  w.field("MinMs", v.MinMs);
  w.field("MaxMs", v.MaxMs);
  w.field("JitterMs", v.JitterMs);
  w.field("LossPct", v.LossPct);
  w.endObject();
}

void writeValue(json::Writer& w, const TracerouteResult& v) {
  w.beginObject();
  w.field("Target", v.Target);
  w.field("Hops", v.Hops);
  w.field("Error", v.Error);
  w.endObject();
}

std::string pingStatus(const PingResult& r) {
  if (!r.Error.empty()) return "ERRO";
  if (r.LossPct >= 50) return "CRITICO";
  if (r.LossPct > 10) return "DEGRADADO";
  if (r.AvgMs > 150) return "LENTO";
  if (r.LossPct == 0 && r.AvgMs > 0) return "OK";
  if (r.LossPct == 0) return "SEM RESP";
  // A few replies lost out of twenty on an otherwise healthy, fast link.
  return "PERDA";
}

}  // namespace corvane
