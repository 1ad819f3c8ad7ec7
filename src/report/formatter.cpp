#include "report/formatter.h"

#include "base/text.h"

namespace corvane {

namespace {
const std::string kRule70(70, '=');
const std::string kDash68(68, '-');
}  // namespace

void txtFormatter::writeAlert(std::string_view marker, std::string_view message) {
  buf_ += "  ";
  buf_ += marker;
  buf_ += "  ";
  buf_ += message;
  buf_ += '\n';
}

void txtFormatter::writeField(std::string_view label, std::string_view value) {
  buf_ += "  ";
  buf_ += padRight(std::string(label) + ":", 28);
  buf_ += ' ';
  buf_ += value;
  buf_ += '\n';
}

void txtFormatter::writeLine(std::string_view text) {
  buf_ += text;
  buf_ += '\n';
}

void txtFormatter::writeRaw(std::string_view text) { buf_ += text; }

void txtFormatter::writeSection(std::string_view title) {
  buf_ += '\n';
  buf_ += kRule70;
  buf_ += "\n  ";
  buf_ += title;
  buf_ += '\n';
  buf_ += kRule70;
  buf_ += '\n';
}

void txtFormatter::writeSub(std::string_view title) {
  buf_ += "\n  [ ";
  buf_ += title;
  buf_ += " ]\n  ";
  buf_ += kDash68;
  buf_ += '\n';
}

}  // namespace corvane
