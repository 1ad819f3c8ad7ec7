#include "cli/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/text.h"
#include "cli/console.h"
#include "report/html.h"

namespace corvane {

std::string writeFileAtomic(const std::string& path, const std::string& text) {
  // The temporary name starts with a dot and does not end in ".prom", so the
  // textfile collector, which reads only "*.prom", never picks it up.
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string tmpl = dir + "." + base + ".tmp-XXXXXX";
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return "create temporary file for " + path + ": " + errnoText(errno);
  auto fail = [&](const std::string& what, int err) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return what + " " + path + ": " + errnoText(err);
  };
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("write", n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
  if (::fchmod(fd, 0644) != 0) return fail("chmod", errno);
  // Flushed before the rename: after a crash the name points at whole
  // content, the old or the new.
  if (::fsync(fd) != 0) return fail("sync", errno);
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    return "close " + path + ": " + errnoText(e);
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    return "rename " + path + ": " + errnoText(e);
  }
  return "";
}

void writeRunOutputs(const Options& o, const DiagData& d, const std::string& report, const MetricsRun& run,
                     bool quiet) {
  if (!o.HTML.empty()) {
    if (std::string e = writeFileAtomic(o.HTML, renderHTML(d, report)); !e.empty())
      errOut("salvar html: " + e + "\n");
    else if (!quiet)
      out("Relatório HTML salvo em: " + o.HTML + "\n");
  }
  if (!o.Metrics.empty()) {
    if (std::string e = writeFileAtomic(o.Metrics, renderMetrics(d, run)); !e.empty())
      errOut("salvar métricas: " + e + "\n");
    else if (!quiet)
      out("Métricas salvas em: " + o.Metrics + "\n");
  }
}

}  // namespace corvane
