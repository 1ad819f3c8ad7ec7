// Result record of the internet-exposure lookup of the public address.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace corvane {

// What the InternetDB service knows about the public address.
struct WANExposure {
  std::string IP;  // the address asked about, not the one in the reply
  std::vector<int> Ports;  // reply order
  std::vector<std::string> Vulns;  // CVE identifiers
  std::vector<std::string> Hostnames;
  std::vector<std::string> Tags;
  bool Found = false;  // the service has a record for the address
  std::string Error;
  // Not part of the JSON form: the reply carried the list (possibly empty),
  // so it is written as [] rather than null like a list never filled.
  bool PortsFilled = false;
  bool VulnsFilled = false;
  bool HostnamesFilled = false;
  bool TagsFilled = false;
};

void writeValue(json::Writer& w, const WANExposure& v);

// The 12 TCP ports that should never be reachable from the internet.
const std::vector<int>& dangerousPorts();

}  // namespace corvane
