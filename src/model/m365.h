#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// One Microsoft 365 service in trouble (a health page or a status-feed item).
struct M365HealthIssue {
  std::string Service;
  std::string Status;
  std::string Title;
  std::string Started;  // never filled
};

// Microsoft 365 service health: health-check pages plus the status feed.
struct M365HealthInfo {
  bool Probed = false;          // at least one health page answered
  bool GlobalIncident = false;  // IssuesActive > 1
  int IssuesActive = 0;
  std::vector<std::string> Services;  // affected services, no duplicates
  std::vector<M365HealthIssue> Issues;
  std::string Source;  // status-feed host when it contributed issues
  std::string Note;
  // Services whose health page did not answer (no status: a time-out, a
  // refused or broken connection). Their state is unknown, never "OK".
  std::vector<std::string> Unanswered;
};

void writeValue(json::Writer& w, const M365HealthIssue& v);
void writeValue(json::Writer& w, const M365HealthInfo& v);

}  // namespace corvane
