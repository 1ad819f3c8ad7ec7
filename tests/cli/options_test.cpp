#include "cli/options.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct ParseCase {
  std::vector<std::string> args;
  bool ok;
  std::string err;
};

TEST(CliOptions, Errors) {
  ParseCase cases[] = {
      {{"-bogus"}, false, "flag provided but not defined: -bogus"},
      {{"--bogus=1"}, false, "flag provided but not defined: -bogus"},
      {{"-replay", "abc"}, false, "invalid value \"abc\" for flag -replay: parse error"},
      {{"-replay="}, false, "invalid value \"\" for flag -replay: parse error"},
      {{"-replay"}, false, "flag needs an argument: -replay"},
      {{"-replay", "99999999999"}, false, "invalid value \"99999999999\" for flag -replay: value out of range"},
      {{"-json=maybe"}, false, "invalid boolean value \"maybe\" for -json: parse error"},
      {{"-h"}, false, "flag: help requested"},
      {{"--help"}, false, "flag: help requested"},
      {{"---url", "x"}, false, "bad flag syntax: ---url"},
      {{"-=x"}, false, "bad flag syntax: -=x"},
      // Values that would run for weeks are refused with their range.
      {{"-replay", "100000"}, false, "invalid value \"100000\" for flag -replay: out of range (at most 1000)"},
      {{"-replay-interval", "2147483647"}, false,
       "invalid value \"2147483647\" for flag -replay-interval: out of range (1 to 3600)"},
      {{"-replay-interval", "0"}, false, "invalid value \"0\" for flag -replay-interval: out of range (1 to 3600)"},
      {{"-schedule-hours", "169"}, false, "invalid value \"169\" for flag -schedule-hours: out of range (at most 168)"},
      {{"-replay", "1000", "-replay-interval", "3600"}, false,
       "invalid value \"1000\" for flag -replay: 1000 rounds every 3600s exceed 86400s of replay"},
  };
  for (const auto& c : cases) {
    Options o;
    std::string err, diag;
    EXPECT_EQ(parseOptions(c.args, o, &err, &diag), c.ok) << c.args[0];
    EXPECT_EQ(err, c.err);
    EXPECT_NE(diag.find("Usage of corvane-cli:"), std::string::npos);
    bool showsError = c.err != "flag: help requested";
    EXPECT_EQ(diag.starts_with(c.err + "\n"), showsError) << diag.substr(0, 80);
  }
}

TEST(CliOptions, BoundsThemselvesAreAccepted) {
  const std::vector<std::vector<std::string>> ok = {
      {"-replay", "1000", "-replay-interval", "86"},  // 999 * 86 s < one day
      {"-replay", "2", "-replay-interval", "3600"},
      {"-replay-interval", "1"},
      {"-schedule-hours", "168"},
      {"-schedule-hours", "-5", "-replay", "-3"},  // below 1 still means "off"
  };
  for (const auto& args : ok) {
    Options o;
    std::string err, diag;
    EXPECT_TRUE(parseOptions(args, o, &err, &diag)) << args[0] << " " << args[1] << ": " << err;
  }
}

TEST(CliOptions, ValuesAndStops) {
  Options o;
  std::string err, diag;
  ASSERT_TRUE(parseOptions({"--url=https://a.b", "-json", "-replay", "3", "--replay-interval=5", "-stdout=false",
                            "-nome", "-x", "-send-zuq=true", "-schedule-hours", "-2", "rest", "-bogus"},
                           o, &err, &diag))
      << err;
  EXPECT_EQ(o.URL, "https://a.b");
  EXPECT_TRUE(o.JSON);
  EXPECT_EQ(o.Replay, 3);
  EXPECT_EQ(o.ReplayInterval, 5);
  EXPECT_FALSE(o.Stdout);
  EXPECT_EQ(o.Nome, "-x");  // a string option takes the next argument as it is
  EXPECT_TRUE(o.SendZuq);
  EXPECT_EQ(o.ScheduleHours, -2);

  Options p;
  ASSERT_TRUE(parseOptions({"-out=", "--", "-bogus"}, p, &err, &diag));
  EXPECT_EQ(p.Out, "");
  EXPECT_EQ(p.ReplayInterval, 30);
  Options q;
  ASSERT_TRUE(parseOptions({"-", "-bogus"}, q, &err, &diag));
  Options r;
  ASSERT_TRUE(parseOptions({"-replay=0x10"}, r, &err, &diag));
  EXPECT_EQ(r.Replay, 16);
}

TEST(CliOptions, UsageListsEveryOptionInOrder) {
  std::string u = usageText();
  const char* names[] = {"nome", "email", "phone", "analyst", "desc", "out", "send-zuq", "json", "stdout", "url",
                         "host", "no-pagespeed", "replay", "replay-interval", "schedule-hours", "schedule-out",
                         "no-auto-update", "share", "no-anonymize"};
  size_t pos = 0;
  for (const char* n : names) {
    auto p = u.find(std::string("  -") + n + (std::string(n) == "replay" ? " int" : ""), pos);
    ASSERT_NE(p, std::string::npos) << n;
    pos = p;
  }
  EXPECT_NE(u.find("  -replay-interval int\n    \tIntervalo entre rodadas de replay (segundos) (default 30)\n"),
            std::string::npos);
  EXPECT_NE(u.find("  -json\n    \tOutput em JSON em vez de texto\n"), std::string::npos);
}

}  // namespace
}  // namespace corvane
