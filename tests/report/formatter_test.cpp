#include "report/formatter.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

const std::string R70(70, '=');

TEST(TxtFormatter, SectionAndSubBytes) {
  txtFormatter f;
  f.writeSection("X");
  EXPECT_EQ(f.result().size(), 147u);
  EXPECT_EQ(f.result(), "\n" + R70 + "\n  X\n" + R70 + "\n");
  txtFormatter s;
  s.writeSub("X");
  EXPECT_EQ(s.result().size(), 80u);
  EXPECT_EQ(s.result(), "\n  [ X ]\n  " + std::string(68, '-') + "\n");
}

TEST(TxtFormatter, FieldPaddingCountsCharacters) {
  struct Case {
    std::string label, value, want;
  } cases[] = {
      {"Hostname", "pc01", "  Hostname:" + std::string(19, ' ') + " pc01\n"},
      {"Domínio", "x", "  Domínio:" + std::string(20, ' ') + " x\n"},
      {"Fuso Horário", "UTC", "  Fuso Horário:" + std::string(15, ' ') + " UTC\n"},
      {std::string(30, 'L'), "v", "  " + std::string(30, 'L') + ": v\n"},
      {std::string(27, 'L'), "v", "  " + std::string(27, 'L') + ": v\n"},
      {"Vazio", "", "  Vazio:" + std::string(22, ' ') + " \n"},
  };
  for (const auto& c : cases) {
    txtFormatter f;
    f.writeField(c.label, c.value);
    EXPECT_EQ(f.result(), c.want) << c.label;
  }
}

TEST(TxtFormatter, LinesAlertsRaw) {
  txtFormatter f;
  f.writeLine("a\nb");
  f.writeLine("");
  f.writeRaw("x");
  f.writeLine("y");
  f.writeAlert("[CRITICO]", "msg");
  EXPECT_EQ(f.result(), "a\nb\n\nxy\n  [CRITICO]  msg\n");
}

}  // namespace
}  // namespace corvane
