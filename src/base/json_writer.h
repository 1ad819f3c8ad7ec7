// A small streaming JSON writer whose output matches what our consumers
// (share server, support desk tooling) already parse: keys in the order we
// write them, HTML-sensitive characters escaped, invalid UTF-8 replaced,
// floats in shortest round-trip form, durations as integer nanoseconds and
// times as RFC 3339 with an optional fraction.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace corvane {

using Duration = std::chrono::nanoseconds;
using Time = std::chrono::system_clock::time_point;

namespace json {

class Writer {
 public:
  // indent = 0 writes the compact form (no blanks or newlines between tokens).
  explicit Writer(int indent = 2) : indent_(indent) {}

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view k);

  void string(std::string_view s);
  void boolean(bool b);
  void integer(long long v);
  void uinteger(unsigned long long v);
  void number(double v);
  void null();
  void time(Time t);  // RFC 3339 in the local zone, fraction trimmed

  // Field helpers: key + value.
  template <class T>
  void field(std::string_view k, const T& v);
  // Leaves the key out when the value is empty / zero / false.
  template <class T>
  void fieldOmitEmpty(std::string_view k, const T& v);
  // A list that is always written as a list, `[]` when empty.
  template <class T>
  void fieldList(std::string_view k, const std::vector<T>& v);

  // When set, every std::string value handed to writeValue is shown here,
  // by reference to the record's own member, before it is written. The
  // record writers already list every field, so one walk through them
  // reaches every text a record carries, however it is nested (see
  // forEachString).
  std::function<void(const std::string&)> visitString;

  // A writer that describes instead of writes: the record writers, run on a
  // default record, give the JSON Schema (draft 2020-12) of every document
  // they can write. Each key a writer always writes is required; a key of
  // fieldOmitEmpty may be absent; an optional record, a list (other than
  // fieldList's) and a map may be null. Lists and maps are described by one
  // default element, so the writers need no second description of their
  // fields. take() then gives the schema of what was described.
  static Writer describer(int indent = 2);
  bool describing() const { return schema_ != nullptr; }
  // Schema mode only (no-ops otherwise): the next key may be absent; the
  // next value carries this description; a value that may also be null; a
  // map whose values are all described by the one value written inside.
  void optionalKey();
  void describe(std::string_view text);
  void beginNullable();
  void endNullable();
  void beginMap();
  void endMap();

  const std::string& str() const { return schema_ ? schema_->str() : out_; }
  std::string take() { return schema_ ? schema_->take() : std::move(out_); }

 private:
  void beforeValue();
  void newline();
  void describeScalar(const char* type, const char* format = nullptr);
  void describeStart();  // what every described value does first

  // Schema mode: the schema being written, and per open container its kind:
  // 'o' object (with the keys it requires), 'a' list not yet given its
  // element, 'A' list given it, 'n' nullable not yet given its other type,
  // 'N' given it, 'x' a nullable merged into the one around it, 'm' map.
  std::unique_ptr<Writer> schema_;
  struct Frame {
    char kind;
    std::vector<std::string> required;
  };
  std::vector<Frame> frames_;
  bool nextOptional_ = false;
  std::string description_;

  std::string out_;
  int indent_;
  // One entry per open container: number of members written so far.
  std::vector<int> counts_;
  bool afterKey_ = false;
};

// Text helpers also used elsewhere (share payload, webhook).
std::string quote(std::string_view s);          // JSON string literal
std::string formatFloat(double v);              // shortest round-trip, JSON form
std::string formatRFC3339(Time t, bool utc = false);  // with fraction (trimmed)

// ---- writeValue overloads: record types add their own in namespace corvane.
inline void writeValue(Writer& w, const std::string& s) {
  if (w.visitString) w.visitString(s);
  w.string(s);
}
inline void writeValue(Writer& w, const char* s) { w.string(s); }
inline void writeValue(Writer& w, std::string_view s) { w.string(s); }
inline void writeValue(Writer& w, bool b) { w.boolean(b); }
inline void writeValue(Writer& w, Duration d) { w.integer(d.count()); }
inline void writeValue(Writer& w, Time t) { w.time(t); }
template <class T>
  requires std::is_integral_v<T> && (!std::is_same_v<T, bool>)
void writeValue(Writer& w, T v) {
  if constexpr (std::is_signed_v<T>) w.integer(static_cast<long long>(v));
  else w.uinteger(static_cast<unsigned long long>(v));
}
template <class T>
  requires std::is_floating_point_v<T>
void writeValue(Writer& w, T v) { w.number(static_cast<double>(v)); }

}  // namespace json

// Record writers live in namespace corvane and are found by ADL on the
// record type; these generic ones cover the containers.
template <class T>
void writeValue(json::Writer& w, const std::optional<T>& v);
template <class T>
void writeValue(json::Writer& w, const std::vector<T>& v);
template <class K, class V>
void writeValue(json::Writer& w, const std::map<K, V>& v);

namespace json {
using corvane::writeValue;
}

// An absent record is null.
template <class T>
void writeValue(json::Writer& w, const std::optional<T>& v) {
  using json::writeValue;
  if (w.describing()) {
    w.beginNullable();
    writeValue(w, T{});
    w.endNullable();
    return;
  }
  if (!v) w.null();
  else writeValue(w, *v);
}

// A list that was never filled is null; use Writer::fieldList for the lists
// that are always written.
template <class T>
void writeValue(json::Writer& w, const std::vector<T>& v) {
  using json::writeValue;
  if (w.describing()) {
    w.beginNullable();
    w.beginArray();
    writeValue(w, T{});
    w.endArray();
    w.endNullable();
    return;
  }
  if (v.empty()) { w.null(); return; }
  w.beginArray();
  for (const auto& e : v) writeValue(w, e);
  w.endArray();
}

// Maps are written with their keys sorted (std::map order); empty is null.
template <class K, class V>
void writeValue(json::Writer& w, const std::map<K, V>& v) {
  using json::writeValue;
  if (w.describing()) {
    w.beginNullable();
    w.beginMap();
    writeValue(w, V{});
    w.endMap();
    w.endNullable();
    return;
  }
  if (v.empty()) { w.null(); return; }
  w.beginObject();
  for (const auto& [k, e] : v) { w.key(k); writeValue(w, e); }
  w.endObject();
}

namespace json {

template <class T>
bool isEmptyValue(const T& v) {
  if constexpr (std::is_same_v<T, bool>) return !v;
  else if constexpr (std::is_arithmetic_v<T>) return v == T{};
  else if constexpr (std::is_same_v<T, Duration>) return v.count() == 0;
  else return v.empty();  // strings, vectors, maps
}
template <class T>
bool isEmptyValue(const std::optional<T>& v) { return !v.has_value(); }

template <class T>
void Writer::field(std::string_view k, const T& v) {
  key(k);
  writeValue(*this, v);
}

template <class T>
void Writer::fieldOmitEmpty(std::string_view k, const T& v) {
  if (describing()) {
    optionalKey();
    field(k, v);
    return;
  }
  if (isEmptyValue(v)) return;
  field(k, v);
}

template <class T>
void Writer::fieldList(std::string_view k, const std::vector<T>& v) {
  key(k);
  beginArray();
  if (describing()) {
    writeValue(*this, T{});
    endArray();
    return;
  }
  for (const auto& e : v) writeValue(*this, e);
  endArray();
}

}  // namespace json

// Encodes any record with its writeValue; indent 0 = compact.
template <class T>
std::string toJSON(const T& v, int indent = 2) {
  using json::writeValue;
  json::Writer w(indent);
  writeValue(w, v);
  return w.take();
}

// Hands every string member of a record (nested records, lists and
// optionals included) to fn for rewriting in place. It walks the record's
// own JSON writer, so a field added to a record is covered the day it is
// written to JSON, with no second list to keep in step.
template <class T, class Fn>
void forEachString(T& rec, Fn&& fn) {
  using json::writeValue;
  json::Writer w(0);
  // The writers take records by const reference, but they refer to rec's
  // own members, and rec is not const: changing them through the reference
  // is well defined.
  w.visitString = [&fn](const std::string& s) { fn(const_cast<std::string&>(s)); };
  writeValue(w, static_cast<const T&>(rec));
}

}  // namespace corvane
