// Records of the analysis layer: findings, cross-signal correlations and the
// 0-100 severity score.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// One diagnosed problem as the analyst reads it. Kept in memory only: the
// JSON output carries the raw collector records, not our interpretation.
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
