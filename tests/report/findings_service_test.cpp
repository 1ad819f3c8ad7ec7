#include <gtest/gtest.h>

#include <functional>

#include "report/analysis.h"
#include "report/findings_test_util.h"

namespace corvane {
namespace {

using testutil::ids;
using IDs = std::vector<std::string>;

TLSAuditResult audit(bool reachable, std::vector<Vulnerability> v) {
  TLSAuditResult a;
  a.Host = "www.exemplo.com.br";
  a.Port = 443;
  a.Reachable = reachable;
  a.Vulnerabilities = std::move(v);
  return a;
}

PortCheckResult ports(std::string host, std::vector<PortResult> r) {
  PortCheckResult p;
  p.Host = std::move(host);
  p.Results = std::move(r);
  return p;
}

MailProbeResult mail(std::string proto, bool reachable, bool tls, int days) {
  MailProbeResult m;
  m.Host = "outlook.office365.com";
  m.Port = 993;
  m.Protocol = std::move(proto);
  m.Reachable = reachable;
  m.TLSHandshake = tls;
  m.DaysToExpiry = days;
  return m;
}

NTPDriftResult ntp(double x, bool any = true) {
  NTPDriftResult n;
  n.MaxAbsOffsetSec = x;
  n.AnyReachable = any;
  return n;
}

TEST(FindingsService, RulesFireAtTheirThresholds) {
  struct Case {
    const char* name;
    std::function<void(DiagData&)> setup;
    IDs want;
  } cases[] = {
      {"tls unreachable", [](DiagData& d) { d.TLSAudit = audit(false, {{"BEAST", "AVISO", "x", "y"}}); }, {}},
      {"tls each vuln",
       [](DiagData& d) { d.TLSAudit = audit(true, {{"BEAST", "AVISO", "", ""}, {"NO_TLS13", "AVISO", "", ""}}); },
       {"TLS_BEAST", "TLS_NO_TLS13"}},
      {"port check without host",
       [](DiagData& d) { d.PortCheck = ports("", {{443, "HTTPS", false, 0, "refused"}}); }, {}},
      {"443 closed", [](DiagData& d) { d.PortCheck = ports("h", {{443, "HTTPS", false, 0, "e"}}); },
       {"PORT_443_BLOCKED"}},
      {"443 first open then closed",
       [](DiagData& d) {
         d.PortCheck = ports("h", {{443, "HTTPS", true, 5, ""}, {443, "HTTPS", false, 0, "e"}});
       },
       {}},
      {"587 closed on Outlook host",
       [](DiagData& d) { d.PortCheck = ports("SMTP.OUTLOOK.com", {{587, "SMTP", false, 0, "e"}}); },
       {"PORT_587_BLOCKED"}},
      {"587 closed elsewhere", [](DiagData& d) { d.PortCheck = ports("mail.exemplo.com.br", {{587, "SMTP", false, 0, "e"}}); },
       {}},
      {"587 open on microsoft host",
       [](DiagData& d) { d.PortCheck = ports("microsoft.com", {{587, "SMTP", true, 3, ""}}); }, {}},
      {"443 and 587 in order",
       [](DiagData& d) {
         d.PortCheck = ports("office.exemplo", {{587, "SMTP", false, 0, "e"}, {443, "HTTPS", false, 0, "e"}});
       },
       {"PORT_443_BLOCKED", "PORT_587_BLOCKED"}},
      {"mail cert 0 days", [](DiagData& d) { d.MailProbe = MailProbeBundle{{mail("IMAP", true, true, 0)}, 0}; }, {}},
      {"mail cert 30 days", [](DiagData& d) { d.MailProbe = MailProbeBundle{{mail("IMAP", true, true, 30)}, 0}; }, {}},
      {"mail cert negative", [](DiagData& d) { d.MailProbe = MailProbeBundle{{mail("IMAP", true, true, -3)}, 0}; }, {}},
      {"mail cert 1 day", [](DiagData& d) { d.MailProbe = MailProbeBundle{{mail("IMAP", true, true, 1)}, 0}; },
       {"MAIL_CERT_EXPIRING"}},
      {"mail cert 29 days and tls fail",
       [](DiagData& d) { d.MailProbe = MailProbeBundle{{mail("IMAP", true, false, 29)}, 0}; },
       {"MAIL_CERT_EXPIRING", "MAIL_TLS_FAIL"}},
      {"mail unreachable skips cert and tls",
       [](DiagData& d) { d.MailProbe = MailProbeBundle{{mail("IMAP", false, false, 10)}, 0}; },
       {"MAIL_IMAP_BLOCKED"}},
      {"mail list order",
       [](DiagData& d) {
         d.MailProbe = MailProbeBundle{{mail("SMTP", false, false, 0), mail("POP3", true, false, 0)}, 0};
       },
       {"MAIL_SMTP_BLOCKED", "MAIL_TLS_FAIL"}},
      {"drift 61", [](DiagData& d) { d.NTPDrift = ntp(61); }, {"NTP_DRIFT_CRITICAL"}},
      {"drift 60", [](DiagData& d) { d.NTPDrift = ntp(60); }, {"NTP_DRIFT_WARN"}},
      {"drift 5", [](DiagData& d) { d.NTPDrift = ntp(5); }, {}},
      {"drift 5.01", [](DiagData& d) { d.NTPDrift = ntp(5.01); }, {"NTP_DRIFT_WARN"}},
      {"drift unreachable", [](DiagData& d) { d.NTPDrift = ntp(61, false); }, {}},
      {"ipv6 blocked",
       [](DiagData& d) {
         d.IPv6 = IPv6Result{};
         d.IPv6->HasIPv6Address = d.IPv6->AAAAResolves = true;
       },
       {"IPV6_OUTBOUND_BLOCKED"}},
      {"ipv6 aaaa not resolving",
       [](DiagData& d) {
         d.IPv6 = IPv6Result{};
         d.IPv6->HasIPv6Address = true;
       },
       {}},
      {"ipv6 reachable",
       [](DiagData& d) {
         d.IPv6 = IPv6Result{};
         d.IPv6->HasIPv6Address = d.IPv6->AAAAResolves = d.IPv6->TCPv6Reachable = true;
       },
       {}},
      {"stun blocked", [](DiagData& d) { d.NATSTUN = NATTypeResult{}; }, {"NAT_STUN_BLOCKED"}},
      {"stun ok",
       [](DiagData& d) {
         d.NATSTUN = NATTypeResult{};
         d.NATSTUN->Reachable = true;
       },
       {}},
      {"exposure not found but ports",
       [](DiagData& d) {
         d.WANExposure = WANExposure{};
         d.WANExposure->Ports = {22, 80, 443};
       },
       {"WAN_PORTS_EXPOSED"}},
      {"exposure found without ports",
       [](DiagData& d) {
         d.WANExposure = WANExposure{};
         d.WANExposure->Found = true;
       },
       {}},
      {"group order",
       [](DiagData& d) {
         d.WANExposure = WANExposure{};
         d.WANExposure->Ports = {3389};
         d.NATSTUN = NATTypeResult{};
         d.IPv6 = IPv6Result{};
         d.IPv6->HasIPv6Address = d.IPv6->AAAAResolves = true;
         d.NTPDrift = ntp(8);
         d.MailProbe = MailProbeBundle{{mail("SMTP", false, false, 0)}, 0};
         d.PortCheck = ports("h", {{443, "HTTPS", false, 0, "e"}});
         d.TLSAudit = audit(true, {{"RC4_ENABLED", "CRITICO", "", ""}});
       },
       {"TLS_RC4_ENABLED", "PORT_443_BLOCKED", "MAIL_SMTP_BLOCKED", "NTP_DRIFT_WARN", "IPV6_OUTBOUND_BLOCKED",
        "NAT_STUN_BLOCKED", "WAN_PORTS_EXPOSED"}},
  };
  for (const auto& c : cases) {
    DiagData d;
    c.setup(d);
    EXPECT_EQ(ids(collectFindings(d)), c.want) << c.name;
  }
}

TEST(FindingsService, TLSVulnerabilityTable) {
  struct Case {
    std::string id;
    int score;
    std::string timeline;
    std::string tensionStart;
    std::string nextAction;
  } cases[] = {
      {"CERT_EXPIRED", 95, "15min", "Cliente reporta que site/sistema mostra warning",
       "URGENTE no TomTicket: escalar para cliente renovar certificado de www.exemplo.com.br imediatamente. "
       "Comunicar que sites/clients ficarão progressivamente inacessíveis até renovação."},
      {"CERT_NOT_TRUSTED", 90, "1h", "Cliente quer mostrar serviço seguro",
       "No TomTicket, escalar pra reemissão de cert de www.exemplo.com.br via CA confiável (Let's Encrypt grátis "
       "ou CA paga existente). Comunicar urgência de UX."},
      {"CERT_EXPIRING_SOON", 85, "1h", "Cliente está a 7 dias",
       "No TomTicket, avisar cliente formalmente que cert de www.exemplo.com.br expira em <7 dias. Anexar prazo e "
       "responsável por renovação."},
      {"CERT_EXPIRING_WARN", 60, "próximas 24h", "Cliente tem certificado pra renovar",
       "No TomTicket, lembrar cliente que cert de www.exemplo.com.br expira em <30 dias e agendar renovação com "
       "responsável."},
      {"HSTS_MISSING", 30, "próximas 24h", "Cliente sem HSTS",
       "No TomTicket, recomendar adição do header HSTS no servidor: 'Strict-Transport-Security: max-age=63072000; "
       "includeSubDomains'."},
      {"RC4_ENABLED", 80, "1h", "Cliente tem cipher fraco",
       "No TomTicket, escalar pra remoção do cipher RC4 da configuração do servidor (Apache/Nginx/IIS — depende do "
       "stack do cliente)."},
      {"NO_TLS13", 55, "próximas 24h", "Cliente tem configuração TLS subótima",
       "No TomTicket, revisar configuração TLS do servidor com base no achado e recomendar hardening."},
      // Exact comparison: case differences fall to the generic row.
      {"beast", 55, "próximas 24h", "Cliente tem configuração TLS subótima",
       "No TomTicket, revisar configuração TLS do servidor com base no achado e recomendar hardening."},
  };
  for (const auto& c : cases) {
    DiagData d;
    d.TLSAudit = audit(true, {{c.id, "CRITICO", "Certificado expirado", "venceu em 01/01/2026"}});
    auto fs = collectFindings(d);
    ASSERT_EQ(fs.size(), 1u) << c.id;
    const Finding& f = fs[0];
    EXPECT_EQ(f.ID, "TLS_" + c.id);
    EXPECT_EQ(f.Category, "TLS");
    EXPECT_EQ(f.Severity, "CRITICO");
    EXPECT_EQ(f.Score, c.score) << c.id;
    EXPECT_EQ(f.Confidence, 85);
    EXPECT_EQ(f.OwnerRole, "Analista N2");
    EXPECT_EQ(f.Artifact, "TomTicket");
    EXPECT_EQ(f.Timeline, c.timeline) << c.id;
    EXPECT_EQ(f.Tension.rfind(c.tensionStart, 0), 0u) << c.id << ": " << f.Tension;
    EXPECT_EQ(f.NextAction, c.nextAction) << c.id;
    EXPECT_EQ(f.Mechanism, "Host www.exemplo.com.br — Certificado expirado. venceu em 01/01/2026");
    EXPECT_EQ(f.Title, "Certificado expirado");
    EXPECT_EQ(f.Detail, "Host www.exemplo.com.br. venceu em 01/01/2026");
  }
}

TEST(FindingsService, HostWithPercentSignIsNotAFormat) {
  DiagData d;
  d.TLSAudit = audit(true, {{"CERT_EXPIRED", "CRITICO", "d", "e"}});
  d.TLSAudit->Host = "a%sb%n";
  d.PortCheck = ports("x%d%s", {{443, "HTTPS", false, 0, ""}});
  auto fs = collectFindings(d);
  ASSERT_EQ(fs.size(), 2u);
  EXPECT_NE(fs[0].NextAction.find("certificado de a%sb%n imediatamente"), std::string::npos);
  EXPECT_EQ(fs[1].Title, "HTTPS bloqueado para x%d%s (porta 443 fechada)");
}

TEST(FindingsService, PortMailNTPExposureTexts) {
  DiagData d;
  d.PortCheck = ports("outlook.office365.com", {{443, "HTTPS", false, 0, " "}, {587, "SMTP", false, 0, "x"}});
  MailProbeResult m = mail("SMTP", true, false, 10);
  m.Port = 587;
  m.STARTTLS = true;
  m.CertSubject = "";
  d.MailProbe = MailProbeBundle{{m, mail("POP3", false, false, 0)}, 0};
  d.MailProbe->Probes[1].Port = 995;
  d.MailProbe->Probes[1].Error = "connection refused";
  d.NTPDrift = ntp(75.25);
  d.WANExposure = WANExposure{};
  d.WANExposure->Ports = {22, 80, 443};
  auto fs = collectFindings(d);
  ASSERT_EQ(ids(fs), (IDs{"PORT_443_BLOCKED", "PORT_587_BLOCKED", "MAIL_CERT_EXPIRING", "MAIL_TLS_FAIL",
                          "MAIL_POP3_BLOCKED", "NTP_DRIFT_CRITICAL", "WAN_PORTS_EXPOSED"}));
  EXPECT_EQ(fs[0].Tension,
            "Cliente não consegue abrir outlook.office365.com — site/serviço aparece como fora do ar pra ele "
            "especificamente");
  EXPECT_EQ(fs[0].Mechanism,
            "TCP 443 (HTTPS) para outlook.office365.com falha com erro: - — firewall corp do cliente está "
            "bloqueando ou DPI/SSL-inspection rejeitando");
  EXPECT_EQ(fs[1].Mechanism,
            "TCP 587 (SMTP submission) para smtp.office365.com bloqueado — firewall corp do cliente está fechando "
            "porta de envio");
  EXPECT_EQ(fs[1].NextAction,
            "No TomTicket, escalar pra TI cliente validar firewall corp permite TCP 587 saída para smtp.office365.com.");
  EXPECT_EQ(fs[2].Artifact, "TomTicket + admin.microsoft.com");
  EXPECT_EQ(fs[2].Mechanism,
            "Cert TLS do servidor outlook.office365.com expira em 10 dias (subject: -) — Microsoft normalmente "
            "renova auto, mas vale confirmar");
  EXPECT_EQ(fs[2].Title, "Cert outlook.office365.com expira em 10 dias");
  EXPECT_EQ(fs[2].Detail, "Subject: -");
  EXPECT_EQ(fs[2].NextAction,
            "No TomTicket, monitorar próximos dias. Se cert não renovar antes do prazo, abrir ticket Microsoft "
            "Support via admin.microsoft.com.");
  EXPECT_EQ(fs[3].Mechanism,
            "TCP conecta a outlook.office365.com:587 (SMTP) mas handshake TLS falha (STARTTLS=true "
            "ImplicitTLS=false) — DPI/SSL-inspection corp interceptando o caminho M365");
  EXPECT_EQ(fs[3].Title, "TLS falhou em outlook.office365.com:587 (SMTP)");
  EXPECT_EQ(fs[3].Detail, "STARTTLS=true ImplicitTLS=false");
  EXPECT_EQ(fs[3].Artifact, "TomTicket + painel firewall cliente");

  Finding want;
  want.ID = "MAIL_POP3_BLOCKED";
  want.Category = "M365";
  want.Severity = "CRITICO";
  want.Score = 85;
  want.Confidence = 90;
  want.OwnerRole = "Analista N2";
  want.Artifact = "TomTicket + painel firewall cliente";
  want.Timeline = "15min";
  want.Tension = "Cliente não envia/recebe email via POP3 — Outlook desktop fica sem trabalhar";
  want.Mechanism =
      "Conexão TCP falha em outlook.office365.com:995 (erro: connection refused) — firewall corp do cliente "
      "bloqueia esse caminho de email";
  want.Title = "POP3 M365 inalcançável: outlook.office365.com:995";
  want.Detail = "Erro: connection refused";
  want.NextAction =
      "URGENTE no TomTicket: escalar pra TI cliente liberar saída para outlook.office365.com:995 no firewall corp. "
      "Confirmar com cliente que está sem enviar/receber emails.";
  testutil::expectFinding(fs[4], want);

  EXPECT_EQ(fs[5].Title, "Relógio do cliente fora de sincronia (75.2s)");
  EXPECT_EQ(fs[5].Mechanism,
            "Relógio da máquina com drift de 75.2s em relação a NTP públicos — offset >60s quebra Kerberos/M365 "
            "híbrido silenciosamente");
  EXPECT_EQ(fs[6].Mechanism,
            "Shodan detecta IP público do cliente com 3 porta(s) abertas: [22 80 443] — superfície de ataque "
            "externa direta");
  EXPECT_EQ(fs[6].Title, "3 porta(s) exposta(s) na internet");
  EXPECT_EQ(fs[6].Detail, "Shodan detecta IP público com portas [22 80 443] abertas.");

  d = DiagData{};
  d.NTPDrift = ntp(7.05);
  const auto again = collectFindings(d);
  const Finding* warn = testutil::byID(again, "NTP_DRIFT_WARN");
  ASSERT_NE(warn, nullptr);
  EXPECT_EQ(warn->NextAction,
            "No TomTicket, orientar 'sudo chronyc makestep' (ou 'sudo timedatectl set-ntp true'). Investigar se o "
            "firewall bloqueia time.windows.com (UDP 123) ou se o serviço de hora local está parado.");
}

}  // namespace
}  // namespace corvane
