#include "model/analysis.h"

namespace corvane {

bool Finding::HasTensionFirst() const {
  return !Tension.empty() && !Mechanism.empty() && !OwnerRole.empty() &&
         !Artifact.empty() && !Timeline.empty();
}

void writeValue(json::Writer& w, const Finding& v) {
  w.beginObject();
  forEachFindingField(v, [&w](const char* key, const auto& member, const char* description, FieldPrivacy) {
    w.describe(description);
    w.field(key, member);
  });
  w.endObject();
}

void writeValue(json::Writer& w, const SeverityScore& v) {
  w.beginObject();
  w.field("Total", v.Total);
  w.field("Label", v.Label);
  w.field("Network", v.Network);
  w.field("M365", v.M365);
  w.field("Security", v.Security);
  w.field("Performance", v.Performance);
  w.field("Agents", v.Agents);
  w.field("Findings", v.Findings);  // null until a correlation adds a line
  w.endObject();
}

}  // namespace corvane
