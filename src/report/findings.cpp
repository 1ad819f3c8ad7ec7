// Findings model: rank, completeness check, the Top 3 and their section.
#include <algorithm>
#include <iostream>

#include "base/text.h"
#include "base/utf8.h"
#include "model/endpoints.h"
#include "report/analysis.h"
#include "report/findings_rules.h"
#include "report/sections.h"

namespace corvane {

namespace findings {

Finding makeTemplate(std::string id, std::string category, std::string severity, int score,
                     int confidence, std::string owner, std::string artifact, std::string timeline) {
  Finding f;
  f.ID = std::move(id);
  f.Category = std::move(category);
  f.Severity = std::move(severity);
  f.Score = score;
  f.Confidence = confidence;
  f.OwnerRole = std::move(owner);
  f.Artifact = std::move(artifact);
  f.Timeline = std::move(timeline);
  return f;
}

namespace {
// White space as Unicode defines it (the same set a Go-style TrimSpace uses),
// so a value padded with non-breaking spaces still collapses to "-".
bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}
}  // namespace

std::string dashForm(std::string_view s) {
  // Walk forward once, remembering where the first and the last non-space
  // characters lie; invalid bytes count as content.
  size_t first = std::string_view::npos, last = 0, i = 0;
  while (i < s.size()) {
    auto [cp, len] = utf8::decode(s.substr(i));
    if (cp == utf8::kInvalid || !isUnicodeSpace(cp)) {
      if (first == std::string_view::npos) first = i;
      last = i + len;
    }
    i += len;
  }
  if (first == std::string_view::npos) return "-";
  return std::string(s.substr(first, last - first));
}

std::string intList(const std::vector<int>& v) {
  std::vector<std::string> parts;
  parts.reserve(v.size());
  for (int x : v) parts.push_back(std::to_string(x));
  return goList(parts);
}

std::string statusPage() { return endpoints::kPortal + endpoints::kPortalStatusPath; }
std::string statusPageURL() { return "https://" + statusPage(); }
std::string adminArtifact() { return "TomTicket + " + endpoints::kAdminCenter; }

}  // namespace findings

namespace {
std::int64_t severityWeight(const std::string& sev) {
  if (sev == "CRITICO") return 100;
  if (sev == "ALERTA") return 50;
  if (sev == "AVISO") return 20;
  return 1;
}
}  // namespace

std::int64_t findingRank(const Finding& f) {
  return severityWeight(f.Severity) * static_cast<std::int64_t>(f.Score) *
         static_cast<std::int64_t>(f.Confidence);
}

void specificityRubricGate(const Finding& f, std::ostream& err) {
  if (f.HasTensionFirst()) return;
  // A finding written in the old short form is not a defect.
  if (f.Tension.empty() && f.Mechanism.empty() && f.OwnerRole.empty()) return;
  std::vector<std::string> missing;
  if (f.Tension.empty()) missing.push_back("Tension");
  if (f.Mechanism.empty()) missing.push_back("Mechanism");
  if (f.OwnerRole.empty()) missing.push_back("OwnerRole");
  if (f.Artifact.empty()) missing.push_back("Artifact");
  if (f.Timeline.empty()) missing.push_back("Timeline");
  err << "[corvane warning] Finding " << f.ID << " incompleto (faltando: " << join(missing, ", ")
      << ") — fallback legacy\n";
  err.flush();
}

void specificityRubricGate(const Finding& f) { specificityRubricGate(f, std::cerr); }

void rankFindings(std::vector<Finding>& findings) {
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return findingRank(a) > findingRank(b); });
}

std::vector<Finding> collectFindings(const DiagData& d) {
  std::vector<Finding> out;
  findings::appendNetworkFindings(d, out);
  findings::appendHostFindings(d, out);
  findings::appendServiceFindings(d, out);
  findings::applyRootCause(d, out);
  return out;
}

std::vector<Finding> rankedFindings(const DiagData& d) {
  std::vector<Finding> all = collectFindings(d);
  rankFindings(all);
  return all;
}

std::vector<Finding> Top3(const DiagData& d) {
  std::vector<Finding> all = collectFindings(d);
  for (const auto& f : all) specificityRubricGate(f);
  rankFindings(all);
  if (all.size() > 3) all.resize(3);
  return all;
}

void writeFindingTensionFirst(formatter& f, int index, int total, const Finding& fd) {
  f.writeLine(strf("  [%d/%d] %s — %s", index, total, fd.Severity.c_str(), fd.Title.c_str()));
  f.writeLine(strf("        Categoria: %s · Confiança %d%%", fd.Category.c_str(), fd.Confidence));
  if (fd.HasTensionFirst()) {
    f.writeLine("");
    f.writeLine("        Tensão (o que o cliente sente):");
    f.writeLine("          " + fd.Tension);
    f.writeLine("");
    f.writeLine("        Mecanismo (o que o Corvane mediu):");
    f.writeLine("          " + fd.Mechanism);
    f.writeLine("");
    f.writeLine("        Próxima ação (" + fd.OwnerRole + " → " + fd.Artifact + " → " + fd.Timeline + "):");
    f.writeLine("          " + fd.NextAction);
    return;
  }
  if (!fd.Detail.empty()) f.writeLine("        Detalhe:   " + fd.Detail);
  f.writeLine("        → Próxima ação: " + fd.NextAction);
}

void writeTop3Section(formatter& f, const DiagData& d) {
  std::vector<Finding> top = Top3(d);
  if (top.empty()) return;
  f.writeSection("COMEÇA POR AQUI — TOP 3 ACHADOS");
  int total = static_cast<int>(top.size());
  for (int i = 0; i < total; ++i) {
    f.writeLine("");
    writeFindingTensionFirst(f, i + 1, total, top[i]);
  }
  f.writeLine("");
  f.writeLine("  (Achados ranqueados por severidade × impacto × certeza diagnóstica.");
  f.writeLine("   Para detalhes completos, ver seções específicas abaixo.)");
}

}  // namespace corvane
