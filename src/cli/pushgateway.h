// -push-gateway: the run's metrics pushed to a Prometheus Pushgateway, for
// machines a Prometheus cannot scrape (laptops behind NAT, roaming staff).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/json_writer.h"  // Duration

namespace corvane {

inline constexpr const char* kPushJob = "corvane";

// Checks the gateway's address as typed: an http or https URL with a host,
// no query or fragment. "" or the reason.
std::string checkPushGatewayURL(std::string_view url);

// Where one machine's metrics go: <url>/metrics/job/corvane/instance/<name>.
// A name that is not plain ([A-Za-z0-9._-]) goes in the gateway's base64
// form (instance@base64/...), so no character can change the path.
std::string pushGroupURL(std::string_view url, std::string_view instance);

// PUT of the metrics text: it replaces what this machine pushed before, so a
// series the run no longer measured does not linger. "" or the error, with
// any password of the URL masked.
std::string pushMetrics(std::string_view url, std::string_view instance, const std::string& text,
                        Duration timeout = std::chrono::seconds(10));

// This machine's name, the instance of its pushes when the record has none.
std::string localHostName();

}  // namespace corvane
