#include "cli/outputs.h"

#include "base/files.h"
#include "base/json_writer.h"
#include "base/text.h"
#include "base/userinfo.h"
#include "cli/console.h"
#include "cli/delivery.h"
#include "cli/pushgateway.h"
#include "cli/run_table.h"
#include "report/html.h"

namespace corvane {

OutputMode outputModeOf(const Options& o) {
  if (o.JSON) return OutputMode::JSON;
  if (o.Stdout) return OutputMode::Stdout;
  return OutputMode::File;
}

int deliverRun(const Options& o, const DiagData& d, const std::string& report, const MetricsRun& timing) {
  const OutputMode mode = outputModeOf(o);
  const NoticeStream notices(mode == OutputMode::JSON || o.Quiet);
  switch (mode) {
    case OutputMode::JSON:
      out(toJSON(d, 2) + "\n");
      break;
    case OutputMode::Stdout:
      out(report + "\n");
      break;
    case OutputMode::File: {
      // The time is taken anew here, not GeneratedAt: the name says when
      // the file was written.
      const std::string name = o.Out.empty() ? "corvane_" + formatFileStamp(now()) + ".txt" : o.Out;
      if (std::string e = writeFileSafely(name, report); !e.empty()) {
        errOut("salvar arquivo: " + e + "\n");
        errOut("O relatório segue na saída padrão.\n");
        out(report + "\n");
        return 1;
      }
      notice("Relatório salvo em: " + name + "\n");
      break;
    }
  }
  writeRunOutputs(o, d, report, timing);
  if (o.SendZuq)
    sendToZuq(d.Nome, d.Email, o.Phone, report, redactURLPassword(o.URL), o.Analyst, d.SeverityScore, d.Sys, d.Sec,
              d.WAN);
  if (mode != OutputMode::JSON && !o.Quiet) out(progressLine(100, "Diagnóstico concluído."));
  return 0;
}

std::string checkDestinations(const Options& o) {
  std::vector<std::pair<std::string, std::string>> dests;  // option, path
  const bool schedule = o.TLS.empty() && o.ScheduleHours > 0;
  if (!o.TLS.empty()) {
    // The quick mode writes its section to -out only when asked.
    if (!o.JSON && !o.Out.empty()) dests.emplace_back("-out", o.Out);
  } else if (!schedule && outputModeOf(o) == OutputMode::File) {
    // The default name is made at the end; its folder is the current one.
    dests.emplace_back("-out", o.Out.empty() ? "corvane_" + formatFileStamp(now()) + ".txt" : o.Out);
  }
  if (!o.HTML.empty() && !schedule) dests.emplace_back("-html", o.HTML);
  if (!o.Metrics.empty()) dests.emplace_back("-metrics", o.Metrics);
  for (const auto& [opt, path] : dests)
    if (std::string e = checkWritable(path); !e.empty()) return opt + " " + path + ": " + e;
  return "";
}

void writeRunOutputs(const Options& o, const DiagData& d, const std::string& report, const MetricsRun& run) {
  if (!o.HTML.empty()) {
    if (std::string e = writeFileSafely(o.HTML, renderHTML(d, report)); !e.empty())
      errOut("salvar html: " + e + "\n");
    else
      notice("Relatório HTML salvo em: " + o.HTML + "\n");
  }
  if (!o.Metrics.empty() || !o.PushGateway.empty()) {
    const std::string metrics = renderMetrics(d, run);
    if (!o.Metrics.empty()) {
      if (std::string e = writeFileSafely(o.Metrics, metrics); !e.empty())
        errOut("salvar métricas: " + e + "\n");
      else
        notice("Métricas salvas em: " + o.Metrics + "\n");
    }
    if (!o.PushGateway.empty()) pushRunMetrics(o.PushGateway, d, metrics);
  }
}

void pushRunMetrics(const std::string& gateway, const DiagData& d, const std::string& metrics, bool tellSuccess) {
  const std::string instance = d.Sys && !d.Sys->Hostname.empty() ? d.Sys->Hostname : localHostName();
  if (std::string e = pushMetrics(gateway, instance, metrics); !e.empty())
    errOut("enviar métricas ao Pushgateway " + redactURLPassword(gateway) + ": " + e + "\n");
  else if (tellSuccess)
    notice("Métricas enviadas ao Pushgateway: " + redactURLPassword(gateway) + "\n");
}

}  // namespace corvane
