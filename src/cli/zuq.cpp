// Support webhook: posts the finished report to the maker's assistant
// service, which opens a ticket and contacts the user on WhatsApp.
#include <cstdio>

#include "net/http.h"
#include "base/text.h"
#include "build_config.h"
#include "cli/console.h"
#include "cli/delivery.h"

namespace corvane {

namespace {

std::string fallbackMessage() {
  return std::string("webhook indisponível — relatório salvo localmente. Envie manualmente para ") +
         build::kSupportEmail + " ou aguarde restabelecimento da conexão.\n";
}

}  // namespace

ZuqPayload buildZuqPayload(const std::string& nome, const std::string& email, const std::string& phone,
                           const std::string& reportText, const std::string& targetURL,
                           const std::string& analystEmail, const std::optional<SeverityScore>& severity,
                           const std::optional<SysInfo>& sysInfo, const std::optional<SecurityInfo>& secInfo,
                           const std::optional<WANInfo>& wanInfo) {
  ZuqPayload p;
  p.AnalystEmail = analystEmail;
  p.Email = email;
  p.Nome = nome;
  p.Phone = phone;
  p.Report = reportText;
  p.URL = targetURL;
  p.Version = kVersion;
  if (wanInfo) {
    p.ASN = wanInfo->ASN;
    p.ISP = wanInfo->ISP;
    p.PublicIP = wanInfo->PublicIP;
  }
  if (sysInfo) p.Hostname = sysInfo->Hostname;
  if (secInfo) p.SerialNumber = secInfo->SerialNumber;
  if (severity) {
    p.SeverityFindings = severity->Findings;  // empty is written as null
    p.SeverityLabel = severity->Label;
    p.SeverityScore = severity->Total;
  }
  return p;
}

void sendToZuq(const std::string& nome, const std::string& email, const std::string& phone,
               const std::string& reportText, const std::string& targetURL, const std::string& analystEmail,
               const std::optional<SeverityScore>& severity, const std::optional<SysInfo>& sysInfo,
               const std::optional<SecurityInfo>& secInfo, const std::optional<WANInfo>& wanInfo) {
  notice("Enviando para zUQ...\n");
  ZuqPayload p = buildZuqPayload(nome, email, phone, reportText, targetURL, analystEmail, severity, sysInfo,
                                 secInfo, wanInfo);
  const MakerServers& srv = makerServers();
  http::Request req;
  req.method = "POST";
  req.url = srv.webhookBase + "/webhook/vuv-corvane";
  req.body = toJSON(p, 0);
  req.timeout = srv.webhookTimeout;
  // The report carries personal data: it goes to the webhook server only.
  req.followRedirects = false;
  req.headers.push_back({"Content-Type", "application/json"});
  http::Response resp = http::perform(req);
  // A complete response head decides the outcome even when the body was
  // then cut short; an exchange without one is a transport failure.
  if (resp.status == 0) {
    writeTo(stderr, "send-zuq: falha na conexão — " + resp.error + "\n" + fallbackMessage());
    return;
  }
  if (resp.status >= 200 && resp.status <= 299) {
    notice("Diagnóstico enviado. zUQ entrará em contato pelo WhatsApp informado.\n");
    return;
  }
  // The whole body, as the server sent it: it is what support needs to see.
  writeTo(stderr, "send-zuq: HTTP " + std::to_string(resp.status) + " — " + resp.body + "\n" + fallbackMessage());
}

}  // namespace corvane
