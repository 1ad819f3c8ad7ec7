// Schedule mode: light hourly samples written as complete reports, to catch
// an intermittent problem over a working day.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/files.h"
#include "base/text.h"
#include "cli/console.h"
#include "cli/delivery.h"
#include "cli/outputs.h"
#include "cli/report_run.h"
#include "cli/run_table.h"
#include "report/metrics.h"
#include "report/schedule_summary.h"

namespace corvane {

namespace {

std::string clockText(Time t) { return formatDateBR(t).substr(11); }  // HH:MM:SS

bool isDir(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Rounds to whole seconds, halves away from zero.
Duration roundToSecond(Duration d) {
  using std::chrono::seconds;
  const long long s = std::chrono::nanoseconds(seconds(1)).count();
  long long n = d.count();
  long long r = n >= 0 ? (n + s / 2) / s : -((-n + s / 2) / s);
  return Duration(r * s);
}

// After every sample, so a schedule stopped early keeps them: the summary
// page and the CSV of all samples so far, and the metrics of this sample.
// They add no line to standard output; a failure is told on standard error.
void writeScheduleOutputs(const std::string& dir, int hours, const ScheduleEnv& env, const DiagData& d, Time start,
                          const std::string& path, bool saved, std::vector<ScheduleSample>& samples) {
  samples.push_back(scheduleSampleOf(d, static_cast<int>(samples.size()) + 1, start, path, saved));
  auto in = [&](const char* name) {
    return (std::filesystem::path(dir) / name).lexically_normal().string();
  };
  if (std::string e = writeFileSafely(in("corvane_schedule_resumo.html"), scheduleSummaryHTML(samples, hours, dir));
      !e.empty())
    errOut("schedule: falha ao salvar resumo: " + e + "\n");
  if (std::string e = writeFileSafely(in("corvane_schedule.csv"), scheduleCSV(samples)); !e.empty())
    errOut("schedule: falha ao salvar resumo: " + e + "\n");
  if (!env.metricsFile.empty() || !env.pushGateway.empty()) {
    MetricsRun run{start, std::chrono::duration_cast<Duration>(d.GeneratedAt - start),
                   static_cast<int>(samples.size()), hours};
    const std::string metrics = renderMetrics(d, run);
    if (!env.metricsFile.empty()) {
      if (std::string e = writeFileSafely(env.metricsFile, metrics); !e.empty()) errOut("salvar métricas: " + e + "\n");
    }
    if (!env.pushGateway.empty()) pushRunMetrics(env.pushGateway, d, metrics, false);
  }
}

// Saves a sample under a name of its own, which goes to `path`. The local
// start time to the second names it, as it always has. When that name is
// taken (the clock went back an hour at the end of summer time, so two
// samples an hour apart read the same local time, or was set back), the UTC
// offset tells them apart ("..._013000_UTC+0000.txt"), then a counter
// ("..._UTC+0000-2.txt"). A sample never replaces any file: the name is
// taken atomically, or the next one is tried. Readers of the folder keep
// their glob (corvane_schedule_*.txt), the plain name sorts before its
// variants, and the CSV names each sample's own file.
std::string saveSample(const std::string& dir, Time start, const std::string& report, std::string& path) {
  const std::string stamp = "corvane_schedule_" + formatFileStamp(start);
  const std::string zoned = stamp + "_UTC" + utcOffsetText(start);
  std::string err;
  for (int n = 0; n < 100; ++n) {
    const std::string name = n == 0 ? stamp : n == 1 ? zoned : zoned + strf("-%d", n);
    // Joined and cleaned like a path ("./x" + name gives "x/name").
    path = (std::filesystem::path(dir) / (name + ".txt")).lexically_normal().string();
    // Written through a temporary and renamed: a full disk or an
    // interruption leaves no half sample behind.
    bool taken = false;
    err = writeNewFile(path, report, &taken);
    if (!taken) return err;
  }
  return err;
}

}  // namespace

std::string mkdirAll(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "";
    return "mkdir " + dir + ": " + errnoText(ENOTDIR);
  }
  // Parent first (trailing slashes and the last element stripped).
  size_t i = dir.size();
  while (i > 0 && dir[i - 1] == '/') --i;
  size_t j = i;
  while (j > 0 && dir[j - 1] != '/') --j;
  if (j > 1) {
    std::string e = mkdirAll(dir.substr(0, j - 1));
    if (!e.empty()) return e;
  }
  if (::mkdir(dir.c_str(), 0755) != 0) {
    int e = errno;
    // Someone else may have created it meanwhile, or the name ended in "..".
    if (isDir(dir)) return "";
    return "mkdir " + dir + ": " + errnoText(e);
  }
  return "";
}

ScheduleEnv defaultScheduleEnv() {
  ScheduleEnv env;
  env.now = [] { return now(); };
  env.sleep = [](Duration d) { std::this_thread::sleep_for(d); };
  env.collect = liveCollectors();
  env.mspHealth = liveMSPHealth();
  return env;
}

int runSchedule(int hours, const std::string& outDir, const std::string& urlFlag, bool includePageSpeed,
                const ScheduleEnv& env) {
  const std::string dir = outDir.empty() ? "./corvane-schedule" : outDir;
  if (std::string e = mkdirAll(dir); !e.empty()) {
    errOut("schedule: falha ao criar dir: " + e + "\n");
    return 1;
  }
  out(strf("Schedule mode: %d amostras (1/hora) salvando em %s\n", hours, dir.c_str()));
  out("Pressione Ctrl+C para encerrar antes do tempo.\n\n");

  // The rows are walked silently: a sample prints its own lines only.
  RunHooks hooks;
  hooks.clock = env.now;
  hooks.guard = env.guard;
  // Errors of the guarded collectors are not shown in schedule mode; a
  // time-out is, and leaves the sample without a system record and with an empty
  // network record.
  hooks.onGuardFailure = GuardFailures::KeepSilently;
  // A collector that did not answer is named in the sample's lines; the
  // guard does not start it again while it still hangs.
  hooks.warn = [](const std::string& line) { out("  Coletor sem resposta: " + line); };
  // A sample needs only the URL test's inputs; it carries no requester
  // name, e-mail or description.
  RunRequest req;
  req.url = urlFlag;
  req.pageSpeed = includePageSpeed;

  walkRun(runSteps(kScheduleStartSteps), req, env.collect, hooks);
  const std::vector<const RunStep*> sampleSteps = runSteps(kScheduleSampleSteps);

  std::vector<ScheduleSample> samples;
  for (int k = 1; k <= hours; ++k) {
    const Time start = env.now();
    out(strf("[%s] Iniciando amostra %d/%d...\n", clockText(start).c_str(), k, hours));

    DiagData d = walkRun(sampleSteps, req, env.collect, hooks);
    FinishRecord(d, env.mspHealth);
    const DiagData& record = d;
    const std::string report = RenderReport(record);

    std::string path;
    const std::string saveErr = saveSample(dir, start, report, path);
    if (!saveErr.empty()) {
      errOut(strf("amostra %d: falha ao salvar: ", k) + saveErr + "\n");
    } else {
      const SeverityScore sev = record.SeverityScore.value_or(SeverityScore{});
      out(strf("  Amostra salva: %s (severity %d/100 [%s])\n", path.c_str(), sev.Total, sev.Label.c_str()));
    }
    writeScheduleOutputs(dir, hours, env, record, start, path, saveErr.empty(), samples);

    if (k == hours) break;
    // Start-to-start spacing: the next sample is anchored to this one's
    // start, so the schedule does not drift by the samples' duration.
    const Time next = start + std::chrono::hours(1);
    const Duration wait = std::chrono::duration_cast<Duration>(next - env.now());
    if (wait > Duration::zero()) {
      out(strf("  Aguardando até %s (%s)...\n\n", clockText(next).c_str(), goDuration(roundToSecond(wait)).c_str()));
      env.sleep(wait);
    }
  }

  out(strf("\nSchedule completo. %d amostras em %s\n", hours, dir.c_str()));
  return 0;
}

void runScheduleMode(int hours, const std::string& outDir, const std::string& urlFlag, bool includePageSpeed,
                     const std::string& metricsFile, const std::string& pushGateway) {
  ScheduleEnv env = defaultScheduleEnv();
  env.metricsFile = metricsFile;
  env.pushGateway = pushGateway;
  if (runSchedule(hours, outDir, urlFlag, includePageSpeed, env) != 0) std::exit(1);
}

}  // namespace corvane
