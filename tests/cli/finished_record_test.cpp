// Every output of a run reads the finished record and leaves it as it was:
// the text, the JSON, the HTML page, the metrics, the share payload and the
// webhook payload, in whatever order the front end calls them.
#include <gtest/gtest.h>

#include <functional>

#include "base/json_writer.h"
#include "cli/delivery.h"
#include "report/build.h"
#include "report/formatter.h"
#include "report/html.h"
#include "report/metrics.h"
#include "report/schedule_summary.h"
#include "support/rich_record.h"

namespace corvane {
namespace {

TEST(FinishedRecord, NoRendererChangesIt) {
  for (const std::string& hostile : {std::string(), std::string("\x1b[31m<img src=x>\"\\\n\x07ana@x.com 10.1.2.3")}) {
    SCOPED_TRACE(hostile.empty() ? "plain" : "hostile");
    DiagData d = testutil::richRecord(hostile);
    d.MSPHealth.reset();
    FinishRecord(d, [](const std::optional<NetInfo>&) {
      MSPHealth m;
      m.DefaultGateway = "192.168.15.1";
      m.Findings = {"Gateway não responde"};
      return m;
    });
    const DiagData& record = d;
    const std::string before = toJSON(record, 2);
    const std::string report = RenderReport(record);

    const std::pair<const char*, std::function<std::string()>> renderers[] = {
        {"text", [&] { return RenderReport(record); }},
        {"formatter", [&] {
           txtFormatter f;
           buildReport(f, record);
           return f.result();
         }},
        {"json", [&] { return toJSON(record, 2); }},
        {"html", [&] { return renderHTML(record, report); }},
        {"metrics", [&] { return renderMetrics(record, MetricsRun{record.GeneratedAt, std::chrono::seconds(5)}); }},
        {"share anonymised", [&] { return PrepareShareLink(record, true).JSON; }},
        {"share as is", [&] { return PrepareShareLink(record, false).JSON; }},
        {"webhook", [&] {
           return toJSON(buildZuqPayload(record.Nome, record.Email, "5511999990000", report, "", "",
                                         record.SeverityScore, record.Sys, record.Sec, record.WAN),
                         0);
         }},
        {"schedule sample", [&] { return scheduleSampleOf(record, 1, record.GeneratedAt, "a.txt", true).file; }},
    };
    for (const auto& [name, render] : renderers) {
      SCOPED_TRACE(name);
      const std::string first = render();
      EXPECT_FALSE(first.empty());
      EXPECT_EQ(toJSON(record, 2), before);
      EXPECT_EQ(render(), first);  // rendering again gives the same bytes
    }
    EXPECT_EQ(RenderReport(record), report);
  }
}

}  // namespace
}  // namespace corvane
