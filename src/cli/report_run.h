// The report as a run builds it: the report frame wired to the live
// MSP-health probe, which it calls once for a record that lacks the check.
#pragma once

#include <string>

#include "model/diagdata.h"
#include "report/build.h"

namespace corvane {

// The live gateway/proxy checks, as the report frame takes them.
MSPHealthCollector liveMSPHealth();

// FinishRecord with the live MSP-health probe: what every front-end path
// calls once, after the run's rows and before any output is written.
void FinishRecord(DiagData& d);

// FinishRecord, then the text: Build with the live MSP-health probe.
std::string Build(DiagData& d);

// Replaces, in every text of the record, the credentials typed into url
// ("user:secret@" becomes "user:***@", the secret alone "***"): the URL
// test used them for its request, but the report, the JSON, the share
// payload and the webhook never carry them.
void hideURLPassword(DiagData& d, const std::string& url);

}  // namespace corvane
