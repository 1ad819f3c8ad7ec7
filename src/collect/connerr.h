// Reading connection errors: a refusal proves that the peer is up.
#pragma once

#include <string_view>

namespace corvane {

// ASCII-only case-insensitive substring test (folds A-Z only, so accented
// text is compared byte for byte).
bool containsFold(std::string_view text, std::string_view fragment);

// True when a connection error says the peer refused or reset the
// connection ("refused", "recusada", "reset", "actively refused"), in any
// ASCII case.
bool isConnRefused(std::string_view err);

}  // namespace corvane
