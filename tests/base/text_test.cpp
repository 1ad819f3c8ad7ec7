#include "base/text.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace std::chrono;

TEST(GoDuration, Forms) {
  struct Case {
    Duration d;
    const char* want;
  } cases[] = {
      {Duration(0), "0s"},
      {seconds(15), "15s"},
      {milliseconds(150), "150ms"},
      {hours(1) + minutes(2) + seconds(3), "1h2m3s"},
      {hours(1), "1h0m0s"},
      {minutes(58) + seconds(41), "58m41s"},
      {milliseconds(1500), "1.5s"},
      {microseconds(1500), "1.5ms"},
      {nanoseconds(1500), "1.5µs"},
      {nanoseconds(999), "999ns"},
      {-seconds(2), "-2s"},
  };
  for (const auto& c : cases) EXPECT_EQ(goDuration(c.d), c.want);
}

TEST(TextHelpers, WidthsCountCodePointsCutsCountBytes) {
  EXPECT_EQ(padRight("Domínio:", 10), "Domínio:  ");
  EXPECT_EQ(padLeft("é", 3), "  é");
  EXPECT_EQ(padRight("longer than", 3), "longer than");
  EXPECT_EQ(cutBytes("ação", 2), "a\xc3");
  EXPECT_EQ(cutBytesEllipsis("abcdef", 3), "abc…");
  EXPECT_EQ(cutBytesEllipsis("abc", 3), "abc");
}

TEST(TextHelpers, GoFloatAndLists) {
  EXPECT_EQ(goFloat(15.5), "15.5");
  EXPECT_EQ(goFloat(100000), "100000");
  EXPECT_EQ(goFloat(1e6), "1e+06");
  EXPECT_EQ(goFloat(0.0001), "0.0001");
  EXPECT_EQ(goFloat(0.00001), "1e-05");
  EXPECT_EQ(goList({"10.0.0.1", "10.0.0.2"}), "[10.0.0.1 10.0.0.2]");
  EXPECT_EQ(goList({}), "[]");
  EXPECT_EQ(dash("  \t"), "-");
  EXPECT_EQ(dash(" x "), " x ");
  EXPECT_EQ(roundHalfAway(2.5), 3);
  EXPECT_EQ(roundHalfAway(-2.5), -3);
}

}  // namespace
}  // namespace corvane
