// Records of the analysis layer: findings, cross-signal correlations and the
// 0-100 severity score.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// One diagnosed problem as the analyst reads it. The finished record keeps
// the run's findings (DiagData::Findings) in the order the report ranks them.
struct Finding {
  std::string ID;          // stable rule identifier, e.g. "DNS_SLOW"
  std::string Category;    // "Wi-Fi", "DNS", "Rede", "M365", ...
  std::string Severity;    // "CRITICO", "ALERTA" or "AVISO"
  std::string Tension;     // what the customer feels
  std::string Mechanism;   // what was measured that explains it
  std::string OwnerRole;   // who acts
  std::string Artifact;    // where the work is recorded
  std::string Timeline;    // how soon to act
  std::string Title;
  std::string Detail;      // may be empty
  std::string NextAction;
  int Score = 0;           // impact, 0-100
  int Confidence = 0;      // diagnostic certainty in percent, 0-100

  // True when the whole tension-first block is filled. Blank strings count
  // as filled: only the raw emptiness is tested.
  bool HasTensionFirst() const;
};

// What a field may reveal about the customer once written out: free text
// built from measured values (addresses, host and network names) is masked
// in a shared, anonymised copy.
enum class FieldPrivacy { None, FreeText };

// Every field of a finding, in the order the JSON gives them, with its key,
// its description and what it may reveal. This one list drives the JSON
// writer, and through it the published schema and the sanitiser's walk, and
// the share anonymiser: a field added here reaches all of them.
// fn(key, member, description, privacy); F is Finding or const Finding.
template <class F, class Fn>
void forEachFindingField(F& f, Fn&& fn) {
  using P = FieldPrivacy;
  fn("ID", f.ID, "Stable identifier of the rule that raised the finding, e.g. DNS_SLOW.", P::None);
  fn("Severity", f.Severity, "CRITICO, ALERTA or AVISO.", P::None);
  fn("Category", f.Category, "Area of the problem: Wi-Fi, DNS, Rede, M365, ...", P::None);
  fn("Title", f.Title, "One line, as the report's Top 3 shows it.", P::FreeText);
  fn("Tension", f.Tension, "What the customer feels; empty in the short form.", P::FreeText);
  fn("Mechanism", f.Mechanism, "What was measured that explains it; empty in the short form.", P::FreeText);
  fn("Owner", f.OwnerRole, "Who acts on it.", P::None);
  fn("Artifact", f.Artifact, "Where the work is recorded.", P::None);
  fn("Timeline", f.Timeline, "How soon to act.", P::None);
  fn("NextAction", f.NextAction, "The next step to take.", P::FreeText);
  fn("Detail", f.Detail, "Supporting detail of the short form; often empty.", P::FreeText);
  fn("Score", f.Score, "Impact, 0-100.", P::None);
  fn("Confidence", f.Confidence, "Diagnostic certainty in percent, 0-100.", P::None);
}

void writeValue(json::Writer& w, const Finding& v);

// A conclusion drawn from two or more signals of one run. In memory only.
struct Correlation {
  std::string Title;
  std::string Detail;
  std::string Severity;                 // "info", "warn" or "critical"
  std::vector<std::string> Categories;  // area tags, not printed
};

// The run condensed into points per area and a label.
struct SeverityScore {
  int Total = 0;        // sum of the five areas, 0-100
  std::string Label;    // "OK", "AVISO", "ALERTA" or "CRITICO"
  int Network = 0;      // 0-30
  int M365 = 0;         // 0-25
  int Security = 0;     // 0-20
  int Performance = 0;  // 0-15
  int Agents = 0;       // 0-10
  std::vector<std::string> Findings;  // consolidated correlation lines
};

void writeValue(json::Writer& w, const SeverityScore& v);

}  // namespace corvane
