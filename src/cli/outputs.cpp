#include "cli/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/files.h"
#include "base/text.h"
#include "cli/console.h"
#include "report/html.h"

namespace corvane {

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
