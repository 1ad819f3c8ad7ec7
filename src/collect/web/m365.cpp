#include "collect/web/m365.h"

#include <algorithm>
#include <thread>

#include "net/http.h"
#include "base/json_read.h"
#include "base/text.h"
#include "model/endpoints.h"

namespace corvane {

namespace m365 {

namespace {

const char* kUserAgent = "ORVELTA-Corvane/2.7";

// One GET under the shared deadline; status 0 means no answer at all.
http::Response get(const Context& ctx, const std::string& url, Duration each, long long cap) {
  Duration d = ctx.limit(each);
  if (ctx.stop.stop_requested() || d <= Duration::zero()) {
    http::Response none;
    none.error = ctx.doneReason();
    return none;
  }
  http::Request req;
  req.url = url;
  req.timeout = d;
  req.stop = ctx.stop;
  req.userAgent = kUserAgent;
  req.maxBody = cap;
  return http::perform(req);
}

}  // namespace

HealthEndpoints defaultHealthEndpoints() {
  HealthEndpoints ep;
  ep.pages = {
      {"Outlook", "https://" + endpoints::kOutlook + "/owa/healthcheck.htm"},
      {"Teams", "https://" + endpoints::kTeamsWeb + "/api/healthcheck/v1/healthCheck"},
      {"Azure AD", "https://" + endpoints::kAzureLogin + "/common/healthcheck"},
  };
  ep.feedURL = "https://" + endpoints::kStatusHost + "/api/v2/status.json";
  ep.feedHost = endpoints::kStatusHost;
  return ep;
}

bool pageInTrouble(int status, std::string_view body) {
  if (status == 503 || status == 504) return true;
  std::string low = toLower(body);
  return contains(low, "service unavailable") || contains(low, "maintenance");
}

std::string parseStatusFeed(std::string_view body, std::vector<M365HealthIssue>& out) {
  nlohmann::json v;
  if (auto e = jsonread::decode(body, v); !e.empty()) return e;
  jsonread::Object o(v, "statusFeed");
  std::vector<M365HealthIssue> got;
  if (const auto* issues = o.array("issues")) {
    for (const auto& item : *issues) {
      jsonread::Object it(item, "statusFeedIssue");
      M365HealthIssue i;
      it.str("serviceName", i.Service);
      it.str("status", i.Status);
      it.str("title", i.Title);
      if (!it.ok()) return it.err();
      got.push_back(std::move(i));
    }
  }
  if (!o.ok()) return o.err();
  out = std::move(got);
  return "";
}

std::vector<M365HealthIssue> tryStatusOfficeRSS(const Context& ctx, const HealthEndpoints& ep) {
  http::Response resp = get(ctx, ep.feedURL, ep.each, kFeedBodyCap);
  if (resp.status != 200 || !resp.ok()) return {};
  std::vector<M365HealthIssue> issues;
  if (!parseStatusFeed(resp.body, issues).empty()) return {};
  return issues;
}

M365HealthInfo getM365Health(const HealthEndpoints& ep) {
  M365HealthInfo h;
  Context ctx = Context{}.withLimit(ep.overall);
  auto addService = [&](const std::string& name) {
    if (std::find(h.Services.begin(), h.Services.end(), name) == h.Services.end()) h.Services.push_back(name);
  };
  // Every page and the feed at once: each is a different service, and one
  // that stays silent must not cost the others their time. They are read
  // back in the pages' order.
  std::vector<http::Response> answers(ep.pages.size());
  std::vector<M365HealthIssue> feed;
  {
    std::vector<std::jthread> asks;
    for (size_t i = 0; i < ep.pages.size(); ++i)
      asks.emplace_back([&, i] { answers[i] = get(ctx, ep.pages[i].url, ep.each, kPageBodyCap); });
    asks.emplace_back([&] { feed = tryStatusOfficeRSS(ctx, ep); });
  }
  for (size_t i = 0; i < ep.pages.size(); ++i) {
    const auto& page = ep.pages[i];
    const http::Response& resp = answers[i];
    // An answer whose body then broke still counts as an answer.
    if (resp.status == 0) {
      h.Unanswered.push_back(page.service);
      continue;
    }
    h.Probed = true;
    if (!pageInTrouble(resp.status, resp.body)) continue;
    std::string reason = resp.reason.empty() ? http::statusText(resp.status) : resp.reason;
    h.IssuesActive++;
    h.Services.push_back(page.service);
    h.Issues.push_back(M365HealthIssue{page.service, "degraded", trimSpace(strf("HTTP %d %s", resp.status, reason.c_str())), ""});
  }
  if (!feed.empty()) {
    h.IssuesActive += static_cast<int>(feed.size());
    for (auto& i : feed) {
      addService(i.Service);
      h.Issues.push_back(std::move(i));
    }
    h.Source = ep.feedHost;
  }
  h.GlobalIncident = h.IssuesActive > 1;
  if (!h.Probed) h.Note = "Sem conectividade com endpoints M365 — diagnóstico de status indisponível";
  // "Normally" only when every page answered: a page that stayed silent is
  // unknown, not healthy.
  else if (h.IssuesActive == 0 && h.Unanswered.empty()) h.Note = "Endpoints M365 respondem normalmente";
  else if (h.IssuesActive == 0)
    h.Note = "Sem resposta de " + join(h.Unanswered, ", ") + " — status desses serviços desconhecido";
  return h;
}

}  // namespace m365

M365HealthInfo GetM365Health() {
  try {
    return m365::getM365Health(m365::defaultHealthEndpoints());
  } catch (const std::exception&) {
    M365HealthInfo h;
    h.Note = "Sem conectividade com endpoints M365 — diagnóstico de status indisponível";
    return h;
  }
}

}  // namespace corvane
