// Service and exposure rules of the findings catalogue: TLS audit, port
// check, mail probes, clock drift, IPv6, STUN/NAT and internet exposure.
#include "base/text.h"
#include "model/endpoints.h"
#include "report/findings_rules.h"

namespace corvane::findings {

namespace {

// Per-vulnerability parts of a TLS finding. NextAction texts with a "%s"
// name the audited host.
struct TLSVulnText {
  const char* id;
  int score;
  const char* timeline;
  const char* tension;
  const char* nextAction;
};

const TLSVulnText kTLSVulns[] = {
    {"BEAST", 50, "próximas 24h",
     "Cliente tem servidor com protocolo obsoleto habilitado (TLS 1.0/1.1) — risco baixo mas conformidade",
     "No TomTicket, recomendar desativação de TLS 1.0/1.1 no servidor (manter só TLS 1.2 e 1.3). Validar "
     "compatibilidade com clientes legados primeiro."},
    {"NO_PFS", 50, "próximas 24h",
     "Cliente sem Perfect Forward Secrecy — comprometimento futuro da chave permite descriptografar tráfego "
     "histórico",
     "No TomTicket, recomendar configuração de ECDHE ciphers no servidor (Perfect Forward Secrecy)."},
    {"RC4_ENABLED", 80, "1h",
     "Cliente tem cipher fraco habilitado — auditorias de compliance vão reclamar e tráfego pode ser decrypted "
     "offline",
     "No TomTicket, escalar pra remoção do cipher RC4 da configuração do servidor (Apache/Nginx/IIS — depende do "
     "stack do cliente)."},
    {"CERT_EXPIRED", 95, "15min",
     "Cliente reporta que site/sistema mostra warning de 'conexão não segura' — usuários não confiam e podem parar "
     "de usar",
     "URGENTE no TomTicket: escalar para cliente renovar certificado de %s imediatamente. Comunicar que "
     "sites/clients ficarão progressivamente inacessíveis até renovação."},
    {"HSTS_MISSING", 30, "próximas 24h",
     "Cliente sem HSTS — usuário fica vulnerável a SSL strip em redes inseguras (Wi-Fi público)",
     "No TomTicket, recomendar adição do header HSTS no servidor: 'Strict-Transport-Security: max-age=63072000; "
     "includeSubDomains'."},
    {"SWEET32_3DES", 55, "próximas 24h",
     "Cliente tem cipher 3DES habilitado — vulnerável a Sweet32 e auditorias de compliance",
     "No TomTicket, recomendar remoção do cipher 3DES da configuração do servidor (deixar só ciphers modernos "
     "AES-GCM/ChaCha20)."},
    {"CERT_WEAK_KEY", 50, "próximas 24h",
     "Cliente tem certificado com chave fraca — vulnerável a ataques cripto futuros",
     "No TomTicket, recomendar reemissão de cert com chave RSA ≥2048 bits ou ECDSA. Renovação programada com "
     "responsável do cliente."},
    {"CERT_NOT_TRUSTED", 90, "1h",
     "Cliente quer mostrar serviço seguro mas usuários veem warning 'não é seguro' — perda de confiança imediata",
     "No TomTicket, escalar pra reemissão de cert de %s via CA confiável (Let's Encrypt grátis ou CA paga "
     "existente). Comunicar urgência de UX."},
    {"CERT_SELF_SIGNED", 70, "próximas 24h",
     "Cliente usa cert auto-assinado em serviço interno — usuários precisam clicar em 'aceitar exceção', UX ruim e "
     "risco de MITM",
     "No TomTicket, recomendar migração de cert self-signed para CA pública (Let's Encrypt grátis com renovação "
     "automática) ou CA interna."},
    {"CERT_EXPIRING_SOON", 85, "1h",
     "Cliente está a 7 dias de quebrar acesso ao site/sistema dele — usuários verão warning iminente",
     "No TomTicket, avisar cliente formalmente que cert de %s expira em <7 dias. Anexar prazo e responsável por "
     "renovação."},
    {"CERT_EXPIRING_WARN", 60, "próximas 24h",
     "Cliente tem certificado pra renovar nas próximas semanas — sem ação preventiva vira incidente",
     "No TomTicket, lembrar cliente que cert de %s expira em <30 dias e agendar renovação com responsável."},
    {"CERT_WEAK_SIGNATURE", 50, "próximas 24h",
     "Cliente tem certificado assinado com algoritmo fraco — risco de browsers modernos rejeitarem no futuro "
     "próximo",
     "No TomTicket, recomendar reemissão de cert com assinatura SHA-256 ou superior. Renovação programada com "
     "responsável do cliente."},
};

const TLSVulnText kTLSOther = {
    "", 55, "próximas 24h",
    "Cliente tem configuração TLS subótima detectada na auditoria — risco de compliance ou ataque",
    "No TomTicket, revisar configuração TLS do servidor com base no achado e recomendar hardening."};

const TLSVulnText& tlsText(const std::string& id) {
  for (const auto& t : kTLSVulns)
    if (id == t.id) return t;
  return kTLSOther;
}

// Replaces the single "%s" of a table text with the host; the host is user
// input, so it is spliced in, never used as a format.
std::string withHost(const char* text, const std::string& host) {
  std::string s = text;
  auto pos = s.find("%s");
  if (pos != std::string::npos) s.replace(pos, 2, host);
  return s;
}

const Finding& tPort443() {
  static const Finding t =
      makeTemplate("PORT_443_BLOCKED", "Rede", "CRITICO", 90, 90, "Analista N2", "TomTicket", "15min");
  return t;
}
const Finding& tPort587() {
  static const Finding t =
      makeTemplate("PORT_587_BLOCKED", "M365", "ALERTA", 75, 85, "Analista N2", "TomTicket", "1h");
  return t;
}
const Finding& tMailCert() {
  static const Finding t = makeTemplate("MAIL_CERT_EXPIRING", "M365", "ALERTA", 55, 70, "Analista N2",
                                        adminArtifact(), "próximas 24h");
  return t;
}
const Finding& tMailTLS() {
  static const Finding t = makeTemplate("MAIL_TLS_FAIL", "M365", "ALERTA", 75, 85, "Analista N2",
                                        "TomTicket + painel firewall cliente", "1h");
  return t;
}
const Finding& tMailBlocked() {
  // The ID is completed per protocol when the rule fires.
  static const Finding t =
      makeTemplate("", "M365", "CRITICO", 85, 90, "Analista N2", "TomTicket + painel firewall cliente", "15min");
  return t;
}
const Finding& tNTPCrit() {
  static const Finding t =
      makeTemplate("NTP_DRIFT_CRITICAL", "Rede", "CRITICO", 90, 95, "Analista N1", "TomTicket", "15min");
  return t;
}
const Finding& tNTPWarn() {
  static const Finding t =
      makeTemplate("NTP_DRIFT_WARN", "Rede", "ALERTA", 60, 80, "Analista N1", "TomTicket", "1h");
  return t;
}
const Finding& tIPv6() {
  static const Finding t = makeTemplate("IPV6_OUTBOUND_BLOCKED", "Rede", "AVISO", 40, 85, "Analista N1",
                                        "TomTicket", "próximas 24h");
  return t;
}
const Finding& tNATSTUN() {
  static const Finding t =
      makeTemplate("NAT_STUN_BLOCKED", "Rede", "ALERTA", 55, 85, "Analista N2", "TomTicket", "1h");
  return t;
}
const Finding& tWANPorts() {
  static const Finding t =
      makeTemplate("WAN_PORTS_EXPOSED", "Segurança", "CRITICO", 95, 70, "Analista N2", "TomTicket", "15min");
  return t;
}

void tlsRules(const DiagData& d, std::vector<Finding>& out) {
  if (!d.TLSAudit || !d.TLSAudit->Reachable) return;
  const TLSAuditResult& a = *d.TLSAudit;
  for (const auto& v : a.Vulnerabilities) {
    const TLSVulnText& t = tlsText(v.ID);
    Finding f = makeTemplate("TLS_" + v.ID, "TLS", v.Severity, t.score, 85, "Analista N2", "TomTicket",
                             t.timeline);
    f.Tension = t.tension;
    f.Mechanism = "Host " + a.Host + " — " + v.Description + ". " + v.Evidence;
    f.Title = v.Description;
    f.Detail = "Host " + a.Host + ". " + v.Evidence;
    f.NextAction = withHost(t.nextAction, a.Host);
    out.push_back(std::move(f));
  }
}

const PortResult* firstWithPort(const PortCheckResult& p, int port) {
  for (const auto& r : p.Results)
    if (r.Port == port) return &r;
  return nullptr;
}

void portRules(const DiagData& d, std::vector<Finding>& out) {
  if (!d.PortCheck || d.PortCheck->Host.empty()) return;
  const PortCheckResult& p = *d.PortCheck;
  const std::string& host = p.Host;

  if (const PortResult* r = firstWithPort(p, 443); r && !r->Open) {
    const std::string error = dashForm(r->Error);
    Finding f = tPort443();
    f.Tension = "Cliente não consegue abrir " + host +
                " — site/serviço aparece como fora do ar pra ele especificamente";
    f.Mechanism = "TCP 443 (HTTPS) para " + host + " falha com erro: " + error +
                  " — firewall corp do cliente está bloqueando ou DPI/SSL-inspection rejeitando";
    f.Title = "HTTPS bloqueado para " + host + " (porta 443 fechada)";
    f.Detail = "Erro: " + error;
    f.NextAction = "URGENTE no TomTicket: escalar pra TI cliente investigar firewall corp/SSL inspection/DLP que "
                   "bloqueia HTTPS para " +
                   host + ". Validar se está em allowlist do firewall.";
    out.push_back(std::move(f));
  }

  if (const PortResult* r = firstWithPort(p, 587); r && !r->Open) {
    const std::string lower = toLower(host);
    if (contains(lower, "office") || contains(lower, "outlook") || contains(lower, "microsoft")) {
      Finding f = tPort587();
      f.Tension = "Cliente reclama que não envia emails pelo Outlook desktop — receber funciona, mandar não";
      f.Mechanism = "TCP 587 (SMTP submission) para " + endpoints::kSMTP +
                    " bloqueado — firewall corp do cliente está fechando porta de envio";
      f.Title = "SMTP M365 bloqueado (porta 587)";
      f.Detail = "Outlook desktop não envia. SMTP submission bloqueado.";
      f.NextAction =
          "No TomTicket, escalar pra TI cliente validar firewall corp permite TCP 587 saída para " + endpoints::kSMTP + ".";
      out.push_back(std::move(f));
    }
  }
}

void mailRules(const DiagData& d, std::vector<Finding>& out) {
  if (!d.MailProbe) return;
  for (const auto& m : d.MailProbe->Probes) {
    const std::string& host = m.Host;
    const std::string& proto = m.Protocol;
    if (m.Reachable) {
      if (m.DaysToExpiry >= 1 && m.DaysToExpiry <= 29) {
        const std::string subject = dashForm(m.CertSubject);
        Finding f = tMailCert();
        f.Tension =
            "Possível interrupção de email do cliente nas próximas semanas se cert M365 não renovar automaticamente";
        f.Mechanism = strf(
            "Cert TLS do servidor %s expira em %d dias (subject: %s) — Microsoft normalmente renova auto, mas vale "
            "confirmar",
            host.c_str(), m.DaysToExpiry, subject.c_str());
        f.Title = strf("Cert %s expira em %d dias", host.c_str(), m.DaysToExpiry);
        f.Detail = "Subject: " + subject;
        f.NextAction =
            "No TomTicket, monitorar próximos dias. Se cert não renovar antes do prazo, abrir ticket Microsoft "
            "Support via " +
            endpoints::kAdminCenter + ".";
        out.push_back(std::move(f));
      }
      if (!m.TLSHandshake) {
        Finding f = tMailTLS();
        f.Tension =
            "Cliente conecta no servidor de email mas comunicação fica não-criptografada ou cai — provável SSL "
            "inspection corp";
        f.Mechanism = strf(
            "TCP conecta a %s:%d (%s) mas handshake TLS falha (STARTTLS=%s ImplicitTLS=%s) — DPI/SSL-inspection "
            "corp interceptando o caminho M365",
            host.c_str(), m.Port, proto.c_str(), boolText(m.STARTTLS), boolText(m.ImplicitTLS));
        f.Title = strf("TLS falhou em %s:%d (%s)", host.c_str(), m.Port, proto.c_str());
        f.Detail = strf("STARTTLS=%s ImplicitTLS=%s", boolText(m.STARTTLS), boolText(m.ImplicitTLS));
        f.NextAction =
            "No TomTicket, escalar pra TI cliente validar bypass de SSL inspection no caminho M365 (Microsoft "
            "recomenda não inspecionar tráfego M365). Anexar URL/IP problemático.";
        out.push_back(std::move(f));
      }
    } else {
      const std::string error = dashForm(m.Error);
      Finding f = tMailBlocked();
      f.ID = "MAIL_" + proto + "_BLOCKED";
      f.Tension = "Cliente não envia/recebe email via " + proto + " — Outlook desktop fica sem trabalhar";
      f.Mechanism = strf(
          "Conexão TCP falha em %s:%d (erro: %s) — firewall corp do cliente bloqueia esse caminho de email",
          host.c_str(), m.Port, error.c_str());
      f.Title = strf("%s M365 inalcançável: %s:%d", proto.c_str(), host.c_str(), m.Port);
      f.Detail = "Erro: " + error;
      f.NextAction = strf(
          "URGENTE no TomTicket: escalar pra TI cliente liberar saída para %s:%d no firewall corp. Confirmar com "
          "cliente que está sem enviar/receber emails.",
          host.c_str(), m.Port);
      out.push_back(std::move(f));
    }
  }
}

void ntpRules(const DiagData& d, std::vector<Finding>& out) {
  if (!d.NTPDrift || !d.NTPDrift->AnyReachable) return;
  const double x = d.NTPDrift->MaxAbsOffsetSec;
  if (x > 60) {
    Finding f = tNTPCrit();
    f.Tension =
        "Cliente reporta falhas estranhas de login no Outlook/Teams e SharePoint — autenticação Microsoft falha sem "
        "razão aparente";
    f.Mechanism = strf(
        "Relógio da máquina com drift de %.1fs em relação a NTP públicos — offset >60s quebra Kerberos/M365 híbrido "
        "silenciosamente",
        x);
    f.Title = strf("Relógio do cliente fora de sincronia (%.1fs)", x);
    f.Detail = "Offset > 60s quebra autenticação Kerberos/M365 híbrido silenciosamente.";
    f.NextAction =
        "URGENTE no TomTicket: orientar 'sudo timedatectl set-ntp true' e 'sudo chronyc makestep' (ou reiniciar o "
        "systemd-timesyncd) e validar que NTP (UDP 123) não está bloqueado no firewall corp. Se a máquina está "
        "num domínio (realm/SSSD), a fonte de hora do domínio pode estar quebrada.";
    out.push_back(std::move(f));
  } else if (x > 5) {
    Finding f = tNTPWarn();
    f.Tension =
        "Cliente pode estar tendo falhas esporádicas de auth M365 — relógio fora alguns segundos é suficiente em "
        "ambiente híbrido";
    f.Mechanism = strf(
        "Drift de %.1fs nos NTPs públicos — acima de 5s pode causar falhas Kerberos esporádicas em ambientes M365 "
        "híbridos",
        x);
    f.Title = strf("Relógio com drift de %.1fs", x);
    f.Detail = "Acima de 5s pode causar falhas Kerberos esporádicas em M365 híbrido.";
    f.NextAction = "No TomTicket, orientar 'sudo chronyc makestep' (ou 'sudo timedatectl set-ntp true'). "
                   "Investigar se o firewall bloqueia " +
                   endpoints::kTimeWindows + " (UDP 123) ou se o serviço de hora local está parado.";
    out.push_back(std::move(f));
  }
}

void ipv6Rule(const DiagData& d, std::vector<Finding>& out) {
  if (!d.IPv6) return;
  const IPv6Result& r = *d.IPv6;
  if (!r.HasIPv6Address || !r.AAAAResolves || r.TCPv6Reachable) return;
  Finding f = tIPv6();
  f.Tension =
      "Cliente pode ter UX degradada em serviços modernos da Microsoft que preferem IPv6 — sintoma é latência maior "
      "que pares";
  f.Mechanism =
      "Máquina tem endereço IPv6 e AAAA resolve, mas dial TCPv6 falha — firewall corp ou CPE do cliente filtrando "
      "saída IPv6";
  f.Title = "IPv6 configurado mas TCPv6 saindo bloqueado";
  f.Detail = "AAAA resolve mas dial TCPv6 falha. Firewall corp ou roteador filtrando.";
  f.NextAction =
      "No TomTicket, validar com TI cliente regras de firewall/CPE para IPv6. M365 está em transição IPv6-first "
      "crescente — pode degradar UX progressivamente.";
  out.push_back(std::move(f));
}

void natRule(const DiagData& d, std::vector<Finding>& out) {
  if (!d.NATSTUN || d.NATSTUN->Reachable) return;
  Finding f = tNATSTUN();
  f.Tension =
      "Cliente reporta áudio/vídeo ruim em chamadas Teams/Zoom — chamadas P2P caem para relay TURN com qualidade "
      "degradada";
  f.Mechanism = "STUN UDP 19302 (" + endpoints::kGoogleSTUN +
                ") inalcançável — firewall corp bloqueia UDP saída, forçando TURN relay em chamadas em vez de P2P "
                "direto";
  f.Title = "Servidor STUN bloqueado (UDP 19302)";
  f.Detail = "Teams/Zoom precisarão de TURN relay (qualidade degradada).";
  f.NextAction =
      "No TomTicket, escalar pra TI cliente liberar UDP saída no firewall corp. Pode quebrar chamadas Teams P2P e "
      "degradar qualidade.";
  out.push_back(std::move(f));
}

void exposureRule(const DiagData& d, std::vector<Finding>& out) {
  // The port list alone decides: a record the service no longer "finds"
  // may still list ports it saw.
  if (!d.WANExposure || d.WANExposure->Ports.empty()) return;
  const auto& ports = d.WANExposure->Ports;
  const int n = static_cast<int>(ports.size());
  const std::string list = intList(ports);
  Finding f = tWANPorts();
  f.Tension =
      "Cliente tem rede potencialmente exposta — atacantes na Internet podem ver e tentar invadir serviços do "
      "CPE/firewall";
  f.Mechanism = strf("Shodan detecta IP público do cliente com %d porta(s) abertas: %s — superfície de ataque "
                     "externa direta",
                     n, list.c_str());
  f.Title = strf("%d porta(s) exposta(s) na internet", n);
  f.Detail = "Shodan detecta IP público com portas " + list + " abertas.";
  f.NextAction =
      "URGENTE no TomTicket: escalar pra TI cliente revisar firewall corp/CPE e fechar portas não-necessárias. "
      "Anexar lista de portas detectadas pela Shodan no ticket.";
  out.push_back(std::move(f));
}

}  // namespace

void appendServiceFindings(const DiagData& d, std::vector<Finding>& out) {
  tlsRules(d, out);
  portRules(d, out);
  mailRules(d, out);
  ntpRules(d, out);
  ipv6Rule(d, out);
  natRule(d, out);
  exposureRule(d, out);
}

}  // namespace corvane::findings
