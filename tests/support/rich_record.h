// A full record of a troubled run, with data in every section that the
// pictures of the HTML page draw. `hostile` puts markup and quote-breaking
// text into every string a peer or the local machine could control.
#pragma once

#include <string>

#include "model/diagdata.h"

namespace corvane::testutil {

DiagData richRecord(const std::string& hostile = "");

}  // namespace corvane::testutil
