// Reading the JSON replies of outside services with the semantics our
// consumers expect from a stream decoder: only the first value is decoded
// (trailing bytes are ignored), a missing key or a null leaves the target as
// it was, and a value of another type than expected is an error.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace corvane::jsonread {

// Decodes the first JSON value of `body` into `out`. Returns "" or an error
// text: "EOF" (nothing but blanks), "unexpected EOF" (cut short),
// "invalid character 'x' looking for beginning of value" and the like.
std::string decode(std::string_view body, nlohmann::json& out);

// Typed access to the members of one decoded object. The first type error
// is kept in err() and later reads are skipped. `what` names the record in
// error texts.
class Object {
 public:
  Object(const nlohmann::json& v, std::string what);
  // The value itself must be an object (or null, which reads as empty).
  bool ok() const { return err_.empty(); }
  const std::string& err() const { return err_; }

  void str(const char* key, std::string& out);
  void boolean(const char* key, bool& out);
  void integer(const char* key, long long& out);
  // Lists: *filled (when given) becomes true when the key held a list.
  void strList(const char* key, std::vector<std::string>& out, bool* filled = nullptr);
  void intList(const char* key, std::vector<int>& out, bool* filled = nullptr);
  // A nested object; null when absent, null or after an error.
  const nlohmann::json* object(const char* key);
  // A nested list of any element type; null when absent or null.
  const nlohmann::json* array(const char* key);

 private:
  const nlohmann::json* member(const char* key);
  void typeError(const nlohmann::json& v, const char* key, const char* want);
  const nlohmann::json* v_;
  std::string what_;
  std::string err_;
};

// JSON type name for error texts ("number", "string", "array", ...).
std::string typeName(const nlohmann::json& v);

}  // namespace corvane::jsonread
