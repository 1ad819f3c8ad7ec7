#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "build_config.h"
#include "cli/delivery.h"
#include "cli/delivery_fixture.h"

namespace corvane {
namespace {

using namespace std::string_literals;

using testing::HttpReply;
using testing::HttpRequest;

TEST(ZuqPayloadBuild, PresenceFollowsTheRecordsAndTheURL) {
  SeverityScore sev;
  sev.Total = 42;
  sev.Label = "ALERTA";
  sev.Findings = {"[+10] perda de pacotes"};
  SysInfo sys;
  sys.Hostname = "ws01";
  SecurityInfo sec;
  sec.SerialNumber = "SN1";
  WANInfo wan;
  wan.PublicIP = "189.45.12.34";
  wan.ISP = "Vivo";
  wan.ASN = "AS18881";

  // Without -url and with an empty analyst: no "url", empty "analyst_email".
  EXPECT_EQ(toJSON(buildZuqPayload("Ana", "ana@x.com", "5511999990000", "r", "", "", std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt),
                   0),
            R"({"analyst_email":"","email":"ana@x.com","nome":"Ana","phone":"5511999990000","report":"r",)"
            R"("source":"corvane-cli","version":"4.0.0"})");

  EXPECT_EQ(toJSON(buildZuqPayload("Ana", "ana@x.com", "+55 11 99999-0000", "r", "https://www.exemplo.com.br",
                                   "analista@x.com", sev, sys, sec, wan),
                   0),
            R"({"analyst_email":"analista@x.com","asn":"AS18881","email":"ana@x.com","hostname":"ws01",)"
            R"("isp":"Vivo","nome":"Ana","phone":"+55 11 99999-0000","public_ip":"189.45.12.34","report":"r",)"
            R"("serial_number":"SN1","severity_findings":["[+10] perda de pacotes"],"severity_label":"ALERTA",)"
            R"("severity_score":42,"source":"corvane-cli","url":"https://www.exemplo.com.br","version":"4.0.0"})");

  // A score without finding lines still carries the key, as null; present
  // records with empty fields still carry theirs, as empty strings.
  SeverityScore none;
  none.Label = "OK";
  EXPECT_EQ(toJSON(buildZuqPayload("", "", "p", "", "", "", none, SysInfo{}, std::nullopt, WANInfo{}), 0),
            R"({"analyst_email":"","asn":"","email":"","hostname":"","isp":"","nome":"","phone":"p",)"
            R"("public_ip":"","report":"","severity_findings":null,"severity_label":"OK","severity_score":0,)"
            R"("source":"corvane-cli","version":"4.0.0"})");
}

class ZuqSend : public testing::MakerServersTest {
 protected:
  struct Result {
    std::string out, err;
  };
  Result send(const std::string& report = "relatório", const std::string& nome = "Ana") {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    sendToZuq(nome, "ana@x.com", "5511999990000", report, "", "", std::nullopt, std::nullopt, std::nullopt,
              std::nullopt);
    Result r;
    r.err = ::testing::internal::GetCapturedStderr();
    r.out = ::testing::internal::GetCapturedStdout();
    return r;
  }
  const std::string fallback = std::string(
                                   "webhook indisponível — relatório salvo localmente. Envie manualmente para ") +
                               build::kSupportEmail + " ou aguarde restabelecimento da conexão.\n";
};

TEST_F(ZuqSend, PostsTheEscapedPayloadAndReportsSuccess) {
  auto& srv = serve([](const HttpRequest&) { return HttpReply{200, "", {}, "{}"}; });
  // Hostile requester data and a 1 MB report: all must arrive intact.
  const std::string report = std::string(1 << 20, 'r') + "<script>alert(\"x\")</script>\n&\u2028fim";
  const std::string nome = "Ana \"<b>\"\nSilva";
  Result r = send(report, nome);
  EXPECT_EQ(r.out,
            "Enviando para zUQ...\n"
            "Diagnóstico enviado. zUQ entrará em contato pelo WhatsApp informado.\n");
  EXPECT_EQ(r.err, "");
  auto reqs = srv.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/webhook/vuv-corvane");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
  const std::string& body = reqs[0].body;
  EXPECT_EQ(body.find('<'), std::string::npos);
  EXPECT_EQ(body.find('>'), std::string::npos);
  EXPECT_EQ(body.find('&'), std::string::npos);
  EXPECT_EQ(body.find('\n'), std::string::npos);  // compact form
  EXPECT_NE(body.find("\\u003cscript\\u003e"), std::string::npos);
  EXPECT_EQ(body.rfind(R"({"analyst_email":"",)", 0), 0u);
  auto j = nlohmann::json::parse(body);
  EXPECT_EQ(j["report"], report);
  EXPECT_EQ(j["nome"], nome);
  EXPECT_FALSE(j.contains("url"));
}

TEST_F(ZuqSend, StatusDecidesSuccessAndFailuresPrintTheWholeBody) {
  const std::string body300 = std::string(299, 'z') + "!";
  struct C {
    const char* name;
    HttpReply reply;
    bool ok;
    std::string shown = "\x01";  // the body as printed, when it differs from the one sent
  };
  HttpReply cutOK{200, "", {}, "parcial"};
  cutOK.declaredLength = 4096;  // the connection closes before the body ends
  HttpReply cutErr{502, "", {}, "parcial"};
  cutErr.declaredLength = 4096;
  const C cases[] = {
      {"200 with a body cut short", cutOK, true},
      {"502 with a body cut short", cutErr, false},
      {"204", {204, "", {}, ""}, true},
      {"201", {201, "", {}, "criado"}, true},
      {"400", {400, "", {}, "telefone inválido"}, false},
      {"500 with 300 bytes", {500, "", {}, body300}, false},
      // A hostile server's body reaches the terminal cleaned.
      {"500 with escapes, NUL and C1", {500, "", {}, "a\x1b[2J\x1b]0;x\x07" "b\0c\xc2\x9b" "d\xff"s}, false,
       "a]0;xbcd\xef\xbf\xbd"},
      // An endless body stops at the client's cap.
      {"500 with 64 MiB", {500, "", {}, std::string(64 << 20, 'm')}, false, std::string(4 << 20, 'm')},
  };
  const C* current = nullptr;
  serve([&current](const HttpRequest&) { return current->reply; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    current = &c;
    Result r = send();
    if (c.ok) {
      EXPECT_EQ(r.out, "Enviando para zUQ...\nDiagnóstico enviado. zUQ entrará em contato pelo WhatsApp informado.\n");
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.out, "Enviando para zUQ...\n");
      const std::string& shown = c.shown == "\x01" ? c.reply.body : c.shown;
      EXPECT_EQ(r.err, "send-zuq: HTTP " + std::to_string(c.reply.status) + " — " + shown + "\n" + fallback);
    }
  }
}

TEST_F(ZuqSend, TransportFailuresEndInTheFallback) {
  makerServers().webhookTimeout = std::chrono::milliseconds(300);
  HttpReply never;
  never.delayMs = 60000;
  serve([never](const HttpRequest&) { return never; });
  Result r = send();
  EXPECT_EQ(r.out, "Enviando para zUQ...\n");
  const std::string prefix = "send-zuq: falha na conexão — ";
  ASSERT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
  ASSERT_GT(r.err.size(), prefix.size() + fallback.size());
  EXPECT_EQ(r.err.substr(r.err.size() - fallback.size()), fallback);
  EXPECT_EQ(r.err[r.err.size() - fallback.size() - 1], '\n');

  // A server the client does not trust is a transport failure too.
  certFile_.set("/nonexistent/ca.pem");
  makerServers().webhookTimeout = std::chrono::seconds(5);
  serve([](const HttpRequest&) { return HttpReply{200, "", {}, ""}; });
  r = send();
  EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
  EXPECT_TRUE(server_->requests().empty());
}

}  // namespace
}  // namespace corvane
