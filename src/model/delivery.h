// Records exchanged with the maker's servers: the share-link result and the
// support-webhook payload.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// Result of preparing a share link. The payload itself is never part of the
// record's JSON form: it is the upload body, and embedding it would double
// the size of anything that logs or prints the result.
struct ShareLinkResult {
  std::string Hash;       // first 12 hex chars of SHA-256(JSON)
  std::string URL;        // "https://<share host>/r/" + Hash
  std::string ExpiresAt;  // now + 7 days, UTC, RFC 3339 without fraction
  std::string JSON;       // payload bytes; not encoded
  bool Anonymized = false;
  std::string Error;      // why no payload could be prepared
};

// Body of the support-webhook POST. Members are declared in ascending key
// order because the receiving side expects the keys sorted; the optional
// members are present only when the record they come from was collected.
struct ZuqPayload {
  std::string AnalystEmail;                 // always present, may be empty
  std::optional<std::string> ASN;           // WAN record present
  std::string Email;
  std::optional<std::string> Hostname;      // system record present
  std::optional<std::string> ISP;           // WAN record present
  std::string Nome;
  std::string Phone;                        // as typed
  std::optional<std::string> PublicIP;      // WAN record present
  std::string Report;                       // full report text
  std::optional<std::string> SerialNumber;  // security record present
  // Severity members: present when the score is; an empty finding list is
  // written as null.
  std::optional<std::vector<std::string>> SeverityFindings;
  std::optional<std::string> SeverityLabel;
  std::optional<int> SeverityScore;
  std::string Source = "corvane-cli";
  std::string URL;                          // left out when empty
  std::string Version;                      // program version
};

void writeValue(json::Writer& w, const ShareLinkResult& v);
void writeValue(json::Writer& w, const ZuqPayload& v);

}  // namespace corvane
