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
      {{"-speed-max-mb", "-1"}, false, "invalid value \"-1\" for flag -speed-max-mb: out of range (0 to 100000)"},
      {{"-speed-max-mb", "100001"}, false,
       "invalid value \"100001\" for flag -speed-max-mb: out of range (0 to 100000)"},
      {{"-replay", "1000", "-replay-interval", "3600"}, false,
       "invalid value \"1000\" for flag -replay: 1000 rounds every 3600s exceed 86400s of replay"},
      // A site whose host is no name or address stops before any probe,
      // and its password is not repeated.
      {{"-url", "https://%5b1"}, false,
       "invalid value \"https://%5b1\" for flag -url: parse \"https://%5b1\": invalid host \"[1\""},
      {{"-url", "https://ana:segredo@exa%5bmple.com/"}, false,
       "invalid value \"https://ana:***@exa%5bmple.com/\" for flag -url: parse "
       "\"https://ana:***@exa%5bmple.com/\": invalid host \"exa[mple.com\""},
      {{"-url", "https://ana:se gredo@h.com/"}, false,
       "invalid value \"https://ana:***@h.com/\" for flag -url: net/url: invalid userinfo"},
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
      {"-speed-max-mb", "1"},
      {"-speed-max-mb", "100000"},
      {"-speed-max-mb", "0"},  // the default cap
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
                            "-nome", "-x", "-send-zuq=true", "-schedule-hours", "-2"},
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
  ASSERT_TRUE(parseOptions({"-nome=", "--"}, p, &err, &diag)) << err;
  EXPECT_EQ(p.Nome, "");
  EXPECT_EQ(p.ReplayInterval, 30);
}

// A word that is no option ends the options, and the program takes no
// operands: whatever follows was meant as something, so the run is refused
// instead of answering another question ("corvane-cli exemplo.com.br
// -version" used to run the whole diagnostic).
TEST(CliOptions, LeftoverWordsAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"exemplo.com.br", "-version"}, {"-json", "rest", "-bogus"}, {"-out=x", "--", "-bogus"}, {"-", "-json"},
      {"-stdout", "extra"},
  };
  for (const auto& args : cases) {
    Options o;
    std::string err, diag;
    EXPECT_FALSE(parseOptions(args, o, &err, &diag)) << args[0];
    EXPECT_TRUE(err.starts_with("unexpected argument: \"")) << err;
    EXPECT_NE(diag.find("Usage of corvane-cli:"), std::string::npos);
  }
}

// A target or destination given empty (an unset shell variable) is an
// option error, not a silent "not asked"; other strings may be empty.
TEST(CliOptions, EmptyTargetsAndDestinationsAreRefused) {
  for (const char* name : {"url", "host", "tls", "out", "html", "metrics", "schedule-out"}) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{std::string("-") + name, ""},
                                                 std::vector<std::string>{std::string("--") + name + "=  "}}) {
      Options o;
      std::string err, diag;
      EXPECT_FALSE(parseOptions(args, o, &err, &diag)) << name;
      EXPECT_EQ(err, std::string("flag needs a non-empty value: -") + name);
    }
  }
  Options o;
  std::string err, diag;
  EXPECT_TRUE(parseOptions({"-nome", "", "-desc=", "-email", ""}, o, &err, &diag)) << err;
}

// Integer options are plain decimal: leading zeros are no octal marker,
// and prefixes, separators and blanks are parse errors.
TEST(CliOptions, IntegersArePlainDecimal) {
  struct {
    const char* value;
    bool ok;
    int want;
    const char* err;  // after "invalid value \"<v>\" for flag -replay: "
  } cases[] = {
      {"010", true, 10, ""},
      {"0777", true, 777, ""},
      {"+5", true, 5, ""},
      {"-0", true, 0, ""},
      // Syntactically whole, then refused by the replay bound.
      {"2147483647", false, 0, "out of range (at most 1000)"},
      {"-2147483648", true, -2147483647 - 1, ""},
      {"2147483648", false, 0, "value out of range"},
      {"-2147483649", false, 0, "value out of range"},
      {"1_000", false, 0, "parse error"},
      {"0x10", false, 0, "parse error"},
      {"0o17", false, 0, "parse error"},
      {"0b11", false, 0, "parse error"},
      {" 5", false, 0, "parse error"},
      {"5 ", false, 0, "parse error"},
      {"+", false, 0, "parse error"},
  };
  for (const auto& c : cases) {
    Options o;
    std::string err, diag;
    EXPECT_EQ(parseOptions({std::string("-replay=") + c.value}, o, &err, &diag), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(o.Replay, c.want) << c.value;
    } else {
      EXPECT_EQ(err, std::string("invalid value \"") + c.value + "\" for flag -replay: " + c.err) << c.value;
    }
  }
}

TEST(CliOptions, UsageListsEveryOptionInOrder) {
  std::string u = usageText();
  const char* names[] = {"nome", "email", "phone", "analyst", "desc", "out", "send-zuq", "json", "stdout", "url",
                         "host", "no-pagespeed", "replay", "replay-interval", "schedule-hours", "schedule-out",
                         "no-auto-update", "share", "no-anonymize", "version"};
  size_t pos = 0;
  for (const char* n : names) {
    auto p = u.find(std::string("  -") + n + (std::string(n) == "replay" ? " int" : ""), pos);
    ASSERT_NE(p, std::string::npos) << n;
    pos = p;
  }
  EXPECT_NE(u.find("  -replay-interval int\n    \tIntervalo entre rodadas de replay (segundos) (default 30)\n"),
            std::string::npos);
  EXPECT_NE(u.find("  -json\n    \tOutput em JSON em vez de texto\n"), std::string::npos);
  // Our own options come after the documented ones, the documented last one included.
  EXPECT_LT(u.find("  -no-anonymize\n"), u.find("  -version\n    \tMostra a versão do programa e sai\n"));
}

TEST(CliOptions, VersionIsABooleanInBothSpellings) {
  for (auto args : std::vector<std::vector<std::string>>{{"-version"}, {"--version"}, {"-version=true", "-json"}}) {
    Options o;
    std::string err, diag;
    ASSERT_TRUE(parseOptions(args, o, &err, &diag)) << err;
    EXPECT_TRUE(o.Version) << args[0];
  }
  Options o;
  std::string err, diag;
  ASSERT_TRUE(parseOptions({"-version=false"}, o, &err, &diag));
  EXPECT_FALSE(o.Version);
}

// The page and metrics options come after every option of the original
// list, so the listing a user already knows keeps its order.
TEST(CliOptions, OutputFileOptionsFollowTheOriginalList) {
  const std::string u = usageText();
  const size_t last = u.find("  -no-anonymize\n");
  const size_t html = u.find("  -html string\n    \tGrava também o relatório em HTML autocontido");
  const size_t metrics = u.find("  -metrics string\n    \tGrava as métricas da execução no formato texto do Prometheus");
  ASSERT_NE(last, std::string::npos);
  ASSERT_NE(html, std::string::npos) << u;
  ASSERT_NE(metrics, std::string::npos) << u;
  EXPECT_LT(last, html);
  EXPECT_LT(html, metrics);

  Options o;
  std::string err, diag;
  ASSERT_TRUE(parseOptions({"-html", "r.html", "--metrics=/var/lib/node_exporter/corvane.prom"}, o, &err, &diag));
  EXPECT_EQ(o.HTML, "r.html");
  EXPECT_EQ(o.Metrics, "/var/lib/node_exporter/corvane.prom");
  Options p;
  EXPECT_FALSE(parseOptions({"-html"}, p, &err, &diag));
  EXPECT_EQ(err, "flag needs an argument: -html");
}

// -skip takes run steps by name, comma-separated; blanks and repeats are
// forgiven, an unknown name is refused with the list.
TEST(CliOptions, SkipListsRunSteps) {
  Options o;
  std::string err, diag;
  ASSERT_TRUE(parseOptions({"-skip", "speed, traceroute,,speed"}, o, &err, &diag)) << err;
  EXPECT_EQ(o.SkipSteps, (std::vector<std::string>{"speed", "traceroute"}));
  Options p;
  EXPECT_FALSE(parseOptions({"-skip=speed,velocidade"}, p, &err, &diag));
  EXPECT_TRUE(err.starts_with("invalid value \"speed,velocidade\" for flag -skip: no step \"velocidade\" (steps: "
                              "sysinfo,netinfo,quick-look,geoip-db,ping,dns,speed,"))
      << err;
  Options q;
  EXPECT_FALSE(parseOptions({"-skip=assemble"}, q, &err, &diag));
  EXPECT_NE(usageText().find("  -skip string\n    \tPula etapas do diagnóstico"), std::string::npos);
}

}  // namespace
}  // namespace corvane
