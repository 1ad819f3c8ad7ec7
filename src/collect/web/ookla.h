// The Ookla speed-test CLI: running it, and reading its JSON result.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "model/speed.h"

namespace corvane {

// Reads the Ookla CLI's JSON result into the figures of `r`. Returns ""
// or the decoding error (then `r` is untouched).
std::string parseOoklaOutput(std::string_view out, SpeedResult& r);

SpeedResult runOokla(const std::string& path, Duration limit = std::chrono::seconds(90));

}  // namespace corvane
