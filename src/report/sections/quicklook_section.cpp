#include "base/text.h"
#include "report/sections.h"

namespace corvane {

namespace {

std::string checkLabel(const std::string& check) {
  if (check == "link") return "Link e endereço";
  if (check == "gateway") return "Gateway";
  if (check == "dns_configured") return "DNS configurado";
  if (check == "dns_public") return "DNS público";
  if (check == "tcp_address") return "TCP por endereço";
  if (check == "tcp_name") return "TCP por nome";
  if (check == "web") return "Web (teste de conectividade)";
  if (check == "tls") return "HTTPS (certificado)";
  if (check == "proxy") return "Proxy";
  if (check == "udp") return "UDP (STUN)";
  return check;
}

std::string failureWords(const std::string& cls) {
  if (cls == "dns_timeout" || cls == "tcp_timeout") return "SEM RESPOSTA";
  if (cls == "no_route") return "SEM ROTA";
  if (cls == "tcp_refused") return "RECUSADA";
  if (cls == "name_not_found") return "NOME INEXISTENTE";
  if (cls == "dns_server_failure") return "DNS FALHOU";
  if (cls == "tls") return "TLS FALHOU";
  return "FALHOU";
}

}  // namespace

std::string quickProbeStatus(const QuickProbe& p) {
  if (!p.Tried) return "não testado";
  if (p.Check == "link") return p.Answered ? "OK" : "SEM LINK — " + p.Detail;
  if (p.Answered) {
    std::string s = "responde";
    if (!p.Detail.empty() && p.Detail != "conectou") s += " (" + p.Detail + ")";
    return s + strf(" em %lld ms", p.Ms);
  }
  return failureWords(p.Failure) + (p.Detail.empty() ? "" : ": " + p.Detail);
}

void writeQuickLookSection(formatter& f, const std::optional<QuickLookResult>& q) {
  if (!q) return;
  f.writeSection("VERIFICAÇÃO RÁPIDA DA REDE");
  for (const auto& p : q->Probes) {
    std::string label = checkLabel(p.Check);
    if (p.Check != "link" && !p.Target.empty() && p.Target != "-") label += " " + p.Target;
    f.writeField(label, quickProbeStatus(p));
  }
  f.writeField("Duração", strf("%lld ms", q->DurationMs));
  if (q->Cause.empty())
    f.writeField("Conclusão", "os caminhos testados respondem");
  else
    f.writeField("Conclusão", "causa provável — " + std::string(quickLookCauseText(q->Cause)));
  if (q->WebSilent && !q->WebAnswers)
    f.writeLine("  Servidores web aceitam a conexão e não respondem: as trocas web seguintes rodaram com limite curto "
                "de espera sem dados.");
  if (q->DNSSilent || q->DirectSilent)
    f.writeLine("  Os testes que dependem do caminho sem resposta rodaram com limite curto (" +
                std::string(q->DNSSilent && q->DirectSilent ? "DNS e conexões diretas"
                            : q->DNSSilent                 ? "DNS"
                                                           : "conexões diretas") +
                "): falham em segundos em vez de esgotar o tempo de cada um.");
  if (q->WebPortsOnly)
    f.writeLine("  Só as portas web (80/443) aceitam conexões: os testes nas demais portas rodaram com limite curto.");
  if (q->UDPSilent && !q->DirectSilent)
    f.writeLine("  Datagramas UDP para servidores públicos não voltam: as sondas STUN e NTP rodaram com limite curto de "
                "espera.");
}

}  // namespace corvane
