#include "model/quicklook.h"

#include "base/text.h"

namespace corvane {

std::string quickLookCause(const QuickLookResult& q) {
  if (!q.LinkUp) return "sem_link";
  // Something answered past the gateway, whatever the way: the gateway
  // forwards, so a silent gateway is only one that nothing crossed.
  const bool beyond = q.DirectAnswers || q.PublicDNSAnswers || q.WebAnswers || q.NamesConnect;
  if (q.CaptivePortal) return "captive_portal";
  if (!q.Proxy.empty()) {
    if (!q.ProxyAnswers) return "proxy_inacessivel";
    if (q.ProxyRefuses) return "proxy_recusa";
    if (q.WebAnswers && q.DirectSilent) return "so_proxy";
  }
  if (!beyond) {
    // Silence, not refusal: a refused connection is a peer speaking.
    if (!q.DirectSilent) return "";
    return q.GatewayAnswers ? "internet_muda" : "gateway_mudo";
  }
  if (q.DNSSilent && q.DirectAnswers && !q.NamesConnect) return "dns_mudo";
  if (q.TLSInspected) return "inspecao_tls";
  if (q.WebPortsOnly) return "so_web";
  return "";
}

bool silencesEveryWayOut(const QuickLookResult& q) {
  const std::string& c = q.Cause;
  if (c == "proxy_inacessivel" || c == "proxy_recusa") return q.DirectSilent;
  return c == "sem_link" || c == "gateway_mudo" || c == "internet_muda";
}

bool asksTCP(const QuickProbe& p) { return p.Tried && (p.Check == "tcp_address" || p.Check == "tcp_name"); }

bool onWebPort(const QuickProbe& p) { return endsWith(p.Target, ":443") || endsWith(p.Target, ":80"); }

bool tookConnection(const QuickProbe& p) { return p.Answered && p.Detail == "conectou"; }

bool restrictedByPolicy(const QuickLookResult& q) { return q.Cause == "so_proxy" || q.Cause == "so_web"; }

bool policyBlocksPort(const QuickLookResult& q, int port) {
  if (q.Cause == "so_proxy") return true;
  return q.Cause == "so_web" && port != 80 && port != 443;
}

std::string_view quickLookCauseText(std::string_view cause) {
  if (cause == "sem_link") return "sem link ou sem endereço de rede";
  if (cause == "gateway_mudo") return "gateway não responde";
  if (cause == "internet_muda") return "nada além do gateway responde";
  if (cause == "captive_portal") return "captive portal (login da rede)";
  if (cause == "proxy_inacessivel") return "proxy configurado inacessível";
  if (cause == "proxy_recusa") return "proxy exige autenticação (407)";
  if (cause == "so_proxy") return "saída só pelo proxy";
  if (cause == "dns_mudo") return "servidores DNS sem resposta";
  if (cause == "inspecao_tls") return "inspeção TLS no caminho (certificados substituídos)";
  if (cause == "so_web") return "firewall libera só portas web (80/443)";
  return "";
}

void writeValue(json::Writer& w, const QuickProbe& v) {
  w.beginObject();
  w.describe("What was asked: link, gateway, dns_configured, dns_public, tcp_address, tcp_name, web, tls, proxy or udp.");
  w.field("check", v.Check);
  w.field("target", v.Target);
  w.field("answered", v.Answered);
  w.describe("False when there was nothing to ask (no gateway, no proxy).");
  w.field("tried", v.Tried);
  w.describe("The failure class when it did not answer (tcp_timeout, dns_timeout, no_route, ...).");
  w.fieldOmitEmpty("failure", v.Failure);
  w.fieldOmitEmpty("detail", v.Detail);
  w.field("ms", v.Ms);
  w.endObject();
}

void writeValue(json::Writer& w, const QuickLookResult& v) {
  w.beginObject();
  w.field("link_up", v.LinkUp);
  w.field("gateway_answers", v.GatewayAnswers);
  w.field("dns_answers", v.DNSAnswers);
  w.field("dns_silent", v.DNSSilent);
  w.field("public_dns_answers", v.PublicDNSAnswers);
  w.field("direct_answers", v.DirectAnswers);
  w.field("direct_silent", v.DirectSilent);
  w.field("names_connect", v.NamesConnect);
  w.field("web_answers", v.WebAnswers);
  w.field("web_silent", v.WebSilent);
  w.field("captive_portal", v.CaptivePortal);
  w.fieldOmitEmpty("proxy", v.Proxy);
  w.field("proxy_answers", v.ProxyAnswers);
  w.field("proxy_refuses", v.ProxyRefuses);
  w.describe("The root cause the look points to: sem_link, gateway_mudo, internet_muda, captive_portal, proxy_inacessivel, proxy_recusa, so_proxy, dns_mudo, inspecao_tls, so_web; empty when the ways out work.");
  w.fieldOmitEmpty("cause", v.Cause);
  w.field("probes", v.Probes);
  w.field("duration_ms", v.DurationMs);
  w.describe("A catalogue host's HTTPS certificate was not trusted here while the plain web answered: TLS is re-signed on the path.");
  w.field("tls_inspected", v.TLSInspected);
  w.describe("A STUN question to a public relay went unanswered: datagrams to public peers do not come back.");
  w.field("udp_silent", v.UDPSilent);
  w.describe("Web ports past the gateway took connections while every other port asked was silent or refused.");
  w.field("web_ports_only", v.WebPortsOnly);
  w.endObject();
}

}  // namespace corvane
