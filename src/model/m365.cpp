#include "model/m365.h"

namespace corvane {

void writeValue(json::Writer& w, const M365HealthIssue& v) {
  w.beginObject();
  w.field("Service", v.Service);
  w.field("Status", v.Status);
  w.field("Title", v.Title);
  w.field("Started", v.Started);
  w.endObject();
}

void writeValue(json::Writer& w, const M365HealthInfo& v) {
  w.beginObject();
  w.field("Probed", v.Probed);
  w.field("GlobalIncident", v.GlobalIncident);
  w.field("IssuesActive", v.IssuesActive);
  w.field("Services", v.Services);
  w.field("Issues", v.Issues);
  w.field("Source", v.Source);
  w.field("Note", v.Note);
  w.fieldOmitEmpty("Unanswered", v.Unanswered);
  w.endObject();
}

}  // namespace corvane
