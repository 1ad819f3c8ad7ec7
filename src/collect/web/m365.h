// Microsoft 365 service health: the public health-check pages of three front
// ends plus Microsoft's status feed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "model/m365.h"

namespace corvane {

M365HealthInfo GetM365Health();

namespace m365 {

struct HealthEndpoints {
  struct Page {
    std::string service;  // "Outlook", "Teams", "Azure AD"
    std::string url;
  };
  std::vector<Page> pages;  // asked at once, reported in this order
  std::string feedURL;
  std::string feedHost;  // reported as the source of feed issues
  Duration overall = std::chrono::seconds(10);
  Duration each = std::chrono::seconds(5);
};
HealthEndpoints defaultHealthEndpoints();

M365HealthInfo getM365Health(const HealthEndpoints& ep);
// The status feed's issues; empty on any failure.
std::vector<M365HealthIssue> tryStatusOfficeRSS(const Context& ctx, const HealthEndpoints& ep);

// A health page is in trouble on 503/504 or when its (lower-cased) body
// mentions "service unavailable" or "maintenance".
bool pageInTrouble(int status, std::string_view body);
// Issues of one status-feed document; "" or the decoder's error.
std::string parseStatusFeed(std::string_view body, std::vector<M365HealthIssue>& out);

inline constexpr long long kPageBodyCap = 8192;
inline constexpr long long kFeedBodyCap = 1 << 20;

}  // namespace m365
}  // namespace corvane
