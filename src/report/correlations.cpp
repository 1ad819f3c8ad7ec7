// Correlations: conclusions that need two or more signals of the same run.
#include "base/text.h"
#include "model/endpoints.h"
#include "report/analysis.h"

namespace corvane {

std::vector<Correlation> FindCorrelations(const DiagData& d) {
  std::vector<Correlation> out;

  // 1. Resolver answers differ from the public resolver's. Both must have
  // answered: a public resolver that could not be asked (DNS allowed only to
  // the network's own resolvers) compared nothing.
  if (d.Connectivity && d.Connectivity->DNSHijack && dnsDiverged(*d.Connectivity->DNSHijack)) {
    if (d.URLTest && d.URLTest->Reachable && !d.URLTest->SSLValid) {
      out.push_back({"TLS inspection ativo",
                     "DNS configurado retorna IPs diferentes de DNS público + SSL inválido = proxy corporativo "
                     "(Bitdefender VPN, Zscaler, firewall com SSL inspection) interceptando tráfego.",
                     "warn",
                     {"DNS", "SSL"}});
    } else {
      out.push_back({"DNS divergente",
                     "DNS local retorna IPs diferentes do DNS público — possível DNS interno corporativo ou "
                     "hijack. Verificar config DNS.",
                     "info",
                     {"DNS"}});
    }
  }

  // 2. Captive portal.
  if (d.Connectivity && d.Connectivity->CaptivePortal && d.Connectivity->CaptivePortal->Detected) {
    out.push_back({"Login Wi-Fi pendente",
                   "Detectado captive portal — usuário precisa completar login na rede Wi-Fi pública (hotel, "
                   "aeroporto, café). Internet bloqueada até autenticar no navegador.",
                   "warn",
                   {"Wi-Fi", "Captive Portal"}});
  }

  // 3. Teams media blocked while Teams over HTTPS works.
  if (d.TeamsVoIP && !d.TeamsVoIP->STUNReachable) {
    bool teamsWebOK = false;
    for (const auto& t : d.TCP)
      if (t.Success && contains(toLower(t.Label), "teams")) teamsWebOK = true;
    if (teamsWebOK) {
      out.push_back({"Firewall bloqueando UDP 3478 (Teams VoIP)",
                     "Teams HTTPS funciona (TCP 443 OK) mas UDP 3478 falhou. Chat e arquivos OK, mas chamadas "
                     "voz/video não funcionarão. Liberar UDP 3478-3481 outbound.",
                     "critical",
                     {"Firewall", "Teams VoIP"}});
    }
  }

  // 4. A VPN together with high latency.
  if (d.Net && (!d.Net->VPNs.empty() || !d.Net->VPNDetected.empty())) {
    bool slow = false;
    for (const auto& p : d.Pings)
      if (p.AvgMs > 200) slow = true;
    if (slow) {
      const std::string& product = d.Net->VPNDetected;
      out.push_back({"VPN ativa (" + product + ") com latência alta",
                     "VPN " + product + " detectada na interface " + d.Net->VPNInterface +
                         " + latências altas. Tráfego pode estar saindo via concentrador VPN distante. Considerar "
                         "split-tunnel ou desativar VPN para diagnóstico.",
                     "info",
                     {"VPN", "Latência"}});
    }
  }

  // 5. High TCP retransmission.
  // Only data lost on the path counts: SYN retries to hosts that never
  // answer are a firewall's silence, not packet loss.
  if (d.TCPHealth && tcpPathLossPct(*d.TCPHealth) > 5) {
    out.push_back({"Alta taxa de retransmissão TCP",
                   strf("%.1f%% dos segmentos TCP foram retransmitidos. Sinais de packet loss na rota WAN ou Wi-Fi "
                        "com sinal fraco. Verificar Wi-Fi (cabo é melhor) e contatar ISP se persistir.",
                        tcpPathLossPct(*d.TCPHealth)),
                   "warn",
                   {"TCP", "Performance Rede"}});
  }

  // 6. Microsoft 365 global incident.
  if (d.M365Health && d.M365Health->GlobalIncident) {
    out.push_back({"Incidente Microsoft 365 global ativo",
                   "Endpoints M365 reportam incidente global. Problema do usuário provavelmente é Microsoft, não "
                   "infraestrutura local. Verificar " +
                       endpoints::kStatusHost + " e aguardar resolução.",
                   "info",
                   {"M365", "Incidente Externo"}});
  }

  return out;
}

void AppendCorrelationsToFindings(SeverityScore& s, const std::vector<Correlation>& c) {
  for (const auto& x : c) {
    const char* prefix = "[INFO]";
    if (x.Severity == "warn") prefix = "[AVISO]";
    else if (x.Severity == "critical") prefix = "[CRITICO]";
    s.Findings.push_back(std::string(prefix) + " " + x.Title + " — " + x.Detail);
  }
}

}  // namespace corvane
