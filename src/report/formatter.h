// The report output interface. Section writers announce structure; the
// formatter alone decides the bytes, so every section lines up the same way.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

class formatter {
 public:
  virtual ~formatter() = default;
  virtual std::string result() const = 0;
  virtual void writeAlert(std::string_view marker, std::string_view message) = 0;
  virtual void writeField(std::string_view label, std::string_view value) = 0;
  virtual void writeLine(std::string_view text) = 0;
  virtual void writeRaw(std::string_view text) = 0;
  virtual void writeSection(std::string_view title) = 0;
  virtual void writeSub(std::string_view title) = 0;
};

// Plain-text report: 70-column rules, two-space indentation, labels padded
// to 28 characters (code points, so accented labels line up).
class txtFormatter final : public formatter {
 public:
  std::string result() const override { return buf_; }
  void writeAlert(std::string_view marker, std::string_view message) override;
  void writeField(std::string_view label, std::string_view value) override;
  void writeLine(std::string_view text) override;
  void writeRaw(std::string_view text) override;
  void writeSection(std::string_view title) override;
  void writeSub(std::string_view title) override;

 private:
  std::string buf_;
};

}  // namespace corvane
