#include "cli/app.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "autoupdate/autoupdate.h"
#include "base/cleanup.h"
#include "base/text.h"
#include "cli/console.h"
#include "cli/delivery.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "cli/outputs.h"
#include "cli/report_run.h"
#include "cli/run_table.h"
#include "cli/tlsquick.h"
#include "collect/host/hostinv.h"

namespace corvane {

namespace {

RunRequest requestOf(const Options& o) {
  RunRequest r;
  r.nome = o.Nome;
  r.email = o.Email;
  r.desc = o.Desc;
  r.url = o.URL;
  r.pageSpeed = !o.NoPageSpeed;
  r.host = o.Host;
  r.replay = o.Replay;
  r.replayInterval = o.ReplayInterval;
  r.skip = o.SkipSteps;
  r.speedMaxMB = o.SpeedMaxMB;
  return r;
}

// -share: the link is made from the finished record, before the output.
// A failure is told on standard error and never changes the exit status.
void shareRun(const Options& o, const DiagData& d) {
  ShareLinkResult share = PrepareShareLink(d, !o.NoAnonymize);
  if (!share.Error.empty()) {
    errOut("share: erro preparando payload: " + share.Error + "\n");
    return;
  }
  std::string uerr;
  std::string link = uploadShareToR2(share.Hash, share.JSON, &uerr);
  if (!uerr.empty()) {
    errOut("share: upload R2 falhou: " + uerr + "\n");
    return;
  }
  errOut("\n🔗 Link compartilhável (válido 7d): " + link + "\n");
  if (share.Anonymized) errOut("   (payload anonimizado — use -no-anonymize para link sem redação)\n");
}

int runOnce(const std::vector<std::string>& args);

}  // namespace

int runMain(const std::vector<std::string>& args) {
  cleanup::installSignalHandlers();
  int rc = runOnce(args);
  // Output that never reached standard output (a full disk, a closed pipe)
  // is a failed run, whatever was done before.
  if (int e = stdoutError().load(); e != 0) {
    errOut("saída padrão: " + errnoText(e) + "\n");
    return 1;
  }
  return rc;
}

namespace {

int runOnce(const std::vector<std::string>& args) {
  Options o;
  std::string perr, diag;
  if (!parseOptions(args, o, &perr, &diag)) {
    errOut(diag);
    errOut("corvane cli: " + perr + "\n");
    return 1;
  }

  // Answered before the update check: packaging scripts and support staff
  // ask for the version on machines that may have no network at all.
  if (o.Version) {
    out(std::string("corvane-cli ") + kVersion + "\n");
    return 0;
  }
  if (o.JSONSchema) {
    out(jsonSchema());
    return 0;
  }

  // Every file the run will write is tried now, not after minutes of
  // probing.
  if (std::string e = checkDestinations(o); !e.empty()) {
    errOut("erro: " + e + "\n");
    return 1;
  }

  // Quick TLS mode: the audit alone, no update check, no other collector.
  if (!o.TLS.empty()) return runTLSQuick(o);

  if (!o.NoAutoUpdate) {
    // This build runs on Linux: the Download line must offer the Linux build.
    CheckResult r = Check(kVersion, kPlatformKey);
    if (r.UpdateAvailable) errOut(FormatNotice(r));
  }

  if (o.SendZuq && o.Phone.empty()) {
    errOut("erro: -phone é obrigatório com -send-zuq\n");
    return 1;
  }

  if (o.ScheduleHours > 0) {
    runScheduleMode(o.ScheduleHours, o.ScheduleOut, o.URL, !o.NoPageSpeed, o.Metrics, o.PushGateway);
    return 0;
  }

  if (!o.JSON && !IsCurrentProcessElevated()) {
    // The one text of ours that carries escapes (its colour): written raw.
    // Colour only on a terminal that wants it: escapes in a log file or a
    // ticket are noise.
    const std::string warning = "[!] Executando SEM privilegios de root.";
    if (colourOnStderr()) writeRaw(stderr, "\033[31m" + warning + "\033[0m\n");
    else errOut(warning + "\n");
    errOut("    Coletas degradadas: SMART do disco, criptografia de disco (LUKS), regras do firewall, parte do journal.\n");
    errOut("    Para coleta completa: rode novamente com sudo.\n");
    errOut("\n");
  }

  const Time started = now();
  RunHooks hooks;
  // JSON mode and -quiet keep standard output for the document or report alone.
  if (!o.JSON && !o.Quiet) hooks.progress = [](int pct, const std::string& text) { out(progressLine(pct, text)); };
  hooks.warn = errOut;
  DiagData d = walkRun(runSteps(), requestOf(o), liveCollectors(), hooks);

  // The record is finished here, once, before anything is written: from
  // this line on every output (text, JSON, HTML, metrics, share payload,
  // webhook) reads it and none changes it.
  FinishRecord(d);
  const DiagData& record = d;
  const std::string report = RenderReport(record);
  const MetricsRun timing{started, std::chrono::duration_cast<Duration>(now() - started)};

  if (o.Share) shareRun(o, record);
  const int rc = deliverRun(o, record, report, timing);
  // A delivery failure keeps its own status; the verdict is for a run
  // whose report was delivered.
  if (rc != 0 || !o.ExitCode) return rc;
  return exitStatusOfRun(record);
}

}  // namespace

}  // namespace corvane
