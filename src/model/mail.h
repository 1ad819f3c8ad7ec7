#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// How far one mail-protocol conversation with one target got.
struct MailProbeResult {
  std::string Host;      // from the target entry, untrimmed
  int Port = 0;
  std::string Protocol;  // upper case
  bool Reachable = false;  // TCP (plain ports) or TLS (implicit ports) connected
  std::string Banner;      // first non-empty greeting line, cut to 200 bytes
  bool STARTTLS = false;   // advertised and accepted
  bool ImplicitTLS = false;
  bool TLSHandshake = false;  // verified handshake completed
  std::string CertSubject;
  std::string CertIssuer;
  std::string CertExpiry;  // UTC, YYYY-MM-DDTHH:MM:SSZ
  int DaysToExpiry = 0;
  std::string TLSVersion;
  std::vector<std::string> Capabilities;
  long long DurationMs = 0;
  std::string Error;
};

// All mail probes of one run, in target-table order.
struct MailProbeBundle {
  std::vector<MailProbeResult> Probes;
  long long DurationMs = 0;  // wall time of the whole bundle
};

void writeValue(json::Writer& w, const MailProbeResult& v);
void writeValue(json::Writer& w, const MailProbeBundle& v);

}  // namespace corvane
