// Internals shared by the three rule groups of the findings catalogue.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/diagdata.h"

namespace corvane::findings {

// A rule's constant part: the fields that never depend on the data.
Finding makeTemplate(std::string id, std::string category, std::string severity, int score,
                     int confidence, std::string owner, std::string artifact, std::string timeline);

// The text trimmed of surrounding white space (Unicode spaces included), or
// "-" when nothing is left. Rules use it wherever a collected value may be
// blank, so the analyst never reads a sentence with a hole in it.
std::string dashForm(std::string_view s);

// "%v" of a list of numbers: [22 80 443].
std::string intList(const std::vector<int>& v);

// "%v" of a bool.
inline const char* boolText(bool b) { return b ? "true" : "false"; }

// The Microsoft 365 service-status page without and with its scheme.
std::string statusPage();
std::string statusPageURL();
// "TomTicket + <admin centre host>".
std::string adminArtifact();

void appendNetworkFindings(const DiagData& d, std::vector<Finding>& out);
void appendHostFindings(const DiagData& d, std::vector<Finding>& out);
void appendServiceFindings(const DiagData& d, std::vector<Finding>& out);
// The quick look's root cause as a finding of its own, with the findings
// that are only its consequences folded into it.
void applyRootCause(const DiagData& d, std::vector<Finding>& out);

// The antivirus pair is kept in the catalogue for completeness but never
// fires on Linux (see findings_host.cpp for the reason).
const Finding& avDisabledTemplate();
const Finding& avMissingTemplate();

}  // namespace corvane::findings
