// The run as one self-contained HTML page for the analyst: every section of
// the text report, word for word, with a picture beside the sections where a
// picture reads faster. Nothing is fetched and nothing runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/diagdata.h"

namespace corvane {

// One block of the text report: the section title (empty for the header
// and the footer) and the lines under it.
struct ReportBlock {
  std::string title;
  std::string body;
};

// Splits a report made by the text formatter at its section titles (a
// 70-"=" rule, the title line, a rule). The first block is the header; the
// footer (a rule not followed by a title) is the last block, untitled.
std::vector<ReportBlock> splitReportSections(std::string_view report);

// `d` is a finished record (FinishRecord: sanitised, severity filled) and
// `report` the text rendered from it.
std::string renderHTML(const DiagData& d, std::string_view report);

// The figures shown as tiles in the speed section, in order; each is a label,
// the value text and its unit. New speed fields add a line here.
struct SpeedFigure {
  std::string label;
  std::string value;
  std::string unit;
};
std::vector<SpeedFigure> speedFigures(const SpeedResult& s);

}  // namespace corvane
