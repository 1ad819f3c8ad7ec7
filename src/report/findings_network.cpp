// Network rules of the findings catalogue: Wi-Fi, DNS, DNS interception,
// captive portal, Microsoft 365 health and reachability, Teams STUN.
#include "base/text.h"
#include "model/endpoints.h"
#include "report/findings_rules.h"

namespace corvane::findings {

namespace {

const Finding& tWiFiVeryLow() {
  static const Finding t = makeTemplate("WIFI_SIGNAL_VERY_LOW", "Wi-Fi", "CRITICO", 85, 95, "Analista N1",
                                        "TomTicket", "15min");
  return t;
}
const Finding& tWiFiLow() {
  static const Finding t =
      makeTemplate("WIFI_SIGNAL_LOW", "Wi-Fi", "ALERTA", 60, 90, "Analista N1", "TomTicket", "1h");
  return t;
}
const Finding& tWiFiSticky() {
  static const Finding t =
      makeTemplate("WIFI_STICKY_CLIENT", "Wi-Fi", "ALERTA", 75, 90, "Analista N1", "TomTicket", "15min");
  return t;
}
const Finding& tWiFiBand() {
  static const Finding t = makeTemplate("WIFI_BAND_IMBALANCE", "Wi-Fi", "AVISO", 40, 85, "Analista N1",
                                        "TomTicket", "próximas 24h");
  return t;
}
const Finding& tDNSFail() {
  static const Finding t =
      makeTemplate("DNS_RESOLVER_FAIL", "DNS", "CRITICO", 90, 95, "Analista N1", "TomTicket", "15min");
  return t;
}
// The resolver answered, and its answer was that the name does not exist:
// a filter or a wrong zone, not a resolver that is down.
const Finding& tDNSNameMissing() {
  static const Finding t =
      makeTemplate("DNS_NAME_NOT_FOUND", "DNS", "ALERTA", 70, 90, "Analista N1", "TomTicket", "1h");
  return t;
}
const Finding& tDNSSlow() {
  static const Finding t = makeTemplate("DNS_SLOW", "DNS", "ALERTA", 55, 80, "Analista N1", "TomTicket", "1h");
  return t;
}
const Finding& tDNSHijack() {
  static const Finding t =
      makeTemplate("DNS_HIJACK", "Segurança", "CRITICO", 95, 80, "Analista N2", "TomTicket", "15min");
  return t;
}
const Finding& tCaptive() {
  static const Finding t =
      makeTemplate("CAPTIVE_PORTAL", "Rede", "ALERTA", 50, 90, "Analista N1", "TomTicket", "15min");
  return t;
}
const Finding& tM365Global() {
  static const Finding t = makeTemplate("M365_GLOBAL_INCIDENT", "M365", "CRITICO", 90, 95, "Analista N2",
                                        adminArtifact(), "15min");
  return t;
}
const Finding& tM365Issue() {
  static const Finding t =
      makeTemplate("M365_SERVICE_ISSUE", "M365", "ALERTA", 65, 90, "Analista N2", adminArtifact(), "1h");
  return t;
}
const Finding& tTCPBlocked() {
  static const Finding t =
      makeTemplate("TCP_M365_BLOCKED", "M365", "ALERTA", 70, 90, "Analista N2", "TomTicket", "1h");
  return t;
}
const Finding& tTeamsSTUN() {
  static const Finding t =
      makeTemplate("TEAMS_STUN_BLOCKED", "M365", "ALERTA", 70, 95, "Analista N2", "TomTicket", "1h");
  return t;
}

void wifiRules(const DiagData& d, std::vector<Finding>& out) {
  if (!d.WiFiScan || !d.WiFiScan->Available || !d.WiFiScan->Connected) return;
  const WiFiScan& w = *d.WiFiScan;
  int channel = 0;
  for (const auto& ap : w.APs) {
    if (ap.IsCurrent) {
      channel = ap.Channel;
      break;
    }
  }
  const int signal = w.CurrentSignal;
  const std::string ssid = dashForm(w.CurrentSSID);
  const std::string bssid = dashForm(w.CurrentBSSID);
  const std::string band = dashForm(w.CurrentBand);

  if (signal >= 1 && signal <= 29) {
    Finding f = tWiFiVeryLow();
    f.Tension = "Cliente reporta lentidão severa e quedas em chamadas Teams/Zoom";
    f.Mechanism = strf(
        "Sinal RSSI %d%% no SSID %s (BSSID %s, canal %d %s) — cliente distante do AP ou com interferência física",
        signal, ssid.c_str(), bssid.c_str(), channel, band.c_str());
    f.Title = strf("Sinal Wi-Fi muito baixo (%d%%) em %s", signal, ssid.c_str());
    f.Detail = strf("BSSID %s canal %d %s. Cliente longe do AP ou interferência.", bssid.c_str(), channel,
                    band.c_str());
    f.NextAction =
        "No TomTicket aberto, oriente o cliente a aproximar do AP e reabrir as chamadas. Se persistir após 15min "
        "(cliente responde via Digisac), escalar para avaliar reposicionamento de AP ou troca de canal Wi-Fi.";
    out.push_back(std::move(f));
  } else if (signal >= 30 && signal <= 49) {
    Finding f = tWiFiLow();
    f.Tension = "Cliente sente travamentos curtos em videochamadas e quedas de áudio ocasionais";
    f.Mechanism = strf("Sinal RSSI %d%% no SSID %s, canal %d %s — aceitável mas degrada VoIP/vídeo", signal,
                       ssid.c_str(), channel, band.c_str());
    f.Title = strf("Sinal Wi-Fi fraco (%d%%) em %s", signal, ssid.c_str());
    f.Detail = strf("Canal %d %s. Aceitável mas degrada UX VoIP/video.", channel, band.c_str());
    f.NextAction =
        "No TomTicket, sugerir cliente aproximar do AP durante chamadas Teams. Avaliar com TI cliente se vale "
        "adicionar mesh/repetidor no setor.";
    out.push_back(std::move(f));
  }

  if (w.StickyClient) {
    Finding f = tWiFiSticky();
    f.Tension = "Cliente percebe Wi-Fi lento mesmo perto de outro AP — máquina parece presa no AP errado";
    f.Mechanism = strf(
        "Estação ancorada em %s (%d%%) ignorando outro AP do mesmo SSID com sinal >70%% — falta fast-roaming "
        "802.11k/v/r no controller",
        ssid.c_str(), signal);
    f.Title = "Sticky client detectado — AP fraco com outro mais forte disponível";
    f.Detail = strf("Cliente preso em %s (%d%%) ignorando AP do mesmo SSID com sinal >70%%.", ssid.c_str(), signal);
    f.NextAction =
        "No TomTicket, pedir cliente reconectar Wi-Fi ('nmcli radio wifi off' e 'nmcli radio wifi on'). Para fix permanente, "
        "ativar fast-roaming 802.11k/v/r no controller AP do cliente.";
    out.push_back(std::move(f));
  }

  if (w.BandImbalance) {
    Finding f = tWiFiBand();
    f.Tension = "Cliente nota Wi-Fi mais lento que esperado, mesmo perto do AP";
    f.Mechanism =
        "Estação conectada em 2.4GHz com 5GHz disponível e adequado — 5GHz oferece mais bandwidth e menos "
        "interferência";
    f.Title = "Cliente em 2.4GHz com 5GHz disponível";
    f.Detail = "5GHz tem mais bandwidth e menos interferência. Cliente preso no 2.4.";
    f.NextAction =
        "No TomTicket, recomendar ativação de band-steering no AP/controller do cliente. Verificar driver Wi-Fi do "
        "cliente (driver antigo pode preferir 2.4).";
    out.push_back(std::move(f));
  }
}

void dnsRules(const DiagData& d, std::vector<Finding>& out) {
  std::string resolver = "configurado";
  if (d.Net && !d.Net->DNSServers.empty()) resolver = dashForm(d.Net->DNSServers.front());

  for (const auto& r : d.DNS) {
    if (r.Attempts <= 0) continue;
    const std::string domain = dashForm(r.Domain);
    if (dnsNameMissing(r)) {
      Finding f = tDNSNameMissing();
      f.Tension = strf("Cliente não consegue abrir %s, embora o DNS responda", domain.c_str());
      f.Mechanism = strf(
          "Resolver %s respondeu em %d/%d tentativas que %s não existe (NXDOMAIN) — o resolver funciona; o nome "
          "é que não existe para ele",
          resolver.c_str(), r.Fails, r.Attempts, domain.c_str());
      f.Title = strf("DNS responde que %s não existe (NXDOMAIN)", domain.c_str());
      f.Detail = strf("Resolver: %s. Resposta NXDOMAIN, não falha do resolver.", resolver.c_str());
      f.NextAction = "No TomTicket, comparar com 'dig " + r.Domain + " @1.1.1.1': se lá o nome existe, verificar "
                     "com TI cliente se um filtro de DNS (firewall, DNS de segurança, Pi-hole) bloqueia o domínio "
                     "ou se há zona interna com esse nome. Trocar de resolver não corrige um bloqueio intencional.";
      out.push_back(std::move(f));
    } else if (r.Fails == r.Attempts) {
      Finding f = tDNSFail();
      f.Tension = "Cliente reporta que sites não abrem e Outlook não conecta — Internet parece estar fora";
      f.Mechanism = strf("Resolver %s falhou 100%% das tentativas (%d/%d) ao resolver %s", resolver.c_str(),
                         r.Fails, r.Attempts, domain.c_str());
      f.Title = strf("DNS não resolve %s (%d/%d falhas)", domain.c_str(), r.Fails, r.Attempts);
      f.Detail = strf("Resolver: %s. Resolução total falhou.", resolver.c_str());
      f.NextAction =
          "No TomTicket, orientar a alterar resolver do adaptador para 1.1.1.1 e 8.8.8.8 (validar com 'nslookup " +
          r.Domain +
          " 1.1.1.1'). Em paralelo, verificar com TI cliente se firewall corp bloqueou DNS recursivo.";
      out.push_back(std::move(f));
    } else if (r.AvgMs > 500) {
      // The texts quote the healthy figure (<100 ms); the rule only fires
      // well past it so ordinary jitter never becomes a finding.
      Finding f = tDNSSlow();
      f.Tension = "Cliente sente que abrir sites demora muito, mesmo com Internet aparentando funcionar";
      f.Mechanism = strf("Resolver %s leva %.0fms em média para resolver %s (esperado <100ms)", resolver.c_str(),
                         r.AvgMs, domain.c_str());
      f.Title = strf("DNS lento (%.0fms média) para %s", r.AvgMs, domain.c_str());
      f.Detail = strf("Resolver %s. Esperado <100ms.", resolver.c_str());
      f.NextAction =
          "No TomTicket, validar performance do resolver corp com TI cliente. Sugerir 1.1.1.1 como secundário pra "
          "fallback quando primário lentificar.";
      out.push_back(std::move(f));
    }
  }
}

void hijackRule(const DiagData& d, std::vector<Finding>& out) {
  if (!d.Connectivity || !d.Connectivity->DNSHijack) return;
  const DNSHijackResult& h = *d.Connectivity->DNSHijack;
  if (!dnsTampered(h)) return;
  const std::string domain = dashForm(h.Domain);
  if (h.Intercepted) {
    const std::string udp = goList(h.IPsFromPublic);
    const std::string tcp = goList(h.IPsFromPublicTCP);
    Finding f = tDNSHijack();
    f.Tension = "Sites abrem no endereço errado ou com certificado inválido — algo no caminho responde pelo DNS";
    f.Mechanism = strf(
        "1.1.1.1 responde %s para %s por UDP/53, mas %s por TCP/53 — um equipamento no caminho intercepta e "
        "reescreve as respostas DNS (firewall com DNS proxy, roteador ou malware)",
        udp.c_str(), domain.c_str(), tcp.c_str());
    f.Title = strf("DNS interceptado no caminho (%s)", domain.c_str());
    f.Detail = strf("UDP/53 retorna %s, TCP/53 retorna %s.", udp.c_str(), tcp.c_str());
    f.NextAction =
        "URGENTE no TomTicket: identificar com TI cliente o equipamento que intercepta DNS (firewall/roteador com "
        "DNS proxy ou redirecionamento da porta 53). Se não for política conhecida: tratar como possível "
        "comprometimento e escalar para SOC.";
    out.push_back(std::move(f));
    return;
  }
  const std::string cfg = goList(h.IPsFromConfig);
  const std::string pub = goList(h.IPsFromPublic);
  Finding f = tDNSHijack();
  f.Tension = "Cliente acessa sites mas algo no comportamento parece estranho — possível interceptação invisível";
  f.Mechanism = strf(
      "Resolver configurado retorna %s para %s, mas 1.1.1.1 retorna %s — divergência indica proxy transparente, "
      "DNS comprometido ou MITM",
      cfg.c_str(), domain.c_str(), pub.c_str());
  f.Title = strf("DNS hijack suspeito em %s", domain.c_str());
  f.Detail = strf("Configurado retorna %s, 1.1.1.1 retorna %s.", cfg.c_str(), pub.c_str());
  f.NextAction =
      "URGENTE no TomTicket: validar com TI cliente se existe proxy transparente ou SSL inspection legítimo. "
      "Forçar bypass para 1.1.1.1 e comparar. Se não identificável: tratar como possível comprometimento e escalar "
      "para SOC.";
  out.push_back(std::move(f));
}

void captiveRule(const DiagData& d, std::vector<Finding>& out) {
  if (!d.Connectivity || !d.Connectivity->CaptivePortal || !d.Connectivity->CaptivePortal->Detected) return;
  const CaptivePortalResult& c = *d.Connectivity->CaptivePortal;
  const std::string endpoint = dashForm(c.Endpoint);
  Finding f = tCaptive();
  f.Tension = "Cliente conectou no Wi-Fi mas Internet não funciona — sites pedem login";
  f.Mechanism = strf("Captive portal ativo: endpoint %s retorna HTTP %d (esperado 204 quando rede livre)",
                     endpoint.c_str(), c.Status);
  f.Title = "Captive portal detectado";
  f.Detail = strf("Endpoint %s retorna HTTP %d (esperado 204).", endpoint.c_str(), c.Status);
  f.NextAction =
      "No TomTicket, orientar cliente a abrir browser e aceitar termos da rede (típico em Wi-Fi de "
      "hotel/aeroporto). Se rede corporativa do cliente, validar com TI dele. Se Wi-Fi público: recomendar VPN "
      "para tráfego sensível.";
  out.push_back(std::move(f));
}

void m365HealthRules(const DiagData& d, std::vector<Finding>& out) {
  if (!d.M365Health || !d.M365Health->Probed) return;
  const M365HealthInfo& m = *d.M365Health;
  if (m.GlobalIncident) {
    Finding f = tM365Global();
    f.Tension = "Cliente reporta Outlook/Teams/SharePoint instáveis — pode parecer problema dele, mas é Microsoft";
    f.Mechanism = "Microsoft Service Health (" + statusPage() +
                  ") reporta incidente em escala global ativo no momento da coleta";
    f.Title = "Incidente global Microsoft 365 ativo";
    f.Detail = "Microsoft Service Health reporta incidente em escala global.";
    f.NextAction = "No TomTicket, confirmar incidente em " + statusPageURL() +
                   " e comunicar cliente que é incidente Microsoft (não problema dele). Anexar ID do incidente "
                   "Microsoft no ticket e monitorar até resolved.";
    out.push_back(std::move(f));
  } else if (m.IssuesActive > 0) {
    Finding f = tM365Issue();
    f.Tension =
        "Cliente sente que parte do Microsoft 365 (Teams ou Outlook ou SharePoint) está se comportando de forma "
        "instável";
    f.Mechanism = strf(
        "%d issue(s) ativos reportados pela Microsoft em serviços específicos do M365 no momento da coleta",
        m.IssuesActive);
    f.Title = strf("%d issue(s) ativos no Microsoft 365", m.IssuesActive);
    f.Detail = "Microsoft reconhece problemas em serviços específicos (Teams/Outlook/etc).";
    f.NextAction = "No TomTicket, confirmar quais serviços afetados consultando " + statusPage() + " e " +
                   endpoints::kAdminCenter +
                   ". Comunicar cliente o escopo (ex.: 'Teams degradado, Outlook normal') antes de prosseguir.";
    out.push_back(std::move(f));
  }
}

void tcpRules(const DiagData& d, std::vector<Finding>& out) {
  for (const auto& t : d.TCP) {
    // A name that did not resolve, or no route, never tried the port: that
    // is no firewall to escalate (the DNS and path findings tell it).
    if (!tcpPortFailed(t)) continue;
    const std::string host = dashForm(t.Host);
    const std::string error = dashForm(t.Error);
    Finding f = tTCPBlocked();
    f.Tension = "Cliente não consegue usar Outlook/Teams — Microsoft 365 fica fora do ar para ele especificamente";
    f.Mechanism = strf(
        "Saída TCP para %s:%d falha (erro: %s) — firewall corp do cliente provavelmente bloqueia ou proxy "
        "intercepta sem regra de exceção M365",
        host.c_str(), t.Port, error.c_str());
    f.Title = strf("Porta TCP M365 bloqueada: %s:%d", host.c_str(), t.Port);
    f.Detail = "Erro: " + error;
    f.NextAction = strf(
        "No TomTicket, escalar para TI cliente: validar firewall corp permite saída para %s na porta %d (sem SSL "
        "inspection no path M365). Comparar com lista oficial Microsoft de endpoints M365.",
        t.Host.c_str(), t.Port);
    out.push_back(std::move(f));
  }
}

void teamsRule(const DiagData& d, std::vector<Finding>& out) {
  if (!d.TeamsVoIP || d.TeamsVoIP->STUNReachable) return;
  Finding f = tTeamsSTUN();
  f.Tension =
      "Cliente reclama que chamadas Teams têm áudio ruim, eco e quedas — qualidade de voz muito abaixo do esperado";
  f.Mechanism = "UDP 3478 não alcança " + endpoints::kGoogleSTUN +
                " — Teams cai pra TCP fallback (relay TURN) que tem maior latência e jitter, degradando UX de "
                "voz/vídeo";
  f.Title = "Teams UDP STUN bloqueado";
  f.Detail = "UDP 3478 não alcança " + endpoints::kGoogleSTUN +
             ". Chamadas Teams cairão para TCP fallback (qualidade ruim).";
  f.NextAction =
      "No TomTicket, escalar com TI cliente: validar firewall libera UDP 3478-3481 saída para endpoints Teams. "
      "Pedir revisão das regras VoIP no firewall corp.";
  out.push_back(std::move(f));
}

}  // namespace

void appendNetworkFindings(const DiagData& d, std::vector<Finding>& out) {
  wifiRules(d, out);
  dnsRules(d, out);
  hijackRule(d, out);
  captiveRule(d, out);
  m365HealthRules(d, out);
  tcpRules(d, out);
  teamsRule(d, out);
}

}  // namespace corvane::findings
