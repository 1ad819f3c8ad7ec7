// Credentials typed into a URL ("https://user:secret@host/"): the request
// may use them, nothing shown or sent elsewhere may carry the secret.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The URL with the password of its userinfo replaced by "***"
// ("https://user:***@host/"); a URL without a password comes back as it is.
std::string redactURLPassword(std::string_view url);

// The URL without its userinfo ("https://host/"), for probes that only want
// the host.
std::string stripURLUserinfo(std::string_view url);

// The userinfo as typed, "user:secret" ("" when the URL has no password).
std::string urlUserinfoWithPassword(std::string_view url);

// Hides the password of `url` wherever `text` repeats it: "user:secret@"
// becomes "user:***@", and the bare secret "***" when it is long enough
// (4 characters or more) not to match ordinary words.
void hideURLPasswordIn(std::string& text, std::string_view url);

}  // namespace corvane
