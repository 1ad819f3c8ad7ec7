// Root causes: the quick look names the layer that broke first, and the
// findings that are only that break seen from one probe fold into the
// cause's finding (counted and named there), so the Top 3 holds different
// causes instead of one cause three times, with the advice for the cause.
#include <algorithm>

#include "base/text.h"
#include "model/endpoints.h"
#include "report/findings_rules.h"

namespace corvane::findings {

namespace {

bool isOneOf(const std::string& id, std::initializer_list<std::string_view> ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Findings that a probe raises when it cannot get its answer out: names
// that do not resolve, ports and relays that time out, mail and health
// pages that cannot be reached. Anything measured (a certificate, a clock
// offset, an exposure, a hijacked answer, the Wi-Fi, the host) stays.
bool needsTheWayOut(const Finding& f) {
  return isOneOf(f.ID, {"DNS_RESOLVER_FAIL", "DNS_SLOW", "M365_SERVICE_ISSUE", "TCP_M365_BLOCKED",
                        "TEAMS_STUN_BLOCKED", "PORT_443_BLOCKED", "PORT_587_BLOCKED", "MAIL_TLS_FAIL",
                        "IPV6_OUTBOUND_BLOCKED", "NAT_STUN_BLOCKED"}) ||
         (startsWith(f.ID, "MAIL_") && endsWith(f.ID, "_BLOCKED"));
}

// What a re-signing middlebox breaks: trust in the certificates it shows.
bool needsTrustedTLS(const Finding& f) {
  return isOneOf(f.ID, {"TLS_CERT_NOT_TRUSTED", "MAIL_TLS_FAIL", "M365_SERVICE_ISSUE"});
}

// The direct-path symptoms of a network whose only way out is its proxy.
bool needsADirectWay(const Finding& f) {
  return isOneOf(f.ID, {"TCP_M365_BLOCKED", "TEAMS_STUN_BLOCKED", "PORT_443_BLOCKED", "PORT_587_BLOCKED",
                        "MAIL_TLS_FAIL", "IPV6_OUTBOUND_BLOCKED", "NAT_STUN_BLOCKED"}) ||
         (startsWith(f.ID, "MAIL_") && endsWith(f.ID, "_BLOCKED"));
}

// What a firewall that lets only the web out blocks: every port but 80 and
// 443 (a 443 port that failed is a fault of its own and stays), STUN over
// UDP, and the mail protocols.
bool needsANonWebPort(const Finding& f) {
  if (f.ID == "TCP_M365_BLOCKED") return !endsWith(f.Title, ":443") && !endsWith(f.Title, ":80");
  return isOneOf(f.ID, {"TEAMS_STUN_BLOCKED", "PORT_587_BLOCKED", "MAIL_TLS_FAIL", "NAT_STUN_BLOCKED"}) ||
         (startsWith(f.ID, "MAIL_") && endsWith(f.ID, "_BLOCKED"));
}

std::string targetOf(const QuickLookResult& q, std::string_view check) {
  std::vector<std::string> t;
  for (const auto& p : q.Probes)
    if (p.Check == check && p.Tried) t.push_back(p.Target);
  return t.empty() ? "-" : join(t, ", ");
}

// The TCP questions of the look on web ports (or not) that took (or did
// not take) the connection.
std::string portsOf(const QuickLookResult& q, bool web, bool taken) {
  std::vector<std::string> t;
  for (const auto& p : q.Probes)
    if (asksTCP(p) && onWebPort(p) == web && tookConnection(p) == taken) t.push_back(p.Target);
  return t.empty() ? "-" : join(t, ", ");
}

Finding causeFinding(const DiagData& d, const QuickLookResult& q) {
  const std::string gw = dashForm(d.Net ? d.Net->DefaultGateway : "");
  const std::string& c = q.Cause;
  Finding f;
  if (c == "sem_link") {
    f = makeTemplate("CAUSE_NO_LINK", "Rede", "CRITICO", 100, 95, "Analista N1", "TomTicket", "15min");
    f.Title = "Sem conexão de rede: nenhum adaptador com endereço e rota de saída";
    f.Tension = "Nada abre — o computador não está ligado a nenhuma rede";
    f.Mechanism = "Nenhum adaptador ativo tem endereço IP e rota padrão (cabo desconectado, Wi-Fi desligado ou "
                  "DHCP sem resposta); nenhum teste de rede pôde sair da máquina";
    f.NextAction = "Com o cliente: conferir cabo e Wi-Fi (`ip -br link`, `ip -br addr`), reconectar a rede "
                   "(`nmcli device connect <interface>`) e reexecutar o diagnóstico.";
  } else if (c == "gateway_mudo") {
    f = makeTemplate("CAUSE_GATEWAY_SILENT", "Rede", "CRITICO", 100, 90, "Analista N1", "TomTicket", "15min");
    f.Title = strf("Gateway (%s) não responde — nada além dele é alcançável", gw.c_str());
    f.Tension = "Nada na internet abre — a máquina não alcança o roteador da rede";
    f.Mechanism = strf(
        "O gateway padrão %s não respondeu a ping nem a TCP, e nenhum DNS, endereço público ou página web "
        "respondeu: a falha está entre a máquina e o roteador (cabo, Wi-Fi, switch ou o próprio roteador)",
        gw.c_str());
    f.NextAction = strf(
        "Com o cliente: verificar se o roteador/modem está ligado e reiniciá-lo; conferir cabo ou Wi-Fi até ele "
        "(`ip neigh show %s` mostra FAILED quando ele não responde nem a ARP).",
        gw.c_str());
  } else if (c == "internet_muda") {
    f = makeTemplate("CAUSE_INTERNET_SILENT", "Rede", "CRITICO", 100, 90, "Analista N1", "TomTicket + operadora",
                     "15min");
    f.Title = strf("Nada além do gateway responde (%s responde, a internet não)", gw.c_str());
    f.Tension = "Nada na internet abre, embora a rede local funcione";
    f.Mechanism = strf(
        "O gateway %s responde, mas nenhum endereço público (%s), DNS público nem página web respondeu: o link "
        "da operadora está fora, ou um firewall descarta todo o tráfego de saída",
        gw.c_str(), targetOf(q, "tcp_address").c_str());
    f.NextAction = "Verificar o link da operadora no modem/roteador (WAN/PPPoE), o status da operadora e as regras "
                   "de saída do firewall; abrir chamado com a operadora se o link estiver caído.";
  } else if (c == "dns_mudo") {
    f = makeTemplate("CAUSE_DNS_SILENT", "DNS", "CRITICO", 100, 95, "Analista N1", "TomTicket", "15min");
    const std::string servers = targetOf(q, "dns_configured");
    f.Title = strf("Servidores DNS não respondem (%s) — a internet por endereço funciona", servers.c_str());
    f.Tension = "Sites e Microsoft 365 não abrem pelo nome, embora a conexão esteja no ar";
    f.Mechanism = strf(
        "Os servidores DNS configurados (%s) não responderam, enquanto conexões por endereço (%s) funcionam: "
        "todo teste que depende de um nome falha por causa do DNS",
        servers.c_str(), targetOf(q, "tcp_address").c_str());
    f.NextAction = "Corrigir o DNS: verificar o servidor DNS configurado (roteador ou AD) ou, como contorno, usar "
                   "1.1.1.1/8.8.8.8 (`nmcli connection modify <conexão> ipv4.dns 1.1.1.1`); conferir com "
                   "`resolvectl query microsoft.com`.";
  } else if (c == "proxy_inacessivel") {
    f = makeTemplate("CAUSE_PROXY_UNREACHABLE", "Rede", "CRITICO", 95, 90, "Analista N2", "TomTicket", "15min");
    f.Title = strf("Proxy configurado (%s) não aceita conexões", dashForm(q.Proxy).c_str());
    f.Tension = "Navegador e aplicativos que usam o proxy não abrem nada";
    f.Mechanism = strf("O proxy %s, definido no ambiente (http(s)_proxy), não aceitou a conexão",
                       dashForm(q.Proxy).c_str());
    f.NextAction = "Verificar o serviço de proxy; se ele não é mais usado, remover http_proxy/https_proxy do "
                   "ambiente (/etc/environment, perfil do usuário).";
  } else if (c == "proxy_recusa") {
    f = makeTemplate("CAUSE_PROXY_AUTH", "Rede", "CRITICO", 95, 90, "Analista N2", "TomTicket", "15min");
    f.Title = strf("Proxy (%s) exige autenticação (HTTP 407)", dashForm(q.Proxy).c_str());
    f.Tension = "Páginas pedem senha do proxy ou não abrem";
    f.Mechanism = strf("O proxy %s respondeu 407 (Proxy Authentication Required) ao teste de conectividade",
                       dashForm(q.Proxy).c_str());
    f.NextAction = "Configurar usuário e senha do proxy (http(s)_proxy=http://usuario:senha@proxy:porta) ou "
                   "liberar esta máquina no proxy.";
  } else if (c == "inspecao_tls") {
    f = makeTemplate("CAUSE_TLS_INSPECTION", "Segurança", "ALERTA", 80, 85, "Analista N2",
                     "TomTicket + painel firewall cliente", "1h");
    std::string err;
    for (const auto& p : q.Probes)
      if (p.Check == "tls") err = p.Detail;
    f.Title = "Certificados HTTPS substituídos no caminho (inspeção TLS)";
    f.Tension = "Aplicativos recusam conexões seguras ou pedem para aceitar certificado; Outlook e Teams falham";
    f.Mechanism = strf(
        "A página HTTP de teste respondeu normalmente, mas o HTTPS de %s apresentou um certificado em que esta "
        "máquina não confia (%s): um firewall ou proxy no caminho faz inspeção SSL e reassina as conexões",
        endpoints::kOutlook.c_str(), dashForm(err).c_str());
    f.NextAction = "Com a TI do cliente: instalar o certificado raiz do firewall nesta máquina (copiar para "
                   "/usr/local/share/ca-certificates/ e rodar `update-ca-certificates`) ou, como a Microsoft "
                   "recomenda, excluir os destinos do Microsoft 365 da inspeção SSL.";
  } else if (c == "so_proxy") {
    f = makeTemplate("CAUSE_PROXY_ONLY", "Rede", "AVISO", 40, 90, "Analista N2", "TomTicket", "1h");
    f.Title = strf("Saída para a internet só pelo proxy (%s): conexões diretas bloqueadas", dashForm(q.Proxy).c_str());
    f.Tension = "A web funciona pelo proxy; aplicativos que não usam o proxy não conectam";
    f.Mechanism = strf(
        "A página de teste veio pelo proxy %s, e as conexões diretas (%s) não tiveram resposta: a rede só sai pelo "
        "proxy. As falhas diretas abaixo são consequência dessa política, não defeitos",
        dashForm(q.Proxy).c_str(), targetOf(q, "tcp_address").c_str());
    f.NextAction = "Nenhuma ação se for a política da empresa. Se Teams/Outlook desktop falham, configurar o proxy "
                   "neles ou liberar no firewall os destinos do Microsoft 365.";
  } else if (c == "so_web") {
    f = makeTemplate("CAUSE_WEB_PORTS_ONLY", "Rede", "AVISO", 40, 85, "Analista N2",
                     "TomTicket + painel firewall cliente", "1h");
    const std::string blocked = portsOf(q, false, false);
    f.Title = strf("Firewall libera só portas web (80/443): demais portas bloqueadas (%s)", blocked.c_str());
    f.Tension = "Navegador e Microsoft 365 pela web funcionam; e-mail por IMAP/POP/SMTP, mídia do Teams por UDP e "
                "outros aplicativos não conectam";
    f.Mechanism = strf(
        "Conexões às portas web (%s) foram aceitas, e as demais portas (%s) não aceitaram a conexão: um firewall no "
        "caminho só deixa sair HTTP/HTTPS. As falhas de portas não web abaixo são consequência dessa regra",
        portsOf(q, true, true).c_str(), blocked.c_str());
    f.NextAction = "Se for a política da empresa, nada a fazer para navegação e Microsoft 365 web. Para chamadas do "
                   "Teams e clientes de e-mail, pedir à TI do cliente a liberação de UDP 3478-3481 e TCP 587/993/995 "
                   "para os destinos do Microsoft 365.";
  }
  return f;
}

}  // namespace

void applyRootCause(const DiagData& d, std::vector<Finding>& out) {
  if (!d.QuickLook || d.QuickLook->Cause.empty() || d.QuickLook->Cause == "captive_portal") return;
  const QuickLookResult& q = *d.QuickLook;
  Finding cause = causeFinding(d, q);
  if (cause.ID.empty()) return;
  const bool proxyOnly = q.Cause == "so_proxy";
  // Silent resolvers explain whatever needed a name, which is what needs a
  // way out; a broken proxy explains it only where it is required.
  const bool explainsAll = silencesEveryWayOut(q) || q.Cause == "dns_mudo";
  std::vector<std::string> folded;
  std::vector<Finding> kept;
  for (auto& f : out) {
    const bool consequence = proxyOnly                 ? needsADirectWay(f)
                             : q.Cause == "inspecao_tls" ? needsTrustedTLS(f)
                             : q.Cause == "so_web"       ? needsANonWebPort(f)
                                                         : (explainsAll && needsTheWayOut(f));
    if (consequence) folded.push_back(f.Title);
    else kept.push_back(std::move(f));
  }
  if (!folded.empty()) {
    cause.Detail = strf("Consequências (%zu): %s", folded.size(), join(folded, "; ").c_str());
    cause.Mechanism += ". " + cause.Detail;
  }
  kept.push_back(std::move(cause));
  out = std::move(kept);
}

}  // namespace corvane::findings
