#include "cli/outputs.h"

#include "base/files.h"
#include "base/json_writer.h"
#include "base/text.h"
#include "base/userinfo.h"
#include "cli/console.h"
#include "cli/delivery.h"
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
        return 1;
      }
      out("Relatório salvo em: " + name + "\n");
      break;
    }
  }
  writeRunOutputs(o, d, report, timing, mode == OutputMode::JSON);
  if (o.SendZuq)
    sendToZuq(d.Nome, d.Email, o.Phone, report, redactURLPassword(o.URL), o.Analyst, d.SeverityScore, d.Sys, d.Sec,
              d.WAN);
  if (mode != OutputMode::JSON) out(progressLine(100, "Diagnóstico concluído."));
  return 0;
}

void writeRunOutputs(const Options& o, const DiagData& d, const std::string& report, const MetricsRun& run,
                     bool quiet) {
  if (!o.HTML.empty()) {
    if (std::string e = writeFileSafely(o.HTML, renderHTML(d, report)); !e.empty())
      errOut("salvar html: " + e + "\n");
    else if (!quiet)
      out("Relatório HTML salvo em: " + o.HTML + "\n");
  }
  if (!o.Metrics.empty()) {
    if (std::string e = writeFileSafely(o.Metrics, renderMetrics(d, run)); !e.empty())
      errOut("salvar métricas: " + e + "\n");
    else if (!quiet)
      out("Métricas salvas em: " + o.Metrics + "\n");
  }
}

}  // namespace corvane
